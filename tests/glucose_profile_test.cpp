// The glucose profile: variability indices against worked values, quarter-hour percentiles on
// known quantiles, data sufficiency, the target groups and units, the text form, the page's
// layout, and the report, print and menu commands that show it.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/GlucoseProfile.h"
#include "diary/GlucoseProfilePage.h"
#include "diary/InsulinLog.h"
#include "diary/ReportRegistry.h"
#include "report/PrinterChoice.h"
#include "store/Database.h"
#include "support/CliRun.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/RecordingPrinter.h"
#include "support/TestDb.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using values::MakeDate;
using namespace diary;

namespace {

// Midnight matters here: Series counts forward from it, so whole days of readings begin at the
// 00:00 quarter and no partial day slips into the day counts the tests expect.
const QDateTime Start = MakeDate(2004, 3, 1, 0, 0);

// A reading every `minutes` from Start for `days` days; level(i) gives the i-th value.
std::vector<GlucoseSample> Series(int days, int minutes, const std::function<double(int)>& level) {
    // The end is exclusive. Fourteen days at 5 minutes give 14 * 1440 / 5 = 4032 values, the last
    // at 23:55 on day fourteen. The division is whole-number, so an interval that does not divide
    // the span loses its remainder.
    std::vector<GlucoseSample> out;
    const int count = days * 24 * 60 / minutes;
    for (int i = 0; i < count; ++i)
        out.push_back({Start.addSecs(qint64(i) * minutes * 60), level(i)});
    return out;
}

// A sensor's two weeks: a daily swing between about 5 and 11 mmol/L.
std::vector<GlucoseSample> SensorWeeks(int days = 14) {
    // 288 five-minute steps make one day, so the sine repeats daily. The ripple adds 0 to 0.6 and
    // is out of step with the day: 288 leaves 1 when divided by 7, so the same time on the next
    // day differs by 0.1, or by 0.6 where the ripple wraps. That gives the percentiles and the
    // day-to-day figure something to measure.
    return Series(days, 5, [](int i) { return 8 + 3 * std::sin(i * 2 * M_PI / 288.0) + (i % 7) * 0.1; });
}

// Puts the values an hour apart from Start, so up to 24 of them stay within one day. The profile
// works in mmol/L, which is why published mg/dL values are divided here first.
std::vector<GlucoseSample> FromMgdl(const std::vector<int>& mgdl) {
    std::vector<GlucoseSample> out;
    for (size_t i = 0; i < mgdl.size(); ++i)
        out.push_back({Start.addSecs(qint64(i) * 3600), mgdl[i] / MgPerMmol});
    return out;
}

// Drops everything but the text of a report line, so that whole lists can be compared or filtered.
QStringList Texts(const std::vector<ReportLine>& lines) {
    QStringList out;
    for (const ReportLine& l : lines)
        out << l.text;
    return out;
}

// The tab is part of the match, so a name that merely begins another line's name does not hit it.
// A miss returns a readable marker instead of an empty string, and the failed comparison then says
// which line was absent.
QString LineOf(const QStringList& lines, const QString& name) {
    for (const QString& l : lines)
        if (l.startsWith(name + QLatin1Char('\t'))) return l;
    return QStringLiteral("<no line ") + name + QLatin1Char('>');
}

// One food of 20 g carbohydrate per 100 g.
void AddBread(store::Database& db) {
    // The recordset is opened just to add to; none of its existing rows are read.
    auto food = db.openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
    food->addNew();
    food->setValue("NDB_No", 900001);
    food->setValue("Shrt_Desc", "BREAD,WHITE");
    food->setValue("Carbohydrt", 20.0);
    food->update();
}

// A meal at when with one food line of bread per quantity.
void AddMeal(store::Database& db, const QDateTime& when, const std::vector<double>& grams) {
    // Saves the meal before its food lines, because they refer to it by number. Quantity is in
    // grams: 150 of a food with 20 g per 100 g comes to 30 g of carbohydrate.
    auto meals = db.openRecordset("Select * from Meals where MealNo = -999999");
    meals->addNew();
    meals->setValue("MealTime", when);
    meals->setValue("MealDescription", 1);
    meals->setValue("Insulin Dosage", 4);
    meals->update();
    // MealNo is not set above, so it has to be read back from the saved row. Without this move the
    // recordset need not stand on the new meal when the food lines take its number.
    meals->moveLast();
    auto content = db.openRecordset("Select * from MealContent where MealID = -999999");
    for (double g : grams) {
        content->addNew();
        content->setValue("MealID", meals->value("MealNo"));
        content->setValue("NDB_No", 900001);
        content->setValue("Quantity", g);
        content->update();
    }
}

} // namespace

// Mean 172 mg/dL and SD 47.25 give a J-index of 0.001 x (172 + 47.25)² = 48.07. The SD divides by
// n - 1; dividing by n would give about 47.0 and fail. For LBGI, 101 alone lies below the point
// near 112.5 mg/dL where the risk function crosses zero, so one reading supplies the whole 0.040.
TEST(GlucoseProfileFigures, VariabilityIndicesMatchTheWorkedCheck) {
    const GlucoseProfile p =
        ComputeGlucoseProfile(FromMgdl({101, 121, 141, 151, 161, 171, 191, 201, 231, 251}));
    EXPECT_NEAR(*p.lbgi, 0.040, 0.0005);
    EXPECT_NEAR(*p.hbgi, 7.81, 0.005);
    EXPECT_NEAR(*p.jIndex, 48.1, 0.05);
    const QStringList lines = Texts(ProfileTextLines(p));
    EXPECT_EQ(LineOf(lines, "LBGI"), "LBGI\t0.04");
    EXPECT_EQ(LineOf(lines, "HBGI"), "HBGI\t7.81");
    EXPECT_EQ(LineOf(lines, "J-index"), "J-index\t48.1");
}

