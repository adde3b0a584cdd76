// Saving a composed meal as a new food with the Recipe flag: every nutrient column per 100 g of
// the meal, so a meal made of the recipe has the carbohydrate per gram of the meal it came from.
// No widgets here: the prompts go through base/Prompt.h.
#pragma once

#include <QString>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class ReportList;

namespace store {
class Database;
}

namespace diary {

struct MealFoodLine {
    qint32 ndb = 0;
    double quantity = 0; // grams
};

// A meal that cannot become a recipe; the text is the message for the user.
class RecipeError : public std::runtime_error {
  public:
    explicit RecipeError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The food lines of the meal worksheet: lines with at least two columns whose first column (the
// grams) is a number; the food number is the line's item data.
std::vector<MealFoodLine> MealFoodLines(const ReportList& worksheet);

// Each nutrient column, in table order, per 100 g of the meal: the sum over the lines of
// value x quantity / 100, times 100 / the meal's grams. A Null value counts 0. Throws RecipeError
// for a meal without food or of 0 g (or less) in all, store::DbError for a food not in the table.
std::vector<std::pair<QString, double>> RecipeNutrients(store::Database& db,
                                                        const std::vector<MealFoodLine>& lines);

// Stores the meal as a food with Recipe 1 and Ingredient 0 under the next key below Min(NDB), in
// one transaction; returns the key. Throws as RecipeNutrients, and RecipeError for an empty
// description.
qint32 StoreRecipe(const QString& databasePath, const QString& description,
                   const std::vector<MealFoodLine>& lines);

// The meal dialog's "Save Meal as Ingredient": refuses a meal without food or weight with a
// message, asks for the description (Cancel stores nothing), stores the recipe and says so.
// Returns the new key, or nothing when no food was stored. Store errors are thrown.
std::optional<qint32> SaveMealAsIngredient(const QString& databasePath, const ReportList& worksheet);

} // namespace diary
