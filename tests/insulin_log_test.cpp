// The insulin log: dose checks and storage, insulin on board, the suggestion, Daily Insulin, and
// the logged doses in the diaries.
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "diary/ValueChecks.h"
#include "report/Diary.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/CliRun.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using namespace diary;
using values::MakeDate;

namespace {

// Checks the dose arithmetic and the insulin log beneath the dialogs, with expected figures that
// can be worked out by hand. Meals and readings are inserted by plain SQL through Rows, while
// doses go in through InsulinLog and so pass its checks. The pure functions are tested on bare
// numbers first; the report and diary tests then share one three-day fixture whose lines are
// compared as text. The last test runs the command line on the same diary and expects the same
// lines.
enum : int { CarbFood = 990001 }; // 50 g carbohydrate per 100 g

// The connection stays open as long as the object lives, beside those that InsulinLog and the
// functions under test make from the same path. The food is inserted by the constructor, so that
// each meal can refer to it.
class Rows {
  public:
    explicit Rows(const QString& path) : db(store::Database::open(path)) {
        db->execute(
            QStringLiteral("INSERT INTO NutritionalInformation(NDB_No, Shrt_Desc, Energ_Kcal, Carbohydrt, "
                           "Tot_Lipid, Protein) VALUES(?, 'TEST CARB', 200, 50, 0, 0)"),
            {CarbFood});
    }
    // Each entry of grams becomes one ingredient, and half its weight is carbohydrate: {60, 40} is
    // 50 g. The highest MealNo is the meal just inserted, because nothing else adds meals
    // meanwhile.
    void meal(const QDateTime& when, int type, int dose, std::vector<double> grams) {
        db->execute(
            QStringLiteral("INSERT INTO Meals(MealTime, MealDescription, [Insulin Dosage]) VALUES(?, ?, ?)"),
            {when, type, dose});
        auto rs = db->openRecordset(QStringLiteral("Select max(MealNo) from Meals"));
        const qint64 no = rs->value(0).toLongLong();
        for (double g : grams)
            db->execute(QStringLiteral("INSERT INTO MealContent(MealID, NDB_No, Quantity) VALUES(?, ?, ?)"),
                        {no, CarbFood, g});
    }
    void reading(const QDateTime& when, double mmol) {
        db->execute(QStringLiteral("INSERT INTO BloodSugarLevels(BloodSugerLevel, ReadingTime, ReadingType) "
                                   "VALUES(?, ?, 2)"),
                    {mmol, when});
    }
    std::unique_ptr<store::Database> db;
};

// These are the settings as constructed, without carbohydrate ratios. The curve they give reaches
// zero at 300 minutes.
const settings::InsulinSettings Defaults;

// Day 1: two meals (doses 6 and 4, 90 g carbohydrate), a correction of 2, a mixed 10 and a
// long-acting 14, readings 6.0 and 9.0. Day 2: long-acting 16 and a reading of 5.5. Day 3: only a
// reading, so no line.
class DailyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Rows r(db.path());
        r.meal(MakeDate(2024, 3, 1, 8, 0), 1, 6, {60, 40});
        r.meal(MakeDate(2024, 3, 1, 12, 0), 2, 4, {80});
        r.reading(MakeDate(2024, 3, 1, 7, 50), 6.0);
        r.reading(MakeDate(2024, 3, 1, 14, 0), 9.0);
        r.reading(MakeDate(2024, 3, 2, 7, 0), 5.5);
        r.reading(MakeDate(2024, 3, 3, 7, 0), 8.0);
        log.add({MakeDate(2024, 3, 1, 15, 0), 2, types::Correction, "Rapid", {}});
        log.add({MakeDate(2024, 3, 1, 18, 0), 10, types::Mixed, {}, {}});
        log.add({MakeDate(2024, 3, 1, 22, 0), 14, types::LongActing, "Basal", "evening pen"});
        log.add({MakeDate(2024, 3, 2, 22, 0), 16, types::LongActing, "Basal", {}});
    }
    // A range left empty puts no limit on the days, so context() reports on the whole diary.
    ReportContext context(const DateRange& range = {}) const { return {db.path(), range, {}, {}}; }
    // A new list is filled on each call, so one test can ask for several ranges without lines
    // piling up.
    QStringList lines(const ReportContext& c) {
        LineListModel list;
        DisplayDailyInsulin(c, list);
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.text(i);
        return out;
    }
    TestDb db;
    // Must stay below db, since members are built in the order of their declaration and this one
    // needs the path.
    InsulinLog log{db.path()};
};

} // namespace

