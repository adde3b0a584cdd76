// The charts: the hourly percentiles, the readings they read from the filter range, and both
// dialogs drawn offscreen and saved as PNG and PDF.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/Values.h"
#include "chart/ChartParts.h"
#include "chart/frmDailyPattern.h"
#include "chart/frmGlucoseChart.h"
#include "diary/InsulinLog.h"
#include "diary/LoggedEvents.h"
#include "diary/ReadingSeries.h"
#include "report/GlucoseMetrics.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QAction>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLineSeries>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QValueAxis>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace diary;
using values::MakeDate;

namespace {

// A meal of one food line: 100 g of a food with carbPer100g grams of carbohydrate.
void AddMeal(const QString& path, const QDateTime& when, int dose, double carbPer100g) {
    // Shared by all calls in the run, so two meals in one diary never get the same food number.
    static int nextFood = 900001;
    auto db = store::Database::open(path);
    // The condition is there to select no rows: the recordset is opened just to append to it. The
    // meal and content recordsets below work the same way.
    auto food = db->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
    food->addNew();
    const int ndb = nextFood++;
    food->setValue("NDB_No", ndb);
    food->setValue("Shrt_Desc", "TEST FOOD");
    food->setValue("Carbohydrt", carbPer100g);
    food->update();
    auto meals = db->openRecordset("Select * from Meals where MealNo = -999999");
    meals->addNew();
    meals->setValue("MealTime", when);
    meals->setValue("MealDescription", 2);
    meals->setValue("Insulin Dosage", dose);
    meals->update();
    // The meal's number is not set here, so the code moves to the row just added and reads MealNo
    // from it to link the food line.
    meals->moveLast();
    auto content = db->openRecordset("Select * from MealContent where MealID = -999999");
    content->addNew();
    content->setValue("MealID", meals->value("MealNo"));
    content->setValue("NDB_No", ndb);
    // At 100 g the meal's carbohydrate equals carbPer100g, so tests can state the expected grams
    // directly.
    content->setValue("Quantity", 100.0);
    content->update();
}

// Adds a dose apart from any meal. In the tests below kinds 1 and 3 count as rapid insulin, 2 as
// long-acting and 4 as mixed.
void AddDose(const QString& path, const QDateTime& when, double units, int kind) {
    diary::InsulinLog(path).add({when, units, kind, {}, {}});
}

// Picks the series of one Qt type, in the order the chart holds them, so tests can rely on the
// position as well as the name.
template <class S> std::vector<S*> SeriesOf(QChart* chart) {
    std::vector<S*> out;
    for (QAbstractSeries* s : chart->series())
        if (auto* t = qobject_cast<S*>(s)) out.push_back(t);
    return out;
}

// Finds a legend entry by its text. It returns null when the chart has none, so callers check the
// pointer before using it.
QScatterSeries* PointsNamed(QChart* chart, const QString& name) {
    for (auto* s : SeriesOf<QScatterSeries>(chart))
        if (s->name() == name) return s;
    return nullptr;
}

// Checks the file is an image of a reasonable size and, when keepAs is given, leaves a copy there
// to look at.
void ExpectImage(const QString& path, const QString& keepAs = {}) {
    QImage image(path);
    ASSERT_FALSE(image.isNull()) << path.toStdString();
    EXPECT_GE(image.width(), 800);
    EXPECT_GE(image.height(), 500);
    EXPECT_GT(QFile(path).size(), 10000);
    if (!keepAs.isEmpty()) {
        // QFile::copy refuses to overwrite, so a picture kept by an earlier run has to go first.
        QFile::remove(keepAs);
        QFile::copy(path, keepAs);
    }
}

void ExpectPdf(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // A PDF starts with these five bytes. The size check after it catches a file that has a header
    // and hardly anything else.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    EXPECT_GT(file.size(), 2000);
}

// Two weeks of readings four times a day, lows in the mornings and highs after dinner.
std::vector<TestReading> TwoWeeks() {
    std::vector<TestReading> out;
    // One value for each of the 14 days, all different and from 3.2 to 7.2, so the hour's median
    // can be worked out by hand from the sorted list.
    const double morning[] = {3.2, 5.1, 4.4, 6.0, 3.8, 5.5, 7.2, 4.9, 5.0, 3.5, 6.4, 5.2, 4.1, 5.8};
    for (int d = 0; d < 14; ++d) {
        const QDate day = QDate(2004, 3, 1).addDays(d);
        // The minute moves on with the day, from 7:10 to 7:23, so the mornings fall in three
        // different five-minute slots. The other three times of day stay fixed, and their values
        // repeat in cycles of five, seven and three days.
        out.push_back({MakeDate(day, QTime(7, 10 + d)), morning[d], GettingUp, {}});
        out.push_back({MakeDate(day, QTime(12, 30)), 6.0 + (d % 5) * 0.7, Meal2, {}});
        out.push_back({MakeDate(day, QTime(19, 45)), 9.0 + (d % 7) * 1.1, Meal3, {}});
        out.push_back({MakeDate(day, QTime(22, 50)), 7.5 + (d % 3) * 1.5, PreBed, {}});
    }
    return out;
}

// Ten years from 2004 of four readings a day: some morning lows, highs after dinner and at bedtime.
std::vector<TestReading> TenYears() {
    // The end date is excluded, so the days run from 1 January 2004 to 31 December 2013. That is
    // 3653 days with three leap years, or 14612 readings.
    std::vector<TestReading> out;
    const QDate first(2004, 1, 1);
    for (QDate day = first; day < first.addYears(10); day = day.addDays(1)) {
        const int d = int(first.daysTo(day));
        // Every ninth morning is 2.8, below the 3.0 where the lowest band ends, and every sixth
        // bedtime below is 15.5, in the highest band. Dinners run from 11.0 to 13.0 and are always
        // high, so the colour checks have plenty of each to find.
        out.push_back({MakeDate(day, QTime(7, 0)), d % 9 == 0 ? 2.8 : 5.0 + (d % 4) * 0.5, GettingUp, {}});
        out.push_back({MakeDate(day, QTime(12, 30)), 6.5 + (d % 3) * 0.4, Meal2, {}});
        out.push_back({MakeDate(day, QTime(19, 45)), 11.0 + (d % 5) * 0.5, Meal3, {}});
        out.push_back({MakeDate(day, QTime(22, 50)), d % 6 == 0 ? 15.5 : 8.0, PreBed, {}});
    }
    return out;
}

// How many pixels of the image are within a few steps of the colour.
int PixelsNear(const QImage& image, const QColor& colour, int tolerance = 12) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The tolerance applies to red, green and blue separately, so a pixel counts when no
            // channel is further off than that. It allows for smoothing at the edges of what is
            // drawn.
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

// A band colour as DayBands lightens it.
QColor OverWhite(const QColor& colour) {
    // Two thirds of the colour and one third white, in whole numbers: a channel of 0 becomes 85,
    // 154 becomes 187 and 255 stays 255. The in-range green (0, 154, 60) therefore turns into (85,
    // 187, 125).
    const auto mix = [](int c) { return (c * 170 + 255 * 85) / 255; };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

// No two labels of the last paint overlap, and none lies over a mark.
void ExpectLabelsApart(const chart::PlotMarks* marks) {
    // The lists describe a paint that has already happened, so a caller has to grab or save the
    // chart before calling this.
    const auto& labels = marks->labelsDrawn();
    for (size_t i = 0; i < labels.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a label with itself.
        for (size_t j = i + 1; j < labels.size(); ++j)
            ASSERT_FALSE(labels[i].rect.intersects(labels[j].rect))
                << qPrintable(labels[i].text) << " and " << qPrintable(labels[j].text);
        // The text's own box, not the line's room above and below it.
        const QRectF text = labels[i].rect.adjusted(0, 2, 0, -2);
        for (const QRectF& mark : marks->rowMarksDrawn())
            ASSERT_FALSE(text.intersects(mark)) << qPrintable(labels[i].text) << " over a mark";
    }
}

// Gives the dialog tests a diary of their own, a temporary folder for the saved pictures and a
// prompt that records messages. A test adds its readings first and then builds the dialog from
// Context, because the dialog is given the diary's path and range when it is constructed.
class ChartDialogs : public ::testing::Test {
  protected:
    // The texts travel along with the range made from them. When they do not form a range, the
    // default DateRange is used, which takes in every reading. With two valid texts the end day
    // itself is left out, as the titles and counts below show.
    ReportContext Context(const QString& from = {}, const QString& to = {}) const {
        return {db.path(), DateRange::FromTexts(from, to).value_or(DateRange()), from, to};
    }
    TestDb db;
    QTemporaryDir out;
    // Records what would be shown to the user, so a test can check that a step raised no message
    // or exactly one.
    FakePrompt prompt;
};

} // namespace

TEST(ReadingSeries, PercentileInterpolatesBetweenClosestRanks) {
    const std::vector<double> values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The rank is p times (n - 1), counted from 0. For ten values 0.05 gives rank 0.45, which lies
    // between 1 and 2 and makes 1.45; 0.25 gives rank 2.25 and makes 3.25.
    const std::pair<double, double> cases[] = {{0.0, 1.0},   {0.05, 1.45}, {0.25, 3.25}, {0.5, 5.5},
                                               {0.75, 7.75}, {0.95, 9.55}, {1.0, 10.0}};
    for (const auto& [p, expected] : cases)
        EXPECT_NEAR(Percentile(values, p), expected, 1e-9) << p;
    // With one value there is nothing to interpolate, so any percentile is that value; an empty
    // list gives 0.
    EXPECT_DOUBLE_EQ(Percentile({4.2}, 0.05), 4.2);
    EXPECT_DOUBLE_EQ(Percentile({}, 0.5), 0);
}

TEST(ReadingSeries, DailyPatternGroupsByHourAndPlacesEachReadingOnce) {
    TestDb db;
    AddReadings(db.path(), {{MakeDate(2004, 3, 1, 8, 0), 7.0, Meal, {}},
                            {MakeDate(2004, 3, 2, 8, 59, 59), 5.0, Meal, {}},
                            {MakeDate(2004, 3, 3, 8, 30), 6.0, Meal, {}},
                            {MakeDate(2004, 3, 4, 8, 31), 6.04, Meal, {}}, // the place of 08:30's 6.0
                            {MakeDate(2004, 3, 3, 9, 0), 12.0, Meal, {}},
                            {MakeDate(2004, 3, 5, 9, 0), QVariant(), Meal, {}},
                            {MakeDate(2004, 3, 4, 23, 59), 4.4, Meal, {}}});
    const DailyPattern p = ReadDailyPattern(db.path(), {});
    // Seven rows were added, and the one without a level counts nowhere. It is also the sole row
    // of 5 March, so the last day is the 4th.
    EXPECT_EQ(p.readings, 6);
    EXPECT_EQ(p.first, QDate(2004, 3, 1));
    EXPECT_EQ(p.last, QDate(2004, 3, 4));
    // Readings in the same five minutes that show the same tenth share a place: 08:30 with 6.0 and
    // 08:31 with 6.04 are one, so six readings take five places.
    EXPECT_EQ(p.places.size(), 5u);
    ASSERT_EQ(p.hours.size(), 3u);
    EXPECT_EQ(p.hours[0].hour, 8);
    EXPECT_EQ(p.hours[0].count, 4);
    // Hour 8 sorts to 5.0, 6.0, 6.04 and 7.0. The median has rank 1.5, halfway between 6.0 and
    // 6.04; p25 has rank 0.75 and gives 5.75; p5 has rank 0.15 and gives 5.15.
    EXPECT_DOUBLE_EQ(p.hours[0].median, 6.02);
    EXPECT_NEAR(p.hours[0].p25, 5.75, 1e-9);
    EXPECT_NEAR(p.hours[0].p5, 5.15, 1e-9);
    EXPECT_EQ(p.hours[1].hour, 9);
    EXPECT_EQ(p.hours[1].count, 1);
    // A single reading makes both ends of the hour's spread the same value.
    EXPECT_DOUBLE_EQ(p.hours[1].p5, 12.0);
    EXPECT_DOUBLE_EQ(p.hours[1].p95, 12.0);
    EXPECT_EQ(p.hours[2].hour, 23);
    const DailyPattern range = ReadDailyPattern(db.path(), DateRange(QDate(2004, 3, 2), QDate(2004, 3, 4)));
    // The end day is excluded: one reading of the 2nd and two of the 3rd count, while 23:59 on the
    // 4th does not.
    EXPECT_EQ(range.readings, 3);
    EXPECT_EQ(range.first, QDate(2004, 3, 2));
}

// Each day once, from its readings alone: odd and even counts, a Null left out, the range's days.
TEST(ReadingSeries, DaySummariesGiveEachDaysLowMedianAndHigh) {
    TestDb db;
    AddReadings(db.path(), {{MakeDate(2004, 3, 2, 23, 59, 59), 9.0, Meal, {}},
                            {MakeDate(2004, 3, 1, 0, 0), 5.0, Meal, {}},
                            {MakeDate(2004, 3, 1, 12, 0), 3.0, Meal, {}},
                            {MakeDate(2004, 3, 1, 18, 0), 12.0, Meal, {}},
                            {MakeDate(2004, 3, 2, 0, 0), 4.0, Meal, {}},
                            {MakeDate(2004, 3, 2, 7, 0), QVariant(), Meal, {}},
                            {MakeDate(2004, 3, 4, 7, 0), 6.5, Meal, {}}});
    const auto days = ReadDaySummaries(db.path(), {});
    // 3 March has no readings and gets no entry, so neighbouring entries may be more than a day
    // apart.
    ASSERT_EQ(days.size(), 3u);
    // The 2nd has two levels, 4.0 and 9.0, so its median is their mean, 6.5. Its readings at
    // 00:00:00 and 23:59:59 check both edges of the day.
    const DaySummary expected[] = {{QDate(2004, 3, 1), 3, 3.0, 5.0, 12.0},
                                   {QDate(2004, 3, 2), 2, 4.0, 6.5, 9.0},
                                   {QDate(2004, 3, 4), 1, 6.5, 6.5, 6.5}};
    for (size_t i = 0; i < days.size(); ++i) {
        EXPECT_EQ(days[i].day, expected[i].day) << i;
        EXPECT_EQ(days[i].count, expected[i].count) << i;
        EXPECT_DOUBLE_EQ(days[i].low, expected[i].low) << i;
        EXPECT_DOUBLE_EQ(days[i].median, expected[i].median) << i;
        EXPECT_DOUBLE_EQ(days[i].high, expected[i].high) << i;
    }
    const auto second = ReadDaySummaries(db.path(), DateRange(QDate(2004, 3, 2), QDate(2004, 3, 4)));
    // The reading of 4 March is left out because the range stops before its end day.
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].day, QDate(2004, 3, 2));
    // The result is optional, and the lines below dereference it, so an empty one must stop the
    // test here.
    ASSERT_TRUE(FirstAndLastReading(db.path()));
    EXPECT_EQ(FirstAndLastReading(db.path())->first, MakeDate(2004, 3, 1, 0, 0));
    EXPECT_EQ(FirstAndLastReading(db.path())->last, MakeDate(2004, 3, 4, 7, 0));
    TestDb empty;
    EXPECT_FALSE(FirstAndLastReading(empty.path()));
}

