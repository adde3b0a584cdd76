// Saving a meal as a recipe: the values per 100 g of the meal, the key, the flags, the refusals.
#include "base/LineListModel.h"
#include "diary/MealWorksheet.h"
#include "diary/NewFood.h"
#include "diary/RecipeFromMeal.h"
#include "meal/frmAddMeal.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/TestDb.h"

#include <QTest>
#include <gtest/gtest.h>
#include <map>

using namespace diary;

namespace {

// A default-built QVariant, stored as a database Null by AddTwoFoods.
const QVariant Null;

// Two foods with hand-picked values; every other nutrient is Null in both.
void AddTwoFoods(const QString& path) {
    auto db = store::Database::open(path);
    auto rs = db->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
    // The values are QVariants so that Null can stand beside numbers.
    struct Row {
        qint32 ndb;
        const char* desc;
        QVariant carb, protein, fat, kcal, water;
    };
    // Water is known for the soup alone. That shows whether a Null value counts as 0 while the
    // weight of its food still counts in the total.
    for (const Row& f : {Row{990001, "TEST CAKE", 50.0, 10.0, 20.0, 400.0, Null},
                         Row{990002, "TEST SOUP", 10.0, 30.0, 0.0, 200.0, 80.0}}) {
        rs->addNew();
        rs->setValue("NDB_No", f.ndb);
        rs->setValue("Shrt_Desc", QString(f.desc));
        rs->setValue("Carbohydrt", f.carb);
        rs->setValue("Protein", f.protein);
        rs->setValue("Tot_Lipid", f.fat);
        rs->setValue("Energ_Kcal", f.kcal);
        rs->setValue("Water", f.water);
        rs->update();
    }
}

// A saved recipe takes the key one below this, so tests compare the value before and after to see
// whether anything was stored.
qint32 SmallestKey(const QString& path) {
    auto db = store::Database::open(path);
    return db->openRecordset("Min(NDB)")->value(0).toInt();
}

class RecipeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AddTwoFoods(db.path());
        // Writes the worksheet's initial lines into the list; foods are added after them.
        sheet.reset();
    }
    TestDb db;
    LineListModel list;
    // Built from the list and the database path, so both members must be declared before it.
    MealWorksheet sheet{list, db.path()};
    FakePrompt prompt;
};

// 100 g of cake and 300 g of soup: 400 g in all.
//   carbohydrate (50 + 30) x 100 / 400 = 20, protein (10 + 90) / 4 = 25, fat (20 + 0) / 4 = 5,
//   energy (400 + 600) / 4 = 250, water (Null counts 0: 0 + 240) / 4 = 60; Null everywhere gives 0.
TEST_F(RecipeTest, ValuesPer100gOfATwoFoodMealMatchHandComputedNumbers) {
    auto store = store::Database::open(db.path());
    const auto values = RecipeNutrients(*store, {{990001, 100}, {990002, 300}});
    // The map serves lookups by name, where a missing column makes at() throw. The vector is kept
    // for the check on column order below.
    std::map<QString, double> byColumn(values.begin(), values.end());
    EXPECT_DOUBLE_EQ(byColumn.at("Carbohydrt"), 20.0);
    EXPECT_DOUBLE_EQ(byColumn.at("Protein"), 25.0);
    EXPECT_DOUBLE_EQ(byColumn.at("Tot_Lipid"), 5.0);
    EXPECT_DOUBLE_EQ(byColumn.at("Energ_Kcal"), 250.0);
    EXPECT_DOUBLE_EQ(byColumn.at("Water"), 60.0);
    EXPECT_DOUBLE_EQ(byColumn.at("Cholestrl"), 0.0);

    std::vector<QString> columns;
    for (const auto& v : values)
        columns.push_back(v.first);
    EXPECT_EQ(columns, NutrientColumns(*store)); // every nutrient column, in table order
}

TEST_F(RecipeTest, SavedRecipeIsARecipeUnderTheNextKeyAndKeepsCarbohydratePerGram) {
    sheet.AddIngredient("100", 990001);
    sheet.AddIngredient("300", 990002);
    const double mealCarb = sheet.mealCarbohydrate(); // 80 g in 400 g
    // Read before the save, which itself changes the smallest key.
    const qint32 expectedKey = SmallestKey(db.path()) - 1;

    // The answer has to be waiting before the call, because the description is asked for during
    // it.
    prompt.answers = {"MY STEW"};
    const auto key = SaveMealAsIngredient(db.path(), list);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, expectedKey);
    ASSERT_FALSE(prompt.calls.empty());
    EXPECT_TRUE(prompt.calls.front().isInput);
    EXPECT_EQ(prompt.calls.front().title, "Glymora");

    {
        auto store = store::Database::open(db.path());
        auto row = store->openRecordset("Select * from NutritionalInformation where NDB_No = ?", {*key});
        ASSERT_FALSE(row->eof());
        EXPECT_EQ(row->value("Shrt_Desc").toString(), "MY STEW");
        EXPECT_EQ(row->value("Recipe").toInt(), 1);
        EXPECT_EQ(row->value("Ingredient").toInt(), 0);
        // 80 g of carbohydrate in 400 g of meal make 20 g per 100 g.
        EXPECT_DOUBLE_EQ(row->value("Carbohydrt").toDouble(), 20.0);
    }

    // A meal of the recipe weighing what the meal weighed carries the same carbohydrate.
    LineListModel other;
    MealWorksheet again(other, db.path());
    again.reset();
    // 400 g of a recipe with 20 g per 100 g gives 80 g again, the same as the meal it was made
    // from.
    again.AddIngredient("400", *key);
    EXPECT_DOUBLE_EQ(again.mealCarbohydrate(), mealCarb);
}