// Two pairs count, so the mean is (1 + 2) / 2 = 1.5. The likely mistakes give other results:
// taking 07:56 in place of 08:03 makes it (3 + 2) / 2 = 2.5, and accepting 12:06 makes it (1 + 3 +
// 2) / 3 = 2.
TEST(GlucoseProfileFigures, ModdPairsEachReadingWithTheClosestOneADayLaterWithinFiveMinutes) {
    const GlucoseProfile p = ComputeGlucoseProfile({
        {MakeDate(2004, 3, 1, 8, 0), 5.0},
        {MakeDate(2004, 3, 1, 12, 0), 7.0},
        {MakeDate(2004, 3, 1, 20, 0), 9.0},
        {MakeDate(2004, 3, 2, 7, 56), 8.0}, // 4 minutes early, but 08:03 is closer
        {MakeDate(2004, 3, 2, 8, 3), 6.0},  // |6 - 5| = 1
        {MakeDate(2004, 3, 2, 12, 6), 4.0}, // 6 minutes late: no pair
        {MakeDate(2004, 3, 2, 20, 5), 7.0}, // 5 minutes exactly: |7 - 9| = 2
    });
    ASSERT_TRUE(p.modd.has_value());
    EXPECT_DOUBLE_EQ(*p.modd, 1.5);

    // Readings without a partner a day later leave the figure empty, not zero, since zero would
    // claim that the days were identical.
    EXPECT_FALSE(ComputeGlucoseProfile({{Start, 5.0}, {Start.addSecs(3600), 6.0}}).modd.has_value());
}

TEST(GlucoseProfileFigures, QuarterHourPercentilesInterpolateBetweenOrderStatistics) {
    // The scrambled order shows that the values are sorted within the quarter before the
    // percentiles are taken. Minutes run from 0 to 9 and then 14, so the quarter is tested up to
    // its last minute, and 08:15 and 08:29 do the same for the next one.
    std::vector<GlucoseSample> samples;
    // 1 to 11 across 11 days, out of order, all in the quarter from 08:00 (the last at 08:14).
    const int order[] = {7, 2, 11, 5, 1, 9, 3, 10, 4, 8, 6};
    for (int d = 0; d < 11; ++d)
        samples.push_back({MakeDate(2004, 3, 1 + d, 8, d == 10 ? 14 : d), double(order[d])});
    samples.push_back({MakeDate(2004, 3, 1, 8, 15), 20.0}); // the next quarter
    samples.push_back({MakeDate(2004, 3, 2, 8, 29), 24.0});
    const GlucoseProfile p = ComputeGlucoseProfile(samples);

    // Slots count quarter hours from midnight: 8 x 4 = 32 is 08:00 to 08:14.
    const ProfileSlot& eight = p.quarters[32];
    EXPECT_EQ(eight.count, 11);
    const double expected[] = {1.5, 3.5, 6.0, 8.5, 10.5}; // h = 10 p, so 1 + 10 p
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(eight.p[k], expected[k], 1e-12) << k;
    // With two values h equals p itself, so the 5th and 95th percentiles lie 0.05 and 0.95 of the
    // way from 20 to 24. Two readings are enough for percentiles.
    const ProfileSlot& quarterPast = p.quarters[33];
    EXPECT_EQ(quarterPast.count, 2);
    EXPECT_NEAR(quarterPast.p[0], 20.2, 1e-12); // 20 + 0.05 x 4
    EXPECT_NEAR(quarterPast.p[4], 23.8, 1e-12);

    const QStringList lines = Texts(ProfileTextLines(p));
    // A day has 96 quarters and all of them get a line, filled or not. Quarters without readings
    // show n/a in the five columns, so the line count never depends on the data.
    EXPECT_EQ(lines.filter(QRegularExpression("^Profile\t")).size(), 96);
    EXPECT_TRUE(lines.contains("Profile\t08:00\t1.5\t3.5\t6.0\t8.5\t10.5"));
    EXPECT_TRUE(lines.contains("Profile\t08:15\t20.2\t21.0\t22.0\t23.0\t23.8"));
    EXPECT_TRUE(lines.contains("Profile\t00:00\tn/a\tn/a\tn/a\tn/a\tn/a"));
    EXPECT_TRUE(lines.contains("Profile\t23:45\tn/a\tn/a\tn/a\tn/a\tn/a"));
    // Thirteen readings spread over eleven days are too sparse for a sensor.
    EXPECT_TRUE(p.fingerstick);
}

