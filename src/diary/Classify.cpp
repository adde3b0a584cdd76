/*
 * Loads a range's readings and the meals around them, derives types from the times between the
 * two, and writes proposals back. ProposeClassification gathers two time-ordered lists, hands them
 * to ProposeTypes, which needs no database, and keeps the results for readings still unclassified.
 * StoreClassification takes such proposals in a separate call, so it tests the stored type again
 * as it writes. The remaining functions turn proposals and outcomes into text.
 */
#include "diary/Classify.h"

#include "base/Values.h"
#include "report/GlucoseMetrics.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <algorithm>

namespace diary {

namespace {

constexpr qint64 Minutes = 60 * 1000; // in milliseconds

} // namespace

// Both lists must be sorted: meals are searched by bisection, and a reading's neighbours tell
// whether it opens or closes its day. With a single meal at 12:00, a reading at 11:30 gives Meal,
// 13:30 gives Meal + 2, and 14:30 and 15:30 both give Meal + 3.
std::vector<int> ProposeTypes(const std::vector<QDateTime>& readings, const std::vector<QDateTime>& meals) {
    std::vector<int> proposed(readings.size(), types::Unclassified);
    for (size_t i = 0; i < readings.size(); ++i) {
        const QDateTime& when = readings[i];
        const auto next = std::lower_bound(meals.begin(), meals.end(), when);  // the first at or after
        const auto later = std::upper_bound(meals.begin(), meals.end(), when); // the first after
        // The coming meal wins over the one before: at 12:00, with meals at 10:00 and 12:20, the
        // reading is Meal and not Meal + 2. A reading at a meal's exact time is 0 ms before it and
        // ends here too.
        if (next != meals.end() && when.msecsTo(*next) <= 30 * Minutes) {
            proposed[i] = types::Meal;
            continue;
        }
        if (later != meals.begin()) {
            const qint64 since = std::prev(later)->msecsTo(when);
            if (since >= 90 * Minutes && since < 150 * Minutes) {
                proposed[i] = types::MealPlus2;
                continue;
            }
            if (since >= 150 * Minutes && since <= 210 * Minutes) {
                proposed[i] = types::MealPlus3;
                continue;
            }
        }
        // Readings less than 90 or more than 210 minutes after the latest meal arrive here, as do
        // those with no earlier meal.
        const QDate day = when.date();
        const auto dayFirst = std::partition_point(meals.begin(), meals.end(),
                                                   [&](const QDateTime& m) { return m.date() < day; });
        const auto dayEnd =
            std::partition_point(dayFirst, meals.end(), [&](const QDateTime& m) { return m.date() == day; });
        if (dayFirst == dayEnd) continue; // no meal that day to tell morning from evening
        const bool firstOfDay = i == 0 || readings[i - 1].date() != day;
        const bool lastOfDay = i + 1 == readings.size() || readings[i + 1].date() != day;
        // A day's only reading is both first and last, so it can meet either test. One at 00:30
        // belongs to the new day: it may be Getting Up, but is not Pre Bed for the evening before.
        if (firstOfDay && when < *dayFirst)
            proposed[i] = types::GettingUp;
        else if (lastOfDay && std::prev(dayEnd)->msecsTo(when) > 210 * Minutes)
            proposed[i] = types::PreBed;
    }
    return proposed;
}

std::vector<Proposal> ProposeClassification(const QString& databasePath, const DateRange& range) {
    auto db = store::Database::open(databasePath);

    std::unique_ptr<store::Recordset> rows;
    if (!range.all())
        rows = db->openRecordset(
            QStringLiteral("Select * from BloodSugarLevels where ReadingTime >= [Start] and "
                           "ReadingTime < [Stop] order by ReadingTime, BloodSugerNo"),
            {range.start(), range.stop()}, store::Cursor::ForwardOnly);
    else
        rows = db->openRecordset(
            QStringLiteral(
                "Select * from BloodSugarLevels where ReadingTime is not Null order by ReadingTime, "
                "BloodSugerNo"),
            store::Cursor::ForwardOnly);
    std::vector<Proposal> readings;
    std::vector<QDateTime> times;
    // Shares its index with readings and times, so the three must grow together.
    std::vector<bool> unclassified; // the others only mark where a day starts and ends
    for (; !rows->eof(); rows->moveNext()) {
        const QVariant type = rows->value(QStringLiteral("ReadingType"));
        const QVariant level = rows->value(QStringLiteral("BloodSugerLevel"));
        Proposal p;
        p.reading = rows->value(QStringLiteral("BloodSugerNo")).toInt();
        p.when = rows->value(QStringLiteral("ReadingTime")).toDateTime();
        if (level.isValid()) p.mmol = level.toDouble();
        readings.push_back(p);
        times.push_back(p.when);
        // A Null type does not count as unclassified, in line with the update in
        // StoreClassification, whose test for 0 does not match Null either.
        unclassified.push_back(type.isValid() && type.toInt() == types::Unclassified);
    }

    // Meals just outside the range still place its first and last readings.
    std::unique_ptr<store::Recordset> mealRows;
    // The margins are the longest reaches of the meal rules: 210 minutes back for Meal + 3 and 30
    // minutes ahead for Meal. With a start at midnight, a meal at 21:00 the evening before still
    // makes a reading at 00:10 Meal + 3, being 190 minutes old. A change to those limits must be
    // made here too.
    if (!range.all())
        mealRows = db->openRecordset(
            QStringLiteral(
                "Select MealTime from Meals where MealTime >= [From] and MealTime < [To] order by MealTime"),
            {range.start().addMSecs(-210 * Minutes), range.stop().addMSecs(30 * Minutes)},
            store::Cursor::ForwardOnly);
    else
        mealRows = db->openRecordset(
            QStringLiteral("Select MealTime from Meals where MealTime is not Null order by MealTime"),
            store::Cursor::ForwardOnly);
    std::vector<QDateTime> meals;
    for (; !mealRows->eof(); mealRows->moveNext())
        meals.push_back(mealRows->value(0).toDateTime());

    const std::vector<int> proposed = ProposeTypes(times, meals);
    std::vector<Proposal> out;
    for (size_t i = 0; i < readings.size(); ++i) {
        // Classified readings went through the rules as well, to keep the indices aligned, and are
        // dropped here.
        if (!unclassified[i] || proposed[i] == types::Unclassified) continue;
        out.push_back(readings[i]);
        out.back().type = proposed[i];
    }
    return out;
}

// The count can be smaller than the number of proposals, since a row whose type is no longer 0 is
// left alone. An empty list gives 0.
int StoreClassification(const QString& databasePath, const std::vector<Proposal>& proposals) {
    auto db = store::Database::open(databasePath);
    store::Transaction transaction(*db);
    int changed = 0;
    for (const Proposal& p : proposals)
        changed += db->execute(QStringLiteral("Update BloodSugarLevels set ReadingType = [NewType] where "
                                              "BloodSugerNo = [Reading] and ReadingType = 0"),
                               {p.type, p.reading});
    transaction.commit();
    return changed;
}

QString ProposalLine(const Proposal& proposal, GlucoseUnit units) {
    // In this pattern mm is the month within the date and the minutes after hh, unlike QDateTime's
    // own patterns. A missing level leaves its field empty but keeps both tabs, so the type stays
    // in the third column.
    return values::Format(proposal.when, QStringLiteral("dd/mm/yyyy hh:mm")) + QLatin1Char('\t') +
           (proposal.mmol ? GlucoseNumber(*proposal.mmol, units) : QString()) + QLatin1Char('\t') +
           types::ReadingName(proposal.type);
}

QString NothingToClassifyMessage(const QString& range) {
    return QStringLiteral("Nothing to classify (") + range +
           QStringLiteral("): no unclassified reading lies near a logged meal.");
}

QString ClassifiedMessage(int count, const QString& range) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" reading") : QStringLiteral(" readings")) +
           QStringLiteral(" classified (") + range + QLatin1Char(')');
}

} // namespace diary
