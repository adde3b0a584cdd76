// Types proposed for unclassified readings from the logged meals: the rules at their edges, then
// the proposal read from and stored into a diary.
#include "base/DateRange.h"
#include "diary/Classify.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/CliRun.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// "hh:mm" or "hh:mm:ss" on 5 March 2004, or on the 6th with a leading "+".
QDateTime T(QString text) {
    // The day is fixed, so "23:50" and "+00:10" lie 20 minutes apart across midnight.
    int day = 5;
    if (text.startsWith('+')) {
        day = 6;
        text.remove(0, 1);
    }
    // The length picks the format: "11:30" has five characters and is read as hh:mm, "11:29:59"
    // has eight and is read with seconds. Hours therefore need two digits.
    const QTime time = QTime::fromString(text, text.size() > 5 ? "hh:mm:ss" : "hh:mm");
    // UTC has no clock changes, so differences between these times are exact.
    return QDateTime(QDate(2004, 3, day), time, Qt::UTC);
}

// Keeps the order given; the tables below list their times in ascending order.
std::vector<QDateTime> Times(const std::vector<const char*>& texts) {
    std::vector<QDateTime> out;
    for (const char* text : texts)
        out.push_back(T(QString::fromLatin1(text)));
    return out;
}

void StoreMeal(const QString& databasePath, const QDateTime& time) {
    auto db = store::Database::open(databasePath);
    // No meal has this number, so the recordset opens empty and serves only to add a row.
    auto meal = db->openRecordset("Select * from Meals where MealNo = -999999");
    meal->addNew();
    meal->setValue("MealTime", time);
    meal->setValue("MealDescription", int(types::Lunch));
    meal->setValue("Insulin Dosage", 4);
    meal->update();
}

} // namespace

// The edges, measured from the meal at 12:00: half an hour before up to the meal itself is Meal,
// from 1:30 after to just under 2:30 is MealPlus2, and from 2:30 to 3:30 inclusive is MealPlus3.
// So 14:29:59 is still MealPlus2 and 14:30 already MealPlus3, while one second past 15:30 gets no
// type.
TEST(ClassifyRules, AReadingBetweenTheDaysFirstAndLastAgainstANoonMeal) {
    // 06:00 and 23:55 stand first and last, so the reading between meets only the meal rules.
    const struct {
        const char* reading;
        int type;
    } cases[] = {
        {"11:29:59", types::Unclassified},
        {"11:30", types::Meal},
        {"12:00", types::Meal},
        {"12:00:01", types::Unclassified},
        {"13:29:59", types::Unclassified},
        {"13:30", types::MealPlus2},
        {"14:29:59", types::MealPlus2},
        {"14:30", types::MealPlus3},
        {"15:30", types::MealPlus3},
        {"15:30:01", types::Unclassified},
    };
    for (const auto& c : cases) {
        const std::vector<int> got =
            diary::ProposeTypes(Times({"06:00", c.reading, "23:55"}), Times({"12:00"}));
        // The whole list is compared, so the outer readings are checked in each case as well:
        // 06:00 is GettingUp and 23:55 is PreBed.
        EXPECT_EQ(got, (std::vector<int>{types::GettingUp, c.type, types::PreBed})) << c.reading;
    }
}

