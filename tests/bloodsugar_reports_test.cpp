// The basic listing and its printout, the daily analysis walk, and the statistics.
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "report/BloodSugarReports.h"
#include "report/GlucoseMetrics.h"
#include "store/Database.h"
#include "support/Readings.h"
#include "support/RecordingPrinter.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using values::MakeDate;

namespace {

// Google Test builds a new fixture for each test, so the database and the list start fresh and
// nothing carries over from the test before.
class BloodSugarReports : public ::testing::Test {
  protected:
    // The reports print the current time in their titles; holding the clock at this minute lets
    // the tests compare the whole "Printed - Wednesday 10 March 2004 09:05" line.
    void SetUp() override { Clock::setNow(MakeDate(2004, 3, 10, 9, 5)); }
    // The clock setting is static and outlives the fixture, so it is taken back here for the tests
    // that run later.
    void TearDown() override { Clock::setNow(std::nullopt); }

    // The dates go in twice: parsed as the range that picks the readings, and as typed, since the
    // statistics heading repeats the texts. Where the texts give no range, a default DateRange
    // takes its place.
    ReportContext Context(const QString& from = {}, const QString& to = {}) const {
        return {db.path(), DateRange::FromTexts(from, to).value_or(DateRange()), from, to};
    }
    QStringList Texts() const {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.text(i);
        return out;
    }

    TestDb db;
    LineListModel list;
};

} // namespace

TEST_F(BloodSugarReports, BasicListingStylesByLevel) {
    AddReadings(db.path(), {{MakeDate(2004, 3, 5, 8, 0), 3.9, Meal, {}},
                            {MakeDate(2004, 3, 5, 9, 0), 4.0, Meal2, {}},
                            {MakeDate(2004, 3, 5, 10, 0), 8.0, Meal3, {}},
                            {MakeDate(2004, 3, 5, 11, 0), 8.1, Meal, {}},
                            {MakeDate(2004, 3, 5, 12, 0), QVariant(), Meal, {}}});
    // This line must be gone afterwards: the count of 7 below is the header, a blank line and the
    // five readings.
    list.addLine("earlier report");
    const ReportOutput out = DisplayBasicBloodSugar(Context(), list);

    ASSERT_EQ(list.count(), 7);
    EXPECT_EQ(list.style(0), 1);
    EXPECT_TRUE(list.text(0).split('\t').contains("Mmol"));
    EXPECT_EQ(list.text(1), "");
    EXPECT_EQ(list.style(1), 0);
    const std::vector<qint32> styles = {4, 8, 8, 16, 8};
    // Rows 0 and 1 are the header and the blank line, so reading i stands at row i + 2, earliest
    // first.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.style(i + 2), styles[size_t(i)]) << i;
    // Levels are padded to two digits before the point, so 3.9 is listed as 03.9.
    EXPECT_TRUE(list.text(2).split('\t').contains("03.9"));

    EXPECT_TRUE(out.setsTitle);
    EXPECT_EQ(out.title, "All Blood Sugar Readings\r\n" + db.path() +
                             "\r\nAll dates\r\nPrinted - Wednesday 10 March 2004 09:05\r\n\r\n");
    // The printout and the list have separate column positions, so a new column needs a place in
    // both.
    EXPECT_EQ(out.printTabs, (std::vector<double>{1000, 2000, 4000, 5500, 6500, 7500}));
    EXPECT_EQ(list.tabStops(), (std::vector<int>{30, 110, 160}));
}

// Of the three readings just the one of 5 March lies between the two dates, which with the header
// and the blank line makes 3 lines.
TEST_F(BloodSugarReports, BasicListingKeepsToTheFilterRange) {
    AddReadings(db.path(), {{MakeDate(2004, 3, 1, 8, 0), 5.0, Meal, {}},
                            {MakeDate(2004, 3, 5, 8, 0), 6.0, Meal, {}},
                            {MakeDate(2004, 3, 9, 8, 0), 7.0, Meal, {}}});
    DisplayBasicBloodSugar(Context("04/03/2004", "06/03/2004"), list);
    ASSERT_EQ(list.count(), 3);
    EXPECT_TRUE(list.text(2).contains("06.0"));

    DisplayBasicBloodSugar(Context(), list);
    // Three readings and the two heading lines make 5. Had the second listing been added to the
    // first, there would be 8.
    EXPECT_EQ(list.count(), 5);
}

