// The Glucose Summary: figures against hand-worked values, bands at their edges, GMI by data
// sufficiency, the report's lines and the window's menu item.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/ReportRegistry.h"
#include "report/GlucoseMetrics.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using values::MakeDate;

namespace {

// Checks the glucose calculations from the bottom up: bands and units for single levels, figures
// for samples in memory, points read from a database, and last the finished report, run directly,
// by name and from the window's menu. Two kinds of input lead through the two ways of weighing:
// FiveMinuteSeries is dense enough to count as sensor data, whose band shares go by time, while
// MeterDay is sparse and its shares go by number of readings. The report tests store the same
// meter day in a temporary database, so the report's text can be traced back to the figures worked
// out for the samples.
const QDateTime Start = MakeDate(2004, 3, 1, 0, 0);

// Readings every five minutes from Start; skip(i) leaves slot i empty.
std::vector<GlucoseSample> FiveMinuteSeries(int count, double mmol,
                                            const std::function<bool(int)>& skip = {}) {
    // count is the number of slots, not of samples: skipped slots still take up their five
    // minutes. The last slot starts (count - 1) * 5 minutes after Start, so 13 slots span exactly
    // one hour.
    std::vector<GlucoseSample> out;
    for (int i = 0; i < count; ++i)
        if (!skip || !skip(i)) out.push_back({Start.addSecs(qint64(i) * 300), mmol});
    return out;
}

// 3.9 and 10.0 on the range's edges, one in each other band but "10.1 to 13.9", two hours apart.
std::vector<GlucoseSample> MeterDay() {
    // The values add up to 35.0, which gives a mean of exactly 7.0. They are deliberately not in
    // order of size, since the time-weighted mean depends on which values are neighbours.
    const double v[] = {3.9, 10.0, 2.9, 3.8, 14.4};
    std::vector<GlucoseSample> out;
    // The hours are 8, 10, 12, 14 and 16, all on one day.
    for (int i = 0; i < 5; ++i)
        out.push_back({MakeDate(2004, 3, 5, 8 + 2 * i, 0), v[i]});
    return out;
}

QStringList Lines(const ReportList& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.text(i);
    return out;
}

// The label must be followed by a tab, so a label that merely begins another one does not match
// it. The first match wins. Without a match the result names the label, which makes a failed
// comparison readable.
QString LineStarting(const ReportList& list, const QString& label) {
    for (int i = 0; i < list.count(); ++i)
        if (list.text(i).startsWith(label + QLatin1Char('\t'))) return list.text(i);
    return QStringLiteral("<no line ") + label + QLatin1Char('>');
}

} // namespace

// The bands are named by one-decimal edges, which leaves a gap between 3.8 and 3.9, for example.
// Rounding first closes it: 3.84 becomes 3.8 and is low, 3.85 becomes 3.9 and is in range. The
// cases take both sides of each edge, with halves going up.
TEST(GlucoseBands, ValuesAreRoundedToOneDecimalBeforeTheBandEdges) {
    const struct {
        double mmol;
        GlucoseBand band;
    } cases[] = {
        {2.9, VeryLow},   {2.94, VeryLow}, {2.95, Low},      {3.0, Low},      {3.8, Low},
        {3.84, Low},      {3.85, InRange}, {3.9, InRange},   {10.0, InRange}, {10.04, InRange},
        {10.05, High},    {10.1, High},    {13.9, High},     {13.94, High},   {13.95, VeryHigh},
        {14.0, VeryHigh}, {0.0, VeryLow},  {33.3, VeryHigh},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BandOf(c.mmol), c.band) << c.mmol;
}