TEST(ClassifyRules, TheDaysFirstAndLastReadingsAndTheRulesOrder) {
    // Where two rules could apply, the table fixes which one wins. With meals at 12:00 and 14:20,
    // a reading at 14:00 is two hours after one and 20 minutes before the other, and becomes Meal.
    // With meals at 12:00 and 13:00 it is one hour after the later meal, so it gets no type
    // although the earlier meal was two hours ago.
    const struct {
        const char* what;
        std::vector<const char*> readings;
        std::vector<const char*> meals;
        // One type for each reading, in the same order; 0 is Unclassified, meaning that no rule
        // applied.
        std::vector<int> types;
    } cases[] = {
        {"before the first meal, over half an hour", {"11:29"}, {"12:00"}, {types::GettingUp}},
        {"half an hour before the first meal is Meal", {"11:30"}, {"12:00"}, {types::Meal}},
        {"first, but after the day's first meal", {"12:30", "13:00"}, {"12:00"}, {0, 0}},
        {"last, three and a half hours after",
         {"06:00", "15:30"},
         {"12:00"},
         {types::GettingUp, types::MealPlus3}},
        {"last, just over", {"06:00", "15:30:01"}, {"12:00"}, {types::GettingUp, types::PreBed}},
        {"last, but the day's last meal comes after it",
         {"06:00", "16:00"},
         {"08:00", "20:00"},
         {types::GettingUp, 0}},
        {"no meal that day: no morning or evening", {"+07:00", "+22:00"}, {"12:00"}, {0, 0}},
        {"after midnight, two hours after a late meal", {"+01:00"}, {"23:00"}, {types::MealPlus2}},
        {"the latest meal counts",
         {"06:00", "14:00", "23:00"},
         {"12:00", "13:00"},
         {types::GettingUp, 0, types::PreBed}},
        {"before the next meal beats after the last",
         {"06:00", "14:00", "23:00"},
         {"12:00", "14:20"},
         {types::GettingUp, types::Meal, types::PreBed}},
        {"no meals at all", {"07:00", "12:00"}, {}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(diary::ProposeTypes(Times(c.readings), Times(c.meals)), c.types) << c.what;
}

TEST(ClassifyReadings, ProposesForUnclassifiedReadingsInTheRangeAndStoresInOneGo) {
    TestDb db;
    StoreMeal(db.path(), T("08:00"));
    StoreMeal(db.path(), T("+00:10")); // outside the range, but 20 minutes after its last reading
    AddReadings(db.path(), {{T("07:40"), 5.1, Unclassified, {}},
                            {T("10:00"), 8.2, Unclassified, {}},
                            {T("10:30"), 7.0, types::Other, {}}, // typed by hand: kept, but still counted
                            {T("11:00"), 6.5, Unclassified, {}},
                            {T("14:00"), 6.0, Unclassified, {}},
                            {T("23:50"), 6.3, Unclassified, {}},
                            {T("+09:00"), 5.0, Unclassified, {}}}); // after the range
    // The end date is not part of the range: it covers 5 March only, which leaves out the reading
    // at 09:00 on the 6th.
    const DateRange range(QDate(2004, 3, 5), QDate(2004, 3, 6));
    const std::vector<diary::Proposal> proposal = diary::ProposeClassification(db.path(), range);
    std::vector<std::pair<QDateTime, int>> got;
    for (const diary::Proposal& p : proposal)
        got.emplace_back(p.when, p.type);
    // Against the meal at 08:00, 07:40 is 20 minutes before, 10:00 two hours after and 11:00 three
    // hours after. 14:00 is six hours after and gets no proposal. 23:50 is the day's last reading,
    // but the meal 20 minutes later makes it Meal and not PreBed.
    EXPECT_EQ(got, (std::vector<std::pair<QDateTime, int>>{{T("07:40"), types::Meal},
                                                           {T("10:00"), types::MealPlus2},
                                                           {T("11:00"), types::MealPlus3},
                                                           {T("23:50"), types::Meal}}));
    // Stops here on an empty proposal, because the lines below index into it.
    ASSERT_FALSE(proposal.empty());
    EXPECT_EQ(proposal[0].mmol, 5.1);
    EXPECT_EQ(diary::ProposalLine(proposal[0]), "05/03/2004 07:40\t5.1\tMeal");
    // 5.1 mmol/L times 18 is 91.8, shown as the whole number 92.
    EXPECT_EQ(diary::ProposalLine(proposal[0], GlucoseUnit::MgPerDl), "05/03/2004 07:40\t92\tMeal");

    // A reading typed by hand after the proposal keeps that type.
    {
        auto d = store::Database::open(db.path());
        // Changes the 10:00 reading to 7, Exercise, behind the proposal's back. Storing must look
        // at the type now in the database and not rely on the one seen when proposing.
        d->execute("Update BloodSugarLevels set ReadingType = 7 where BloodSugerNo = ?",
                   {proposal[1].reading});
    }
    // Four were proposed and one has since been typed, so three are stored.
    EXPECT_EQ(diary::StoreClassification(db.path(), proposal), 3);
    std::vector<int> stored;
    for (const StoredReading& r : StoredReadings(db.path()))
        stored.push_back(r.type);
    EXPECT_EQ(stored, (std::vector<int>{types::Meal, types::Exercise, types::Other, types::MealPlus3,
                                        types::Unclassified, types::Meal, types::Unclassified}));
    // The 14:00 reading is still unclassified and in the range, but no rule fits it, so a second
    // proposal is empty.
    EXPECT_TRUE(diary::ProposeClassification(db.path(), range).empty());
}

TEST(ClassifyCommandLine, DryRunListsTheProposalAndARunStoresIt) {
    TestDb db;
    StoreMeal(db.path(), T("08:00"));
    // 06:30 is an hour and a half before the day's first meal, hence Getting Up; 8.25 is listed as
    // 8.3.
    AddReadings(db.path(), {{T("06:30"), 5.1, Unclassified, {}}, {T("10:00"), 8.25, Unclassified, {}}});
    const QStringList range{"--from", "05/03/2004", "--to", "06/03/2004"};
    CliRun run = RunCli(QStringList{"--db", db.path(), "classify"} + range + QStringList{"--dry-run"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "05/03/2004 06:30\t5.1\tGetting Up\n05/03/2004 10:00\t8.3\tMeal + 2\n"
                       "2 readings would be classified (05/03/2004); --dry-run stored nothing\n");
    // Read back from the database, to show that the dry run changed nothing there.
    EXPECT_EQ(StoredReadings(db.path())[0].type, Unclassified);

    run = RunCli(QStringList{"--db", db.path(), "classify"} + range);
    EXPECT_TRUE(run.out.endsWith("\n2 readings classified (05/03/2004)\n")) << run.out.toStdString();
    EXPECT_EQ(StoredReadings(db.path())[1].type, Meal2);
    // The same command once more finds both readings already typed; having nothing to do gets a
    // message of its own.
    run = RunCli(QStringList{"--db", db.path(), "classify"} + range);
    EXPECT_EQ(run.out, "Nothing to classify (05/03/2004): no unclassified reading lies near a "
                       "logged meal.\n");

    // No dates, a start without an end, and a date not written as dd/mm/yyyy are each refused with
    // exit code 2 and the usage text.
    for (const QStringList& bad : {QStringList{}, QStringList{"--from", "05/03/2004"},
                                   QStringList{"--from", "5/3/04", "--to", "06/03/2004"}}) {
        run = RunCli(QStringList{"--db", db.path(), "classify"} + bad);
        EXPECT_EQ(run.code, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("usage:"));
    }
}