TEST_F(BloodSugarReports, BasicListingOfAnEmptyRangeIsTheHeaderAlone) {
    DisplayBasicBloodSugar(Context("04/03/2004", "06/03/2004"), list);
    // The blank line under the header is written even when no reading follows, hence 2.
    EXPECT_EQ(list.count(), 2);
}

TEST_F(BloodSugarReports, PrintAllReadingsIgnoresTheFilterAndPrintsUnderItsHeadings) {
    AddReadings(db.path(),
                {{MakeDate(2004, 3, 1, 8, 0), 5.0, Meal, {}}, {MakeDate(2004, 3, 9, 8, 0), 7.0, Meal, {}}});
    RecordingPrinter printer;
    // Both readings, of 1 and 9 March, lie outside the dates passed here, so finding them on the
    // page proves that the range is not applied.
    EXPECT_EQ(PrintBasicBloodSugar(Context("04/03/2004", "06/03/2004"), printer), PrintJob::Sent);
    const QStringList texts = printer.texts();
    EXPECT_EQ(texts.first(), "All Blood Sugar Readings");
    EXPECT_TRUE(texts.contains("All dates"));
    EXPECT_TRUE(texts.contains("05.0"));
    EXPECT_TRUE(texts.contains("07.0"));
    // Each value stands at its heading's position.
    EXPECT_DOUBLE_EQ(printer.xOf("05.0"), printer.xOf("Mmol"));
    EXPECT_DOUBLE_EQ(printer.xOf("01/03/2004 08:00:00"), printer.xOf("When"));
    EXPECT_DOUBLE_EQ(printer.xOf("Meal"), printer.xOf("Type"));
    // The page foot is drawn last, and it already knows the total number of pages.
    EXPECT_EQ(texts.last(), "Page 1 of 1");
    EXPECT_EQ(printer.jobs, 1);
}

TEST_F(BloodSugarReports, DailyAnalysisOfOneMorning) {
    AddReadings(db.path(), {{MakeDate(2004, 3, 4, 23, 0), 8.0, PreBed, {}},
                            {MakeDate(2004, 3, 5, 7, 0), 6.0, GettingUp, {}},
                            {MakeDate(2004, 3, 5, 9, 30), 9.0, Meal2, {}},
                            {MakeDate(2004, 3, 5, 10, 30), 7.5, Meal3, {}}});
    // The walk goes from the latest reading back: it picks up the "Meal + 3" and the "Meal + 2",
    // and the "Getting Up" reading closes the set.
    const ReportOutput out = DisplayDailyAnalysis(Context(), list);
    const QStringList texts = Texts();
    ASSERT_GE(texts.size(), 7);
    EXPECT_EQ(texts[0], "Date / Time\tMeal\tMeal + 2\tMeal + 3\tDelta 2\tDelta 3");
    // The drop is last night less this morning, 8.0 - 6.0 = 2.0. Both deltas are taken from the
    // opening reading: 9.0 - 6.0 = 3.0 and 7.5 - 6.0 = 1.5.
    EXPECT_EQ(texts.mid(1, 6),
              (QStringList{"", "Friday 05 Mar 2004", "", "This morning - 6.0   Last night - 8.0   Drop = 2.0",
                           "", "05 Mar 2004 07:00\t06.0\t09.0\t07.5\t3.0\t1.5"}));
    // The walk then runs off the first row from the "Pre Bed" reading: a set with nothing found.
    EXPECT_EQ(texts.mid(7), QStringList{"05 Mar 2004 07:00\t00.0\t00.0\t00.0\t0.0\t0.0"});
    // Unlike the basic listing, the analysis leaves even its header line without a style.
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.style(i), 0);
    EXPECT_TRUE(out.title.startsWith("Daily Blood Sugar Analysis\r\n" + db.path() + "\r\n"));
    EXPECT_TRUE(out.title.endsWith("\r\nPrinted - Wednesday 10 March 2004 09:05\r\n\r\n"));
    EXPECT_EQ(out.printTabs, (std::vector<double>{1000, 3000, 4000, 5000, 6000, 7000}));
    EXPECT_EQ(list.tabStops(), (std::vector<int>{80, 115, 150, 185, 220}));
}

