// Checking and storing a composed meal.
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/MealSave.h"
#include "diary/ValueChecks.h"
#include "store/Database.h"
#include "support/PrintQString.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using namespace diary;

namespace {

// Tests a composed meal in two stages: CheckMeal judges the typed entry alone and returns the
// first refusal or nothing, and SaveMealRows turns the entry and the worksheet's food lines into
// rows and returns the new meal number. Its second argument is 0 to add a meal, or the number of
// the stored meal to replace. The fixtures build the worksheet top down, heading, foods, totals,
// and read the tables back through a newly opened database. This helper fills in a valid date and
// time; its six lines match a heading, a blank, one food and three lines of totals.
MealEntry Meal(int type, const QString& dose, int lines = 6) {
    return MealEntry{type, dose, QStringLiteral("17/12/2002"), QStringLiteral("09:30"), lines};
}

// The first row breaks three rules at once, with no type, a dose of abc and no food, and just the
// type is reported. The next row mends the type, and the dose is reported instead.
TEST(CheckMeal, RefusesInOrderWithMessageAndFocus) {
    struct Case {
        MealEntry meal;
        const char* message; // nullptr: accepted
        MealField focus;
    };
    // A dose of 0 with type 3 is refused before the missing food is noticed, while type 4 gets
    // past that rule. 300 is accepted but 300.4 is refused although it would round to 300, so the
    // limit applies before rounding. Focus None also goes with some refusals, so it does not mean
    // that the entry was accepted.
    const Case cases[] = {
        {Meal(0, "abc", 3), "Must select meal type", MealField::MealType},
        {Meal(3, "abc", 3), "Insulin dose must be a number", MealField::Dose},
        {Meal(3, "", 6), "Insulin dose must be a number", MealField::Dose},
        {Meal(3, "0", 3), "Zero Insulin only valid with Snacks", MealField::None},
        {Meal(4, "0", 3), "Meal must contain food", MealField::None},
        {Meal(1, "4", 3), "Meal must contain food", MealField::None},
        {Meal(4, "0", 6), nullptr, MealField::None},
        {Meal(2, "300", 6), nullptr, MealField::None},
        {Meal(2, "-2", 6), "An insulin dose must be from 0 to 300 units, so -2 is not stored.",
         MealField::Dose},
        {Meal(2, "300.4", 6), "An insulin dose must be from 0 to 300 units, so 300.4 is not stored.",
         MealField::Dose},
        {Meal(2, "32767.5", 6), "Insulin dose must be between -32768 and 32767", MealField::Dose},
        {Meal(2, "-40000", 6), "Insulin dose must be between -32768 and 32767", MealField::Dose},
        {MealEntry{2, "4", "", "09:30", 6}, "Meal date must be a date", MealField::Date},
        {MealEntry{2, "4", "31/02/2002", "09:30", 6}, "Meal date must be a date", MealField::Date},
        {MealEntry{2, "4", "17/12/2002", "", 6}, "Meal time must be a time of day", MealField::Time},
        {MealEntry{2, "4", "17/12/2002", "late", 6}, "Meal time must be a time of day", MealField::Time},
        // Each box holds its own half of the time: otherwise the meal is dated 1899.
        {MealEntry{2, "4", "14:30", "09:30", 6},
         "\"14:30\" is a time, not a date: type the day in the date box.", MealField::Date},
        {MealEntry{2, "4", "17/12/2002", "17/12/2002", 6},
         "\"17/12/2002\" is a date, not a time of day: type the time in the time box.", MealField::Time},
        {MealEntry{2, "4", "17/12/1850", "09:30", 6},
         "Dates before 1900 or after 2100 are not stored (17/12/1850).", MealField::Date},
    };
    for (const Case& c : cases) {
        const auto refusal = CheckMeal(c.meal);
        // The rows have no names, so the typed texts identify a failing one.
        const std::string label =
            (c.meal.doseText + "/" + c.meal.dateText + "/" + c.meal.timeText).toStdString();
        if (!c.message) {
            EXPECT_FALSE(refusal) << label;
            continue;
        }
        // Stops the test on a missing refusal, since the next lines dereference it.
        ASSERT_TRUE(refusal) << label;
        EXPECT_EQ(refusal->message, c.message) << label;
        EXPECT_EQ(refusal->focus, c.focus) << label;
    }
}

class SaveTest : public ::testing::Test {
  protected:
    // The foods must exist before a save, because the store refuses a content row whose food
    // number is unknown. The heading and blank line go in now, so a test adds its foods next and
    // calls totals last.
    void SetUp() override {
        auto d = store::Database::open(db.path());
        auto rs =
            d->openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = -999999"));
        for (qint32 ndb : {990101, 990102}) {
            rs->addNew();
            rs->setValue("NDB_No", ndb);
            rs->setValue("Shrt_Desc", QStringLiteral("SAVE TEST %1").arg(ndb));
            rs->setValue("Carbohydrt", 10.0);
            rs->setValue("Tot_Lipid", 1.0);
            rs->setValue("Protein", 1.0);
            rs->setValue("Energ_Kcal", 50.0);
            rs->update();
        }
        worksheet.addLine("Qty gms\tFood Description\tCarb\tFat\tProtein");
        worksheet.addLine("");
    }
    // The save takes the quantity from the text before the first tab and the food number from the
    // item's data. The 1.0 figures are filler and do not follow the quantity.
    void food(const QString& qty, qint32 ndb) { worksheet.addItem(qty + "\tSave test\t1.0\t1.0\t1.0", ndb); }
    // These lines are added without a food number and must not turn into content rows.
    void totals() {
        worksheet.addLine("");
        worksheet.addLine("Total grams\t1.0\t1.0\t1.0");
        worksheet.addLine("Total kCal 5.0 Cholestrol - 0.0\t10%\t10%\t10%");
    }
    // The defaults stand for a meal that was not found: a null time, zeros and no content.
    struct Stored {
        QDateTime time;
        int type = 0;
        int dose = 0;
        std::vector<std::pair<qint32, double>> content;
    };
    // The query sets no order, so callers either expect at most one number or just count them.
    std::vector<qint32> mealNumbers() {
        std::vector<qint32> out;
        auto d = store::Database::open(db.path());
        for (auto rs = d->openRecordset("Select * from Meals"); !rs->eof(); rs->moveNext())
            out.push_back(rs->value("MealNo").toInt());
        return out;
    }
    Stored stored(qint32 mealNo) {
        Stored s;
        auto d = store::Database::open(db.path());
        auto m = d->openRecordset("Select * from Meals where MealNo = ?", {mealNo});
        if (m->eof()) return s;
        s.time = m->value("MealTime").toDateTime();
        s.type = m->value("MealDescription").toInt();
        s.dose = m->value("Insulin Dosage").toInt();
        // The rows come in no stated order, so the tests index content where they expect a single
        // row.
        for (auto c = d->openRecordset("Select * from MealContent where MealID = ?", {mealNo}); !c->eof();
             c->moveNext())
            s.content.push_back({c->value("NDB_No").toInt(), c->value("Quantity").toDouble()});
        return s;
    }