TEST(InsulinOnBoard, ActiveShareFollowsTheCurveWithTheDefaults) {
    // The fall is not a straight line, which would leave 0.6 at 120 minutes instead of 0.411. From
    // 300 minutes on the share is exactly 0 and does not turn negative. The tolerance is half of
    // the last digit written here.
    const std::pair<double, double> cases[] = {{0, 1},       {30, 0.925}, {60, 0.764}, {120, 0.411},
                                               {180, 0.159}, {300, 0},    {301, 0},    {600, 0}};
    for (const auto& [minutes, share] : cases)
        EXPECT_NEAR(ActiveShare(minutes, Defaults), share, 0.0005) << minutes;
    // A longer duration leaves more on board at the same time.
    settings::InsulinSettings slow;
    slow.durationMinutes = 360;
    EXPECT_GT(ActiveShare(180, slow), ActiveShare(180, Defaults));
}

TEST(InsulinOnBoard, MealAndRapidDosesCountLongActingNever) {
    TestDb db;
    Rows r(db.path());
    r.meal(MakeDate(2024, 3, 1, 8, 0), 1, 6, {50});
    InsulinLog log(db.path());
    log.add({MakeDate(2024, 3, 1, 7, 30), 20, types::LongActing, {}, {}});
    log.add({MakeDate(2024, 3, 1, 9, 0), 1.5, types::Correction, {}, {}});
    log.add({MakeDate(2024, 3, 1, 9, 30), 1, types::Rapid, {}, {}});
    log.add({MakeDate(2024, 3, 1, 10, 30), 3, types::Rapid, {}, {}}); // after the time asked
    const QDateTime at = MakeDate(2024, 3, 1, 10, 0);
    // At 10:00 the meal's 6 units are 120 minutes old, the correction 60 and the rapid dose 30:
    // 2.466 + 1.146 + 0.925 = 4.537. The 20 long-acting units and the 3 units given at 10:30 add
    // nothing. The tolerance allows for the shares being rounded to three places.
    EXPECT_NEAR(InsulinOnBoard(db.path(), at, Defaults), 6 * 0.411 + 1.5 * 0.764 + 1 * 0.925, 0.003);
    // Five hours on, the meal's dose is spent.
    EXPECT_NEAR(
        InsulinOnBoard(db.path(), MakeDate(2024, 3, 1, 13, 0), Defaults),
        1.5 * ActiveShare(240, Defaults) + ActiveShare(210, Defaults) + 3 * ActiveShare(150, Defaults), 1e-9);
    // The text carries one decimal, so 1.76 is rounded up to 1.8.
    EXPECT_EQ(OnBoardText(1.76), QStringLiteral("On board: 1.8 units"));
}

TEST(InsulinDoseChecks, UnitsKindTimeAndTexts) {
    // Both ends of the range, 0.5 and 100, are allowed. Refused are values outside it, values
    // between the half-unit steps, and texts that are no number, the empty one included.
    for (const auto& [text, ok] : std::vector<std::pair<QString, bool>>{{"0.5", true},
                                                                        {"100", true},
                                                                        {"7.5", true},
                                                                        {"12", true},
                                                                        {"0", false},
                                                                        {"0.25", false},
                                                                        {"2.3", false},
                                                                        {"100.5", false},
                                                                        {"-1", false},
                                                                        {"", false},
                                                                        {"two", false}})
        EXPECT_EQ(ParseUnits(text).has_value(), ok) << text.toStdString();
    // The name and the comment have exactly the 50 characters allowed, so adding one more is
    // enough to cross the limit. Each case below starts again from this dose and breaks one thing,
    // so no fault can hide behind another.
    const Dose good{MakeDate(2024, 3, 1, 8, 0), 4, types::Rapid, QString(50, 'n'), QString(50, 'c')};
    EXPECT_EQ(DoseFault(good), QString());
    Dose d = good;
    d.kind = 5;
    EXPECT_FALSE(DoseFault(d).isEmpty());
    d = good;
    // A default QDateTime is invalid, which is how a missing time arrives here.
    d.when = {};
    EXPECT_FALSE(DoseFault(d).isEmpty());
    d = good;
    d.comment += 'x';
    EXPECT_EQ(DoseFault(d), QStringLiteral("The comment is at most 50 characters."));
    d = good;
    d.name += 'x';
    EXPECT_FALSE(DoseFault(d).isEmpty());
}

