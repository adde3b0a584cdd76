/*
 * Keeps the diary's insulin doses and works out figures from them: the insulin still active, a
 * suggested meal dose and the totals per day. InsulinLog adds, changes, removes and lists doses;
 * add and edit pass DoseFault's verdict to checks::Require before they open the database. Insulin
 * on board comes from RapidDosesBefore, which gathers doses, and OnBoard, which weighs each by
 * ActiveShare; SuggestDose subtracts such a figure from the dose. DailyInsulin merges meals,
 * logged doses and readings by day, and DisplayDailyInsulin turns its rows into report lines.
 * Functions that need the database open it for the one call, so no connection is kept between
 * calls.
 */
#include "diary/InsulinLog.h"

#include "base/Clock.h"
#include "base/Values.h"
#include "diary/ValueChecks.h"
#include "report/GlucoseMetrics.h"
#include "report/ReportLines.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <QSet>
#include <cmath>
#include <future>
#include <map>

namespace diary {

// Text that is not a number and a number that is no valid dose both give nullopt, so the caller
// cannot tell the two apart.
std::optional<double> ParseUnits(const QString& text) {
    const std::optional<double> units = values::ParseNumber(text);
    if (!units || !types::IsDoseUnits(*units)) return std::nullopt;
    return units;
}

// Returns the message for the first rule broken, in the order units, kind, time, name, comment; an
// empty string means the dose can be stored.
QString DoseFault(const Dose& dose) {
    if (!types::IsDoseUnits(dose.units))
        return QStringLiteral("A dose is 0.5 to 100 units, in steps of 0.5.");
    if (dose.kind < types::FirstDoseKind || dose.kind > types::LastDoseKind)
        return QStringLiteral("A dose is rapid, long-acting, correction or mixed insulin.");
    if (QString year = checks::YearProblem(dose.when); !year.isEmpty()) return year;
    if (dose.name.size() > types::MaxDoseText)
        return QStringLiteral("The insulin's name is at most 50 characters.");
    if (dose.comment.size() > types::MaxDoseText)
        return QStringLiteral("The comment is at most 50 characters.");
    return {};
}

namespace {

// Writes all five fields, so an edit replaces the whole dose: a name left empty clears the stored
// one. The caller has to call addNew or edit first and update afterwards.
void SetFields(store::Recordset& rs, const Dose& dose) {
    rs.setValue(QStringLiteral("DoseTime"), dose.when);
    rs.setValue(QStringLiteral("Units"), dose.units);
    rs.setValue(QStringLiteral("DoseKind"), dose.kind);
    // An empty name or comment is stored as none.
    rs.setValue(QStringLiteral("InsulinName"), dose.name.isEmpty() ? QVariant() : QVariant(dose.name));
    rs.setValue(QStringLiteral("Comment"), dose.comment.isEmpty() ? QVariant() : QVariant(dose.comment));
}

// The dose may have been deleted since its key was read, so an empty result throws here, before a
// caller edits a row that does not exist.
std::unique_ptr<store::Recordset> OpenDose(store::Database& db, qint64 key) {
    auto rs = db.openRecordset(QStringLiteral("Select * from InsulinDoses where DoseNo = ?"), {key});
    if (rs->eof()) throw store::DbError(QStringLiteral("The dose is no longer in the diary."));
    return rs;
}

} // namespace

qint64 InsulinLog::add(const Dose& dose) const {
    checks::Require(DoseFault(dose));
    auto db = store::Database::open(databasePath_);
    // Asks for a key no dose is expected to have: the set comes back empty but with the table's
    // columns, ready for a new row.
    auto rs = db->openRecordset(QStringLiteral("Select * from InsulinDoses where DoseNo = -1"));
    rs->addNew();
    SetFields(*rs, dose);
    rs->update();
    // The set was empty before, so its first row is the new one, and DoseNo, which SetFields never
    // writes, holds the key the database gave it.
    rs->moveFirst();
    return rs->value(QStringLiteral("DoseNo")).toLongLong();
}

void InsulinLog::edit(qint64 key, const Dose& dose) const {
    checks::Require(DoseFault(dose));
    auto db = store::Database::open(databasePath_);
    auto rs = OpenDose(*db, key);
    rs->edit();
    SetFields(*rs, dose);
    rs->update();
}

// Copies the row into the undo step before deleting it. Both happen in one transaction, so the
// copy matches what is removed; if the row is gone, the throw comes before anything has changed.
UndoStep InsulinLog::remove(qint64 key) const {
    const QString table = QStringLiteral("InsulinDoses");
    const QString column = QStringLiteral("DoseNo");
    auto db = store::Database::open(databasePath_);
    store::Transaction transaction(*db);
    UndoStep step;
    step.databasePath = databasePath_;
    step.removed.push_back(store::CopyRows(*db, table, column, {key}));
    if (step.removed.front().rows.empty())
        throw store::DbError(QStringLiteral("The dose is no longer in the diary."));
    DeleteKeys(*db, table, column, {key});
    transaction.commit();
    step.what = QStringLiteral("Delete Insulin Dose");
    return step;
}

std::vector<doselog::LoggedDose> InsulinLog::doses(const QDateTime& from, const QDateTime& to) const {
    auto db = store::Database::open(databasePath_);
    return doselog::ReadDoses(*db, from, to);
}

// Lists each name once, the most recently used first. The set answers "seen already?" quickly,
// while the list keeps the order, which a QSet does not. Names that differ only in case count as
// different.
QStringList InsulinLog::names() const {
    auto db = store::Database::open(databasePath_);
    auto rs =
        db->openRecordset(QStringLiteral("Select InsulinName from InsulinDoses where InsulinName is not null "
                                         "order by DoseTime desc, DoseNo desc"),
                          store::Cursor::ForwardOnly);
    QStringList out;
    QSet<QString> seen;
    for (; !rs->eof(); rs->moveNext()) {
        const QString name = rs->value(0).toString();
        if (!seen.contains(name)) {
            seen.insert(name);
            out << name;
        }
    }
    return out;
}

// ---- Insulin on board ------------------------------------------------------------------------

double ActiveShare(double t, const settings::InsulinSettings& curve) {
    // An exponential activity curve, scaled so that the share falls smoothly from 1 at the dose to
    // 0 at the end of its duration. The peak has to be above 0 and below half the duration; at
    // exactly half, tau divides by zero. For 300 minutes with the peak at 75, tau is 112.5, a is
    // 0.75 and S about 2.69, and at 75 minutes about 0.67 of the dose is still active.
    const double td = curve.durationMinutes;
    const double tp = curve.peakMinutes;
    if (t <= 0) return 1;
    if (t >= td) return 0;
    const double tau = tp * (1 - tp / td) / (1 - 2 * tp / td);
    const double a = 2 * tau / td;
    const double S = 1 / (1 - a + (1 + a) * std::exp(-td / tau));
    return 1 - S * (1 - a) * ((t * t / (tau * td * (1 - a)) - t / tau - 1) * std::exp(-t / tau) + 1);
}

std::vector<ActiveDose> RapidDosesBefore(const QString& databasePath, const QDateTime& at,
                                         const settings::InsulinSettings& curve) {
    // A dose older than the curve's duration has nothing left, so the search goes back no further.
    // Rounding up to whole seconds keeps a fractional duration from cutting off a dose at the
    // edge.
    const QDateTime from = at.addSecs(-qint64(std::ceil(curve.durationMinutes * 60)));
    auto db = store::Database::open(databasePath);
    std::vector<ActiveDose> out;
    auto meals = db->openRecordset(
        QStringLiteral("Select MealTime, [Insulin Dosage] from Meals where MealTime > ? and MealTime < ?"),
        {from, at}, store::Cursor::ForwardOnly);
    // A meal without a dosage reads as 0 units and adds nothing to the sum.
    for (; !meals->eof(); meals->moveNext())
        out.push_back({meals->value(0).toDateTime(), meals->value(1).toDouble()});
    // Long-acting insulin is left out because the curve does not describe it. Correction and mixed
    // doses stay in, a mixed one with its full units.
    for (const doselog::LoggedDose& d : doselog::ReadDoses(*db, from, at))
        if (d.kind != types::LongActing) out.push_back({d.when, d.units});
    return out;
}

// Adds up what is left of each dose: 4 units taken 75 minutes ago, on a curve of 300 minutes with
// its peak at 75, count as about 2.69.
double OnBoard(const std::vector<ActiveDose>& doses, const QDateTime& at,
               const settings::InsulinSettings& curve) {
    double units = 0;
    for (const ActiveDose& d : doses) {
        const double minutes = double(d.when.secsTo(at)) / 60;
        // Doses at or after the moment asked about are skipped; ActiveShare would return 1 for
        // them and count them in full.
        if (minutes > 0) units += d.units * ActiveShare(minutes, curve);
    }
    return units;
}

// Both calls need the same time and curve, as the doses are gathered only as far back as this
// curve reaches.
double InsulinOnBoard(const QString& databasePath, const QDateTime& at,
                      const settings::InsulinSettings& curve) {
    return OnBoard(RapidDosesBefore(databasePath, at, curve), at, curve);
}

QString OnBoardText(double units) {
    return QStringLiteral("On board: ") + values::Format(units, QStringLiteral("#0.0")) +
           QStringLiteral(" units");
}

// ---- The meal dialog's suggestion ------------------------------------------------------------

std::optional<Suggestion> SuggestDose(double carbGrams, int mealType, std::optional<double> latestMmol,
                                      double onBoard, const settings::InsulinSettings& settings) {
    // Also guards the array access below, which uses the meal type as its index.
    if (mealType < types::FirstMealType || mealType > types::LastMealType) return std::nullopt;
    const std::optional<double> ratio = settings.carbRatio[size_t(mealType)];
    // Without a ratio for this meal there is nothing to reckon with, and any entry in
    // settings.ignored withholds the suggestion altogether.
    if (!ratio || !settings.ignored.isEmpty()) return std::nullopt;
    Suggestion s;
    // With 60 g at 10 g per unit this is 6. A reading of 10 against a target of 6 and a factor of
    // 2 adds 2, and 1.3 on board leaves 6.7, which rounds to 6.5.
    s.carbohydrate = carbGrams / *ratio;
    // Below the target the correction is negative and lowers the dose. It stays unset if the
    // factor, the target or the reading is missing.
    if (settings.correctionFactor && settings.targetLevel && latestMmol)
        s.correction = (*latestMmol - *settings.targetLevel) / *settings.correctionFactor;
    s.onBoard = onBoard;
    const double sum = s.carbohydrate + s.correction.value_or(0) - s.onBoard;
    // Doubling, rounding and halving gives the nearest half unit; a negative sum becomes 0.
    s.units = std::max(0.0, std::round(sum * 2) / 2);
    // More than one dose may hold is never a suggestion, whatever the figures gave.
    if (!std::isfinite(sum) || s.units > types::MaxDoseUnits) return std::nullopt;
    return s;
}

// The parts are rounded for display one by one and the total goes in half units, so the figures
// need not add up exactly: 6.0 + 2.0 - 1.3 stands beside 6.5. A negative correction reads "+
// correction -1.0".
QString SuggestionText(const Suggestion& s) {
    const QString one = QStringLiteral("#0.0");
    QString text = QStringLiteral("Suggested: ") + values::Format(s.units, one) +
                   QStringLiteral(" units (carbohydrate ") + values::Format(s.carbohydrate, one);
    if (s.correction) text += QStringLiteral(" + correction ") + values::Format(*s.correction, one);
    return text + QStringLiteral(" - on board ") + values::Format(s.onBoard, one) + QLatin1Char(')');
}

// Looks at the 30 minutes up to and including the given time and takes the latest level, the
// higher key winning a tie. With nullopt as its reading, SuggestDose leaves the correction out.
std::optional<double> RecentReading(const QString& databasePath, const QDateTime& at) {
    auto db = store::Database::open(databasePath);
    auto rs = db->openRecordset(
        QStringLiteral(
            "Select BloodSugerLevel from BloodSugarLevels where ReadingTime >= ? and ReadingTime <= ? "
            "and BloodSugerLevel is not null order by ReadingTime desc, BloodSugerNo desc"),
        {at.addSecs(-30 * 60), at}, store::Cursor::ForwardOnly);
    if (rs->eof()) return std::nullopt;
    return rs->value(0).toDouble();
}

// ---- Daily Insulin ---------------------------------------------------------------------------

namespace {

// One day while it is being gathered: the sum and count for the mean, and whether anything but
// readings was found.
struct DaySums {
    InsulinDay day;
    bool hasInsulinOrMeal = false;
    double mmolSum = 0;
    int readings = 0;
};

} // namespace

std::vector<InsulinDay> DailyInsulin(const ReportContext& context) {
    // The readings are read beside the meals and doses: a sensor's years take as long as the rest.
    auto readings = std::async(std::launch::async,
                               [&] { return ReadGlucosePoints(context.databasePath, context.range); });
    // If something below throws, the destructor of the future from std::async waits for the task,
    // so the context it refers to is still there while it runs.
    auto db = store::Database::open(context.databasePath);
    // By days since 1970, as the stored times count them.
    std::map<qint64, DaySums> days;
    // Creates the day on first use and fills in its date. References into a std::map stay valid
    // when more days are added, which lets the readings loop hold on to one.
    auto at = [&](qint64 day) -> DaySums& {
        DaySums& d = days[day];
        if (!d.day.day.isValid()) d.day.day = values::DateOfDaysSince1970(day);
        return d;
    };

    // A meal is a run of rows with one time, as the diaries group them: its dose counts once.
    auto meals = OpenInRange(*db, QStringLiteral("MealDetails"), context.range, store::Cursor::ForwardOnly);
    // The positions are looked up once here, not by name for every row.
    const int whenField = meals->fieldIndex(QStringLiteral("When"));
    const int doseField = meals->fieldIndex(QStringLiteral("InsulinDosage"));
    const int carbField = meals->fieldIndex(QStringLiteral("Carb"));
    const int quantityField = meals->fieldIndex(QStringLiteral("Quantity"));
    std::optional<qint64> mealTime;
    for (; !meals->eof(); meals->moveNext()) {
        const store::FieldValue when = meals->field(whenField);
        if (when.kind != store::FieldValue::Date) continue;
        DaySums& d = at(values::DayOfSeconds(when.integer));
        d.hasInsulinOrMeal = true;
        // Three foods at 08:00 with a dose of 6 add 6, not 18. This needs rows of the same time to
        // stand together; the first row always counts, as mealTime is still empty.
        if (when.integer != mealTime) {
            d.day.rapid += meals->field(doseField).number().value_or(0);
            mealTime = when.integer;
        }
        // Carb is per 100 g: 50 with a quantity of 150 adds 75 g. A missing quantity counts as 0.
        if (const std::optional<double> carb = meals->field(carbField).number())
            d.day.carb += *carb * meals->field(quantityField).number().value_or(0) / 100;
    }
    for (const doselog::LoggedDose& dose : doselog::ReadDoses(*db, context)) {
        DaySums& d = at(values::DaysSince1970(dose.when.date()));
        d.hasInsulinOrMeal = true;
        // Until the final loop, total holds mixed insulin alone; rapid and long-acting units are
        // added to it there.
        if (dose.kind == types::LongActing)
            d.day.longActing += dose.units;
        else if (dose.kind != types::Mixed)
            d.day.rapid += dose.units;
        else
            d.day.total += dose.units; // mixed: in the total only
    }
    // The readings come in time order, so a day is looked up once, not for each of them.
    std::optional<qint64> day;
    DaySums* sums = nullptr;
    // Waits for the task to finish, and rethrows here whatever it threw.
    for (const GlucosePoint& point : readings.get()) {
        const qint64 d = values::DayOfSeconds(point.ms / 1000);
        if (d != day) {
            day = d;
            sums = &at(d);
        }
        sums->mmolSum += point.mmol;
        ++sums->readings;
    }

    std::vector<InsulinDay> out;
    // The map is sorted by day number, so the days come out oldest first. A day with readings but
    // no meal or dose is dropped; a day without readings keeps its mean unset.
    for (auto& [date, d] : days) {
        if (!d.hasInsulinOrMeal) continue;
        d.day.total += d.day.rapid + d.day.longActing;
        if (d.readings) d.day.meanMmol = d.mmolSum / d.readings;
        out.push_back(d.day);
    }
    return out;
}

namespace {

// Room for "Long-acting" and "Long-acting %" in bold.
const std::vector<double> DailyInsulinTabStops = {70, 110, 165, 205, 270, 310};
const std::vector<double> DailyInsulinPrintTabs = {500, 2300, 3300, 4800, 5800, 7500, 8600};

// The format turns a fraction into a percentage, so 12 of 40 gives "30%". A day with no insulin
// gets an empty cell, which avoids dividing by zero.
QString Share(double part, double whole) {
    return whole > 0 ? values::Format(part / whole, QStringLiteral("#0%")) : QString();
}

} // namespace

// Fills the list and returns what belongs to printing, the title and the tab positions. The
// heading, the day rows and the average row have to keep their seven columns in the same order.
ReportOutput DisplayDailyInsulin(const ReportContext& context, ReportSink& list) {
    ReportOutput out;
    out.setsTitle = true;
    out.title =
        QStringLiteral("Daily Insulin\r\n") + context.databasePath + QStringLiteral("\r\nPrinted - ") +
        values::Format(Clock::now(), QStringLiteral("dddd dd mmmm yyyy hh:mm")) + QStringLiteral("\r\n\r\n");
    out.printTabs = DailyInsulinPrintTabs;
    list.clear();
    SetTabStops(list, DailyInsulinTabStops);

    const std::vector<InsulinDay> days = DailyInsulin(context);
    const QString n = QStringLiteral("#0.0");
    std::vector<ReportLine> lines;
    const GlucoseUnit units = context.glucose.units;
    lines.push_back(
        {QStringLiteral("Day\tRapid\tLong-acting\tTotal\tLong-acting %\tCarb g\t") + GlucoseHeading(units),
         LineStyle::Bold});
    // The last two averages have day counts of their own, because a day may lack insulin or
    // readings and must not pull them down.
    double rapid = 0, longActing = 0, total = 0, carb = 0, shares = 0, mmol = 0;
    int shareDays = 0, mmolDays = 0;
    for (const InsulinDay& d : days) {
        lines.push_back({values::Format(values::MakeDate(d.day), QStringLiteral("ddd dd/mm/yyyy")) +
                         QLatin1Char('\t') + values::Format(d.rapid, n) + QLatin1Char('\t') +
                         values::Format(d.longActing, n) + QLatin1Char('\t') + values::Format(d.total, n) +
                         QLatin1Char('\t') + Share(d.longActing, d.total) + QLatin1Char('\t') +
                         values::Format(d.carb, n) + QLatin1Char('\t') +
                         (d.meanMmol ? GlucoseNumber(*d.meanMmol, units) : QString())});
        rapid += d.rapid;
        longActing += d.longActing;
        total += d.total;
        carb += d.carb;
        if (d.total > 0) {
            // Averages the daily shares, not the totals: 10 of 20 units and 10 of 40 give 37.5%,
            // where 20 of 60 would give 33%.
            shares += d.longActing / d.total;
            ++shareDays;
        }
        if (d.meanMmol) {
            // Each day's mean weighs the same, however many readings it had.
            mmol += *d.meanMmol;
            ++mmolDays;
        }
    }
    if (!days.empty()) {
        // Counts the days listed, so days with neither a meal nor a dose do not lower the
        // averages. With no days, the average row is left out and nothing is divided by zero.
        const double count = double(days.size());
        lines.push_back({});
        lines.push_back(
            {QStringLiteral("Average\t") + values::Format(rapid / count, n) + QLatin1Char('\t') +
                 values::Format(longActing / count, n) + QLatin1Char('\t') +
                 values::Format(total / count, n) + QLatin1Char('\t') +
                 (shareDays ? values::Format(shares / shareDays, QStringLiteral("#0%")) : QString()) +
                 QLatin1Char('\t') + values::Format(carb / count, n) + QLatin1Char('\t') +
                 (mmolDays ? GlucoseNumber(mmol / mmolDays, units) : QString()),
             LineStyle::Bold});
    }
    list.addLines(std::move(lines));
    return out;
}

} // namespace diary
