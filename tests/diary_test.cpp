// The meal diaries over a small two-day database built through the store: every line of the
// full, summary and insulin diaries, the cursor rules at their edges, and a ten-year run.
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "report/Diary.h"
#include "report/DiaryLines.h"
#include "report/PrintList.h"
#include "store/Database.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <cstdio>
#include <gtest/gtest.h>

using values::MakeDate;

namespace {

struct Food {
    int ndb;
    QString desc;
    // Amounts per 100 g; an empty one is stored as Null, which differs from 0 in the report.
    std::optional<double> kcal, carb, fat, prot;
};

// Builds fixture rows through the store, as the program's own dialogs do.
class Fixture {
  public:
    explicit Fixture(const QString& path) : db(store::Database::open(path)) {}

    // Adds one food through a recordset opened for this call; its condition matches no row, so it
    // starts empty.
    void food(const Food& f) {
        auto rs =
            db->openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = -999999"));
        rs->addNew();
        rs->setValue(QStringLiteral("NDB_No"), f.ndb);
        rs->setValue(QStringLiteral("Shrt_Desc"), f.desc);
        // Turns a missing amount into a null QVariant, so that the column becomes Null and not 0.
        auto set = [&](const char* name, const std::optional<double>& v) {
            rs->setValue(QString::fromLatin1(name), v ? QVariant(*v) : QVariant());
        };
        set("Energ_Kcal", f.kcal);
        set("Carbohydrt", f.carb);
        set("Tot_Lipid", f.fat);
        set("Protein", f.prot);
        rs->setValue(QStringLiteral("Recipe"), 0);
        rs->setValue(QStringLiteral("Ingredient"), 1);
        rs->update();
    }

    // A meal of (food, grams) lines; returns its MealNo.
    int meal(const QDateTime& when, int type, int dose, const std::vector<std::pair<int, double>>& lines) {
        // Opened at the first meal and kept for later ones, so the ten-year test does not run a
        // query for each of its 15000 meals.
        if (!meals) meals = db->openRecordset(QStringLiteral("Select * from Meals where MealNo = -999999"));
        if (!content)
            content = db->openRecordset(QStringLiteral("Select * from MealContent where MealID = -999999"));
        meals->addNew();
        meals->setValue(QStringLiteral("MealTime"), when);
        meals->setValue(QStringLiteral("MealDescription"), type);
        meals->setValue(QStringLiteral("Insulin Dosage"), dose);
        meals->update();
        // After update the new row is not assumed to be current; moving last reaches it, so its
        // generated MealNo can be read.
        meals->moveLast();
        const int no = meals->value(QStringLiteral("MealNo")).toInt();
        // Lines are added in the order given, and the diary shows foods in that order. The meal
        // must exist first, since each line carries its number.
        for (const auto& [ndb, grams] : lines) {
            content->addNew();
            content->setValue(QStringLiteral("MealID"), no);
            content->setValue(QStringLiteral("NDB_No"), ndb);
            content->setValue(QStringLiteral("Quantity"), grams);
            content->update();
        }
        return no;
    }

    void reading(const QDateTime& when, double mmol, int type, const QString& comment = {}) {
        // Opened once, like the meal recordsets, and empty because no reading has the number -1.
        if (!readings)
            readings =
                db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
        readings->addNew();
        readings->setValue(QStringLiteral("ReadingTime"), when);
        readings->setValue(QStringLiteral("BloodSugerLevel"), mmol);
        readings->setValue(QStringLiteral("ReadingType"), type);
        // An empty comment is stored as Null, not as empty text.
        readings->setValue(QStringLiteral("Comment"), comment.isEmpty() ? QVariant() : QVariant(comment));
        readings->update();
    }