// The meals' own doses count as rapid insulin; correction doses too; long-acting and mixed apart.
TEST(ReadingSeries, EventsAndDayTotalsTellTheDoseKindsApart) {
    TestDb db;
    AddMeal(db.path(), MakeDate(2004, 3, 1, 8, 0), 6, 40);
    AddMeal(db.path(), MakeDate(2004, 3, 1, 13, 0), 4, 25);
    AddMeal(db.path(), MakeDate(2004, 3, 2, 8, 0), 0, 10);
    AddDose(db.path(), MakeDate(2004, 3, 1, 22, 0), 14, 2);
    AddDose(db.path(), MakeDate(2004, 3, 1, 15, 0), 1.5, 3);
    AddDose(db.path(), MakeDate(2004, 3, 2, 7, 0), 10, 4);
    AddDose(db.path(), MakeDate(2004, 3, 3, 9, 0), 2, 1);

    // The range stops before 3 March, so the dose of 2 units on that day is missing from the list
    // below but appears in the day totals.
    const ChartEvents events = ReadEvents(db.path(), DateRange(QDate(2004, 3, 1), QDate(2004, 3, 3)));
    ASSERT_EQ(events.meals.size(), 3u);
    std::vector<std::pair<double, DoseGroup>> doses;
    for (const ChartDose& d : events.doses)
        doses.push_back({d.units, GroupOf(d.kind)});
    // The doses come in time order and not in the order they were added: the 1.5 units of 15:00
    // stand before the 14 of 22:00, though they were logged after them.
    const std::vector<std::pair<double, DoseGroup>> expected = {
        {6, DoseGroup::Rapid},
        {4, DoseGroup::Rapid},
        {1.5, DoseGroup::Rapid},
        {14, DoseGroup::LongActing},
        {10, DoseGroup::Mixed}}; // a meal without a dose has none
    EXPECT_EQ(doses, expected);

    const auto days = ReadDayTotals(db.path(), {});
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].day, QDate(2004, 3, 1));
    EXPECT_EQ(days[0].meals, 2);
    EXPECT_DOUBLE_EQ(days[0].carbohydrate, 65);
    // The two meal doses and the correction add up: 6 + 4 + 1.5 = 11.5. The carbohydrate above is
    // 40 + 25 = 65.
    EXPECT_DOUBLE_EQ(days[0].rapid, 11.5);
    EXPECT_DOUBLE_EQ(days[0].longActing, 14);
    EXPECT_DOUBLE_EQ(days[1].carbohydrate, 10);
    EXPECT_DOUBLE_EQ(days[1].mixed, 10);
    // A day with a dose and no meal still has an entry, so the totals are not driven by the meals
    // alone.
    EXPECT_EQ(days[2].meals, 0);
    EXPECT_DOUBLE_EQ(days[2].rapid, 2);
    EXPECT_EQ(ReadDayTotals(db.path(), DateRange(QDate(2004, 3, 2), QDate(2004, 3, 3))).size(), 1u);
}