TEST(GlucoseProfileFigures, DaysAndDataDecideTheWarningGmiAndBands) {
    // Keeping slots 0, 1 and 2 of each five leaves neighbours five minutes apart, so the data
    // still counts as a sensor's although 40% is gone. 2420 of 4032 slots remain, which is 60.02%.
    std::vector<GlucoseSample> thinned; // three of every five sensor slots
    const std::vector<GlucoseSample> weeks = SensorWeeks();
    for (size_t i = 0; i < weeks.size(); ++i)
        if (i % 5 < 3) thinned.push_back(weeks[i]);
    // Each case changes one condition from the full two weeks: the number of days, the share of
    // filled slots, or the kind of device. GMI needs both enough days and enough data, so failing
    // either one removes it.
    const struct {
        const char* name;
        std::vector<GlucoseSample> samples;
        int days;
        double data;
        const char* warning; // "" for none
        bool gmi;
        bool fingerstick;
    } cases[] = {
        {"two weeks of sensor data", weeks, 14, 100, "", true, false},
        {"thirteen days", SensorWeeks(13), 13, 100, "fewer than 14 days", false, false},
        {"60% of the slots", thinned, 14, 60, "less than 70% of time with data", false, false},
        // 84 readings in the 3985 slots from the first to the last.
        {"a meter's six a day", Series(14, 240, [](int i) { return 5.0 + i % 5; }), 14, 2.108,
         "less than 70% of time with data", false, true},
    };
    for (const auto& c : cases) {
        const GlucoseProfile p = ComputeGlucoseProfile(c.samples);
        EXPECT_EQ(p.days, c.days) << c.name;
        EXPECT_NEAR(*p.dataPercent, c.data, 0.05) << c.name;
        // An empty expected text means that there must be no warning at all, hence the exact
        // comparison in the other branch. Otherwise a fragment is enough, as the full wording may
        // hold more than one reason.
        if (*c.warning)
            EXPECT_TRUE(p.warning.contains(c.warning)) << c.name << ": " << qPrintable(p.warning);
        else
            EXPECT_EQ(p.warning, "") << c.name;
        EXPECT_EQ(p.gmiPercent.has_value(), c.gmi) << c.name;
        EXPECT_EQ(p.fingerstick, c.fingerstick) << c.name;
    }
}

// Both series have a mean of 8, so the spread alone decides the outcome.
TEST(GlucoseProfileFigures, CvAboveThirtySixPercentIsUnstable) {
    // 4 and 12 in turn: CV about 50%; 7.5 and 8.5: about 6%.
    EXPECT_TRUE(ComputeGlucoseProfile(Series(1, 60, [](int i) { return i % 2 ? 12.0 : 4.0; })).unstable);
    EXPECT_FALSE(ComputeGlucoseProfile(Series(1, 60, [](int i) { return i % 2 ? 8.5 : 7.5; })).unstable);
}

TEST(GlucoseProfileFigures, PregnancyBandsFollowItsNarrowerRange) {
    // The values sit on both sides of the pregnancy edges, and five readings make each worth 20%.
    // 3.5 is low by the consensus range but in range for pregnancy; 7.9 is in range by consensus
    // but high for pregnancy. That moves the shares from 40/40/0 to 20/40/20 in the middle bands.
    std::vector<GlucoseSample> samples;
    const double values[] = {3.4, 3.5, 7.8, 7.9, 14.0};
    for (int i = 0; i < 5; ++i)
        samples.push_back({Start.addSecs(i * 7200), values[i]});
    const GlucoseProfile pregnancy = ComputeGlucoseProfile(samples, TargetGroup::PregnancyType1);
    const double inPregnancy[] = {0, 20, 40, 20, 20};
    const double consensus[] = {0, 40, 40, 0, 20}; // the text form's bands stay the consensus ones
    // groupShare follows the chosen target group, while figures.bandShare must not move with it.
    // Mixing the two up would change the text form's bands for a pregnancy profile.
    for (size_t b = 0; b < BandCount; ++b) {
        EXPECT_DOUBLE_EQ(*pregnancy.groupShare[b], inPregnancy[b]) << b;
        EXPECT_DOUBLE_EQ(*pregnancy.figures.bandShare[b], consensus[b]) << b;
    }
    // With no group given the usual range applies, so both sets of shares agree.
    const GlucoseProfile type1 = ComputeGlucoseProfile(samples);
    for (size_t b = 0; b < BandCount; ++b)
        EXPECT_DOUBLE_EQ(*type1.groupShare[b], consensus[b]) << b;
}

// Neighbouring labels differ by one step of the precision shown, 0.1 mmol/L or 1 mg/dL, so 3.8 is
// followed by 3.9 and 69 by 70 with no gap or overlap. The outer edges, 3.0 and 13.9, are the same
// for both groups; pregnancy moves the inner ones.
TEST(GlucoseProfileFigures, BandLabelsKeepTheConsensusEdgesInBothUnits) {
    const GlucoseRange usual = RangeOf(TargetGroup::Type1And2);
    const GlucoseRange pregnancy = RangeOf(TargetGroup::PregnancyType1);
    const struct {
        GlucoseRange range;
        GlucoseUnit units;
        const char* labels[BandCount];
    } cases[] = {
        {usual,
         GlucoseUnit::MmolPerL,
         {"Below 3.0", "3.0 to 3.8", "3.9 to 10.0", "10.1 to 13.9", "Above 13.9"}},
        {usual, GlucoseUnit::MgPerDl, {"Below 54", "54 to 69", "70 to 180", "181 to 250", "Above 250"}},
        {pregnancy,
         GlucoseUnit::MmolPerL,
         {"Below 3.0", "3.0 to 3.4", "3.5 to 7.8", "7.9 to 13.9", "Above 13.9"}},
        {pregnancy, GlucoseUnit::MgPerDl, {"Below 54", "54 to 62", "63 to 140", "141 to 250", "Above 250"}},
    };
    for (const auto& c : cases)
        for (int b = 0; b < BandCount; ++b)
            EXPECT_EQ(BandLabel(GlucoseBand(b), c.range, c.units), c.labels[b]);
    // mg/dL is shown as a whole number and mmol/L with one decimal. 8.1 times about 18 is close to
    // 145.9, so the result is rounded, not cut.
    EXPECT_EQ(GlucoseText(8.1, GlucoseUnit::MgPerDl), "146 mg/dL");
    EXPECT_EQ(GlucoseText(8.1, GlucoseUnit::MmolPerL), "8.1 mmol/L");
}