    // Declared before the recordsets, so it is destroyed after them: members go in reverse order,
    // and the recordsets close while their database is still open.
    std::unique_ptr<store::Database> db;
    std::unique_ptr<store::Recordset> meals, content, readings;
};

// Numbers run on from 900001, so Cola is 900005. Tests add foods and meals by these same names.
enum : int { Bread = 900001, X, Pasta, Cheese, Cola };
// Codes stored in MealDescription; they start at 1, and the diary prints the matching name in the
// meal's heading.
enum : int { Breakfast = 1, Lunch, Dinner, Snack };

void AddFoods(Fixture& f) {
    f.food({Bread, "BREAD,WHITE", 200, 20, 2, 6});
    // The missing fat shows as a blank column in the food's line and adds nothing to the meal's
    // total.
    f.food({X, "X", 40, 0, std::nullopt, 2});
    f.food({Pasta, "PASTA,COOKED", 150, 25, 1, 5});
    f.food({Cheese, "CHEESE,CHEDDAR", 400, 0, 20, 25});
    f.food({Cola, "DIET COLA", 1, 0, 0, 0});
}

// Two days: breakfast, a lunch stored as two meals at one time, an evening snack, and breakfast.
void AddMeals(Fixture& f) {
    // 150 g of bread gives 300 kcal and 50 g of X gives 20, so 320 in total. The calculated total
    // is 30 × 4 + 3 × 9 + 10 × 4 = 187 kcal, of which carbohydrate is 120, or 64%. C/I is 30 g
    // over 4 units, 7.50.
    f.meal(MakeDate(2004, 3, 5, 8, 0), Breakfast, 4, {{Bread, 150}, {X, 50}});
    f.meal(MakeDate(2004, 3, 5, 12, 30), Lunch, 5, {{Pasta, 200}});
    // Same time as the pasta, so the diary joins the two into one lunch with both foods: 460 kcal
    // and 50 g carbohydrate. The dose is shown as 5 units, not 10, although both rows hold 5,
    // which gives C/I 10.00.
    f.meal(MakeDate(2004, 3, 5, 12, 30), Lunch, 5, {{Cheese, 40}});
    // Cola has no carbohydrate, fat or protein, so the calculated total is 0 and the shares read
    // n/a instead of dividing by zero. With a dose of 0 the insulin line has its other wording and
    // no C/I.
    f.meal(MakeDate(2004, 3, 5, 21, 0), Snack, 0, {{Cola, 330}});
    // The only meal of the second day, so its meal total and day total are the same: 200 kcal,
    // calculated 80 + 18 + 24 = 122. It also shows that the first day's 783.3 kcal is not carried
    // over.
    f.meal(MakeDate(2004, 3, 6, 7, 30), Breakfast, 2, {{Bread, 100}});
}

// Readings cover each boundary of a meal's block. A block opens with its base reading and any
// others up to the meal, then runs to the next meal. Drops are measured from the base, so a rise
// is positive.
void AddReadings(Fixture& f) {
    f.reading(MakeDate(2004, 3, 4, 22, 0), 5.0, 5); // the day before: in the set, never shown
    f.reading(MakeDate(2004, 3, 5, 7, 0), 6.0, 1);  // before the base reading: not shown
    f.reading(MakeDate(2004, 3, 5, 8, 0), 6.5, 2);  // exactly at breakfast: its base
    // 3.0 above the base of 6.5, exactly the size at which a line gets style 4.
    f.reading(MakeDate(2004, 3, 5, 10, 0), 9.5, 3, "after toast");
    // 2.9 above the same base, just short of a large change, so style 8.
    f.reading(MakeDate(2004, 3, 5, 11, 0), 9.4, 3);
    f.reading(MakeDate(2004, 3, 5, 12, 0), 7.0, 2);  // lunch's base
    f.reading(MakeDate(2004, 3, 5, 12, 30), 7.2, 2); // exactly at lunch: a second pre-meal line
    // Measured from 7.0 at 12:00 and not from the later 7.2, so the drop is 1.1: the second
    // pre-meal line does not replace the base.
    f.reading(MakeDate(2004, 3, 5, 14, 30), 8.1, 3);
    // Used twice: as lunch's last line, 8:00 after it, and as the base of the snack at 21:00.
    f.reading(MakeDate(2004, 3, 5, 20, 30), 6.0, 5);
    f.reading(MakeDate(2004, 3, 5, 23, 30), 5.5, 8);
    // Past midnight but before the next meal, so it stays in the snack's block, 6:00 after it.
    f.reading(MakeDate(2004, 3, 6, 3, 0), 5.2, 0);
    // Again in two blocks: 10:00 after the snack, and as the base half an hour before Saturday's
    // breakfast.
    f.reading(MakeDate(2004, 3, 6, 7, 0), 4.8, 1);
    f.reading(MakeDate(2004, 3, 6, 9, 30), 7.9, 3);
    f.reading(MakeDate(2004, 3, 6, 23, 0), 6.0, 5);
    f.reading(MakeDate(2004, 3, 7, 0, 0), 5.0, 1); // midnight ending the last meal's day: not shown
    f.reading(MakeDate(2004, 3, 7, 1, 0), 5.1, 8);
}

// Which diaries show a line: A all three, T full and summary (totals), F the full diary only.
enum Shown { A, T, F };
// One line of the diary with the diaries that show it. A single table then serves all three kinds,
// so a change to a shared line is made once.
struct Expected {
    Shown shown;
    const char* text;
    // Style as a number: 1 for meal headings and percentage or day total lines, 16 for a reading
    // up to the meal, 4 for a later reading that differs from the base by 3.0 or more, 8 for one
    // that differs by less, and 0 for plain lines.
    qint32 style;
};

// clang-format off
const std::vector<Expected> TwoDays = {
    {A, "Breakfast\tFriday 05 March 2004 08:00\tkCal\tCarb\tFat\tProt\tGrams", 1},
    {A, "", 0},
    {F, "\tBread,white\t300.0\t30.0\t3.0\t9.0\t150.0", 0},
    {F, "\tX\t20.0\t0.0\t\t1.0\t50.0", 0},
    {F, "", 0},
    {T, "\tTotal\t320.0\t30.0\t3.0\t10.0", 0},
    {T, "\tCalc Total kCal/kCal/kCal/kCal\t187.0\t120.0\t27.0\t40.0", 0},
    {T, "\tTotal %\t187.0\t64%\t14%\t21%", 1},
    {T, "", 0},
    {A, "***\tInsulin (I) = 4 units, Carbs (C) = 30.0 g, C/I = 7.50", 0},
    {A, "\t\tTime\tMmol\tDrop\tReading Type", 0},
    {A, "05 Mar 08:00\t pre meal by\t0:00\t6.5\t0.0\tMeal\t", 16},
    {A, "05 Mar 10:00\t\t2:00\t9.5\t3.0\tMeal + 2\tafter toast", 4},
    {A, "05 Mar 11:00\t\t3:00\t9.4\t2.9\tMeal + 2\t", 8},
    {A, "05 Mar 12:00\t\t4:00\t7.0\t0.5\tMeal\t", 8},
    {A, "", 0},

    {A, "Lunch\tFriday 05 March 2004 12:30\tkCal\tCarb\tFat\tProt\tGrams", 1},
    {A, "", 0},
    {F, "\tPasta,cooked\t300.0\t50.0\t2.0\t10.0\t200.0", 0},
    {F, "\tCheese,cheddar\t160.0\t0.0\t8.0\t10.0\t40.0", 0},
    {F, "", 0},
    {T, "\tTotal\t460.0\t50.0\t10.0\t20.0", 0},
    {T, "\tCalc Total kCal/kCal/kCal/kCal\t370.0\t200.0\t90.0\t80.0", 0},
    {T, "\tTotal %\t370.0\t54%\t24%\t22%", 1},
    {T, "", 0},
    {A, "***\tInsulin (I) = 5 units, Carbs (C) = 50.0 g, C/I = 10.00", 0},
    {A, "\t\tTime\tMmol\tDrop\tReading Type", 0},
    {A, "05 Mar 12:00\t pre meal by\t0:30\t7.0\t0.0\tMeal\t", 16},
    {A, "05 Mar 12:30\t pre meal by\t0:00\t7.2\t0.2\tMeal\t", 16},
    {A, "05 Mar 14:30\t\t2:00\t8.1\t1.1\tMeal + 2\t", 8},
    {A, "05 Mar 20:30\t\t8:00\t6.0\t-1.0\tPre Bed\t", 8},
    {A, "", 0},

    {A, "Snack\tFriday 05 March 2004 21:00\tkCal\tCarb\tFat\tProt\tGrams", 1},
    {A, "", 0},
    {F, "\tDiet cola\t3.3\t0.0\t0.0\t0.0\t330.0", 0},
    {F, "", 0},
    {T, "\tTotal\t3.3\t0.0\t0.0\t0.0", 0},
    {T, "\tCalc Total kCal/kCal/kCal/kCal\t0.0\t0.0\t0.0\t0.0", 0},
    {T, "\tTotal %\t0.0\tn/a\tn/a\tn/a", 1},
    {T, "", 0},
    {A, "\tNo bosal insulin with this snack, Carbs = 0.0", 0},
    {A, "\t\tTime\tMmol\tDrop\tReading Type", 0},
    {A, "05 Mar 20:30\t pre meal by\t0:30\t6.0\t0.0\tPre Bed\t", 16},
    {A, "05 Mar 23:30\t\t2:30\t5.5\t-0.5\tOther\t", 8},
    {A, "06 Mar 03:00\t\t6:00\t5.2\t-0.8\tUnclassified\t", 8},
    {A, "06 Mar 07:00\t\t10:00\t4.8\t-1.2\tGetting Up\t", 8},
    {A, "", 0},
    {T, "", 0},
    {T, "\tDay Total kCal/gms/gms/gms\t783.3\t80.0\t13.0\t30.0", 1},
    {T, "\tCalc Total kCal/kCal/kCal/kCal\t557.0\t320.0\t117.0\t120.0", 1},
    {T, "\tDay Total %\t557.0\t57%\t21%\t22%", 1},
    {T, "", 0},
    {T, "=========================================================", 0},
    {T, "", 0},

    {A, "Breakfast\tSaturday 06 March 2004 07:30\tkCal\tCarb\tFat\tProt\tGrams", 1},
    {A, "", 0},
    {F, "\tBread,white\t200.0\t20.0\t2.0\t6.0\t100.0", 0},
    {F, "", 0},
    {T, "\tTotal\t200.0\t20.0\t2.0\t6.0", 0},
    {T, "\tCalc Total kCal/kCal/kCal/kCal\t122.0\t80.0\t18.0\t24.0", 0},
    {T, "\tTotal %\t122.0\t66%\t15%\t20%", 1},
    {T, "", 0},
    {A, "***\tInsulin (I) = 2 units, Carbs (C) = 20.0 g, C/I = 10.00", 0},
    {A, "\t\tTime\tMmol\tDrop\tReading Type", 0},
    {A, "06 Mar 07:00\t pre meal by\t0:30\t4.8\t0.0\tGetting Up\t", 16},
    {A, "06 Mar 09:30\t\t2:00\t7.9\t3.1\tMeal + 2\t", 4},
    {A, "06 Mar 23:00\t\t15:30\t6.0\t1.2\tPre Bed\t", 8},
    {A, "", 0},
    {T, "", 0},
    {T, "\tDay Total kCal/gms/gms/gms\t200.0\t20.0\t2.0\t6.0", 1},
    {T, "\tCalc Total kCal/kCal/kCal/kCal\t122.0\t80.0\t18.0\t24.0", 1},
    {T, "\tDay Total %\t122.0\t66%\t15%\t20%", 1},
    {T, "", 0},
    {T, "=========================================================", 0},
    {T, "", 0},
};
// clang-format on

std::vector<ReportLine> ExpectedFor(DiaryKind kind, const std::vector<Expected>& table) {
    // Picks the lines one kind of diary shows and keeps their order. A line marked T is dropped
    // only for the insulin diary, and one marked F appears only in the full diary.
    std::vector<ReportLine> out;
    for (const auto& e : table) {
        const bool shown = e.shown == A || (e.shown == T && kind != DiaryKind::Insulin) ||
                           (e.shown == F && kind == DiaryKind::Full);
        if (shown) out.push_back({QString::fromUtf8(e.text), LineStyles::fromInt(e.style)});
    }
    return out;
}

// Checks that the list holds exactly these lines from row "from" to its end, so an extra line at
// the bottom fails too. A failed count returns from this helper only, not from the test that
// called it.
void ExpectLines(const LineListModel& list, int from, const std::vector<ReportLine>& expected) {
    ASSERT_EQ(list.count() - from, int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const int row = from + int(i);
        EXPECT_EQ(list.text(row), expected[i].text) << "line " << i;
        EXPECT_EQ(list.style(row), expected[i].style)
            << "line " << i << ": " << expected[i].text.toStdString();
    }
}

class DiaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The title prints the current time, so the clock is set to a known moment before any
        // diary is made.
        Clock::setNow(MakeDate(2004, 3, 8, 9, 15));
        // Local to SetUp, so its database is closed before a test has the diary open the same
        // path.
        Fixture f(db.path());
        AddFoods(f);
        AddMeals(f);
        AddReadings(f);
    }
    // Runs after a failed assertion too, so the set time never reaches the next test.
    void TearDown() override { Clock::setNow(std::nullopt); }

    // A default range has no dates and so covers each meal; the last two members keep their
    // defaults.
    ReportContext context(const DateRange& range = {}) const { return {db.path(), range, {}, {}}; }

    // GoogleTest builds a new fixture object for each test, so the database and list start fresh
    // each time.
    TestDb db;
    LineListModel list;
};

} // namespace