TEST_F(BloodSugarReports, DailyAnalysisLatestDayFirstWithCalibrationAndImportedReadings) {
    AddReadings(db.path(), {
                               {MakeDate(2004, 3, 4, 6, 0), 5.5, Unclassified, {}},
                               {MakeDate(2004, 3, 4, 12, 0), 5.0, Meal, {}},
                               {MakeDate(2004, 3, 4, 14, 0), 8.0, Meal2, {}},
                               {MakeDate(2004, 3, 4, 15, 0), 6.5, Calibration, {}},
                               {MakeDate(2004, 3, 4, 15, 30), 9.9, Unclassified, {}},
                               {MakeDate(2004, 3, 5, 12, 0), 4.0, Meal, {}},
                               {MakeDate(2004, 3, 5, 14, 0), 7.0, Meal2, {}},
                               {MakeDate(2004, 3, 5, 15, 0), 6.0, Meal3, {}},
                           });
    DisplayDailyAnalysis(Context(), list);
    const QStringList texts = Texts();
    ASSERT_GE(texts.size(), 13);
    EXPECT_EQ(texts[2], "Friday 05 Mar 2004");
    // "Last night" is the reading next before the set's first one, whatever its type: here the
    // unclassified 9.9 of 15:30 the day before, so the drop is 9.9 - 4.0 = 5.9.
    EXPECT_EQ(texts[4], "This morning - 4.0   Last night - 9.9   Drop = 5.9");
    EXPECT_EQ(texts[6], "05 Mar 2004 12:00\t04.0\t07.0\t06.0\t3.0\t2.0");
    EXPECT_EQ(texts[8], "Thursday 04 Mar 2004");
    // The same rule within one day: the reading before the 12:00 meal is the unclassified 5.5 of
    // 06:00, and 5.5 - 5.0 = 0.5.
    EXPECT_EQ(texts[10], "This morning - 5.0   Last night - 5.5   Drop = 0.5");
    // The calibration reading stands in for the missing "Meal + 3".
    EXPECT_EQ(texts[12], "04 Mar 2004 12:00\t05.0\t08.0\t06.5\t3.0\t1.5");
}