TEST(GlucoseProfileFigures, ShareOfTimeIsShownAsTimePerDay) {
    // The percentage is taken of 1440 minutes and rounded to a whole minute. Below an hour the
    // hour part is left out.
    EXPECT_EQ(MinutesPerDay(2.4), "35 min"); // 34.56 minutes
    EXPECT_EQ(MinutesPerDay(0), "0 min");
    // 70.5% of 1440 is 1015.2 minutes, which is 16 x 60 + 55.
    EXPECT_EQ(MinutesPerDay(70.5), "16 h 55 min");
    EXPECT_EQ(MinutesPerDay(100), "24 h 0 min");
}

TEST(GlucoseProfileFigures, LastFourteenDaysCarryTheirReadingsAndMeals) {
    // One reading a day, worth 5 on 1 March and rising by 1 to 24 on 20 March, so a value
    // identifies its day. The loop below moves them from midnight to noon, well away from the day
    // boundary.
    const std::vector<GlucoseSample> noon = Series(20, 24 * 60, [](int i) { return 5.0 + i; });
    std::vector<GlucoseSample> samples;
    for (const GlucoseSample& s : noon)
        samples.push_back({s.when.addSecs(12 * 3600), s.mmol});
    // Readings end on 20 March, so the last fourteen days begin on the 7th. The meal of 3 March
    // falls before them and must be dropped; the other two share the last day and keep their
    // order.
    const GlucoseProfile p = ComputeGlucoseProfile(samples, TargetGroup::Type1And2,
                                                   {{MakeDate(2004, 3, 3, 8, 0), 50},
                                                    {MakeDate(2004, 3, 20, 8, 0), 30},
                                                    {MakeDate(2004, 3, 20, 13, 0), 45}});
    ASSERT_EQ(p.lastDays.size(), 14u);
    EXPECT_EQ(p.lastDays.front().date, QDate(2004, 3, 7));
    EXPECT_EQ(p.lastDays.back().date, QDate(2004, 3, 20));
    // Stops the test on a day without its reading, because front() on an empty list below would be
    // undefined.
    for (const ProfileDay& day : p.lastDays)
        ASSERT_EQ(day.readings.size(), 1u) << qPrintable(day.date.toString());
    EXPECT_DOUBLE_EQ(p.lastDays.back().readings.front().mmol, 24.0);
    ASSERT_EQ(p.lastDays.back().meals.size(), 2u);
    EXPECT_DOUBLE_EQ(p.lastDays.back().meals[1].carbs, 45);
    // Leaves out the last day, which has the two meals. An empty list everywhere else shows that
    // the early meal was not pushed into the nearest panel.
    for (size_t d = 0; d + 1 < p.lastDays.size(); ++d)
        EXPECT_TRUE(p.lastDays[d].meals.empty());
}

TEST(GlucoseProfileText, NamesEveryFigureInOrderWithItsUnit) {
    // 3.9 and 10.0 on the range's edges, one in each other band but "10.1 to 13.9", two hours apart.
    std::vector<GlucoseSample> day;
    // The mean is 35 / 5 = 7.0, and the sample SD of 5.01 gives a CV of 71.6%. The estimated A1c
    // follows from the mean: (7.0 + 2.59) / 1.59 = 6.03. Two of the five readings are in range,
    // hence 40%.
    const double values[] = {3.9, 10.0, 2.9, 3.8, 14.4};
    for (int i = 0; i < 5; ++i)
        day.push_back({MakeDate(2004, 3, 5, 8 + 2 * i, 0), values[i]});
    const QStringList lines = Texts(ProfileTextLines(ComputeGlucoseProfile(day)));
    const QStringList expected = {
        "Days\t1",
        "Data\t5.2%", // 5 of the 97 five-minute slots from 08:00 to 16:00
        "Mean\t7.0 mmol/L",
        "GMI\tn/a\tGMI needs at least 14 days of sensor data with a reading in 70% of the sensor's five- or "
        "fifteen-minute slots; this range covers 1 day with 5.2% of slots filled.",
        "CV\t71.6%",
        "Estimated A1c\t6.0%",
        "Below 3.0\t20.0%",
        "3.0 to 3.8\t20.0%",
        "3.9 to 10.0\t40.0%",
        "10.1 to 13.9\t0.0%",
        "Above 13.9\t20.0%",
        "LBGI\t7.26",
        "HBGI\t6.47",
        "J-index\t46.8",
        "MODD\tn/a",
    };
    // The order of the lines is part of the format, so the head is compared as one list. The
    // profile lines follow directly, starting at 00:00 although the first reading is at 08:00.
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    EXPECT_EQ(lines.size(), expected.size() + ProfileSlots);
    EXPECT_EQ(lines[expected.size()], "Profile\t00:00\tn/a\tn/a\tn/a\tn/a\tn/a");
    // A single reading in a quarter is its own value at all five percentiles.
    EXPECT_TRUE(lines.contains("Profile\t08:00\t3.9\t3.9\t3.9\t3.9\t3.9"));

    // Without readings the day count is a real zero, but the other fourteen figures, the data
    // share included, are undefined and must say n/a. This also covers division by an empty count.
    const QStringList none = Texts(ProfileTextLines(ComputeGlucoseProfile({})));
    EXPECT_EQ(none[0], "Days\t0");
    for (int i = 1; i < int(expected.size()); ++i)
        EXPECT_TRUE(none[i].contains("\tn/a")) << qPrintable(none[i]);
}