TEST_F(DiaryTest, EachDiaryShowsEveryExpectedLine) {
    // The insulin diary first: it must leave nothing in the day totals of the diaries after it.
    for (DiaryKind kind : {DiaryKind::Insulin, DiaryKind::Full, DiaryKind::Summary}) {
        SCOPED_TRACE(int(kind));
        // DisplayDiary appends, so without this the second diary would be compared starting from
        // the first one's lines.
        list.clear();
        DisplayDiary(context(), list, kind);
        ExpectLines(list, 0, ExpectedFor(kind, TwoDays));
    }
}

TEST_F(DiaryTest, DiaryAppendsBelowTheListAndSetsItsStopsTitleAndPrintPositions) {
    list.addLine(QStringLiteral("earlier report"), LineStyle::Green);
    const ReportOutput out = DisplayDiary(context(), list, DiaryKind::Summary);
    EXPECT_EQ(list.text(0), QStringLiteral("earlier report"));
    // Comparison starts at row 1, below the line that was there before.
    ExpectLines(list, 1, ExpectedFor(DiaryKind::Summary, TwoDays));
    // The list has six stops while printing has seven positions, one more because the first column
    // needs its own.
    EXPECT_EQ(list.tabStops(), (std::vector<int>{40, 210, 240, 270, 300, 330}));
    EXPECT_TRUE(out.setsTitle);
    EXPECT_EQ(out.printTabs, (std::vector<double>{500, 2000, 6000, 7000, 8000, 9000, 10000}));
    EXPECT_TRUE(out.title.startsWith(QStringLiteral("Meal Diary\r\n") + db.path() + "\r\n"));
    EXPECT_TRUE(out.title.endsWith(QStringLiteral("\r\nPrinted - Monday 08 March 2004 09:15\r\n\r\n")));
    // Called only for its title; the lines it adds to the list are not looked at.
    EXPECT_TRUE(DisplayDiary(context(), list, DiaryKind::Insulin).title.startsWith("Insulin Diary\r\n"));
}