// One writing of a level for every report: mmol/L in the report's pattern, mg/dL whole (halves
// up); a change in mg/dL is the difference of the numbers shown, not the rounded difference.
TEST(GlucoseUnits, LevelsAndChangesAreWrittenInTheChosenUnit) {
    const GlucoseUnit mmol = GlucoseUnit::MmolPerL, mg = GlucoseUnit::MgPerDl;
    // The pattern pads to two whole digits; the default one does not. In both, 5.55 goes up to
    // 5.6.
    EXPECT_EQ(GlucoseNumber(5.55, mmol, "00.0"), "05.6");
    EXPECT_EQ(GlucoseNumber(5.55, mmol), "5.6");
    EXPECT_EQ(GlucoseNumber(5.55, mg, "00.0"), "100"); // 99.99
    // Dividing by the factor and multiplying again may miss 25 by a tiny amount, which must not
    // show in the text.
    EXPECT_EQ(GlucoseNumber(25.0 / MgPerMmol, mg), "25");
    // 70.5 tells rounding halves up from rounding them to even, which would give 70.
    EXPECT_EQ(GlucoseNumber(70.5 / MgPerMmol, mg), "71");
    EXPECT_EQ(GlucoseText(70.5 / MgPerMmol, mg), "71 mg/dL");
    // Both levels show as 5.0, so the change shown is 0.0. In mg/dL the same pair is 90.44 and
    // 90.89, which round to different whole numbers.
    EXPECT_EQ(GlucoseChange(5.02, 5.045, mmol), "0.0");
    EXPECT_EQ(GlucoseChange(5.02, 5.045, mg), "1"); // 90 to 91, though 0.45 apart
    // The change is the second level minus the first: 9.0 shows as 162 and 6.0 as 108, so it is
    // -54.
    EXPECT_EQ(GlucoseChange(9.0, 6.0, mg), "-54");
    EXPECT_EQ(GlucoseHeading(mmol), "Mmol");
    EXPECT_EQ(GlucoseHeading(mg), "mg/dL");
}

// The band follows the value in the units shown, so a level read as 181 mg/dL is high in mg/dL and
// in range in mmol/L, where it shows as 10.0.
TEST(GlucoseBands, AreDecidedOnTheValueAsShownInEachUnit) {
    // This group's range is 3.5 to 7.8 mmol/L, or 63 to 140 mg/dL. 141 mg/dL is 7.83 mmol/L, which
    // shows as 7.8 and so stays in range in that unit only.
    const GlucoseRange pregnancy = RangeOf(TargetGroup::PregnancyType1);
    const auto mg = [](int mgdl) { return mgdl / MgPerMmol; };
    const struct {
        double mmol;
        GlucoseRange range;
        GlucoseBand mmolBand, mgBand;
    } cases[] = {
        {mg(53), {}, VeryLow, VeryLow},
        {mg(54), {}, Low, Low},
        {mg(69), {}, Low, Low},
        {mg(70), {}, InRange, InRange},
        {mg(180), {}, InRange, InRange},
        {mg(181), {}, InRange, High},
        {mg(250), {}, High, High},
        {mg(251), {}, High, VeryHigh},
        {mg(252), {}, VeryHigh, VeryHigh},
        {10.04, {}, InRange, High},
        {3.85, {}, InRange, Low},
        {mg(140), pregnancy, InRange, InRange},
        {mg(141), pregnancy, InRange, High},
        {mg(63), pregnancy, InRange, InRange},
    };
    // Each level is judged twice, once per unit, because rounding may take it to different sides
    // of an edge. 251 mg/dL is 13.93 mmol/L, shown as 13.9 and high, while 251 itself is above 250
    // and very high. In the other direction, 3.85 shows as 3.9 and is in range, but as 69 mg/dL it
    // is low.
    for (const auto& c : cases) {
        EXPECT_EQ(BandOf(c.mmol, c.range, GlucoseUnit::MmolPerL), c.mmolBand) << c.mmol * MgPerMmol;
        EXPECT_EQ(BandOf(c.mmol, c.range, GlucoseUnit::MgPerDl), c.mgBand) << c.mmol * MgPerMmol;
    }
    // ShownGlucose gives the rounded number that the bands are decided on, so the text and the
    // band of a level cannot contradict each other.
    EXPECT_EQ(ShownGlucose(10.04, GlucoseUnit::MmolPerL), 10.0);
    EXPECT_EQ(ShownGlucose(10.05, GlucoseUnit::MmolPerL), 10.1);
    EXPECT_EQ(ShownGlucose(mg(181), GlucoseUnit::MgPerDl), 181);
    EXPECT_EQ(GlucoseText(10.04, GlucoseUnit::MmolPerL), "10.0 mmol/L");
    EXPECT_EQ(GlucoseText(mg(181), GlucoseUnit::MgPerDl), "181 mg/dL");
}