TEST(InsulinLogRows, AddEditDeleteAndNamesUsedBefore) {
    TestDb db;
    InsulinLog log(db.path());
    // add returns the key of the new row, which edit and remove take later.
    const qint64 a = log.add({MakeDate(2024, 3, 1, 8, 0), 4, types::Rapid, "Fiasp", {}});
    log.add({MakeDate(2024, 3, 1, 22, 0), 14, types::LongActing, "Tresiba", "left thigh"});
    const qint64 c = log.add({MakeDate(2024, 3, 2, 8, 0), 3.5, types::Rapid, "Fiasp", {}});
    // The first name was logged twice and is listed once.
    EXPECT_EQ(log.names(), (QStringList{"Fiasp", "Tresiba"}));

    // An edit replaces the whole dose. The empty name clears the old one and does not mean that it
    // should be kept.
    log.edit(a, {MakeDate(2024, 3, 1, 8, 15), 4.5, types::Correction, {}, "late"});
    auto doses = log.doses();
    ASSERT_EQ(doses.size(), 3u);
    // Doses come back in time order, and at 08:15 the edited one is still the first.
    EXPECT_EQ(doses[0].key, a);
    EXPECT_EQ(doses[0].when, MakeDate(2024, 3, 1, 8, 15));
    EXPECT_EQ(doses[0].units, 4.5);
    EXPECT_EQ(doses[0].kind, int(types::Correction));
    EXPECT_TRUE(doses[0].name.isEmpty());
    EXPECT_EQ(doses[0].comment, QStringLiteral("late"));

    // A refused dose stores nothing, by add or by edit.
    EXPECT_THROW(log.add({MakeDate(2024, 3, 3, 8, 0), 2.3, types::Rapid, {}, {}}), Refused);
    // The comment is one character too long, so edit applies the same checks as add. The dose
    // keeps its 3.5 units, as read back below.
    EXPECT_THROW(log.edit(c, {MakeDate(2024, 3, 2, 8, 0), 3.5, types::Rapid, {}, QString(51, 'x')}), Refused);
    EXPECT_EQ(log.doses().size(), 3u);
    EXPECT_EQ(log.doses()[2].units, 3.5);

    const UndoStep step = log.remove(c);
    EXPECT_EQ(log.doses().size(), 2u);
    // Removing a key that is gone throws, so a caller does not get an undo step for a delete that
    // did nothing.
    EXPECT_THROW(log.remove(c), store::DbError);
    // The undo puts the dose back under its own number.
    ApplyUndo(step);
    ASSERT_EQ(log.doses().size(), 3u);
    // The key must be the old one, because whoever still holds it has to reach the same dose; the
    // remove below does just that.
    EXPECT_EQ(log.doses()[2].key, c);
    EXPECT_EQ(log.doses()[2].units, 3.5);
    log.remove(c);
    // Between noon on 1 March and midnight lies only the 22:00 dose; the edited one at 08:15 is
    // too early.
    EXPECT_EQ(log.doses(MakeDate(2024, 3, 1, 12, 0), MakeDate(2024, 3, 2, 0, 0)).size(), 1u);
}