TEST_F(DiaryTest, FilteredDiaryStartsItsReadingsAtTheLastOneBeforeTheFirstMeal) {
    // The range covers 6 March alone. The base is the 07:00 reading; the one at 03:00 is also
    // before breakfast but must not be shown.
    DisplayDiary(context(DateRange(QDate(2004, 3, 6), QDate(2004, 3, 7))), list, DiaryKind::Full);
    const auto all = ExpectedFor(DiaryKind::Full, TwoDays);
    // Finds where Saturday begins in the full two-day table. From there to the end is just what
    // the filtered diary should hold, its day total included.
    const auto secondDay = std::find_if(all.begin(), all.end(), [](const ReportLine& l) {
        return l.text.startsWith(QStringLiteral("Breakfast\tSaturday"));
    });
    ExpectLines(list, 0, std::vector<ReportLine>(secondDay, all.end()));
}

TEST_F(DiaryTest, EmptyRangeLeavesTheListAsItWasButSetsPrintPositions) {
    list.addLine(QStringLiteral("kept"));
    const ReportOutput out =
        DisplayDiary(context(DateRange(QDate(2010, 1, 1), QDate(2010, 1, 2))), list, DiaryKind::Full);
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.text(0), QStringLiteral("kept"));
    // Title and print positions are given even with no meal in the range, while the list gets no
    // lines.
    EXPECT_TRUE(out.setsTitle);
    EXPECT_EQ(out.printTabs.size(), 7u);
}