TEST_F(RecipeTest, SecondRecipeTakesTheKeyBelowTheFirst) {
    const qint32 first = StoreRecipe(db.path(), "A", {{990001, 50}});
    const qint32 second = StoreRecipe(db.path(), "B", {{990001, 50}});
    EXPECT_EQ(second, first - 1);
    // The newest recipe holds the smallest key in the table.
    EXPECT_EQ(SmallestKey(db.path()), second);
}

TEST_F(RecipeTest, WorksheetFoodLinesAreTheQuantitiesAndItemData) {
    sheet.AddIngredient("100", 990001);
    sheet.AddIngredient("0", 990002);
    const auto lines = MealFoodLines(list);
    // The food of 0 g is listed too; only the initial lines, which hold no food, are left out.
    // Refusing a meal without weight is left to the saving step.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].ndb, 990001);
    EXPECT_DOUBLE_EQ(lines[0].quantity, 100);
    EXPECT_EQ(lines[1].ndb, 990002);
    EXPECT_DOUBLE_EQ(lines[1].quantity, 0);
}

TEST_F(RecipeTest, MealWithoutFoodOrWeightIsRefusedWithAMessageAndStoresNothing) {
    const qint32 before = SmallestKey(db.path());

    EXPECT_FALSE(SaveMealAsIngredient(db.path(), list).has_value()); // only the three initial lines
    sheet.AddIngredient("0", 990001);
    EXPECT_FALSE(SaveMealAsIngredient(db.path(), list).has_value()); // 0 g in all

    ASSERT_EQ(prompt.calls.size(), 2u); // two messages, no description asked
    EXPECT_FALSE(prompt.calls[0].isInput);
    EXPECT_EQ(prompt.calls[0].text, "The meal must contain food to be saved as an ingredient.");
    EXPECT_FALSE(prompt.calls[1].isInput);
    EXPECT_EQ(prompt.calls[1].text, "The meal weighs 0 g in all, so it has no values per 100 g to save.");
    EXPECT_EQ(SmallestKey(db.path()), before);

    // StoreRecipe has no dialog to show: it throws for the same refusals that SaveMealAsIngredient
    // turns into messages, and for a blank description.
    EXPECT_THROW(StoreRecipe(db.path(), "X", {}), RecipeError);
    EXPECT_THROW(StoreRecipe(db.path(), "X", {{990001, 0}}), RecipeError);
    EXPECT_THROW(StoreRecipe(db.path(), "  ", {{990001, 10}}), RecipeError);
}

TEST_F(RecipeTest, CancelledOrBlankDescriptionStoresNothing) {
    sheet.AddIngredient("100", 990001);
    const qint32 before = SmallestKey(db.path());

    // An empty answer means Cancel and ends the save without a message, while one of blanks only
    // is treated as a mistake and explained. That is why two attempts leave a single message.
    prompt.answers = {""}; // Cancel
    EXPECT_FALSE(SaveMealAsIngredient(db.path(), list).has_value());
    prompt.answers = {"   "};
    EXPECT_FALSE(SaveMealAsIngredient(db.path(), list).has_value());
    EXPECT_EQ(prompt.messages(),
              QStringList({"The ingredient needs a description, or it cannot be found again."}));
    EXPECT_EQ(SmallestKey(db.path()), before);
}

// The meal dialog's button: the recipe is then found by the search like any food.
TEST_F(RecipeTest, SaveMealAsIngredientButtonStoresARecipeTheSearchFinds) {
    frmAddMeal dialog(db.path(), {});
    dialog.AddIngredient("100", 990001);
    dialog.AddIngredient("300", 990002);
    prompt.answers = {"MY STEW"};
    QTest::mouseClick(dialog.cmdSaveMealAsIngredient, Qt::LeftButton);
    // First the question for the description, then the confirmation.
    ASSERT_EQ(prompt.calls.size(), 2u);
    EXPECT_TRUE(prompt.calls[0].isInput);
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
    EXPECT_FALSE(prompt.calls[1].isInput); // says it is stored

    // Typed in lower case although the recipe is stored as MY STEW: the search ignores case, and
    // its list shows the name with only the first letter large.
    QTest::keyClicks(dialog.txtSearch, "my stew");
    QTest::keyClick(dialog.txtSearch, Qt::Key_Return);
    ASSERT_EQ(dialog.searchModel()->count(), 1);
    EXPECT_EQ(dialog.searchModel()->text(0), "My stew");
    // The list entry carries the food's key, which is the smallest one since the recipe was stored
    // last.
    EXPECT_EQ(dialog.searchModel()->itemData(0), SmallestKey(db.path()));
}

} // namespace