TEST(DoseSuggestion, OnlyWithARatioAndEachPartShown) {
    settings::InsulinSettings s;
    // Without a ratio for the meal type there is no suggestion at all, even though a reading and
    // units on board are given.
    EXPECT_FALSE(SuggestDose(45, 2, 9.0, 0.5, s));
    s.carbRatio[2] = 10;
    EXPECT_FALSE(SuggestDose(45, 1, 9.0, 0.5, s)); // no ratio for breakfast
    EXPECT_FALSE(SuggestDose(45, 0, 9.0, 0.5, s)); // no meal type chosen
    // 45 g at 10 g per unit are 4.5 units, less 0.5 on board gives 4.0. The reading of 9.0 plays
    // no part while no correction factor is set, and the text leaves that part out.
    auto plain = SuggestDose(45, 2, 9.0, 0.5, s);
    ASSERT_TRUE(plain);
    EXPECT_EQ(SuggestionText(*plain),
              QStringLiteral("Suggested: 4.0 units (carbohydrate 4.5 - on board 0.5)"));
    s.correctionFactor = 2;
    s.targetLevel = 6;
    // The reading is 3 above the target and a unit lowers it by 2, so the correction is 1.5 and
    // the sum 4.5 + 1.5 - 0.5 = 5.5.
    EXPECT_EQ(SuggestionText(*SuggestDose(45, 2, 9.0, 0.5, s)),
              QStringLiteral("Suggested: 5.5 units (carbohydrate 4.5 + correction 1.5 - on board 0.5)"));
    // Without a recent reading there is no correction; a low one lowers the dose, never below 0.
    EXPECT_FALSE(SuggestDose(45, 2, std::nullopt, 0, s)->correction);
    // Here the parts are 1 for the food, (3 - 6) / 2 = -1.5 for the low reading and 2 on board:
    // -2.5 in all, held at 0.
    EXPECT_EQ(SuggestDose(10, 2, 3.0, 2, s)->units, 0);
}

TEST(DoseSuggestion, RecentReadingIsTheLatestOfTheLastHalfHour) {
    TestDb db;
    Rows r(db.path());
    const QDateTime at = MakeDate(2024, 3, 1, 12, 0);
    // One minute too old, so it is not used even while it is the only reading.
    r.reading(at.addSecs(-31 * 60), 11.0);
    EXPECT_FALSE(RecentReading(db.path(), at));
    r.reading(at.addSecs(-30 * 60), 9.0);
    r.reading(at.addSecs(-10 * 60), 8.0);
    r.reading(at.addSecs(60), 5.0); // after the meal
    // The reading of 8.0 wins over the older 9.0. The 5.0 is nearer in time, but it comes a minute
    // after the moment asked about.
    EXPECT_EQ(RecentReading(db.path(), at), 8.0);
}

TEST_F(DailyTest, OneLinePerDayWithMealOrDoseAndAnAverageLine) {
    // Rapid is 6 + 4 from the meals plus the correction of 2. The mixed 10 counts only in the
    // total: 12 + 14 + 10 = 36, of which 14 is 39%. The average line is the mean of the day lines,
    // not of the raw entries: (39 + 100) / 2 gives 69%, where 15 of 26 would be 58%, and (7.5 +
    // 5.5) / 2 gives 6.5.
    EXPECT_EQ(lines(context()), (QStringList{
                                    "Day\tRapid\tLong-acting\tTotal\tLong-acting %\tCarb g\tMmol",
                                    "Fri 01/03/2024\t12.0\t14.0\t36.0\t39%\t90.0\t7.5",
                                    "Sat 02/03/2024\t0.0\t16.0\t16.0\t100%\t0.0\t5.5",
                                    "",
                                    "Average\t6.0\t15.0\t26.0\t69%\t45.0\t6.5",
                                }));
    // 3 March is in the range but has no line, and it does not count in the average either: that
    // stays at 16.0 and is not halved.
    EXPECT_EQ(lines(context(DateRange(QDate(2024, 3, 2), QDate(2024, 3, 4)))),
              (QStringList{"Day\tRapid\tLong-acting\tTotal\tLong-acting %\tCarb g\tMmol",
                           "Sat 02/03/2024\t0.0\t16.0\t16.0\t100%\t0.0\t5.5", "",
                           "Average\t0.0\t16.0\t16.0\t100%\t0.0\t5.5"}));
    // With no day to show, the blank line and the average are left out too, so nothing is divided
    // by zero days.
    EXPECT_EQ(lines(context(DateRange(QDate(2024, 3, 5), QDate(2024, 3, 6)))),
              (QStringList{"Day\tRapid\tLong-acting\tTotal\tLong-acting %\tCarb g\tMmol"}));
}