// In mg/dL the readings heading names the unit, levels are whole numbers and a drop is the
// difference of the two numbers shown: 117 to 171 is 54, a large change as 3.0 mmol/L is.
TEST_F(DiaryTest, ReadingLinesInMgPerDl) {
    ReportContext mg = context();
    // Only the unit changes; the stored levels stay in mmol/L and are converted when shown.
    mg.glucose.units = GlucoseUnit::MgPerDl;
    DisplayDiary(mg, list, DiaryKind::Insulin);
    // With 18 mg/dL to 1 mmol/L, 6.5 becomes 117, 9.4 becomes 169 and 7.0 becomes 126. Drops
    // subtract these whole numbers: 169 - 117 = 52 and 126 - 117 = 9.
    const std::vector<std::pair<QString, qint32>> breakfast = {
        {"\t\tTime\tmg/dL\tDrop\tReading Type", 0},
        {"05 Mar 08:00\t pre meal by\t0:00\t117\t0\tMeal\t", 16},
        {"05 Mar 10:00\t\t2:00\t171\t54\tMeal + 2\tafter toast", 4},
        {"05 Mar 11:00\t\t3:00\t169\t52\tMeal + 2\t", 8},
        {"05 Mar 12:00\t\t4:00\t126\t9\tMeal\t", 8},
    };
    // Rows 3 to 7 are read below, so the list must reach at least that far.
    ASSERT_GT(list.count(), 8);
    for (size_t i = 0; i < breakfast.size(); ++i) {
        // In the insulin diary the readings heading is row 3, after the meal heading, a blank line
        // and the insulin line.
        EXPECT_EQ(list.text(3 + int(i)), breakfast[i].first) << i;
        EXPECT_EQ(list.style(3 + int(i)), breakfast[i].second) << i;
    }
}

