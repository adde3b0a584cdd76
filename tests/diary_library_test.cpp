// The diary library's store operations that the dialogs wire to: readings and their types, the
// reading cursor, stored meals and their foods, and the food table's look-ups.
#include "diary/Foods.h"
#include "diary/MealTimes.h"
#include "diary/Meals.h"
#include "diary/Readings.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "store/TypeNames.h"
#include "support/Meals.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

QDateTime At(int d, int h, int mi = 0) {
    return QDateTime(QDate(2004, 3, d), QTime(h, mi), Qt::UTC);
}

TEST(DiaryReadings, TypesAreTheSeededNamesInCodeOrder) {
    TestDb db;
    const std::vector<diary::ReadingType> stored = diary::Readings(db.path()).types();
    // Sizes must agree before the loop, which indexes one list and names codes in the other by the
    // same number.
    ASSERT_EQ(stored.size(), types::ReadingNames.size());
    for (size_t code = 0; code < stored.size(); ++code) {
        EXPECT_EQ(stored[code].code, int(code));
        EXPECT_EQ(stored[code].text, types::ReadingName(int(code)));
    }
}

TEST(DiaryReadings, CursorStaysOnTheEndRowsAndACorrectionIsStoredWholeOrNotAtAll) {
    TestDb db;
    const diary::Readings readings(db.path());
    // Stores levels 5.0, 6.0 and 7.0 at 08:00 on 1, 2 and 3 March.
    for (int day = 1; day <= 3; ++day)
        readings.add({4.0 + day, At(day, 8), types::GettingUp, QStringLiteral("day %1").arg(day)});

    // A new cursor stands on the earliest reading, with no call needed to move it there.
    diary::ReadingCursor cursor(db.path());
    ASSERT_TRUE(cursor.hasCurrent());
    EXPECT_EQ(cursor.time().toDateTime(), At(1, 8));
    // There is no row before the first, so the cursor stays and still reads 5.0.
    cursor.previous();
    EXPECT_DOUBLE_EQ(cursor.level().toDouble(), 5.0);
    // Three steps from the first of three rows: the second reaches the last row, and the third
    // stays there at 7.0.
    cursor.next();
    cursor.next();
    cursor.next();
    EXPECT_DOUBLE_EQ(cursor.level().toDouble(), 7.0);

    // An argument left out as nullopt keeps its stored value, so only the type changes here.
    cursor.correct(types::PreBed, std::nullopt);
    EXPECT_EQ(cursor.type().toInt(), int(types::PreBed));
    EXPECT_EQ(cursor.comment().toString(), "day 3");
    // A comment over 50 characters is refused, and the type given with it is not stored either.
    EXPECT_THROW(cursor.correct(types::Other, QString(51, QChar('x'))), store::DbError);
    cursor.correct(std::nullopt, QStringLiteral("after the walk"));

    // A second cursor reads from the database, so these checks do not depend on what the first one
    // holds in memory.
    diary::ReadingCursor reread(db.path());
    reread.last();
    // Still PreBed: the refused correction did not leave its type Other behind.
    EXPECT_EQ(reread.type().toInt(), int(types::PreBed));
    EXPECT_EQ(reread.comment().toString(), "after the walk");
}

TEST(DiaryReadings, CursorsOverEmptyTablesHaveNoCurrentRow) {
    TestDb db;
    diary::ReadingCursor readings(db.path());
    diary::MealTimeCursor meals(db.path());
    // The casts bring two different cursor types under their common base, so one loop can check
    // both.
    for (diary::TableCursor* cursor :
         {static_cast<diary::TableCursor*>(&readings), static_cast<diary::TableCursor*>(&meals)}) {
        EXPECT_TRUE(cursor->isEmpty());
        EXPECT_FALSE(cursor->hasCurrent());
    }
    // Reading a field with no current row gives an invalid value and does not throw.
    EXPECT_FALSE(readings.level().isValid());
    EXPECT_FALSE(meals.time().isValid());
}

TEST(DiaryMeals, StoredMealsComeLatestFirstWithTheirFoodsInStoredOrder) {
    TestDb db;
    qint32 breakfast = 0, dinner = 0;
    // Added in time order, so latestFirst has to turn the two meals round.
    breakfast = AddMeal(db.path(), At(1, 8), types::Breakfast, 4, {{18069, 60}, {1077, 200}});
    dinner = AddMeal(db.path(), At(2, 19), types::Dinner, QVariant(), {{9003, 150}});
    const diary::Meals meals(db.path());
    const std::vector<diary::StoredMeal> stored = meals.latestFirst();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].mealNo, dinner);
    EXPECT_EQ(stored[0].type, "Dinner");
    EXPECT_EQ(stored[0].dose, 0); // a Null dose
    EXPECT_EQ(stored[1].mealNo, breakfast);
    EXPECT_EQ(stored[1].time, At(1, 8));
    EXPECT_EQ(stored[1].dose, 4);

    const std::vector<diary::MealFood> foods = meals.foods(breakfast);
    ASSERT_EQ(foods.size(), 2u);
    // 18069 was stored before 1077, so sorting by food number would fail here.
    EXPECT_EQ(foods[0].ndb, 18069);
    EXPECT_DOUBLE_EQ(foods[1].quantity, 200);
    // A number that belongs to no meal gives an empty list, not an error.
    EXPECT_TRUE(meals.foods(dinner + 100).empty());

    // The cursor starts on the earliest meal, the breakfast, which is the second entry in
    // latestFirst.
    diary::MealTimeCursor times(db.path());
    times.setTime(At(1, 7, 45));
    EXPECT_EQ(meals.latestFirst()[1].time, At(1, 7, 45));
    // Moving the time leaves the meal's type as it was.
    EXPECT_EQ(times.typeCode().toInt(), int(types::Breakfast));
}