namespace {

// Gives each test a fresh database with fourteen full sensor days, 1 to 14 March, and one meal on
// the last of them. The tests run the same profile through the report, the page, the command line
// and the menu.
class GlucoseProfileCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The day after the last reading, so the data is complete and the "Printed" line of a
        // report title is predictable.
        Clock::setNow(MakeDate(2004, 3, 15, 10, 0));
        std::vector<TestReading> readings;
        for (const GlucoseSample& s : SensorWeeks())
            readings.push_back({s.when, s.mmol, Unclassified, {}});
        AddReadings(db.path(), readings);
        auto d = store::Database::open(db.path());
        AddBread(*d);
        AddMeal(*d, MakeDate(2004, 3, 14, 8, 0), {150, 50}); // 30 g and 10 g of carbohydrate
    }
    // The clock and the printer factory outlive a test, so both are put back. The factory set by
    // the menu test refers to a local list of that test and must not be called after it.
    void TearDown() override {
        Clock::setNow(std::nullopt);
        SetPrinterFactory({});
    }
    TestDb db;
    LineListModel list;
};

} // namespace

TEST_F(GlucoseProfileCommands, ReadsTheRangesReadingsAndMealCarbohydrate) {
    // The range excludes its end, so 13 full days of 288 readings remain. The meal on the 14th is
    // left out along with that day's readings, which is why the last day has no meals.
    ReportContext context{db.path(), DateRange(QDate(2004, 3, 1), QDate(2004, 3, 14)), "01/03/2004",
                          "14/03/2004"};
    const GlucoseProfile p = ReadGlucoseProfile(context);
    // 00:00 of 01/03 is in the range; 14/03 is the first day left out.
    EXPECT_EQ(p.figures.readings, 13 * 288);
    EXPECT_EQ(p.days, 13);
    EXPECT_TRUE(p.lastDays.back().meals.empty());

    // An empty range means all dates. The two food lines of 150 g and 50 g then add up to one meal
    // of 30 + 10 = 40 g.
    context = {db.path(), {}, {}, {}};
    const GlucoseProfile all = ReadGlucoseProfile(context);
    ASSERT_EQ(all.lastDays.back().meals.size(), 1u);
    EXPECT_DOUBLE_EQ(all.lastDays.back().meals[0].carbs, 40);
}

TEST_F(GlucoseProfileCommands, ReportNamedAgpFillsTheListWithTheTextForm) {
    const NamedReport* report = FindReport("agp");
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->printPage);
    list.addLine("old line");
    const ReportOutput out = report->run({db.path(), {}, {}, {}}, list);
    EXPECT_EQ(out.title, "Glucose Profile\r\n" + db.path() +
                             "\r\nAll dates\r\nPrinted - Monday 15 March 2004 10:00\r\n\r\n");
    EXPECT_EQ(list.count(), 15 + ProfileSlots);
    EXPECT_EQ(list.text(0), "Days\t14");
    EXPECT_EQ(list.text(1), "Data\t100.0%");
    // The mean is near 8.3 mmol/L, or about 150 mg/dL, which puts GMI near 3.31 + 0.02392 x 150 =
    // 6.9. Checking the leading digit leaves the exact figure to the comparison between the forms.
    EXPECT_EQ(list.text(3).left(5), "GMI\t6");
}