// Two days of breakfast (on the getting-up reading) and lunch, walked back to the first row.
TEST_F(BloodSugarReports, DailyAnalysisWholeReportOfTwoDays) {
    AddReadings(db.path(), {
                               {MakeDate(2004, 3, 4, 7, 0), 6.0, GettingUp, {}},
                               {MakeDate(2004, 3, 4, 9, 30), 9.0, Meal2, {}},
                               {MakeDate(2004, 3, 4, 10, 30), 7.5, Meal3, {}},
                               {MakeDate(2004, 3, 4, 12, 30), 5.5, Meal, {}},
                               {MakeDate(2004, 3, 4, 14, 30), 8.5, Meal2, {}},
                               {MakeDate(2004, 3, 4, 15, 30), 6.5, Meal3, {}},
                               {MakeDate(2004, 3, 4, 23, 0), 8.0, PreBed, {}},
                               {MakeDate(2004, 3, 5, 3, 0), 7.2, Unclassified, {}},
                               {MakeDate(2004, 3, 5, 7, 0), 6.4, GettingUp, {}},
                               {MakeDate(2004, 3, 5, 9, 30), 10.1, Meal2, {}},
                               {MakeDate(2004, 3, 5, 10, 30), 8.0, Meal3, {}},
                               {MakeDate(2004, 3, 5, 12, 30), 4.8, Meal, {}},
                               {MakeDate(2004, 3, 5, 14, 30), 7.9, Meal2, {}},
                               {MakeDate(2004, 3, 5, 15, 0), 5.9, GettingUp, {}}, // no "Meal + 2" held yet
                               {MakeDate(2004, 3, 5, 15, 30), 6.1, Meal3, {}},
                           });
    // The range covers both days whole, so the result is the same as without dates; the walk
    // starts at 15:30 on the 5th.
    DisplayDailyAnalysis(Context("03/03/2004", "06/03/2004"), list);
    // The 15:00 "Getting Up" reading is met while just the 15:30 "Meal + 3" is held, so it closes
    // nothing and the set runs on to the 12:30 meal: 7.9 - 4.8 = 3.1 and 6.1 - 4.8 = 1.3. A day's
    // heading and "This morning" line come once, above its latest set. The whole list is compared,
    // which also shows that no empty set follows when the very first reading closes the last one.
    EXPECT_EQ(Texts(), (QStringList{
                           "Date / Time\tMeal\tMeal + 2\tMeal + 3\tDelta 2\tDelta 3",
                           "",
                           "Friday 05 Mar 2004",
                           "",
                           // the lunch set stops on the 10:30 "Meal + 3" of breakfast
                           "This morning - 4.8   Last night - 8.0   Drop = 3.2",
                           "",
                           "05 Mar 2004 12:30\t04.8\t07.9\t06.1\t3.1\t1.3",
                           "05 Mar 2004 07:00\t06.4\t10.1\t08.0\t3.7\t1.6",
                           "",
                           "Thursday 04 Mar 2004",
                           "",
                           // the walk passes the imported and the "Pre Bed" readings into lunch
                           "This morning - 5.5   Last night - 7.5   Drop = 2.0",
                           "",
                           "04 Mar 2004 12:30\t05.5\t08.5\t06.5\t3.0\t1.0",
                           "04 Mar 2004 07:00\t06.0\t09.0\t07.5\t3.0\t1.5",
                       }));
}

TEST_F(BloodSugarReports, DailyAnalysisMealThreeClearsAnUnfinishedSet) {
    AddReadings(db.path(), {
                               {MakeDate(2004, 3, 5, 7, 0), 5.0, Meal, {}},
                               {MakeDate(2004, 3, 5, 9, 0), 8.0, Meal2, {}},
                               {MakeDate(2004, 3, 5, 10, 0), 7.0, Meal3, {}},
                               {MakeDate(2004, 3, 5, 12, 0), 6.0, Meal, {}},
                               {MakeDate(2004, 3, 5, 14, 0), 9.0, Meal2, {}},
                           });
    DisplayDailyAnalysis(Context(), list);
    const QStringList texts = Texts();
    // The 12:00 meal has no "Meal + 3": the walk goes on and the 10:00 "Meal + 3" clears it.
    EXPECT_EQ(texts.last(), "05 Mar 2004 07:00\t05.0\t08.0\t07.0\t3.0\t2.0");
    // Set rows and the header are the lines with tabs; day headings and "This morning" lines have
    // none, so this counts the sets plus one.
    EXPECT_EQ(texts.filter("\t").size(), 2); // the header and that one set
    // The 07:00 meal is the first reading stored. With nothing before it there is no last night,
    // and so no drop either.
    EXPECT_EQ(texts[4], "This morning - 5.0   Last night - n/a   Drop = n/a");
}

// Walked latest first, readings of one time come in the reverse of the order they were stored in:
// here the "Meal + 3" stored last is met first, so the "Meal + 2" does not get cleared.
TEST_F(BloodSugarReports, DailyAnalysisWalksReadingsOfOneTimeBackInStoredOrder) {
    AddReadings(db.path(), {{MakeDate(2004, 3, 5, 7, 0), 6.0, GettingUp, {}},
                            {MakeDate(2004, 3, 5, 10, 0), 9.0, Meal2, {}},
                            {MakeDate(2004, 3, 5, 10, 0), 7.5, Meal3, {}}});
    DisplayDailyAnalysis(Context(), list);
    // value() gives an empty string for a row that is not there, so a list that came out too short
    // fails the comparison instead of stopping the run.
    EXPECT_EQ(Texts().value(6), "05 Mar 2004 07:00\t06.0\t09.0\t07.5\t3.0\t1.5");
}