// Without a reading to stand on before the first meal, every meal still shows its block, with
// the readings heading and no reading lines.
TEST(DiaryReadings, MealsShowAnEmptyReadingsPartWhenNoReadingFollowsTheFirstMeal) {
    // Once with no readings at all, and once with two that both come before the first meal at
    // 08:00; the diary must be the same.
    for (bool readingsBefore : {false, true}) {
        SCOPED_TRACE(readingsBefore);
        TestDb db;
        {
            Fixture f(db.path());
            AddFoods(f);
            AddMeals(f);
            if (readingsBefore) {
                f.reading(MakeDate(2004, 3, 5, 7, 0), 6.0, 1);
                f.reading(MakeDate(2004, 3, 5, 7, 30), 6.1, 1);
            }
        }
        std::vector<Expected> table;
        // Builds the expected table by leaving out the reading lines. The pattern is tied to the
        // start of the text, so a meal heading such as "Friday 05 March", where the date comes
        // later, is kept.
        for (const auto& e : TwoDays) {
            const QString text = QString::fromUtf8(e.text);
            if (text.contains(QStringLiteral(" pre meal by")) ||
                QRegularExpression("^\\d\\d Mar").match(text).hasMatch())
                continue;
            table.push_back(e);
        }
        LineListModel list;
        DisplayDiary({db.path(), {}, {}, {}}, list, DiaryKind::Full);
        ExpectLines(list, 0, ExpectedFor(DiaryKind::Full, table));
    }
}

// The readings part of each meal block, as "meal header time" markers and "style|line" entries.
std::vector<QString> ReadingsByMeal(const LineListModel& list) {
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression reading(QStringLiteral("^\\d\\d Mar \\d\\d:\\d\\d\\t"));
    std::vector<QString> out;
    for (const auto& l : list.lines()) {
        // Only meal headings end in "Grams". Their second field is the day and time, as in "Friday
        // 05 March 2004 08:00", and its last five characters give the marker "# 08:00".
        if (l.text.endsWith(QStringLiteral("\tGrams")))
            out.push_back(QStringLiteral("# ") + l.text.section(QLatin1Char('\t'), 1, 1).right(5));
        else if (reading.match(l.text).hasMatch())
            out.push_back(QString::number(l.style) + QLatin1Char('|') + l.text);
    }
    return out;
}