// 00:00 on the 1st to 23:55 on the 14th is fourteen days; three days of sensor data are too few.
// The summary, the text form and the page show the one GMI, or say the same of its absence.
TEST_F(GlucoseProfileCommands, EveryFormShowsTheGmiByOneRule) {
    struct Forms {
        QStringList summary, text, page;
    };
    // Runs the summary, the text form and the page over one database with the same empty range, so
    // a difference between them can come only from how each form treats the figure.
    const auto forms = [](const QString& path) {
        Forms f;
        LineListModel summary, text;
        GlucoseSummary({path, {}, {}, {}}, summary);
        GlucoseProfileReport({path, {}, {}, {}}, text);
        for (int i = 0; i < summary.count(); ++i)
            f.summary << summary.text(i);
        for (int i = 0; i < text.count(); ++i)
            f.text << text.text(i);
        RecordingPrinter page(16000, 240, 11000, 90);
        EXPECT_TRUE(PrintGlucoseProfile({path, {}, {}, {}}, page));
        f.page = page.texts();
        return f;
    };
    const Forms weeks = forms(db.path());
    EXPECT_TRUE(weeks.summary.contains("Days covered\t14"));
    EXPECT_TRUE(weeks.text.contains("Days\t14"));
    const QStringList gmi = weeks.summary.filter(QRegularExpression("^Glucose management indicator\t"));
    // Must hold before gmi[0] is read. The line has a percentage and a second value separated by
    // tabs: the text form repeats the first alone, the page shows both with the second in
    // brackets.
    ASSERT_EQ(gmi.size(), 1);
    const QString percent = gmi[0].section('\t', 1, 1), mol = gmi[0].section('\t', 2, 2);
    EXPECT_TRUE(percent.endsWith('%')) << qPrintable(gmi[0]);
    EXPECT_TRUE(weeks.text.contains("GMI\t" + percent));
    EXPECT_TRUE(weeks.page.contains(percent + " (" + mol + ")")) << qPrintable(weeks.page.join('|'));

    // Three days without a gap, so the share of data is 100% and the number of days alone rules
    // GMI out.
    TestDb short_;
    std::vector<TestReading> readings;
    for (const GlucoseSample& s : SensorWeeks(3))
        readings.push_back({s.when, s.mmol, Unclassified, {}});
    AddReadings(short_.path(), readings);
    const Forms days = forms(short_.path());
    const QString why =
        "GMI needs at least 14 days of sensor data with a reading in 70% of the sensor's "
        "five- or fifteen-minute slots; this range covers 3 days with 100.0% of slots filled.";
    // The reason is the same sentence, but its place differs: a line of its own in the summary, a
    // third column in the text form. On the page it may be wrapped over several printed pieces, so
    // those are joined with spaces before the search.
    EXPECT_TRUE(days.summary.join('\n').contains("Glucose management indicator\tn/a\n" + why));
    EXPECT_TRUE(days.text.contains("GMI\tn/a\t" + why)) << qPrintable(days.text.join('\n'));
    EXPECT_TRUE(days.page.join(' ').contains(why)) << qPrintable(days.page.join('|'));
}

TEST_F(GlucoseProfileCommands, PageFitsOneSheetWithEverySection) {
    // The sheet is 16000 high and 11000 wide, with text lines of 240 and characters of 90. The
    // bounds checks below use these same numbers.
    RecordingPrinter printer(16000, 240, 11000, 90);
    GlucoseOptions options;
    options.name = "A. Person";
    ASSERT_TRUE(PrintGlucoseProfile({db.path(), {}, {}, {}, options}, printer));
    // One job without a page break is what makes it a single sheet; the coordinates are checked
    // separately, as drawing past the edge need not start a new page.
    EXPECT_EQ(printer.jobs, 1);
    EXPECT_EQ(printer.newPages, 0);
    const QStringList texts = printer.texts();
    for (const char* wanted : {"Glucose Profile", "A. Person", "Statistics", "Time in ranges",
                               "24-hour profile", "Daily profiles", "Variability", "LBGI", "HBGI", "J-index",
                               "MODD", "Targets for type 1 and type 2 diabetes", "over 70%"})
        EXPECT_TRUE(texts.contains(wanted)) << wanted;
    // One line for each of the five bands, with the hours optional because shares under an hour
    // show minutes alone.
    EXPECT_EQ(texts.filter(QRegularExpression("^\\d+\\.\\d% = (\\d+ h )?\\d+ min$")).size(), 5);
    EXPECT_TRUE(texts.filter("Too few readings").isEmpty());
    EXPECT_TRUE(texts.filter("Too little data").isEmpty());
    EXPECT_EQ(texts.filter(QRegularExpression("^... \\d\\d/03")).size(), 14); // the daily panels

    // A text's position is its top left corner, so its height and width are added before comparing
    // with the bottom and right edges.
    for (const PrintedText& t : printer.printed) {
        EXPECT_GE(t.y, 0) << qPrintable(t.text);
        EXPECT_LE(t.y + 240, 16000) << qPrintable(t.text);
        EXPECT_LE(t.x + 90 * t.text.size(), 11000) << qPrintable(t.text);
    }
    // Collects the distinct colours while the points are checked, then looks up the bar's five. A
    // colour keeps red in the lowest byte, green 8 bits up and blue 16 bits up, so a dark red
    // without green or blue is simply 139.
    std::set<int> colours;
    for (const PrintedShape& s : printer.shapes) {
        colours.insert(s.colour);
        for (const QPointF& pt : s.points) {
            EXPECT_TRUE(pt.x() >= 0 && pt.x() <= 11000 && pt.y() >= 0 && pt.y() <= 16000)
                << pt.x() << "," << pt.y();
        }
    }
    // The five consensus colours of the bar: dark red, red, green, amber, orange.
    for (int c :
         {139, 220 | 40 << 8 | 40 << 16, 40 | 160 << 8 | 70 << 16, 245 | 180 << 8, 240 | 110 << 8 | 20 << 16})
        EXPECT_TRUE(colours.count(c)) << c;
}