// Works through the meter day, where each of the five readings counts for 20% of the band shares,
// whatever the time between them.
TEST(GlucoseFiguresTest, MeterDayMatchesHandWorkedFigures) {
    const GlucoseFigures f = ComputeGlucoseFigures(MeterDay());
    EXPECT_EQ(f.readings, 5);
    EXPECT_EQ(*f.first, MakeDate(2004, 3, 5, 8, 0));
    EXPECT_EQ(*f.last, MakeDate(2004, 3, 5, 16, 0));
    EXPECT_EQ(*f.daysCovered, 1);
    // Readings two hours apart are too sparse to count as sensor data.
    EXPECT_FALSE(f.sensor);

    EXPECT_DOUBLE_EQ(*f.mean, 7.0);
    // Squares of the deviations: 9.61 + 9 + 16.81 + 10.24 + 54.76 = 100.42, over n - 1 = 4.
    EXPECT_NEAR(*f.sd, std::sqrt(100.42 / 4), 1e-12);
    EXPECT_NEAR(*f.cv, std::sqrt(100.42 / 4) / 7 * 100, 1e-9);
    // Trapezoids of two hours: (6.95 + 6.45 + 3.35 + 9.1) / 4.
    EXPECT_NEAR(*f.timeWeightedMean, 6.4625, 1e-12);

    EXPECT_DOUBLE_EQ(*f.bandShare[VeryLow], 20);
    EXPECT_DOUBLE_EQ(*f.bandShare[Low], 20);
    EXPECT_DOUBLE_EQ(*f.bandShare[InRange], 40); // 3.9 and 10.0 are both in range
    // A band without readings has a share of 0, not an absent one; absent is kept for when there
    // are no readings at all.
    EXPECT_DOUBLE_EQ(*f.bandShare[High], 0);
    EXPECT_DOUBLE_EQ(*f.bandShare[VeryHigh], 20);

    // The estimate is (mean + 2.59) / 1.59, so a mean of 7.0 gives 9.59 / 1.59 = 6.03%. The second
    // unit is converted from this percentage and comes to 42.4.
    EXPECT_NEAR(*f.a1cPercent, 9.59 / 1.59, 1e-12);
    EXPECT_NEAR(*f.a1cMmolMol, (9.59 / 1.59 - 2.15) * 10.929, 1e-9);
    // Neither the density nor the fourteen days are there, so the flag is off and the value is
    // left empty as well.
    EXPECT_FALSE(f.gmiShown);
    EXPECT_FALSE(f.gmiPercent.has_value());
}

TEST(GlucoseFiguresTest, ReadingsOutOfOrderAreSortedByTime) {
    std::vector<GlucoseSample> day = MeterDay();
    // Reversed, the 16:00 reading comes first, so taking the first element as the earliest would
    // give the wrong time.
    std::reverse(day.begin(), day.end());
    const GlucoseFigures f = ComputeGlucoseFigures(day);
    EXPECT_EQ(*f.first, MakeDate(2004, 3, 5, 8, 0));
    EXPECT_NEAR(*f.timeWeightedMean, 6.4625, 1e-12);
}