TEST(ReadingSeries, LevelStyleMatchesTheBasicListing) {
    // Decided on the level as shown: 3.96 shows as 04.0, 8.04 as 08.0.
    const std::pair<double, int> cases[] = {{2.2, 4}, {3.9, 4},  {3.94, 4},  {3.96, 8}, {4.0, 8},
                                            {8.0, 8}, {8.04, 8}, {8.06, 16}, {8.1, 16}, {22.2, 16}};
    // The level is rounded to one decimal before it is compared, so 8.04 counts as 8.0 and keeps
    // style 8, while 8.06 counts as 8.1 and gets 16.
    for (const auto& [mmol, style] : cases)
        EXPECT_EQ(LevelStyle(mmol), style) << mmol;
}

TEST(ReadingSeries, ReadsTheFilterRangeInTimeOrderWithoutNulls) {
    TestDb db;
    AddReadings(db.path(), {{MakeDate(2004, 3, 5, 9, 0), 6.5, Meal, {}},
                            {MakeDate(2004, 2, 28, 23, 0), 5.0, PreBed, {}},
                            {MakeDate(2004, 3, 1, 10, 0), 3.4, Meal, {}},
                            {MakeDate(2004, 3, 6, 9, 0), QVariant(), Meal, {}},
                            {MakeDate(2004, 3, 10, 8, 0), 9.9, GettingUp, {}}});
    const auto readings = ReadReadings(db.path(), DateRange(QDate(2004, 3, 1), QDate(2004, 3, 10)));
    // Of the five rows, 28 February lies before the range, 10 March is its excluded end and 6
    // March has no level. The two left come back sorted by time, though they were added the other
    // way round.
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_EQ(readings[0].when, MakeDate(2004, 3, 1, 10, 0));
    EXPECT_DOUBLE_EQ(readings[0].mmol, 3.4);
    EXPECT_EQ(readings[1].when, MakeDate(2004, 3, 5, 9, 0));
    EXPECT_EQ(ReadReadings(db.path(), DateRange()).size(), 4u);
}