TEST_F(BloodSugarReports, DailyAnalysisOpenCasesAreHonest) {
    DisplayDailyAnalysis(Context(), list);
    // Without readings the header stands alone; the blank line belongs to a day's heading, which
    // is not written here.
    EXPECT_EQ(Texts(), QStringList{"Date / Time\tMeal\tMeal + 2\tMeal + 3\tDelta 2\tDelta 3"});

    // No "Meal" or "Getting Up" reading taken: no set time to show.
    AddReadings(db.path(), {{MakeDate(2004, 3, 5, 9, 0), QVariant(), Meal2, {}},
                            {MakeDate(2004, 3, 5, 10, 0), 7.0, Meal3, {}}});
    DisplayDailyAnalysis(Context(), list);
    const QStringList texts = Texts();
    ASSERT_EQ(texts.size(), 2);
    // The walk reaches the first row without a meal, so the row has no time and no day heading
    // above it. What is missing counts as zero: delta 3 is 7.0 - 0 = 7.0, and the "Meal + 2"
    // without a level shows 00.0 and a delta of 0.0.
    EXPECT_EQ(texts[1], "n/a\t00.0\t00.0\t07.0\t0.0\t7.0");
}

TEST_F(BloodSugarReports, DailyAnalysisOfUnclassifiedReadingsOnlySaysSoInOneLine) {
    const QString why = "; see Edit > Classify Readings by Meals";
    AddReadings(db.path(), {{MakeDate(2004, 3, 5, 7, 0), 5.5, Unclassified, {}},
                            {MakeDate(2004, 3, 5, 9, 0), 8.0, Unclassified, {}},
                            {MakeDate(2004, 3, 6, 7, 0), 6.0, Unclassified, {}},
                            {MakeDate(2004, 3, 8, 7, 0), 6.0, PreBed, {}}});
    DisplayDailyAnalysis(Context("04/03/2004", "06/03/2004"), list);
    // The end date is the first day left out: the reading of 6 March 07:00 is not counted, and the
    // line names 5 March as the last day. The dates are those of the range, not of the readings,
    // which are both of 5 March.
    EXPECT_EQ(Texts(), QStringList{"All 2 readings (04/03/2004 to 05/03/2004) are unclassified" + why});
    EXPECT_EQ(list.style(0), LineStyles());
    DisplayDailyAnalysis(Context("06/03/2004", "07/03/2004"), list);
    // A range of a single day names that day once, and one reading has its own wording.
    EXPECT_EQ(Texts(), QStringList{"The one reading (06/03/2004) is unclassified" + why});
    // One typed reading, even of a type the analysis leaves out, brings the walk back.
    DisplayDailyAnalysis(Context(), list);
    EXPECT_EQ(Texts().value(0), "Date / Time\tMeal\tMeal + 2\tMeal + 3\tDelta 2\tDelta 3");
    EXPECT_GT(Texts().size(), 1);
}