// A sensor's years are read in parts of the row keys and sorted after: stored out of time order,
// with ties, Null levels and times, they come as the time index gives them, none lost or twice.
TEST(GlucosePoints, AllReadingsComeInTimeOrderWhateverOrderTheyWereStoredIn) {
    TestDb db;
    {
        auto store = store::Database::open(db.path());
        // One transaction for all the rows; otherwise SQLite would commit each insert by itself,
        // which is very slow for this many.
        store::Transaction t(*store);
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(
            sqlite3_prepare_v2(store->handle(),
                               "INSERT INTO BloodSugarLevels(BloodSugerLevel, ReadingTime, ReadingType, "
                               "Source, RecordId, ChangedAt, UtcOffset) VALUES(?, ?, 0, ?, "
                               "printf('%036d', ?), 1, 0)",
                               -1, &insert, nullptr),
            SQLITE_OK);
        // 7919 is prime and does not divide n, so i * 7919 % n takes each value from 0 to n - 1
        // once. Halving it puts two rows in a slot, for example 0 and 1 in slot 0; as n is odd,
        // the last slot gets one. Consecutive rows land far apart: i = 1 goes to slot 3959, i = 38
        // to slot 457.
        const int n = 300007; // enough for more than one part
        for (int i = 0; i < n; ++i) {
            // A step through the slots that visits each once, two readings a slot.
            const qint64 slot = qint64(i) * 7919 % n / 2;
            // Null levels fall on rows 1, 1001 and so on to 300001, Null times on the row after
            // each. That makes 301 of each, and no row has both.
            i % 1000 == 1 ? sqlite3_bind_null(insert, 1) : sqlite3_bind_double(insert, 1, 4.0 + i % 97 * 0.1);
            const QByteArray when = values::DateOfSeconds(1600000000 + slot * 300)
                                        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                        .toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text, because the byte array ends with this
            // pass of the loop while the binding stays.
            i % 1000 == 2
                ? sqlite3_bind_null(insert, 2)
                : sqlite3_bind_text(insert, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, i % 3);
            sqlite3_bind_int(insert, 4, i);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            // A reset statement can be run again. It keeps its old bindings, but each pass binds
            // all four parameters anew, so none carries over.
            sqlite3_reset(insert);
        }
        // The statement is finalized before its connection closes at the end of the block.
        sqlite3_finalize(insert);
        t.commit();
    }
    // What the time index gives, straight from the engine.
    std::vector<GlucosePoint> expected;
    {
        auto store = store::Database::open(db.path());
        sqlite3_stmt* select = nullptr;
        // The query turns the time into seconds since 1970 by way of the Julian day. Two readings
        // in a slot have the same time, so the row number as second key settles their order.
        ASSERT_EQ(sqlite3_prepare_v2(store->handle(),
                                     "SELECT BloodSugerLevel, (julianday(ReadingTime) - 2440587.5) * 86400, "
                                     "Source FROM BloodSugarLevels WHERE BloodSugerLevel IS NOT NULL AND "
                                     "ReadingTime IS NOT NULL ORDER BY ReadingTime, BloodSugerNo",
                                     -1, &select, nullptr),
                  SQLITE_OK);
        // Julian days are fractions, so the seconds come out slightly off. Rounding to a whole
        // second before multiplying by 1000 gives exact milliseconds to compare.
        while (sqlite3_step(select) == SQLITE_ROW)
            expected.push_back({qint64(std::llround(sqlite3_column_double(select, 1))) * 1000,
                                sqlite3_column_double(select, 0), sqlite3_column_int(select, 2)});
        sqlite3_finalize(select);
    }
    EXPECT_EQ(expected.size(), size_t(300007 - 2 * 301)); // less the Null levels and times
    // All of them walk the table; a range walks the time index.
    for (const DateRange& range : {DateRange(), DateRange(QDate(2020, 1, 1), QDate(2030, 1, 1))}) {
        // The slots run from September 2020 to February 2022, so the bounded range also holds
        // every reading and both ways of reading must give the same list.
        const std::vector<GlucosePoint> read = ReadGlucosePoints(db.path(), range);
        // Equal sizes are required before the loop indexes both lists. The assertions inside it
        // stop at the first difference instead of reporting thousands.
        ASSERT_EQ(read.size(), expected.size()) << qPrintable(RangeText(range));
        for (size_t i = 0; i < read.size(); ++i) {
            ASSERT_EQ(read[i].ms, expected[i].ms) << i;
            // Compared exactly, since a level is stored and read back as the same double without
            // any arithmetic.
            ASSERT_EQ(read[i].mmol, expected[i].mmol) << i;
            ASSERT_EQ(read[i].source, expected[i].source) << i;
        }
    }
}

TEST(GlucoseFiguresTest, SensorBandSharesAreWeightedByTime) {
    // An hour of five-minute readings: 3.0 first, 10.1 last, 3.9 between. The end readings stand for
    // 2.5 minutes each, the eleven others for 5: counting readings would give 1/13 each end.
    std::vector<GlucoseSample> hour = FiveMinuteSeries(13, 3.9);
    hour.front().mmol = 3.0;
    hour.back().mmol = 10.1;
    const GlucoseFigures f = ComputeGlucoseFigures(hour);
    ASSERT_TRUE(f.sensor);
    EXPECT_DOUBLE_EQ(*f.slotCoverage, 1.0);
    // This is 4.2%; one reading in thirteen would be 7.7%.
    EXPECT_NEAR(*f.bandShare[Low], 2.5 / 60 * 100, 1e-9);
    EXPECT_NEAR(*f.bandShare[InRange], 55.0 / 60 * 100, 1e-9);
    EXPECT_NEAR(*f.bandShare[High], 2.5 / 60 * 100, 1e-9);
    EXPECT_FALSE(f.gmiShown); // dense, but an hour is not 14 days
}