// A high reading is never green inside the green target band: the clinical colours, not the
// listing's.
TEST(ChartColours, EachGlucoseBandHasItsClinicalColour) {
    // Each pair of neighbours sits on either side of a limit, one tenth apart: 2.9 and 3.0, 3.8
    // and 3.9, 10.0 and 10.1, 13.9 and 14.0. The in-range band includes both of its ends.
    const std::pair<double, QColor> cases[] = {
        {2.9, QColor(0x8b, 0, 0)},     {3.0, QColor(0xe0, 0x10, 0x10)}, {3.8, QColor(0xe0, 0x10, 0x10)},
        {3.9, QColor(0, 0x9a, 0x3c)},  {10.0, QColor(0, 0x9a, 0x3c)},   {10.1, QColor(0xf0, 0xb0, 0)},
        {13.9, QColor(0xf0, 0xb0, 0)}, {14.0, QColor(0xff, 0x70, 0)}};
    for (const auto& [mmol, colour] : cases)
        EXPECT_EQ(chart::BandColour(BandOf(mmol)), colour) << mmol;
}

TEST_F(ChartDialogs, GlucoseChartColoursPointsByBandAndMarksMealsAndInsulin) {
    {
        // The block ends the use of this database object before the reading functions and the
        // dialog open the same file.
        auto store = store::Database::open(db.path());
        auto meals = store->openRecordset("Select * from Meals where MealNo = -999999");
        meals->addNew();
        meals->setValue("MealTime", MakeDate(2004, 3, 2, 12, 0));
        meals->setValue("MealDescription", 2);
        meals->setValue("Insulin Dosage", 6);
        meals->update();
        meals->moveLast();
        auto content = store->openRecordset("Select * from MealContent where MealID = -999999");
        // No food rows are added here, so both numbers refer to foods that are already in the test
        // diary. Their exact carbohydrate is not assumed; the test asks for more than 50 g.
        for (const auto& [ndb, grams] : {std::pair{18069, 100.0}, std::pair{9003, 200.0}}) {
            content->addNew();
            content->setValue("MealID", meals->value("MealNo"));
            content->setValue("NDB_No", ndb);
            content->setValue("Quantity", grams);
            content->update();
        }
    }
    const std::vector<ChartMeal> meals = ReadMeals(db.path(), {});
    ASSERT_EQ(meals.size(), 1u);
    EXPECT_EQ(meals[0].when, MakeDate(2004, 3, 2, 12, 0));
    EXPECT_DOUBLE_EQ(meals[0].dose, 6);
    EXPECT_GT(meals[0].carbohydrate, 50);

    AddReadings(db.path(), TwoWeeks());
    AddDose(db.path(), MakeDate(2004, 3, 2, 22, 0), 14, 2);
    // A week: each reading, meal and dose of it.
    frmGlucoseChart dialog(Context("01/03/2004", "08/03/2004"));
    EXPECT_FALSE(dialog.showsDays());
    for (const char* name : {"cmdPrint", "cmdSave", "cmdClose"})
        EXPECT_NE(dialog.findChild<QPushButton*>(name), nullptr) << name;
    QChartView* view = dialog.findChild<QChartView*>("chartView");
    ASSERT_NE(view, nullptr);
    QChart* c = view->chart();
    // The filter's end is excluded, so the title names 7 March as the last day although the
    // context says the 8th.
    EXPECT_EQ(c->title(), "Blood Sugar Readings 01/03/2004 to 07/03/2004");

    // Read with a week either side, for moving about.
    const chart::PlotMarks* points = dialog.points();
    ASSERT_NE(points, nullptr);
    // All 56 readings are held although the window shows seven days, since the fortnight's second
    // week falls within the extra week that is read.
    ASSERT_EQ(points->marks().size(), TwoWeeks().size());
    std::vector<int> perBand(BandCount);
    // Counts the bands from the source readings and then from the marks. A mark's kind is its band
    // number, so equal counts show that no reading was dropped or put in a wrong band.
    for (const TestReading& r : TwoWeeks())
        ++perBand[size_t(BandOf(r.mmol.toDouble()))];
    std::vector<int> marked(BandCount);
    for (const auto& m : points->marks())
        ++marked[size_t(m.kind)];
    EXPECT_EQ(marked, perBand);
    for (int band = 0; band < BandCount; ++band) {
        // The scatter series serve as legend entries, one per band, and have to agree in colour
        // with the marks.
        QScatterSeries* legend = PointsNamed(c, chart::BandName(band));
        ASSERT_NE(legend, nullptr) << band;
        EXPECT_EQ(legend->color(), chart::BandColour(band));
        EXPECT_EQ(points->kinds()[size_t(band)].colour, chart::BandColour(band));
    }

    const chart::PlotMarks* mealMarks = dialog.meals();
    ASSERT_NE(mealMarks, nullptr);
    // The meal and its dose are separate marks at one time, so a single meal row gives two of the
    // three.
    ASSERT_EQ(mealMarks->marks().size(), 3u); // the meal, its dose and the long-acting dose
    EXPECT_EQ(mealMarks->marks()[0].label, QString::number(std::lround(meals[0].carbohydrate)));
    EXPECT_EQ(mealMarks->marks()[1].label, "6");
    EXPECT_EQ(mealMarks->marks()[2].label, "14");
    EXPECT_NE(mealMarks->kinds()[size_t(mealMarks->marks()[1].kind)].colour,
              mealMarks->kinds()[size_t(mealMarks->marks()[2].kind)].colour);
    for (const char* name : {"Meal, g carbs", "Rapid insulin, U", "Long-acting, U", "Mixed insulin, U"})
        EXPECT_NE(PointsNamed(c, name), nullptr) << name;

    const auto bands = SeriesOf<QAreaSeries>(c);
    // A week's window has one area, the target band. Its edges are read from the upper and lower
    // line of the series.
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_DOUBLE_EQ(bands[0]->upperSeries()->at(0).y(), 10.0);
    EXPECT_DOUBLE_EQ(bands[0]->lowerSeries()->at(0).y(), 3.9);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The counts of marks and labels drawn that are checked below come from painting, so the
    // picture is saved before they are read.
    ASSERT_TRUE(dialog.saveTo(out.filePath("chart.png")));
    ExpectImage(out.filePath("chart.png"), "/tmp/glymora_chart.png");
    // Seven days with four readings each, out of the 56 marks held.
    EXPECT_EQ(points->drawn(), 28); // a week: every reading has its own place
    EXPECT_EQ(mealMarks->drawn(), 3);
    EXPECT_EQ(mealMarks->labelsDrawn().size(), 3u);
    ASSERT_TRUE(dialog.saveTo(out.filePath("chart.pdf")));
    ExpectPdf(out.filePath("chart.pdf"));
    EXPECT_TRUE(prompt.messages().isEmpty());
}