// The meal's own dose and a logged correction are rapid; the long-acting dose is told apart by
// its colour; a dose before the panels' days is not drawn.
TEST_F(GlucoseProfileCommands, DailyPanelsMarkTheDosesRapidAndLongActingApart) {
    diary::InsulinLog log(db.path());
    // Two logged doses fall within the panels' days, 1 to 14 March, and the one of 20 February
    // falls before them. With the meal's own 4 units that makes two rapid marks and one
    // long-acting mark.
    log.add({MakeDate(2004, 3, 13, 22, 0), 14, 2, {}, {}});
    log.add({MakeDate(2004, 3, 14, 15, 0), 2, 3, {}, {}});
    log.add({MakeDate(2004, 2, 20, 22, 0), 12, 2, {}, {}});
    RecordingPrinter printer(16000, 240, 11000, 90);
    ASSERT_TRUE(PrintGlucoseProfile({db.path(), {}, {}, {}}, printer));
    constexpr int rapid = 0x30 | 0x40 << 8 | 0xb0 << 16, longActing = 0x70 | 0x30 << 8 | 0x90 << 16;
    std::map<int, std::vector<double>> tips; // the y of each dose mark's tip, by colour
    // A dose mark is a triangle whose third point is the tip. The test on three points keeps other
    // shapes in the same colours out of the count. Indexing the map creates an empty list for a
    // colour that was never drawn, so a missing mark shows up as size 0.
    for (const PrintedShape& s : printer.shapes)
        if ((s.colour == rapid || s.colour == longActing) && s.points.size() == 3)
            tips[s.colour].push_back(s.points[2].y());
    EXPECT_EQ(tips[rapid].size(), 2u);
    EXPECT_EQ(tips[longActing].size(), 1u);
    // Hanging from the top of a panel, clear of the meal marks along its foot.
    double mealTip = 0;
    for (const PrintedShape& s : printer.shapes)
        if (s.colour == (150 | 90 << 8 | 20 << 16)) mealTip = s.points[2].y();
    ASSERT_FALSE(tips[longActing].empty());
    // y grows down the page, so a mark nearer the top of a panel has the smaller value. The margin
    // of 500 shows that the two rows of marks are truly apart and not just slightly offset.
    EXPECT_LT(tips[longActing][0], mealTip - 500);
}

TEST_F(GlucoseProfileCommands, FingerstickDataAndShortRangesSaySo) {
    TestDb meter;
    // Four readings in two days fail both conditions, and the warning must join the two reasons in
    // one sentence. Their mean is 8.5 and SD about 5.9, a CV near 70%, so the page also has to
    // call the glucose unstable.
    AddReadings(meter.path(), {{MakeDate(2004, 3, 5, 8, 0), 4.0, Meal, {}},
                               {MakeDate(2004, 3, 5, 13, 0), 12.0, Meal, {}},
                               {MakeDate(2004, 3, 6, 8, 0), 3.0, Meal, {}},
                               {MakeDate(2004, 3, 6, 20, 0), 15.0, Meal, {}}});
    RecordingPrinter printer(16000, 240, 11000, 90);
    ASSERT_TRUE(PrintGlucoseProfile({meter.path(), {}, {}, {}}, printer));
    const QStringList texts = printer.texts();
    // The notice must appear exactly once, not once per quarter.
    EXPECT_EQ(texts.filter("Too few readings in each quarter hour").size(), 1);
    EXPECT_EQ(texts.filter("fewer than 14 days and less than 70% of time with data").size(), 1);
    EXPECT_TRUE(texts.contains("above 36%: unstable"));
    EXPECT_EQ(printer.newPages, 0);

    // A range without a reading still makes its one page, with nothing to draw.
    TestDb empty;
    RecordingPrinter blank(16000, 240, 11000, 90);
    ASSERT_TRUE(PrintGlucoseProfile({empty.path(), {}, {}, {}}, blank));
    EXPECT_TRUE(blank.texts().contains("All readings     0 days     no readings"));
    EXPECT_EQ(blank.jobs, 1);
    EXPECT_EQ(blank.newPages, 0);
}

// The page names the days of the range, the day left out not among them.
TEST_F(GlucoseProfileCommands, PageNamesTheLastDayOfTheRangeAndItsDays) {
    RecordingPrinter printer(16000, 240, 11000, 90);
    // The context carries the end as it was entered, 14/03/2004, yet the page must name the 13th.
    // From the 8th to the 13th is six days.
    ASSERT_TRUE(PrintGlucoseProfile(
        {db.path(), DateRange(QDate(2004, 3, 8), QDate(2004, 3, 14)), "08/03/2004", "14/03/2004"}, printer));
    EXPECT_TRUE(printer.texts().contains("08/03/2004 to 13/03/2004     6 days     100.0% of time with data"))
        << qPrintable(printer.texts().filter("days").join('\n'));
}