// The cursor at its edges over the two-day meals: readings that run out early, a first reading
// that is already after the first meal, and meals with no reading between them.
TEST(DiaryReadings, CursorRulesAtTheirEdges) {
    // Expected entries use the form ReadingsByMeal returns, so a case shows both which meal a
    // reading falls under and its style.
    struct Case {
        const char* name;
        std::vector<std::pair<QDateTime, double>> readings;
        std::vector<QString> expected;
    };
    // In the first case 9.0 at 09:00 is 3.0 above the base of 6.0, hence style 4. With nothing
    // after it, it then serves each later meal, up to 22:30 before the next day's breakfast. In
    // the third case the one reading at 13:00 is listed after both breakfast and lunch, with a
    // drop of 0.0 as it is its own base, and becomes a pre-meal line only from the snack on.
    const std::vector<Case> cases = {
        {"readings run out after breakfast: the last one is every later meal's base",
         {{MakeDate(2004, 3, 5, 7, 0), 6.0}, {MakeDate(2004, 3, 5, 9, 0), 9.0}},
         {"# 08:00", "16|05 Mar 07:00\t pre meal by\t1:00\t6.0\t0.0\tMeal\t",
          "4|05 Mar 09:00\t\t1:00\t9.0\t3.0\tMeal\t", "# 12:30",
          "16|05 Mar 09:00\t pre meal by\t3:30\t9.0\t0.0\tMeal\t", "# 21:00",
          "16|05 Mar 09:00\t pre meal by\t12:00\t9.0\t0.0\tMeal\t", "# 07:30",
          "16|05 Mar 09:00\t pre meal by\t22:30\t9.0\t0.0\tMeal\t"}},
        {"the first reading is the base whatever its time when the second is after the meal",
         {{MakeDate(2004, 3, 5, 9, 0), 7.0}, {MakeDate(2004, 3, 5, 10, 0), 10.0}},
         {"# 08:00", "8|05 Mar 09:00\t\t1:00\t7.0\t0.0\tMeal\t", "4|05 Mar 10:00\t\t2:00\t10.0\t3.0\tMeal\t",
          "# 12:30", "16|05 Mar 10:00\t pre meal by\t2:30\t10.0\t0.0\tMeal\t", "# 21:00",
          "16|05 Mar 10:00\t pre meal by\t11:00\t10.0\t0.0\tMeal\t", "# 07:30",
          "16|05 Mar 10:00\t pre meal by\t21:30\t10.0\t0.0\tMeal\t"}},
        {"a set of one reading after the first meal stands on it",
         {{MakeDate(2004, 3, 5, 13, 0), 8.0}},
         {"# 08:00", "8|05 Mar 13:00\t\t5:00\t8.0\t0.0\tMeal\t", "# 12:30",
          "8|05 Mar 13:00\t\t0:30\t8.0\t0.0\tMeal\t", "# 21:00",
          "16|05 Mar 13:00\t pre meal by\t8:00\t8.0\t0.0\tMeal\t", "# 07:30",
          "16|05 Mar 13:00\t pre meal by\t18:30\t8.0\t0.0\tMeal\t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDb db;
        {
            Fixture f(db.path());
            AddFoods(f);
            AddMeals(f);
            // Each reading gets type 2, which is why the expected lines all end in "Meal".
            for (const auto& [when, mmol] : c.readings)
                f.reading(when, mmol, 2);
        }
        LineListModel list;
        DisplayDiary({db.path(), {}, {}, {}}, list, DiaryKind::Insulin);
        // Joined into one text per side, so a failure prints both lists line by line.
        const auto joined = [](const std::vector<QString>& v) {
            return QStringList(v.begin(), v.end()).join(QLatin1Char('\n')).toStdString();
        };
        EXPECT_EQ(joined(ReadingsByMeal(list)), joined(c.expected));
    }
}

TEST(DiaryLines, ReadingStylesAndTimeDistances) {
    using diary::ReadingStyle;
    // A pre-meal reading gets 16 whatever its distance from the base, here 7.0.
    EXPECT_EQ(ReadingStyle(true, 12.0, 5.0), 16);
    EXPECT_EQ(ReadingStyle(false, 7.9, 5.0), 8);   // 2.9 up
    EXPECT_EQ(ReadingStyle(false, 2.1, 5.0), 8);   // 2.9 down
    EXPECT_EQ(ReadingStyle(false, 8.0, 5.0), 4);   // exactly 3.0 up
    EXPECT_EQ(ReadingStyle(false, 2.0, 5.0), 4);   // exactly 3.0 down
    EXPECT_EQ(ReadingStyle(false, 8.1, 5.1), 4);   // 3.0 as shown, though 2.9999... in doubles
    EXPECT_EQ(ReadingStyle(false, 7.96, 5.0), 4);  // shown as 8.0: 3.0 up
    EXPECT_EQ(ReadingStyle(false, 8.04, 5.06), 8); // shown as 8.0 and 5.1: 2.9 up
    EXPECT_EQ(ReadingStyle(false, 4.3, 7.3), 4);

    const QDateTime meal = MakeDate(2004, 3, 5, 8, 0);
    // Whole days are dropped: 25 hours and 10 minutes is shown as 1:10.
    EXPECT_EQ(diary::TimeDistance(meal, MakeDate(2004, 3, 6, 9, 10)), QStringLiteral("1:10"));
    // The distance has no sign; a reading before the meal gives the same form as one after it.
    EXPECT_EQ(diary::TimeDistance(meal, MakeDate(2004, 3, 5, 7, 45)), QStringLiteral("0:15"));
    EXPECT_EQ(diary::TimeDistance(meal, MakeDate(2004, 3, 5, 21, 5)), QStringLiteral("13:05"));
    EXPECT_EQ(diary::FoodDescription(QStringLiteral("")), QString());
}

// Ten years of meals and readings: one pass over each, so the diary fills in about a second.
TEST(DiaryScale, TenYearDiaryFillsQuickly) {
    TestDb db;
    int meals = 0;
    {
        Fixture f(db.path());
        // All rows go in under one transaction, so thousands of inserts are not each committed
        // alone.
        store::Transaction tx(*f.db);
        AddFoods(f);
        const QDateTime start = MakeDate(2010, 1, 1);
        const int mealMinutes[] = {7 * 60 + 30, 12 * 60 + 30, 18 * 60 + 30, 21 * 60 + 30};
        int readings = 0;
        // Four meals a day reach 15000 after exactly 3750 days, a little over ten years.
        for (int day = 0; meals < 15000; ++day) {
            const QDateTime d = start.addDays(day);
            for (int m : mealMinutes) {
                // With four meals a day, meals % 4 keeps step with the four times, so 07:30 is
                // always Breakfast. Doses run from 0 to 6, which includes meals without insulin,
                // and the bread from 50 to 99 g.
                f.meal(d.addSecs(m * 60), 1 + meals % 4, meals % 7,
                       {{Bread, 50.0 + meals % 50}, {Pasta, 120}, {Cheese, 30}, {X, 10}});
                ++meals;
            }
            // Six readings a day, three hours apart from 06:00 and shifted by up to 59 minutes
            // from day to day. The limit of 22000 is reached on day 3667, so the last 83 days have
            // meals but no readings.
            for (int r = 0; r < 6 && readings < 22000; ++r, ++readings)
                f.reading(d.addSecs((6 * 60 + r * 180 + (day % 60)) * 60), 4.0 + (readings % 70) / 10.0,
                          r % 9);
        }
        // Commits while the fixture is still open; the diary below opens the database for itself.
        tx.commit();
    }
    LineListModel list;
    QElapsedTimer timer;
    // Started after the rows are stored, so only the making of the diary is timed.
    timer.start();
    DisplayDiary({db.path(), {}, {}, {}}, list, DiaryKind::Full);
    const qint64 elapsed = timer.elapsed();
    // Puts the time into the test report, so that slowing down can be seen before it passes the
    // limit.
    RecordProperty("milliseconds", int(elapsed));
    std::printf("ten-year diary: %lld ms\n", (long long)elapsed);
#if defined(__SANITIZE_ADDRESS__)
    const qint64 budget = 30000; // instrumented builds run several times slower
#else
    // Well above the second or so it should take, to allow for slow machines, yet low enough to
    // catch work that grows with the square of the rows.
    const qint64 budget = 5000;
#endif
    EXPECT_LT(elapsed, budget);
    EXPECT_EQ(list.text(0).left(10), QStringLiteral("Breakfast\t"));
    // Each meal here has a time of its own, so none are joined and there must be one heading for
    // each of the 15000.
    int headers = 0;
    for (const auto& l : list.lines())
        if (l.style == 1 && l.text.endsWith(QStringLiteral("\tGrams"))) ++headers;
    EXPECT_EQ(headers, meals);
}

// A meal stored without a time (an old or hand-made row) comes first, with blanks for its day and
// time, and the meals after it still show their own blocks.
TEST(DiaryReadings, MealWithoutATimeShowsBlankTimes) {
    TestDb db;
    {
        Fixture f(db.path());
        AddFoods(f);
        AddMeals(f);
        AddReadings(f);
        // Stored at 06:00 first, a time no other meal has, so the update below can find this row
        // alone and clear its time.
        f.meal(MakeDate(2004, 3, 5, 6, 0), Snack, 1, {{Cola, 100}});
        f.db->execute(
            QStringLiteral("Update Meals set MealTime = Null where MealTime = Cdate('05/03/2004 06:00')"));
    }
    LineListModel list;
    DisplayDiary({db.path(), {}, {}, {}}, list, DiaryKind::Full);
    ASSERT_GT(list.count(), 0);
    // The single space is what stays between the day and the time when both are blank.
    EXPECT_EQ(list.text(0), QStringLiteral("Snack\t \tkCal\tCarb\tFat\tProt\tGrams"));
    int headers = 0;
    // The comparison adds 1 for each meal heading and 0 for other lines.
    for (const auto& l : list.lines())
        headers += l.text.endsWith(QStringLiteral("\tGrams"));
    EXPECT_EQ(headers, 5); // the timeless snack, then the four meal times of the two days
}