// The plain mean is (5.0 + 7.0 + 9.0) / 3 = 7.0. The weighted one takes the middle of each pair of
// neighbours for the time between them: (6 h x 6.0 + 6 h x 8.0) / 12 h = 7.0.
TEST_F(BloodSugarReports, StatsGiveMeanAndTimeWeightedMean) {
    AddReadings(db.path(), {{MakeDate(2004, 3, 5, 8, 0), 5.0, Meal, {}},
                            {MakeDate(2004, 3, 5, 14, 0), 7.0, Meal, {}},
                            {MakeDate(2004, 3, 5, 20, 0), 9.0, Meal, {}}});
    // The statistics are added below what the list already holds, unlike the listing and the
    // analysis, which replace it.
    list.addLine("kept", LineStyle::Bold);
    const ReportOutput out = DisplayStats(Context("04/03/2004", "06/03/2004"), list);
    EXPECT_EQ(Texts(), (QStringList{"kept", "Statistics for 04/03/2004 to 06/03/2004", "",
                                    "Average Blood Sugar Level = 7.0 Mmol", "",
                                    "Time Wt Average Blood Sugar Level = 7.0 Mmol"}));
    // As the statistics are an addition to another report, they leave that report's title in
    // place.
    EXPECT_FALSE(out.setsTitle);

    DisplayStats(Context(), list);
    // The second run adds its five lines to the six already there, so its heading is at row 6.
    EXPECT_EQ(list.count(), 11);
    // Without dates both texts are empty, which leaves two spaces between "for" and "to".
    EXPECT_EQ(list.text(6), "Statistics for  to ");
}

TEST_F(BloodSugarReports, StatsShowNotAvailableWhereNoMeanExists) {
    struct Case {
        std::vector<TestReading> readings;
        QString mean;
        QString weighted;
    };
    // A weighted mean needs time between two readings that have levels. It is missing with no
    // reading, with one, with two at the same minute, and with two of which one has no level; the
    // plain mean needs just one level.
    const std::vector<Case> cases = {
        {{}, "n/a", "n/a"},
        {{{MakeDate(2004, 3, 5, 8, 0), 5.0, Meal, {}}}, "5.0 Mmol", "n/a"},
        {{{MakeDate(2004, 3, 5, 8, 0), 5.0, Meal, {}}, {MakeDate(2004, 3, 5, 8, 0), 6.0, Meal, {}}},
         "5.5 Mmol",
         "n/a"},
        {{{MakeDate(2004, 3, 5, 8, 0), 5.0, Meal, {}}, {MakeDate(2004, 3, 5, 9, 0), QVariant(), Meal, {}}},
         "5.0 Mmol",
         "n/a"},
        // Each interval between neighbours counts, not each reading's distance from the first:
        // (1 h x 6.0 + 11 h x 8.0) / 12 h.
        {{{MakeDate(2004, 3, 5, 8, 0), 5.0, Meal, {}},
          {MakeDate(2004, 3, 5, 9, 0), 7.0, Meal, {}},
          {MakeDate(2004, 3, 5, 20, 0), 9.0, Meal, {}}},
         "7.0 Mmol",
         "7.8 Mmol"},
    };
    for (const Case& c : cases) {
        // A database and a list for each case: the statistics append, so a shared list would break
        // the count of 5 and the fixed rows below.
        TestDb fresh;
        AddReadings(fresh.path(), c.readings);
        LineListModel out;
        DisplayStats({fresh.path(), {}, {}, {}}, out);
        ASSERT_EQ(out.count(), 5);
        EXPECT_EQ(out.text(2), "Average Blood Sugar Level = " + c.mean);
        EXPECT_EQ(out.text(4), "Time Wt Average Blood Sugar Level = " + c.weighted);
    }
    // A reading without a time counts in the plain mean of all dates alone.
    TestDb fresh;
    AddReadings(fresh.path(),
                {{MakeDate(2004, 3, 5, 8, 0), 5.0, Meal, {}}, {MakeDate(2004, 3, 5, 9, 0), 7.0, Meal, {}}});
    // The insert leaves the time column out, so the row is stored with a level and a type alone.
    store::Database::open(fresh.path())
        ->execute(
            QStringLiteral("Insert into BloodSugarLevels (BloodSugerLevel, ReadingType) values (9.0, 0)"));
    LineListModel out;
    DisplayStats({fresh.path(), {}, {}, {}}, out);
    // The 9.0 without a time counts here, (5.0 + 7.0 + 9.0) / 3 = 7.0, but has no place between
    // neighbours, so the weighted mean stays at (5.0 + 7.0) / 2 = 6.0.
    EXPECT_EQ(out.text(2), "Average Blood Sugar Level = 7.0 Mmol");
    EXPECT_EQ(out.text(4), "Time Wt Average Blood Sugar Level = 6.0 Mmol");
}