TEST_F(GlucoseProfileCommands, CommandLineShowsTheTextAndPrintsOnePdfPage) {
    // The command line reads the settings: a folder of its own keeps the user's out of it.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // The range asked for is wider than the data, from the leap day to 15 March. Days must still
    // be 14, because it is counted from the readings and not from the dates given.
    const CliRun shown =
        RunCli({"--db", db.path(), "report", "agp", "--from", "29/02/2004", "--to", "15/03/2004"});
    ASSERT_EQ(shown.code, 0) << qPrintable(shown.err);
    const QStringList lines = shown.out.split('\n', Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& l : lines.mid(0, 15))
        names << l.section('\t', 0, 0);
    EXPECT_EQ(names,
              QStringList({"Days", "Data", "Mean", "GMI", "CV", "Estimated A1c", "Below 3.0", "3.0 to 3.8",
                           "3.9 to 10.0", "10.1 to 13.9", "Above 13.9", "LBGI", "HBGI", "J-index", "MODD"}));
    EXPECT_EQ(lines.size(), 15 + ProfileSlots);
    EXPECT_EQ(lines[0], "Days\t14");

    const QString pdf = db.dir() + "/agp.pdf";
    const CliRun printed = RunCli({"--db", db.path(), "print", "agp", "--pdf", pdf});
    qunsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(printed.code, 0) << qPrintable(printed.err);
    QProcess info;
    info.start("pdfinfo", {pdf});
    // Needs the pdfinfo and pdftotext programs on the machine; if one is not installed the wait
    // returns false and the test stops here or at the next wait.
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString about = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(about.contains(QRegularExpression("Pages:\\s+1\\n"))) << qPrintable(about);
    EXPECT_TRUE(about.contains("(A4)")) << qPrintable(about);
    QProcess text;
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    // Spaces as the text extractor guesses them, and ligatures ("fi"), differ from font to font.
    QString page = QString::fromUtf8(text.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // With the white space gone from the page, the wanted words below are written without spaces
    // too.
    page.remove(QRegularExpression(QStringLiteral("\\s+")));
    for (const char* wanted : {"GlucoseProfile", "Timeinranges", "24-hourprofile", "Dailyprofiles", "MODD"})
        EXPECT_TRUE(page.contains(QLatin1String(wanted), Qt::CaseInsensitive)) << wanted << "\n"
                                                                               << qPrintable(page);
}

TEST_F(GlucoseProfileCommands, CommandLineFollowsTheUnitsTargetsAndNameSettings) {
    QTemporaryDir config;
    // The folder has to exist before the file is written. The path is the one QSettings uses under
    // XDG_CONFIG_HOME: organisation folder, then application name with .conf.
    QDir(config.path()).mkpath("Glymora");
    WriteTestFile(config, "Glymora/Glymora.conf",
                  "[General]\nUnits=mg/dL\nTargets=pregnancy\nReportName=A. Person\n");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const CliRun summary = RunCli({"--db", db.path(), "report", "summary-metrics"});
    const CliRun text = RunCli({"--db", db.path(), "report", "agp"});
    const QString pdf = db.dir() + "/agp.pdf";
    const CliRun printed = RunCli({"--db", db.path(), "print", "agp", "--pdf", pdf});
    // All three runs are finished before the first assertion, so a failure cannot leave the test
    // with the variable still set for later ones.
    qunsetenv("XDG_CONFIG_HOME");

    ASSERT_EQ(summary.code, 0) << qPrintable(summary.err);
    // Whole numbers show that the units setting was followed. The summary takes its range from the
    // targets setting, 63 to 140, whereas the text form below stays at 70 to 180.
    EXPECT_TRUE(summary.out.contains(QRegularExpression("\nMean\t\\d+ mg/dL\n")));
    EXPECT_TRUE(summary.out.contains("\n63 to 140 (in range)\t"));
    // The text form keeps the consensus bands, in the units chosen.
    EXPECT_TRUE(text.out.contains(QRegularExpression("\nMean\t\\d+ mg/dL\n")));
    EXPECT_TRUE(text.out.contains("\n70 to 180\t"));
    // The percentiles follow the units too: five whole numbers, with no decimal point and no n/a.
    EXPECT_TRUE(text.out.contains(QRegularExpression("\nProfile\t12:00(\t\\d+){5}\n")));
    ASSERT_EQ(printed.code, 0) << qPrintable(printed.err);
    QProcess pdftotext;
    pdftotext.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString page = QString::fromUtf8(pdftotext.readAllStandardOutput());
    for (const char* wanted :
         {"A. Person", "Targets for pregnancy with type 1 diabetes", "63 to 140", "mg/dL"})
        EXPECT_TRUE(page.contains(wanted)) << wanted;
}

TEST_F(GlucoseProfileCommands, MenuItemsShowTheTextAndPrintThePage) {
    FakePrompt prompt;
    // Keeps what each job printed after the window has let its printer go.
    struct Kept : RecordingPrinter {
        // Holds a reference to the test's own list, so that list must outlive every printer made
        // here. It is declared before the window and is therefore destroyed after it.
        explicit Kept(QStringList& into) : into_(into) {}
        bool endDoc() override {
            // Copies the texts when the job ends, while this recorder still exists. A second job
            // would replace the first one's texts.
            into_ = texts();
            return RecordingPrinter::endDoc();
        }
        QStringList& into_;
    };
    QStringList printed;
    // The window receives ownership of a new printer from the factory, so the test cannot keep a
    // pointer to it and reads the copied texts instead.
    SetPrinterFactory([&printed] { return std::make_unique<Kept>(printed); });
    frmMain window(db.path());
    window.Glucose.name = "A. Person";
    window.cmdClear_Click(); // every reading, not the start-up days
    ASSERT_TRUE(window.mnuGlucoseProfile->isEnabled());
    window.mnuGlucoseProfile->trigger();
    // Triggering the action runs its handler at once, so the list and the title can be read
    // without an event loop.
    EXPECT_EQ(window.model()->text(0), "Days\t14");
    EXPECT_TRUE(window.ReportTitle.startsWith("Glucose Profile\r\n"));

    ASSERT_TRUE(window.mnuPrintGlucoseProfile->isEnabled());
    window.mnuPrintGlucoseProfile->trigger();
    // A message would mean that printing was refused or failed, and its text is shown so that the
    // cause is known.
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join("; ").toStdString();
    EXPECT_TRUE(printed.contains("Glucose Profile"));
    EXPECT_TRUE(printed.contains("A. Person"));
}
