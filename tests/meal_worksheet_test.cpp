// The meal worksheet: food lines, the nutrient table and the total block.
#include "base/LineListModel.h"
#include "diary/MealWorksheet.h"
#include "store/Database.h"
#include "support/PrintQString.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

// One food to seed the nutrient table with. The nutrients are QVariant rather than double so that
// a value can be left NULL, which the food line shows as an empty column where a stored 0.0 shows
// as "0.0".
struct FoodRow {
    qint32 ndb;
    QString desc;
    QVariant carb, fat, protein, kcal, cholesterol;
};

void AddFoods(const QString& path, std::initializer_list<FoodRow> foods) {
    auto db = store::Database::open(path);
    // The id is none of the seeded ones: the recordset is opened to append to, not to read from.
    auto rs =
        db->openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = -999999"));
    for (const FoodRow& f : foods) {
        // Each food needs its own addNew and update pair, as the values set in between belong to
        // that one record.
        rs->addNew();
        rs->setValue("NDB_No", f.ndb);
        rs->setValue("Shrt_Desc", f.desc);
        rs->setValue("Carbohydrt", f.carb);
        rs->setValue("Tot_Lipid", f.fat);
        rs->setValue("Protein", f.protein);
        rs->setValue("Energ_Kcal", f.kcal);
        rs->setValue("Cholestrl", f.cholesterol);
        rs->update();
    }
}

// A default-constructed QVariant is invalid and stands for a NULL column in the rows below.
const QVariant Null;

class WorksheetTest : public ::testing::Test {
  protected:
    // The foods cover NULL protein, an energy of zero or NULL, and plain values per 100 g, so 100
    // g gives back the table's own numbers.
    void SetUp() override {
        AddFoods(db.path(), {
                                {990001, "TEST FOOD,NULLS", 12.3, 4.56, Null, 0.0, Null},
                                {990002, "BREAD,WHITE", 40.0, 4.0, 8.0, 200.0, 4.0},
                                {990003, "WATER,PLAIN", 0.0, 0.0, 0.0, 0.0, 0.0},
                                {990004, "OIL,NO CARB", Null, 100.0, 0.0, Null, 0.0},
                            });
        sheet.reset();
    }
    QStringList lines() const {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.text(i);
        return out;
    }

    // Declaration order matters: sheet is built from list and the path of db, so both must exist
    // before it and outlive it.
    TestDb db;
    LineListModel list;
    diary::MealWorksheet sheet{list, db.path()};
};

TEST_F(WorksheetTest, OpensWithHeadingBlankAndZeroTotal) {
    EXPECT_EQ(lines(), QStringList({"Qty gms\tFood Description\tCarb\tFat\tProtein", "",
                                    "Total\t\t00.0\t00.0\t00.0"}));
    EXPECT_EQ(list.tabStops(), (std::vector<int>{30, 200, 230, 260}));
    EXPECT_EQ(sheet.columns(), 0);
}

TEST_F(WorksheetTest, NullNutrientsCountZeroAndShowEmptyWithEnergyFallback) {
    // The return value is the list index of the new line: 0 is the heading, 1 the blank, so the
    // first food lands on 2.
    EXPECT_EQ(sheet.AddIngredient("100", 990001), 2);
    // The stored energy is 0, so it is worked out as 4 x 12.3 + 9 x 4.56 = 90.24 kCal.
    // Carbohydrate gives 49.2 of that (55%) and fat 41.04 (45%). NULL protein is empty on the food
    // line but 0.0 in the total.
    EXPECT_EQ(lines(), QStringList({"Qty gms\tFood Description\tCarb\tFat\tProtein", "",
                                    "100\tTest food,nulls\t12.3\t4.6\t", "", "Total grams\t12.3\t4.6\t0.0",
                                    "Total kCal 90.2 Cholestrol - 0.0\t55%\t45%\t0%"}));
    EXPECT_EQ(list.itemData(2), 990001);
    for (int i : {0, 1, 3, 4, 5})
        EXPECT_EQ(list.itemData(i), 0) << i;
    for (int i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.style(i), LineStyles()) << i;
    // The first argument picks the nutrient (1 carbohydrate, 3 protein, 5 cholesterol), the second
    // is the food's list index. Index 1 is the blank line, so it yields 0.
    EXPECT_DOUBLE_EQ(sheet.lineNutrient(1, 2), 12.3);
    EXPECT_DOUBLE_EQ(sheet.lineNutrient(3, 2), 0.0);
    EXPECT_DOUBLE_EQ(sheet.lineNutrient(5, 2), 0.0);
    EXPECT_DOUBLE_EQ(sheet.lineNutrient(1, 1), 0.0);
}