TEST(GlucoseFiguresTest, SensorGapCountsAtMostFifteenMinutesEachSide) {
    // Slots 0-13 at 6.0, 14-18 empty, 19 at 15.0: 75% filled. The 30-minute gap gives each side 7.5
    // minutes, so 15.0 stands for 7.5 of 80 minutes (not 15 of 95).
    std::vector<GlucoseSample> series = FiveMinuteSeries(20, 6.0, [](int i) { return i >= 14 && i < 19; });
    // The last sample is slot 19, as the skipped slots produced none.
    series.back().mmol = 15.0;
    const GlucoseFigures f = ComputeGlucoseFigures(series);
    // With 15 of 20 slots filled the series still counts as sensor data, so the shares below go by
    // time.
    ASSERT_TRUE(f.sensor);
    // The total of 80 minutes is 65 from slot 0 to slot 13 plus 7.5 on each side of the gap. The
    // last reading's share is 9.4%, where the uncapped gap would give 15.8%.
    EXPECT_NEAR(*f.bandShare[VeryHigh], 7.5 / 80 * 100, 1e-9);
    EXPECT_NEAR(*f.bandShare[InRange], 72.5 / 80 * 100, 1e-9);
}

TEST(GlucoseFiguresTest, GmiNeedsFourteenDaysWithSeventyPercentOfSlots) {
    // A day has 288 five-minute slots, so this is 4033, and the last slot is midnight after the
    // fourteenth day. One slot fewer ends at 23:55 on the 14th, which still touches fourteen
    // calendar days.
    const int fourteenDays = 14 * 288 + 1; // both ends included
    const struct {
        const char* what;
        int count;
        // The skips that thin out the fourteen days keep slots 0 and 4032, so the span stays the
        // same and just the density varies. The quarter-hour case fills one five-minute slot in
        // three and still passes, so coverage is measured against the sensor's own interval. The
        // meter case spans 28 days but has a reading every six hours.
        std::function<bool(int)> skip;
        bool shown;
    } cases[] = {
        {"fourteen full days", fourteenDays, {}, true},
        {"one slot in four missing (75%)", fourteenDays, [](int i) { return i % 4 == 1; }, true},
        {"one slot in three missing (67%)", fourteenDays, [](int i) { return i % 3 == 1; }, false},
        // Days are the calendar days the readings span.
        {"00:00 on the 1st to 23:55 on the 14th", fourteenDays - 1, {}, true},
        {"00:00 on the 1st to 23:55 on the 13th", 13 * 288, {}, false},
        {"a quarter-hour sensor over fourteen days", fourteenDays, [](int i) { return i % 3 != 0; }, true},
        {"meter: four readings a day", fourteenDays * 2, [](int i) { return i % 72 != 0; }, false},
    };
    for (const auto& c : cases) {
        const GlucoseFigures f = ComputeGlucoseFigures(FiveMinuteSeries(c.count, 7.0, c.skip));
        EXPECT_EQ(f.gmiShown, c.shown) << c.what;
        if (!c.shown) {
            EXPECT_FALSE(f.gmiPercent.has_value()) << c.what;
            // Without a GMI there is no value to compare, and reading an empty optional is
            // undefined.
            continue;
        }
        // The percentage is worked out from the mean in mg/dL, here 7.0 * 18.016 = 126.1, and the
        // value in mmol/mol directly from the mean in mmol/L.
        EXPECT_NEAR(*f.gmiPercent, 3.31 + 0.02392 * 7.0 * 18.016, 1e-9) << c.what; // 6.33
        EXPECT_NEAR(*f.gmiMmolMol, 12.71 + 4.70587 * 7.0, 1e-9) << c.what;         // 45.7
    }
}