TEST(DiaryFoods, CarbohydrateOfAFoodWithNoneStoredAndOfNoFood) {
    TestDb db;
    const diary::Foods foods(db.path());
    EXPECT_DOUBLE_EQ(*foods.carbohydrate(9003), 13.81);
    // An unknown food gives no value at all, whereas the known food below with a Null carbohydrate
    // gives 0.
    EXPECT_FALSE(foods.carbohydrate(424242));
    diary::NewFood plain;
    plain.description = QStringLiteral("QQ PLAIN WATER");
    const qint32 key = foods.add(plain); // no nutrient given: all Null
    EXPECT_DOUBLE_EQ(*foods.carbohydrate(key), 0.0);

    // The search ignores case, and "wat" is enough to find "WATER".
    const std::vector<diary::FoodMatch> found = foods.search(QStringLiteral("plain wat"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].ndb, key);
    EXPECT_EQ(found[0].shortDesc, "QQ PLAIN WATER");
}

TEST(DiaryFoods, UsersFoodsCountDownFromBelowTheSeededTable) {
    // Fills the database from the full default food table instead of the small test one, because
    // the constant has to match the lowest number in the real list.
    TestDb db(store::DefaultFoodsCsv());
    auto d = store::Database::open(db.path());
    EXPECT_EQ(d->openRecordset("Min(NDB)")->value(0).toInt(), diary::FirstSeededFood);
}

TEST(DiaryFoods, SearchMatchesEveryWordAndRanksTheBestFirst) {
    TestDb db;
    const diary::Foods foods(db.path());
    diary::NewFood own;
    own.description = QStringLiteral("My white bread roll");
    const qint32 ownKey = foods.add(own);
    diary::NewFood recipe;
    recipe.description = QStringLiteral("ZZ sandwich of white bread");
    recipe.recipe = true;
    const qint32 recipeKey = foods.add(recipe);
    {
        auto d = store::Database::open(db.path());
        auto rs = d->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
        // 990305 has no "white" and must never be found for both words; 990304 has "bread" only
        // inside "Crispbread".
        const std::pair<qint32, const char*> table[] = {
            {990301, "Bread, white, commercially prepared"},
            {990302, "Wheat flour, white, bread"},
            {990303, "Bread, pita, white"},
            {990304, "Crispbread, white rye"},
            {990305, "Bread, wheat"},
        };
        for (const auto& [ndb, desc] : table) {
            rs->addNew();
            rs->setValue("NDB_No", ndb);
            rs->setValue("Shrt_Desc", QString::fromLatin1(desc));
            rs->update();
        }
    }
    // Reduces a search to its food numbers in ranked order, so each check below compares both the
    // matches and their order.
    const auto numbers = [&](const QString& text) {
        std::vector<qint32> out;
        for (const diary::FoodMatch& match : foods.search(text))
            out.push_back(match.ndb);
        return out;
    };
    // Own food and recipe; starting with "bread", shorter first; then both words whole, shorter
    // first; then "bread" only inside a word.
    EXPECT_EQ(numbers("bread white"),
              (std::vector<qint32>{ownKey, recipeKey, 990303, 18069, 990301, 990302, 990304}));
    // The first word typed decides which descriptions count as starting with it. None of these
    // starts with "white", so length alone orders the whole-word matches: 990302 with 25
    // characters now comes before 990301 with 35.
    EXPECT_EQ(numbers("WHITE, bread"),
              (std::vector<qint32>{ownKey, recipeKey, 990303, 18069, 990302, 990301, 990304}));
    // One word is a plain substring, as before; * and ? stay wildcards and % is itself.
    EXPECT_EQ(numbers("read").size(), 9u);
    // ? stands for one character and * for a run of them; neither changes the ranking.
    EXPECT_EQ(numbers("b?ead wh?te"), numbers("bread white"));
    EXPECT_EQ(numbers("bre*d whi*"), numbers("bread white"));
    // One food has "25%" in its description; the percent sign is looked for as it stands.
    EXPECT_EQ(numbers("25%"), std::vector<qint32>{1077});
    EXPECT_TRUE(numbers("milk%").empty());
    // Each word must match: 990304 has the first three but no "toast", so it is not found.
    EXPECT_TRUE(numbers("bread white rye toast").empty());
}

} // namespace