TEST_F(WorksheetTest, SecondFoodGoesBelowTheFirstAndTotalsAreRebuilt) {
    sheet.AddIngredient("100", 990001);
    EXPECT_EQ(sheet.AddIngredient("52.5", 990002), 3);
    ASSERT_EQ(list.count(), 7);
    EXPECT_EQ(list.text(2).section('\t', 0, 0), "100");
    // Quantity text kept as given; BREAD,WHITE shows as Bread,white.
    EXPECT_EQ(list.text(3), "52.5\tBread,white\t21.0\t2.1\t4.2");
    EXPECT_EQ(list.text(4), "");
    // Sums use unrounded values: fat is 4.56 + 2.1 = 6.66, shown as 6.7.
    EXPECT_EQ(list.text(5), "Total grams\t33.3\t6.7\t4.2");
    // Energy from the table (105) is not 0, so no fallback; the shares need not add up to 100 %.
    EXPECT_EQ(list.text(6), "Total kCal 105.0 Cholestrol - 2.1\t127%\t57%\t16%");
    EXPECT_NEAR(sheet.mealCarbohydrate(), 33.3, 1e-9);
}

TEST_F(WorksheetTest, ZeroEnergyAfterFallbackShowsNoShares) {
    sheet.AddIngredient("0", 990002);
    sheet.AddIngredient("100", 990003);
    EXPECT_EQ(list.text(2), "0\tBread,white\t0.0\t0.0\t0.0");
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(sheet.lineNutrient(row, 2), 0.0);
    // With a total of 0 kCal even after the fallback there is nothing to divide by, so the shares
    // read n/a.
    EXPECT_EQ(list.text(list.count() - 1), "Total kCal 0.0 Cholestrol - 0.0\tn/a\tn/a\tn/a");
}

TEST_F(WorksheetTest, NullCarbohydrateAndEnergyShowEmptyAndCountZero) {
    sheet.AddIngredient("10", 990004);
    EXPECT_EQ(list.text(2), "10\tOil,no carb\t\t10.0\t0.0");
    EXPECT_EQ(list.text(4), "Total grams\t0.0\t10.0\t0.0");
    // Only the fat counts here: 10 g x 9 = 90 kCal, hence 100%.
    EXPECT_EQ(list.text(5), "Total kCal 90.0 Cholestrol - 0.0\t0%\t100%\t0%");
}

TEST_F(WorksheetTest, UpdateRewritesTheLineInPlaceAndRedoesTotals) {
    sheet.AddIngredient("100", 990002);
    sheet.AddIngredient("100", 990001);
    // The factor 0.5 turns the 100 g at list index 2 into 50.0 g; the rewritten quantity has one
    // decimal, unlike the text passed to AddIngredient.
    sheet.UpdateMenuListQty(0.5, 2);
    ASSERT_EQ(list.count(), 7);
    EXPECT_EQ(list.text(2), "50.0\tBread,white\t20.0\t2.0\t4.0");
    EXPECT_EQ(list.itemData(2), 990002);
    EXPECT_EQ(list.text(3).section('\t', 0, 0), "100");
    EXPECT_EQ(list.text(4), "");
    EXPECT_EQ(list.text(5), "Total grams\t32.3\t6.6\t4.0");
    // Nutrient 4 is energy: 200 kCal halved.
    EXPECT_DOUBLE_EQ(sheet.lineNutrient(4, 2), 100.0);
}

TEST_F(WorksheetTest, ResetStartsAgainAndTotalsCoverOnlyNewLines) {
    sheet.AddIngredient("100", 990002);
    sheet.AddIngredient("100", 990002);
    sheet.reset();
    EXPECT_EQ(list.count(), 3);
    sheet.AddIngredient("100", 990001);
    EXPECT_EQ(list.count(), 6);
    EXPECT_EQ(list.text(4), "Total grams\t12.3\t4.6\t0.0");
    // The value is the list index of the last food, not the number of foods, and is back at 2
    // after the reset.
    EXPECT_EQ(sheet.columns(), 2);
}

TEST_F(WorksheetTest, MissingFoodChangesNothing) {
    sheet.AddIngredient("100", 990002);
    const QStringList before = lines();
    // The lookup has to fail before the list is touched, or a half-built line or a missing total
    // block would remain.
    EXPECT_THROW(sheet.AddIngredient("100", 123456789), store::DbError);
    EXPECT_EQ(lines(), before);
}

// The totals also live in the list, so text such as "Total grams" must not pass for a food.
TEST(WorksheetLines, FoodLineTestIsTheNumericFirstColumn) {
    EXPECT_TRUE(diary::MealWorksheet::IsFoodLine("100\tBread"));
    EXPECT_TRUE(diary::MealWorksheet::IsFoodLine("52.5\tBread"));
    for (const char* line : {"", "Qty gms\tFood Description", "Total grams\t1.0", "Total\t\t00.0",
                             "Total kCal 0.0 Cholestrol - 0.0\tn/a"})
        EXPECT_FALSE(diary::MealWorksheet::IsFoodLine(line)) << line;
}

} // namespace