// In mg/dL the listing names its column by the unit and colours on the whole numbers shown: 4 and
// 8 mmol/L are 72 and 144 there.
TEST_F(BloodSugarReports, BasicListingInMgPerDlShowsAndColoursWholeNumbers) {
    // Levels are stored in mmol/L whatever unit is shown, so the test divides to store the value
    // that should be listed as this whole number.
    const auto mg = [](int mgdl) { return mgdl / MgPerMmol; };
    AddReadings(db.path(), {{MakeDate(2004, 3, 5, 8, 0), mg(71), Meal, {}},
                            {MakeDate(2004, 3, 5, 9, 0), mg(72), Meal2, {}},
                            {MakeDate(2004, 3, 5, 10, 0), mg(144), Meal3, {}},
                            {MakeDate(2004, 3, 5, 11, 0), mg(145), Meal, {}},
                            {MakeDate(2004, 3, 5, 12, 0), 5.55, Meal, {}},
                            {MakeDate(2004, 3, 5, 13, 0), QVariant(), Meal, {}}});
    ReportContext context = Context();
    context.glucose.units = GlucoseUnit::MgPerDl;
    DisplayBasicBloodSugar(context, list);

    ASSERT_EQ(list.count(), 8);
    EXPECT_EQ(list.text(0), "mg/dL\tWhen\tType\tComment");
    // In mg/dL there is no leading zero and no decimal. The stored 5.55 shows as 100, and a
    // reading without a level leaves its column empty.
    const QStringList levels = {"71", "72", "144", "145", "100", ""};
    const std::vector<qint32> styles = {4, 8, 8, 16, 8, 8};
    for (int i = 0; i < 6; ++i) {
        // The level is the first of the tab-separated columns, so section 0 picks it out without
        // the date and the type.
        EXPECT_EQ(list.text(i + 2).section('\t', 0, 0), levels[i]) << i;
        EXPECT_EQ(list.style(i + 2), styles[size_t(i)]) << i;
    }
}

// A set of 6.0, 9.0 and 7.5 mmol/L: 108, 162 and 135 mg/dL, and the deltas as the two numbers
// shown give them; the stats name the unit after the mean.
TEST_F(BloodSugarReports, DailyAnalysisAndStatsInMgPerDl) {
    AddReadings(db.path(), {{MakeDate(2004, 3, 4, 23, 0), 8.0, PreBed, {}},
                            {MakeDate(2004, 3, 5, 7, 0), 6.0, GettingUp, {}},
                            {MakeDate(2004, 3, 5, 9, 30), 9.0, Meal2, {}},
                            {MakeDate(2004, 3, 5, 10, 30), 7.5, Meal3, {}}});
    ReportContext context = Context();
    context.glucose.units = GlucoseUnit::MgPerDl;
    DisplayDailyAnalysis(context, list);
    // Subtracting the numbers shown gives 144 - 108 = 36, 162 - 108 = 54 and 135 - 108 = 27, so a
    // reader can check each row by hand.
    EXPECT_EQ(Texts().mid(4, 3), (QStringList{"This morning - 108   Last night - 144   Drop = 36", "",
                                              "05 Mar 2004 07:00\t108\t162\t135\t54\t27"}));
    EXPECT_EQ(Texts().mid(7), QStringList{"05 Mar 2004 07:00\t0\t0\t0\t0\t0"});

    // The statistics append to the list; without clearing it, row 2 would still be a line of the
    // analysis.
    list.clear();
    DisplayStats(context, list);
    // The "Pre Bed" reading counts too: the mean of 8.0, 6.0, 9.0 and 7.5 is 7.625 mmol/L, which
    // is 137 in mg/dL.
    EXPECT_EQ(list.text(2), "Average Blood Sugar Level = 137 mg/dL");
}