TEST(GlucoseFiguresTest, EmptyAndSingleReadingLeaveWhatCannotBeComputed) {
    const GlucoseFigures none = ComputeGlucoseFigures({});
    EXPECT_EQ(none.readings, 0);
    // Tests whether the values are present, not what they are: a figure that was present and zero
    // would fail here.
    EXPECT_FALSE(none.first || none.mean || none.sd || none.cv || none.timeWeightedMean || none.a1cPercent);
    for (const auto& share : none.bandShare)
        EXPECT_FALSE(share.has_value());

    const GlucoseFigures one = ComputeGlucoseFigures({{Start, 5.5}});
    EXPECT_EQ(one.readings, 1);
    EXPECT_DOUBLE_EQ(*one.mean, 5.5);
    EXPECT_EQ(*one.daysCovered, 1);
    // The sample deviation divides by n - 1, which is 0 for one reading, and a single moment has
    // no span to weigh the mean over.
    EXPECT_FALSE(one.sd || one.cv || one.timeWeightedMean);
    EXPECT_FALSE(one.sensor);
    EXPECT_DOUBLE_EQ(*one.bandShare[InRange], 100);
    EXPECT_NEAR(*one.a1cPercent, (5.5 + 2.59) / 1.59, 1e-12);

    // Two readings at the same moment: no span to weigh over, and no division by it.
    const GlucoseFigures same = ComputeGlucoseFigures({{Start, 5.0}, {Start, 7.0}});
    EXPECT_FALSE(same.timeWeightedMean.has_value());
    EXPECT_FALSE(same.sensor);
    EXPECT_DOUBLE_EQ(*same.mean, 6.0);
}

// Runs the summary into a list of its own, without a window except where a test builds one. The
// clock is fixed because the title contains the time of printing, and it is released afterwards
// because it is shared by all tests.
class GlucoseSummaryReport : public ::testing::Test {
  protected:
    void SetUp() override { Clock::setNow(MakeDate(2004, 3, 6, 10, 0)); }
    void TearDown() override { Clock::setNow(std::nullopt); }
    void AddMeterDay() {
        std::vector<TestReading> readings;
        for (const GlucoseSample& s : MeterDay())
            readings.push_back({s.when, s.mmol, Unclassified, {}});
        // This reading is the latest of the day, so counting it would give 6 readings and a last
        // time of 17:00. The tests expect 5 and 16:00.
        readings.push_back({MakeDate(2004, 3, 5, 17, 0), QVariant(), Unclassified, {}}); // Null: left out
        AddReadings(db.path(), readings);
    }
    TestDb db;
    LineListModel list;
};

TEST_F(GlucoseSummaryReport, ShowsEveryFigureWithTitleAndColumns) {
    AddMeterDay();
    // The summary replaces what the list holds, so this line must be gone afterwards.
    list.addLine("old line");
    const ReportOutput out = GlucoseSummary({db.path(), {}, {}, {}}, list);

    EXPECT_TRUE(out.setsTitle);
    EXPECT_EQ(out.title, "Glucose Summary\r\n" + db.path() +
                             "\r\nAll dates\r\nPrinted - Saturday 06 March 2004 10:00\r\n\r\n");
    EXPECT_EQ(out.printTabs.size(), 3u);
    EXPECT_EQ(list.tabStops(), (std::vector<int>{150, 220}));
    EXPECT_FALSE(Lines(list).contains("old line"));

    EXPECT_EQ(LineStarting(list, "Number of readings"), "Number of readings\t5");
    EXPECT_EQ(LineStarting(list, "First reading"), "First reading\t05/03/2004 08:00");
    EXPECT_EQ(LineStarting(list, "Last reading"), "Last reading\t05/03/2004 16:00");
    EXPECT_EQ(LineStarting(list, "Days covered"), "Days covered\t1");
    EXPECT_TRUE(LineStarting(list, "Data").startsWith("Data\tmeter ("));
    EXPECT_EQ(LineStarting(list, "Mean"), "Mean\t7.0 mmol/L");
    // 6.4625 with one decimal.
    EXPECT_EQ(LineStarting(list, "Time-weighted mean (trapezoid rule)"),
              "Time-weighted mean (trapezoid rule)\t6.5 mmol/L");
    EXPECT_EQ(LineStarting(list, "Standard deviation (sample, n-1)"),
              "Standard deviation (sample, n-1)\t5.0 mmol/L");
    // 5.01 / 7.0 is 71.6%. The target is printed next to the figure whether or not it is met.
    EXPECT_EQ(LineStarting(list, "Coefficient of variation"),
              "Coefficient of variation\t71.6%\ttarget 36% or less");
    EXPECT_EQ(LineStarting(list, "mmol/L (rounded to one decimal)"),
              "mmol/L (rounded to one decimal)\t% of readings\tTarget");
    EXPECT_EQ(LineStarting(list, "Below 3.0"), "Below 3.0\t20.0%\tunder 1%");
    EXPECT_EQ(LineStarting(list, "3.0 to 3.8"), "3.0 to 3.8\t20.0%");
    EXPECT_EQ(LineStarting(list, "3.9 to 10.0 (in range)"), "3.9 to 10.0 (in range)\t40.0%\tover 70%");
    EXPECT_EQ(LineStarting(list, "10.1 to 13.9"), "10.1 to 13.9\t0.0%");
    EXPECT_EQ(LineStarting(list, "Above 13.9"), "Above 13.9\t20.0%\tunder 5%");
    // The two low bands together, 20% + 20%. The line for all above 10.0 adds the two high ones in
    // the same way, 0% + 20%.
    EXPECT_EQ(LineStarting(list, "All below 3.9"), "All below 3.9\t40.0%\tunder 4%");
    EXPECT_EQ(LineStarting(list, "All above 10.0"), "All above 10.0\t20.0%\tunder 25%");
    EXPECT_EQ(LineStarting(list, "Estimated A1c"), "Estimated A1c\t6.0%\t42 mmol/mol");
    EXPECT_EQ(LineStarting(list, "Glucose management indicator"), "Glucose management indicator\tn/a");
    // The explanation must appear once, next to the n/a that it accounts for.
    EXPECT_TRUE(Lines(list).filter("GMI needs at least 14 days").size() == 1);
}