// One mmol/L is about 18 mg/dL, so 7.5, 5.5 and 6.5 become 135, 99 and 117. Index 3 is the blank
// line before the average.
TEST_F(DailyTest, MeanReadingInMgPerDlIsAWholeNumberUnderItsUnit) {
    ReportContext mg = context();
    mg.glucose.units = GlucoseUnit::MgPerDl;
    const QStringList shown = lines(mg);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_TRUE(shown[0].endsWith("\tCarb g\tmg/dL"));
    EXPECT_TRUE(shown[1].endsWith("\t90.0\t135"));
    EXPECT_TRUE(shown[2].endsWith("\t0.0\t99"));
    EXPECT_TRUE(shown[4].endsWith("\t45.0\t117"));
}

TEST_F(DailyTest, DiariesShowEachLoggedDoseBetweenTheMeals) {
    for (DiaryKind kind : {DiaryKind::Insulin, DiaryKind::Full}) {
        LineListModel list;
        DisplayDiary(context(), list, kind);
        // Meal headers, dose lines (with their style) and rules, in list order.
        QStringList shown;
        for (int i = 0; i < list.count(); ++i) {
            const QString t = list.text(i);
            // A dose line ends in its units, or has a tab after them when a name or comment
            // follows, so both forms are looked for.
            const bool dose = t.endsWith(QStringLiteral(" U")) || t.contains(QStringLiteral(" U\t"));
            if (dose || t.startsWith("Breakfast") || t.startsWith("Lunch") || t.startsWith("==="))
                shown << t.section(QLatin1Char('\t'), 0, 1) +
                             (dose ? "|" + QString::number(list.style(i)) : "");
            // The insulin's name and the comment in the last column.
            if (t.startsWith("\t01 Mar 22:00")) {
                // The five tabs keep the text in the last column, past the ones a dose leaves
                // empty. Name and comment share that column with a comma between them.
                EXPECT_TRUE(t.endsWith("14 U\t\t\t\t\tBasal, evening pen")) << qPrintable(t);
            }
            if (t.startsWith("\t01 Mar 18:00")) {
                // With neither name nor comment the line stops at the units, without trailing
                // tabs.
                EXPECT_TRUE(t.endsWith("10 U")) << qPrintable(t);
            }
        }
        QStringList expected{"Breakfast\tFriday 01 March 2024 08:00", "Lunch\tFriday 01 March 2024 12:00",
                             "\t01 Mar 15:00  Correction 2 U|1", "\t01 Mar 18:00  Mixed 10 U|1",
                             "\t01 Mar 22:00  Long-acting 14 U|1"};
        // Only the full diary draws a rule between the two days; the insulin diary runs on without
        // one.
        if (kind == DiaryKind::Full) expected << "=========================================================";
        expected << "\t02 Mar 22:00  Long-acting 16 U|1";
        EXPECT_EQ(shown, expected) << int(kind);
    }
}

TEST_F(DailyTest, CommandLinePrintsTheSameReportAsDoses) {
    const CliRun run =
        RunCli({"--db", db.path(), "report", "doses", "--from", "01/03/2024", "--to", "03/03/2024"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    // The output is compared with the report built in this process, one line each and a line end
    // after the last, so the command cannot drift from the window's version.
    EXPECT_EQ(run.out,
              lines(context(DateRange(QDate(2024, 3, 1), QDate(2024, 3, 3)))).join(QLatin1Char('\n')) +
                  QLatin1Char('\n'));
    // Checks one line literally, because two reports that were both empty would also be equal.
    EXPECT_TRUE(run.out.contains("Sat 02/03/2024\t0.0\t16.0"));
}