    TestDb db;
    LineListModel worksheet;
};

TEST_F(SaveTest, StoresOneContentRowPerFoodLineWithQuantity) {
    food("100", 990101);
    // A food of 0 g is left out of the content, so two food lines give one row.
    food("0", 990102);
    totals();
    const qint32 no = SaveMealRows(db.path(), 0, Meal(3, "4"), worksheet);
    const Stored s = stored(no);
    EXPECT_EQ(s.time, values::MakeDate(2002, 12, 17, 9, 30));
    EXPECT_EQ(s.type, 3);
    EXPECT_EQ(s.dose, 4);
    ASSERT_EQ(s.content.size(), 1u);
    EXPECT_EQ(s.content[0], (std::pair<qint32, double>{990101, 100.0}));
}

TEST_F(SaveTest, AllZeroMealStoresTheMealWithoutContent) {
    food("0", 990101);
    // Both spellings of zero count as no quantity, yet the meal row itself is still written.
    food("0.0", 990102);
    totals();
    const qint32 no = SaveMealRows(db.path(), 0, Meal(4, "0"), worksheet);
    EXPECT_EQ(mealNumbers(), std::vector<qint32>{no});
    EXPECT_TRUE(stored(no).content.empty());
}

TEST_F(SaveTest, DoseRoundsHalvesToEven) {
    food("52.5", 990101);
    totals();
    // Ties go to the even neighbour: 4.5 gives 4 but 5.5 gives 6. Grams are not rounded, so 52.5
    // comes back as it was. Each pass stores another meal from the same worksheet, and looking it
    // up by its own number keeps the passes apart.
    for (const auto& [text, dose] :
         std::vector<std::pair<QString, int>>{{"4.5", 4}, {"5.5", 6}, {"0.5", 0}, {"299.5", 300}}) {
        const qint32 no = SaveMealRows(db.path(), 0, Meal(1, text), worksheet);
        EXPECT_EQ(stored(no).dose, dose) << text.toStdString();
        EXPECT_EQ(stored(no).content.at(0).second, 52.5);
    }
}

TEST_F(SaveTest, ImpossibleQuantityOrDoseStoresNothing) {
    food("99999999999", 990101);
    totals();
    EXPECT_THROW(SaveMealRows(db.path(), 0, Meal(1, "2"), worksheet), diary::Refused);
    // The first refusal was due to the quantity, as a dose of 2 is in range. Rebuilding the sheet
    // with 50 g leaves the dose of -3, and then the time typed in the date box, as the cause of
    // the next two.
    worksheet.clear();
    food("50", 990101);
    totals();
    EXPECT_THROW(SaveMealRows(db.path(), 0, Meal(1, "-3"), worksheet), diary::Refused);
    EXPECT_THROW(SaveMealRows(db.path(), 0, MealEntry{1, "2", "14:30", "09:30", 6}, worksheet),
                 diary::Refused);
    EXPECT_TRUE(mealNumbers().empty());
}

TEST_F(SaveTest, SavingTwiceStoresTwoMeals) {
    food("100", 990101);
    totals();
    // With 0 as the number to replace, an identical entry becomes a new meal and not an update of
    // the first.
    const qint32 first = SaveMealRows(db.path(), 0, Meal(1, "2"), worksheet);
    const qint32 second = SaveMealRows(db.path(), 0, Meal(1, "2"), worksheet);
    EXPECT_NE(first, second);
    EXPECT_EQ(mealNumbers().size(), 2u);
}

class ModifyTest : public SaveTest {
  protected:
    void SetUp() override {
        // Has to run first, because the content rows below refer to the foods it adds.
        SaveTest::SetUp();
        auto d = store::Database::open(db.path());
        auto m = d->openRecordset("Select * from Meals where MealNo = -999999");
        m->addNew();
        // Set by hand, so that the tests can refer to meal 12 by number.
        m->setValue("MealNo", 12);
        m->setValue("MealTime", values::MakeDate(2002, 12, 17, 9, 30));
        m->setValue("MealDescription", 1);
        m->setValue("Insulin Dosage", 6);
        m->update();
        auto c = d->openRecordset("Select * from MealContent where MealID = -999999");
        for (qint32 ndb : {990101, 990102}) {
            c->addNew();
            c->setValue("MealID", 12);
            c->setValue("NDB_No", ndb);
            c->setValue("Quantity", 75.0);
            c->update();
        }
    }
};

TEST_F(ModifyTest, ReplacesTheStoredMealUnderANewNumber) {
    food("30", 990102);
    totals();
    // The old meal had two foods and the new one has a single food, so leftovers would show as
    // extra rows. The entry carries the same date and time as the stored meal, so the time is
    // unchanged although the number is new.
    const qint32 no = SaveMealRows(db.path(), 12, Meal(2, "3"), worksheet);
    EXPECT_NE(no, 12);
    EXPECT_EQ(mealNumbers(), std::vector<qint32>{no});
    auto d = store::Database::open(db.path());
    EXPECT_TRUE(d->openRecordset("Select * from MealContent where MealID = 12")->eof());
    const Stored s = stored(no);
    EXPECT_EQ(s.time, values::MakeDate(2002, 12, 17, 9, 30));
    ASSERT_EQ(s.content.size(), 1u);
    EXPECT_EQ(s.content[0].first, 990102);
}

TEST_F(ModifyTest, FailedSaveLeavesTheStoredMealWhole) {
    food("30", 990102);
    food("40", 77777777); // no such food: the engine refuses the content row
    totals();
    // The store raises this error during the save, hence DbError and not Refused. Removing the old
    // meal and writing the new one must stand or fall together: meal 12 keeps its two content rows
    // and no half-saved meal remains.
    EXPECT_THROW(SaveMealRows(db.path(), 12, Meal(2, "3"), worksheet), store::DbError);
    EXPECT_EQ(mealNumbers(), std::vector<qint32>{12});
    EXPECT_EQ(stored(12).content.size(), 2u);
}

TEST(MealTime, JoinsTheDateBoxAndTheTimeBox) {
    EXPECT_EQ(MealTimeOf("17/12/2002", "09:30"), values::MakeDate(2002, 12, 17, 9, 30));
    // The day comes first and may have one digit: 5/3/2004 is 5 March. If either box is empty or
    // unreadable, the result is no time at all and not a partly filled one.
    EXPECT_EQ(MealTimeOf("5/3/2004", "23:59"), values::MakeDate(2004, 3, 5, 23, 59));
    EXPECT_FALSE(MealTimeOf("", "09:30"));
    EXPECT_FALSE(MealTimeOf("17/12/2002", "soon"));
}

} // namespace