TEST_F(GlucoseSummaryReport, SensorRangeLabelsSharesAsTime) {
    std::vector<TestReading> readings;
    for (const GlucoseSample& s : FiveMinuteSeries(13, 6.0))
        readings.push_back({s.when, s.mmol, Unclassified, {}});
    AddReadings(db.path(), readings);
    GlucoseSummary({db.path(), {}, {}, {}}, list);
    EXPECT_EQ(LineStarting(list, "mmol/L (rounded to one decimal)"),
              "mmol/L (rounded to one decimal)\t% of time\tTarget");
    // All 13 slots of the hour are filled, hence 100.0%.
    EXPECT_TRUE(LineStarting(list, "Data").startsWith("Data\tsensor (100.0% of 5-minute slots"));
}

TEST_F(GlucoseSummaryReport, EmptyRangeShowsNotAvailable) {
    AddMeterDay();
    // A range that holds none of the readings.
    const ReportOutput out = GlucoseSummary(
        {db.path(), DateRange(QDate(2005, 1, 1), QDate(2005, 1, 2)), "01/01/2005", "02/01/2005"}, list);
    EXPECT_TRUE(out.setsTitle);
    EXPECT_EQ(list.text(0), "Readings from 01/01/2005");
    EXPECT_EQ(LineStarting(list, "Number of readings"), "Number of readings\t0");
    // Compared by their beginning, as a line may go on with a target after the n/a.
    for (const char* label : {"First reading", "Mean", "Time-weighted mean (trapezoid rule)",
                              "Standard deviation (sample, n-1)", "Below 3.0"})
        EXPECT_TRUE(LineStarting(list, label).startsWith(QString(label) + "\tn/a")) << label;
    EXPECT_EQ(LineStarting(list, "Estimated A1c"), "Estimated A1c\tn/a\tn/a");
    // Dividing by a count of zero could give a NaN, which would be printed as text in one case or
    // the other.
    EXPECT_FALSE(Lines(list).join("\n").contains("nan", Qt::CaseInsensitive));
}

TEST_F(GlucoseSummaryReport, SingleReadingHasMeanButNoSpread) {
    AddReadings(db.path(), {{MakeDate(2004, 3, 5, 8, 0), 5.4, Meal, {}}});
    GlucoseSummary({db.path(), {}, {}, {}}, list);
    EXPECT_EQ(LineStarting(list, "Mean"), "Mean\t5.4 mmol/L");
    EXPECT_EQ(LineStarting(list, "Standard deviation (sample, n-1)"),
              "Standard deviation (sample, n-1)\tn/a");
    // The target is still shown when the figure itself is not available.
    EXPECT_EQ(LineStarting(list, "Coefficient of variation"),
              "Coefficient of variation\tn/a\ttarget 36% or less");
    EXPECT_EQ(LineStarting(list, "Time-weighted mean (trapezoid rule)"),
              "Time-weighted mean (trapezoid rule)\tn/a");
    // A single reading is enough for band shares: it makes up the whole.
    EXPECT_EQ(LineStarting(list, "3.9 to 10.0 (in range)"), "3.9 to 10.0 (in range)\t100.0%\tover 70%");
}