// Ten thousand readings on one afternoon land on few places: only those are drawn.
TEST_F(ChartDialogs, DenseReadingsDrawOnlyWhatThePixelsShow) {
    // One reading a second from 12:00 to 14:46:39, at 6.00, 6.01 or 6.02, so very many of them
    // fall on the same pixels.
    std::vector<TestReading> dense;
    for (int i = 0; i < 10000; ++i)
        dense.push_back({MakeDate(2004, 3, 1, 12, 0).addSecs(i), 6.0 + (i % 3) * 0.01, Meal2, {}});
    AddReadings(db.path(), dense);
    frmGlucoseChart dialog(Context());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(dialog.saveTo(out.filePath("dense.png")));
    // Thinning out happens while drawing: every reading stays in the list, and far fewer are
    // painted.
    EXPECT_EQ(dialog.points()->marks().size(), 10000u);
    EXPECT_GT(dialog.points()->drawn(), 0);
    EXPECT_LT(dialog.points()->drawn(), 2000);
}

// The buttons, the keys on the chart, the wheel and a drag move the window; it stays inside the
// readings and never narrower than two hours.
TEST_F(ChartDialogs, GlucoseChartZoomsAndPansByButtonsKeysWheelAndDrag) {
    AddReadings(db.path(), TwoWeeks());
    frmGlucoseChart dialog(Context());
    // A fixed size keeps the plot wide enough for the pixel steps of the wheel and drag checks
    // below.
    dialog.resize(960, 640);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // All the readings, with a little room either side: wider than a week, so a band a day.
    EXPECT_TRUE(dialog.showsDays());
    EXPECT_EQ(dialog.bands()->days().size(), 14u);
    EXPECT_EQ(dialog.readingCount(), 56);
    // The widest window there is. It is kept as the reference for the limits that panning and
    // zooming must stop at.
    const QDateTime allFrom = dialog.viewStart(), allTo = dialog.viewEnd();
    EXPECT_LT(allFrom, MakeDate(2004, 3, 1, 7, 10));
    EXPECT_GT(allTo, MakeDate(2004, 3, 14, 22, 50));

    const auto span = [&] { return dialog.viewStart().secsTo(dialog.viewEnd()); };
    const auto middle = [&] { return dialog.viewStart().addSecs(span() / 2); };
    const QDateTime centre = middle();
    // Changing the span keeps the middle of the window, so the user does not lose the place being
    // looked at.
    QTest::mouseClick(dialog.cmdDay, Qt::LeftButton);
    EXPECT_EQ(span(), 24 * 3600);
    EXPECT_EQ(middle(), centre);
    EXPECT_FALSE(dialog.showsDays());
    EXPECT_EQ(dialog.readingsInView().size(), 4u);

    // One key press with its expected effect. The steps build on one another, so reordering them
    // changes the expected numbers.
    struct Step {
        Qt::Key key;
        qint64 moved; // seconds the window's start moves
        double widened;
    };
    // An arrow moves by a tenth of the window: 86400 / 10 = 8640 seconds. Plus halves the day
    // about its middle, so the start moves on by a quarter, 21600; Minus then doubles the 12 hours
    // and takes the start back by the same 21600. The equals key acts like Plus.
    const Step steps[] = {{Qt::Key_Right, 8640, 1},
                          {Qt::Key_Left, -8640, 1},
                          {Qt::Key_Plus, 21600, 0.5},
                          {Qt::Key_Minus, -21600, 2},
                          {Qt::Key_Equal, 21600, 0.5}};
    for (const Step& step : steps) {
        const QDateTime from = dialog.viewStart();
        const qint64 before = span();
        QTest::keyClick(dialog.chartView, step.key);
        EXPECT_EQ(from.secsTo(dialog.viewStart()), step.moved) << step.key;
        EXPECT_EQ(span(), qint64(before * step.widened)) << step.key;
    }
    // The window is 12 hours wide here. Halving gives 6, 3 and then 1.5 hours, which is held at
    // the lower limit of two; the remaining presses change nothing.
    for (int i = 0; i < 10; ++i)
        QTest::keyClick(dialog.chartView, Qt::Key_Plus);
    EXPECT_EQ(span(), 2 * 3600);
    QTest::keyClick(dialog.chartView, Qt::Key_Home);
    EXPECT_EQ(dialog.viewStart(), allFrom);
    // At the first edge a further move to the left has no room, so the window must stay where it
    // is.
    QTest::keyClick(dialog.chartView, Qt::Key_Left);
    EXPECT_EQ(dialog.viewStart(), allFrom);
    QTest::keyClick(dialog.chartView, Qt::Key_End);
    EXPECT_EQ(dialog.viewEnd(), allTo);
    // Home and End move the window without changing its width.
    EXPECT_EQ(span(), 2 * 3600);

    // The wheel zooms about the place under the pointer: the plot's left edge stays.
    QTest::mouseClick(dialog.cmdDay, Qt::LeftButton);
    // Takes a point on the plot's left edge, 50 pixels down, and maps it from chart to scene to
    // view, because mouse and wheel events use the view's coordinates.
    const QRectF plot = dialog.chart()->plotArea();
    const QPoint left =
        dialog.chartView->mapFromScene(dialog.chart()->mapToScene(plot.topLeft() + QPointF(0, 50)));
    const QDateTime from = dialog.viewStart();
    // An angle of 120 is one notch of a wheel. Turned this way it narrows the window to 0.8 of its
    // width, from 86400 to 69120 seconds.
    QWheelEvent wheel(left, dialog.chartView->viewport()->mapToGlobal(left), {}, {0, 120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(dialog.chartView->viewport(), &wheel);
    EXPECT_EQ(span(), qint64(24 * 3600 * 0.8));
    // The pointer sits on a whole pixel, which stands for a minute or more of the day, so the
    // start may be off by up to 120 seconds.
    EXPECT_LE(std::abs(from.secsTo(dialog.viewStart())), 120);

    // A drag to the left by a quarter of the plot shows a quarter of the window later.
    const qint64 before = span();
    const QDateTime dragFrom = dialog.viewStart();
    // Begins in the middle of the plot so that the whole movement stays inside it.
    const QPoint start = left + QPoint(int(plot.width() / 2), 0);
    QTest::mousePress(dialog.chartView->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(dialog.chartView->viewport(), start - QPoint(int(plot.width() / 4), 0));
    QTest::mouseRelease(dialog.chartView->viewport(), Qt::LeftButton, {},
                        start - QPoint(int(plot.width() / 4), 0));
    // Pixels are cut to whole numbers, hence the tolerance of one hundredth of the window.
    EXPECT_NEAR(double(dragFrom.secsTo(dialog.viewStart())), before / 4.0, before / 100.0);

    QTest::mouseClick(dialog.cmdWeek, Qt::LeftButton);
    EXPECT_EQ(span(), 7 * 24 * 3600);
    // Exactly a week still shows single readings; the two weeks below are wide enough for day
    // bands.
    EXPECT_FALSE(dialog.showsDays());
    QTest::mouseClick(dialog.cmdTwoWeeks, Qt::LeftButton);
    EXPECT_TRUE(dialog.showsDays());
    QTest::mouseClick(dialog.cmdThreeMonths, Qt::LeftButton); // wider than the readings: all of them
    EXPECT_EQ(dialog.viewStart(), allFrom);
    EXPECT_EQ(dialog.viewEnd(), allTo);
    // Narrows the window first, since it already shows everything and cmdAll would have nothing to
    // do.
    QTest::mouseClick(dialog.cmdDay, Qt::LeftButton);
    QTest::mouseClick(dialog.cmdAll, Qt::LeftButton);
    EXPECT_EQ(dialog.viewStart(), allFrom);
    EXPECT_EQ(dialog.viewEnd(), allTo);
}

// Ten years drawn as a band a day in the band colours with each day's totals, their labels
// apart; a day of them as its readings, meals and doses with their values.
TEST_F(ChartDialogs, GlucoseChartDrawsTenYearsAsDaysAndADayAsReadings) {
    AddReadings(db.path(), TenYears());
    // Covers 29 to 31 December 2013. The single day viewed later is the middle one, so its
    // neighbours show that their meals and doses stay out of it.
    for (int d = 0; d < 3; ++d) {
        AddMeal(db.path(), MakeDate(2013, 12, 29 + d, 8, 0), 6, 50);
        AddMeal(db.path(), MakeDate(2013, 12, 29 + d, 19, 0), 8, 70);
        AddDose(db.path(), MakeDate(2013, 12, 29 + d, 22, 0), 16, 2);
    }
    // Two years of a pen user's daily doses: far more days than the width has room for labels.
    {
        auto store = store::Database::open(db.path());
        // The 1460 doses, two a day for 730 days, go in under one transaction that is committed
        // after the loop.
        store::Transaction t(*store);
        diary::LoggedEventWriter doses(*store);
        for (QDate day(2010, 1, 1); day < QDate(2012, 1, 1); day = day.addDays(1)) {
            doses.addDose(MakeDate(day, QTime(8, 0)), 4 + day.day() % 5, types::Rapid);
            doses.addDose(MakeDate(day, QTime(22, 0)), 14 + day.day() % 3, types::LongActing);
        }
        t.commit();
    }
    frmGlucoseChart dialog(Context());
    dialog.resize(960, 640);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(dialog.showsDays());
    EXPECT_EQ(dialog.chart()->title(), "Blood Sugar Readings 01/01/2004 to 31/12/2013");
    const QImage years = dialog.chartView->grab().toImage();
    ASSERT_TRUE(years.save(out.filePath("ten-years.png")));
    ExpectImage(out.filePath("ten-years.png"), "/tmp/glymora_chart_10y.png");
    // Days narrower than a pixel share their bands.
    EXPECT_GT(dialog.bands()->drawn(), 100);
    EXPECT_LT(dialog.bands()->drawn(), 1000);
    // The day bands are painted lighter than the legend colours, so the search uses the mixed
    // colour.
    for (int band : {Low, InRange, High, VeryHigh})
        EXPECT_GT(PixelsNear(years, OverWhite(chart::BandColour(band))), 200) << band;
    EXPECT_GT(PixelsNear(years, QColor(0x10, 0x20, 0x60), 20), 200); // the medians
    ExpectLabelsApart(dialog.meals());
    // The days' totals of the meals and of both dose rows.
    EXPECT_GE(dialog.meals()->labelsDrawn().size(), 10u);

    // From midnight to midnight, so the title names one date instead of running on to the 31st.
    dialog.setView(MakeDate(2013, 12, 30, 0, 0), MakeDate(2013, 12, 31, 0, 0));
    ASSERT_FALSE(dialog.showsDays());
    EXPECT_EQ(dialog.chart()->title(), "Blood Sugar Readings 30/12/2013");
    QApplication::processEvents(); // the chart lays out its new axis and title
    const QImage day = dialog.chartView->grab().toImage();
    ASSERT_TRUE(day.save(out.filePath("day.png")));
    ExpectImage(out.filePath("day.png"), "/tmp/glymora_chart_day.png");
    // This is day 3651 of the series, counted from 0, which gives 6.5, 6.5, 11.5 and 8.0. Three
    // readings are in range and one is high, so other band colours are not looked for.
    for (int band : {InRange, High})
        EXPECT_GT(PixelsNear(day, chart::BandColour(band), 4), 10) << band;
    EXPECT_LT(PixelsNear(day, OverWhite(chart::BandColour(InRange)), 4), 20); // no day bands
    QStringList labels;
    for (const auto& l : dialog.meals()->labelsDrawn())
        labels << l.text;
    // The labels follow the time of day, with a meal's carbohydrate before its dose: 50 and 6 at
    // 8:00, 70 and 8 at 19:00, then the 16 units at 22:00.
    EXPECT_EQ(labels, (QStringList{"50", "6", "70", "8", "16"})) << qPrintable(labels.join(' '));
    ExpectLabelsApart(dialog.meals());
}

// Ticks on round times whatever the window's edges, as many as the width has room for.
TEST(GlucoseChartAxis, TicksFallOnRoundTimes) {
    // A window, the highest number of ticks allowed, and the labels and first tick expected for
    // it.
    struct Case {
        QDateTime from, to;
        int most;
        QStringList labels;
        QDateTime first;
    };
    // The step is the smallest round one that keeps within the limit. A day with room for nine
    // ticks gets eight, three hours apart; with room for four it gets one every six hours. Ten
    // years with room for eight step by two, since yearly ticks would make nine. A tick at
    // midnight shows the date instead of the time.
    const std::vector<Case> cases = {
        {MakeDate(2013, 12, 30, 14, 6),
         MakeDate(2013, 12, 31, 14, 6),
         9,
         {"15:00", "18:00", "21:00", "31 Dec", "03:00", "06:00", "09:00", "12:00"},
         MakeDate(2013, 12, 30, 15, 0)},
        {MakeDate(2013, 12, 30, 14, 6),
         MakeDate(2013, 12, 31, 14, 6),
         4,
         {"18:00", "31 Dec", "06:00", "12:00"},
         MakeDate(2013, 12, 30, 18, 0)},
        {MakeDate(2013, 12, 25, 9, 30),
         MakeDate(2014, 1, 1, 9, 30),
         8,
         {"26 Dec", "27 Dec", "28 Dec", "29 Dec", "30 Dec", "31 Dec", "01 Jan"},
         MakeDate(2013, 12, 26)},
        // Weeks and fortnights start on a Monday.
        {MakeDate(2013, 10, 1, 9, 30),
         MakeDate(2014, 1, 1, 9, 30),
         8,
         {"14 Oct", "28 Oct", "11 Nov", "25 Nov", "09 Dec", "23 Dec"},
         MakeDate(2013, 10, 14)},
        {MakeDate(2004, 1, 1, 7, 0),
         MakeDate(2013, 12, 31, 22, 50),
         8,
         {"2006", "2008", "2010", "2012"},
         MakeDate(2006, 1, 1)},
    };
    for (const Case& c : cases) {
        const auto ticks = frmGlucoseChart::TicksOf(c.from, c.to, c.most);
        QStringList labels;
        for (const auto& t : ticks)
            labels << t.label;
        EXPECT_EQ(labels, c.labels) << qPrintable(labels.join(' '));
        ASSERT_FALSE(ticks.empty());
        // The labels leave out the date or the year, so the first tick's full time is compared as
        // well.
        EXPECT_EQ(ticks.front().when, c.first);
    }
}

TEST_F(ChartDialogs, GlucoseChartFollowsTheFilterBar) {
    AddReadings(db.path(), TwoWeeks());
    frmGlucoseChart dialog(Context("04/03/2004", "07/03/2004"));
    // Three days with four readings each, as the end day 7 March does not count.
    EXPECT_EQ(dialog.readingsInView().size(), 12u);
    EXPECT_EQ(dialog.chart()->title(), "Blood Sugar Readings 04/03/2004 to 06/03/2004");
}

TEST_F(ChartDialogs, EmptyRangeShowsNoReadingsTitleAndStillSaves) {
    AddReadings(db.path(), TwoWeeks());
    // The diary has readings, but from 2004, so it is the range that is empty and not the diary.
    frmGlucoseChart chartDialog(Context("01/01/2010", "01/02/2010"));
    frmDailyPattern patternDialog(Context("01/01/2010", "01/02/2010"));
    for (ChartDialog* dialog : std::initializer_list<ChartDialog*>{&chartDialog, &patternDialog}) {
        EXPECT_EQ(dialog->chart()->title(), "No readings in the range");
        // Not shown: the chart is laid out for the picture all the same.
        const QString path = out.filePath(dialog->windowTitle() + ".png");
        ASSERT_TRUE(dialog->saveTo(path));
        ExpectImage(path);
    }
    EXPECT_TRUE(prompt.messages().isEmpty());
}

TEST_F(ChartDialogs, DailyPatternDrawsHourlyMedianAndPercentileBands) {
    AddReadings(db.path(), TwoWeeks());
    frmDailyPattern dialog(Context());
    QChart* c = dialog.findChild<QChartView*>("chartView")->chart();
    // Without filter texts the title takes its dates from the first and last reading.
    EXPECT_EQ(c->title(), "Daily Pattern 01/03/2004 to 14/03/2004 (56 readings)");

    // Readings at 7, 12, 19 and 22 o'clock only: the other hours are skipped.
    const auto& hours = dialog.hours();
    ASSERT_EQ(hours.size(), 4u);
    EXPECT_EQ(hours[0].hour, 7);
    EXPECT_EQ(hours[0].count, 14);
    // The mornings sorted: 3.2 3.5 3.8 4.1 4.4 4.9 5.0 5.1 5.2 5.5 5.8 6.0 6.4 7.2; rank 6.5.
    EXPECT_NEAR(hours[0].median, 5.05, 1e-9);

    QLineSeries* median = nullptr;
    for (auto* line : SeriesOf<QLineSeries>(c))
        if (line->name() == "Median") median = line;
    ASSERT_NE(median, nullptr);
    ASSERT_EQ(median->count(), 4);
    // An hour's point stands in the middle of the hour, so the readings from 7:00 to 7:59 are
    // drawn at 7.5.
    EXPECT_DOUBLE_EQ(median->at(0).x(), 7.5);
    EXPECT_NEAR(median->at(0).y(), 5.05, 1e-9);

    QStringList bandNames;
    for (auto* band : SeriesOf<QAreaSeries>(c))
        bandNames << band->name();
    // The target band comes first, then the wide percentile band, then the narrow one.
    EXPECT_EQ(bandNames, (QStringList{"Target 3.9 to 10.0", "5% to 95%", "25% to 75%"}));
    ASSERT_NE(dialog.points(), nullptr);
    // A place per five minutes of the day and tenth of a mmol/L: the lunchtime readings repeat.
    EXPECT_EQ(dialog.points()->marks().size(), 29u);
    auto* x = qobject_cast<QValueAxis*>(c->axes(Qt::Horizontal).value(0));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->min(), 0);
    EXPECT_EQ(x->max(), 24);
    // Nine ticks over 24 hours put one at every third hour.
    EXPECT_EQ(x->tickCount(), 9);

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_TRUE(dialog.saveTo(out.filePath("pattern.png")));
    ExpectImage(out.filePath("pattern.png"), "/tmp/glymora_pattern.png");
    ASSERT_TRUE(dialog.saveTo(out.filePath("pattern.pdf")));
    ExpectPdf(out.filePath("pattern.pdf"));
}

TEST_F(ChartDialogs, BothChartsLabelTheirAxisAndSeriesInMgPerDlWhenAsked) {
    AddReadings(db.path(), TwoWeeks());
    ReportContext context = Context();
    // Set before the dialogs are built, because they receive the context in their constructors.
    context.glucose.units = GlucoseUnit::MgPerDl;
    frmGlucoseChart chartDialog(context);
    frmDailyPattern patternDialog(context);
    for (ChartDialog* dialog : std::initializer_list<ChartDialog*>{&chartDialog, &patternDialog}) {
        QChart* c = dialog->chart();
        auto* y = qobject_cast<QCategoryAxis*>(c->axes(Qt::Vertical).value(0));
        ASSERT_NE(y, nullptr);
        EXPECT_EQ(y->titleText(), "mg/dL");
        // The readings stay in mmol/L; each label stands where its mg/dL value falls.
        EXPECT_EQ(y->categoriesLabels().mid(0, 3), (QStringList{"0", "50", "100"}));
        // Shows that the axis is still in mmol/L: the label 100 stands at about 5.55, where 100
        // mg/dL falls at 18.016 mg/dL to the mmol/L.
        EXPECT_NEAR(y->endValue("100"), 100 / 18.016, 1e-9);
        // 3.9 and 10.0 mmol/L convert to 70.3 and 180.2 and are shown as whole numbers; the 54
        // below comes from 3.0 in the same way.
        EXPECT_EQ(SeriesOf<QAreaSeries>(c).front()->name(), "Target 70 to 180");
        EXPECT_NE(PointsNamed(c, "Below 54"), nullptr);
        EXPECT_NE(PointsNamed(c, "70 to 180"), nullptr);
    }
}

// Pregnancy's range is 3.5 to 7.8: the band, the legend and the colour of every reading follow it.
TEST_F(ChartDialogs, BothChartsDrawTheTargetGroupsRange) {
    AddReadings(db.path(), TwoWeeks());
    ReportContext context = Context("01/03/2004", "08/03/2004");
    context.glucose.targets = TargetGroup::PregnancyType1;
    frmGlucoseChart chartDialog(context);
    frmDailyPattern patternDialog(context);
    const GlucoseRange pregnancy = RangeOf(TargetGroup::PregnancyType1);
    for (ChartDialog* dialog : std::initializer_list<ChartDialog*>{&chartDialog, &patternDialog}) {
        QChart* c = dialog->chart();
        QAreaSeries* band = SeriesOf<QAreaSeries>(c).front();
        EXPECT_EQ(band->name(), "Target 3.5 to 7.8");
        EXPECT_DOUBLE_EQ(band->lowerSeries()->at(0).y(), 3.5);
        EXPECT_DOUBLE_EQ(band->upperSeries()->at(0).y(), 7.8);
        // The neighbouring bands move with the target's edges, ending at 3.4 and starting at 7.9,
        // while their outer limits of 3.0 and 13.9 stay.
        EXPECT_NE(PointsNamed(c, "3.0 to 3.4"), nullptr);
        EXPECT_NE(PointsNamed(c, "7.9 to 13.9"), nullptr);
    }
    // Counts the high marks so that the comparison in the loop cannot pass without a single high
    // reading among them.
    int high = 0;
    for (const auto& m : chartDialog.points()->marks()) {
        EXPECT_EQ(m.kind, BandOf(m.value.y(), pregnancy)) << m.value.y();
        high += m.kind == High;
    }
    EXPECT_GT(high, 0);
    // The upper limit belongs to the range: 7.8 is still in range, and one tenth more is high.
    const auto marks = chart::LevelMarks({QPointF(0, 7.8), QPointF(0, 7.9)}, context.glucose);
    EXPECT_EQ(marks[0].kind, InRange);
    EXPECT_EQ(marks[1].kind, High);
}

TEST_F(ChartDialogs, SaveReportsAFolderThatCannotBeWritten) {
    frmGlucoseChart dialog(Context());
    // A picture and a PDF are both tried, and either must return false when the folder does not
    // exist.
    EXPECT_FALSE(dialog.saveTo(out.filePath("missing/folder/chart.png")));
    EXPECT_FALSE(dialog.saveTo(out.filePath("missing/folder/chart.pdf")));
}

TEST_F(ChartDialogs, CancelledPrintDialogPrintsNothing) {
    // Without a printer no dialog would open for the timer below to cancel.
    if (QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "no printer: the PDF path is taken";
    frmGlucoseChart dialog(Context());
    // Queued before printChart, which waits in the modal print dialog; the timer fires in that
    // dialog's event loop and rejects it.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    EXPECT_FALSE(dialog.printChart());
    EXPECT_TRUE(prompt.messages().isEmpty());
}

namespace {

// What was read from a chart dialog while it was open, kept because the dialog is closed before
// the test can check it. seen stays false when no chart came up.
struct Shown {
    QString windowTitle;
    QString chartTitle;
    size_t readings = 0;
    bool seen = false;
};

// Runs the menu command; the dialog it shows is looked at and closed with its Close button.
Shown RunChartCommand(frmMain& window, const char* action) {
    Shown shown;
    // Owned here, so it cannot fire after this returns when no dialog was shown.
    QTimer closer;
    closer.setSingleShot(true);
    // Runs while trigger below is still waiting for the modal dialog, and writes to shown by
    // reference.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<ChartDialog*>(QApplication::activeModalWidget());
        // The active modal window may be missing or something other than a chart; shown then keeps
        // its defaults.
        if (!dialog) return;
        shown.seen = true;
        shown.windowTitle = dialog->windowTitle();
        shown.chartTitle = dialog->chart()->title();
        // The daily pattern is not a frmGlucoseChart, so for that command readings stays 0.
        if (auto* c = qobject_cast<frmGlucoseChart*>(dialog)) shown.readings = c->readingsInView().size();
        // Closing the dialog is what lets trigger return; without this click the test would wait
        // for ever.
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
    });
    // Has to start before the action is triggered, because that call does not return until the
    // dialog closes.
    closer.start(0);
    QAction* item = window.findChild<QAction*>(action);
    EXPECT_TRUE(item && item->isEnabled()) << action;
    // A failed EXPECT does not stop the function, so a missing action is tested again before it is
    // used.
    if (item) item->trigger();
    return shown;
}

} // namespace

TEST_F(ChartDialogs, MenuCommandsShowTheFilterRangeAndCloseAgain) {
    Clock::setNow(MakeDate(2004, 3, 6, 10, 0)); // the filter bar starts at 04/03 to 07/03
    AddReadings(db.path(), TwoWeeks());
    frmMain window(db.path());
    const Shown chart = RunChartCommand(window, "mnuGlucoseChart");
    EXPECT_TRUE(chart.seen);
    EXPECT_EQ(chart.windowTitle, "Glucose Chart");
    // 4 to 6 March with four readings a day.
    EXPECT_EQ(chart.readings, 12u);
    EXPECT_EQ(chart.chartTitle, "Blood Sugar Readings 04/03/2004 to 06/03/2004");

    window.findChild<QLineEdit*>("txtFrom")->setText("01/01/2010");
    window.findChild<QLineEdit*>("txtTo")->setText("01/02/2010");
    // The typed dates take effect with this button, so it is clicked before the next command runs.
    QTest::mouseClick(window.findChild<QPushButton*>("cmdApply"), Qt::LeftButton);
    const Shown pattern = RunChartCommand(window, "mnuDailyPattern");
    EXPECT_TRUE(pattern.seen);
    EXPECT_EQ(pattern.windowTitle, "Daily Pattern");
    EXPECT_EQ(pattern.chartTitle, "No readings in the range");
    EXPECT_TRUE(prompt.messages().isEmpty());
    // This fixture does not reset the clock itself, so the test has to do it at its end.
    Clock::setNow(std::nullopt);
}

TEST_F(ChartDialogs, StoreErrorIsShownAndNoChartOpens) {
    // A file that begins like a database and has nothing usable after that, so that reading it
    // fails when the chart asks for data.
    QFile notADatabase(out.filePath("Nutrition.mdb"));
    ASSERT_TRUE(notADatabase.open(QIODevice::WriteOnly));
    notADatabase.write("Standard Jet DB, not a diary at all");
    notADatabase.close();
    frmMain window(out.filePath("Nutrition.mdb"));
    // Drops whatever was raised while the main window opened, so that the count below covers the
    // chart command alone.
    prompt.calls.clear();
    const Shown shown = RunChartCommand(window, "mnuGlucoseChart");
    EXPECT_FALSE(shown.seen);
    // The error must be reported once, and with no chart dialog opened before or after it.
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
}
