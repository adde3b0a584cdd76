// The date range: made from two date texts, printed with its last day, and read alike by every
// report, export, chart, classification and delete, 00:00 of the first day in and of the day
// left out not.
#include "base/DateRange.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/Classify.h"
#include "diary/InsulinLog.h"
#include "diary/ReadingSeries.h"
#include "diary/Readings.h"
#include "exchange/Export.h"
#include "report/BloodSugarReports.h"
#include "report/DoseLog.h"
#include "report/GlucoseMetrics.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/Meals.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using values::MakeDate;

// Tests the range first by itself and then through the code that reads the diary by it. A range
// runs from 00:00 of its first day up to, but not including, 00:00 of the day left out, so its
// last day is the one before. Three states are kept apart: no range at all when a text cannot be
// read, an empty range when the days are in the wrong order or equal, and all dates when none were
// given. The second test puts records exactly on the two midnights and counts what each reader
// takes.
TEST(DateRange, TextsGiveTheDaysUpToTheDayLeftOut) {
    struct Case {
        const char* from;
        const char* to;
        const char* text; // nullptr: an empty range
        qint64 days;
    } cases[] = {
        {"24/12/2023", "31/12/2023", "24/12/2023 to 30/12/2023", 7},
        {"28/02/2004", "01/03/2004", "28/02/2004 to 29/02/2004", 2},
        {"05/03/2004", "06/03/2004", "05/03/2004", 1},
        {"05/03/2004", "05/03/2004", nullptr, 0},
        {"06/03/2004", "05/03/2004", nullptr, -1},
    };
    // 28/02/2004 to 01/03/2004 is two days because 2004 has a 29 February. A reversed pair still
    // gives a range, with -1 days, so a caller has to ask empty() and cannot rely on FromTexts to
    // refuse it.
    for (const Case& c : cases) {
        const std::optional<DateRange> range = DateRange::FromTexts(c.from, c.to);
        ASSERT_TRUE(range) << c.from;
        EXPECT_FALSE(range->all());
        EXPECT_EQ(range->days(), c.days) << c.from << " " << c.to;
        EXPECT_EQ(range->empty(), c.text == nullptr) << c.from << " " << c.to;
        // The text is only asked for when the range holds a day.
        if (c.text) {
            EXPECT_EQ(RangeText(*range), c.text);
        }
    }
    const DateRange week = *DateRange::FromTexts("24/12/2023", "31/12/2023");
    EXPECT_EQ(week.start(), MakeDate(2023, 12, 24));
    EXPECT_EQ(week.stop(), MakeDate(2023, 12, 31));
    EXPECT_EQ(week.last(), QDate(2023, 12, 30));

    // A missing text or a day that the month does not have gives no range, which is not the same
    // as an empty one.
    for (const auto& [from, to] :
         {std::pair{"", "05/03/2004"}, std::pair{"05/03/2004", ""}, std::pair{"31/02/2004", "05/03/2004"}})
        EXPECT_FALSE(DateRange::FromTexts(from, to)) << from << " " << to;
    // A range made without dates means all dates and is not empty, though it has no days to count.
    // Code that skips empty ranges will therefore still read everything for it.
    EXPECT_TRUE(DateRange().all());
    EXPECT_FALSE(DateRange().empty());
    EXPECT_EQ(RangeText(DateRange()), "all dates");
}

namespace {

// A reading, a meal and a dose at 00:00 of the first day and of the day left out, and readings
// a second either side of the range.
class EveryReader : public ::testing::Test {
  protected:
    void SetUp() override {
        AddReadings(db.path(), {{MakeDate(2004, 3, 4, 23, 59, 59), 5.0, Unclassified, {}},
                                {MakeDate(2004, 3, 5, 0, 0), 5.1, Unclassified, {}},
                                {MakeDate(2004, 3, 6, 23, 59, 59), 5.2, Unclassified, {}},
                                {MakeDate(2004, 3, 7, 0, 0), 5.3, Unclassified, {}}});
        for (const QDateTime& when : {MakeDate(2004, 3, 5), MakeDate(2004, 3, 7)}) {
            AddMeal(db.path(), when, 1, 4, {{1001, 100}});
            diary::InsulinLog(db.path()).add({when, 4, types::Rapid, {}, {}});
        }
    }
    const DateRange range{QDate(2004, 3, 5), QDate(2004, 3, 7)};
    TestDb db;
};

} // namespace

TEST_F(EveryReader, TakesTheFirstMidnightAndLeavesOutTheLast) {
    // The context carries the range twice, as dates and as texts, and both have to name the same
    // days.
    const ReportContext context{db.path(), range, "05/03/2004", "07/03/2004"};
    LineListModel list;
    DisplayBasicBloodSugar(context, list);
    const QString file = db.dir() + "/out.csv";
    auto store = store::Database::open(db.path());

    // Two is right only with 00:00 on the 5th in and 00:00 on the 7th out. Counting the 7th gives
    // 3, and dropping the first midnight gives 1. The listing has a header and a blank line before
    // its readings, hence the 2 taken off.
    const std::pair<const char*, size_t> readings[] = {
        {"basic listing", size_t(list.count() - 2)},
        {"keys to delete", diary::Readings(db.path()).keysIn(range).size()},
        {"glucose points", ReadGlucosePoints(db.path(), range).size()},
        {"chart readings", diary::ReadReadings(db.path(), range).size()},
        {"readings export", size_t(csvexport::ExportReadings(db.path(), range, file).rows)},
    };
    for (const auto& [reader, count] : readings)
        EXPECT_EQ(count, 2u) << reader;
    // A range shifted a little earlier at both ends would also count two, so the first reading
    // listed has to be the 5.1 of the 5th, not the 5.0 a second before.
    EXPECT_EQ(list.text(2).section('\t', 0, 0), "05.1");

    // Meals and doses exist only at the two midnights, so one is the right count: 0 means that the
    // first was lost, 2 that the day left out was read.
    const std::pair<const char*, size_t> atMidnight[] = {
        {"chart meals", diary::ReadMeals(db.path(), range).size()},
        {"meals export", size_t(csvexport::ExportMeals(db.path(), range, file).meals)},
        {"doses export", size_t(csvexport::ExportDoses(db.path(), range, file).rows)},
        {"diary doses", doselog::ReadDoses(*store, context).size()},
        {"daily insulin", diary::DailyInsulin(context).size()},
    };
    for (const auto& [reader, count] : atMidnight)
        EXPECT_EQ(count, 1u) << reader;

    // Each reading just before a meal is a Meal reading: only the two of the range are proposed.
    std::vector<QDateTime> proposed;
    for (const diary::Proposal& p : diary::ProposeClassification(db.path(), range))
        proposed.push_back(p.when);
    // The second of these stands one second before the meal of 00:00 on the 7th, a meal that is
    // itself outside the range.
    EXPECT_EQ(proposed, (std::vector<QDateTime>{MakeDate(2004, 3, 5), MakeDate(2004, 3, 6, 23, 59, 59)}));
}