TEST_F(GlucoseSummaryReport, CommandLineNameRunsTheSummary) {
    const diary::NamedReport* report = diary::FindReport("summary-metrics");
    // The lookup gives a pointer, so the test must end here if the name is unknown.
    ASSERT_NE(report, nullptr);
    AddMeterDay();
    const ReportOutput out = report->run({db.path(), {}, {}, {}}, list);
    EXPECT_TRUE(out.title.startsWith("Glucose Summary\r\n"));
    EXPECT_EQ(LineStarting(list, "Number of readings"), "Number of readings\t5");
}

TEST_F(GlucoseSummaryReport, MenuItemFillsTheListAndKeepsTitleForPrinting) {
    // Declared before the window, so it is in place when the window is built and outlives it.
    FakePrompt prompt;
    AddMeterDay();
    frmMain window(db.path());
    // The start-up range (two days before to one day after 06/03/2004) holds the meter day.
    ASSERT_TRUE(window.mnuGlucoseSummary->isEnabled());
    // An action that has been disabled ignores trigger(), which is why it is checked to be enabled
    // first.
    window.mnuGlucoseSummary->trigger();
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join("; ").toStdString();
    EXPECT_EQ(LineStarting(*window.model(), "Number of readings"), "Number of readings\t5");
    EXPECT_TRUE(window.ReportTitle.startsWith("Glucose Summary\r\n" + db.path()));
    EXPECT_EQ(window.PrintTabs.size(), 3u);
}

TEST_F(GlucoseSummaryReport, FollowsTheTargetGroupAndUnitsOfTheContext) {
    AddMeterDay(); // 3.9, 10.0, 2.9, 3.8, 14.4
    // Each case gives the lines that its group or unit changes. Whole lines are compared, so
    // "Below 3.0" ending after its share also states that this group has no target there. In
    // pregnancy 3.9 and 3.8 make up the 40% in range. In mg/dL the mean is 7.0 * 18.016 = 126.1
    // and the deviation 5.01 * 18.016 = 90.3, both shown whole.
    const struct {
        GlucoseOptions options;
        QStringList lines;
    } cases[] = {
        {{GlucoseUnit::MmolPerL, TargetGroup::OlderOrHighRisk, {}},
         {"Mean\t7.0 mmol/L", "Below 3.0\t20.0%", "3.9 to 10.0 (in range)\t40.0%\tover 50%",
          "Above 13.9\t20.0%\tunder 10%", "All below 3.9\t40.0%\tunder 1%", "All above 10.0\t20.0%"}},
        // In pregnancy 3.8 is in range and 10.0 above it.
        {{GlucoseUnit::MmolPerL, TargetGroup::PregnancyType1, {}},
         {"3.0 to 3.4\t0.0%", "3.5 to 7.8 (in range)\t40.0%\tover 70%", "7.9 to 13.9\t20.0%",
          "All below 3.5\t20.0%\tunder 4%", "All above 7.8\t40.0%\tunder 25%"}},
        {{GlucoseUnit::MgPerDl, TargetGroup::Type1And2, {}},
         {"Mean\t126 mg/dL", "Standard deviation (sample, n-1)\t90 mg/dL",
          "mg/dL (rounded to a whole number)\t% of readings\tTarget", "Below 54\t20.0%\tunder 1%",
          "54 to 69\t20.0%", "70 to 180 (in range)\t40.0%\tover 70%", "181 to 250\t0.0%",
          "Above 250\t20.0%\tunder 5%", "All below 70\t40.0%\tunder 4%", "All above 180\t20.0%\tunder 25%"}},
    };
    for (const auto& c : cases) {
        // The same list serves all the cases, because each run clears the lines of the one before.
        GlucoseSummary({db.path(), {}, {}, {}, c.options}, list);
        const QStringList shown = Lines(list);
        for (const QString& line : c.lines)
            EXPECT_TRUE(shown.contains(line)) << qPrintable(line) << "\n" << qPrintable(shown.join("\n"));
    }
}
