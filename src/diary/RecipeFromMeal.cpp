/*
 * Turns the foods of a meal into one new food whose nutrients are given per 100 g of the whole.
 * Data runs from the worksheet's text lines to food numbers with grams, then to sums over the food
 * table, and last to the record that AddFood stores. A meal that can't be used raises RecipeError,
 * which SaveMealAsIngredient shows as a message; a store::DbError passes through to the caller.
 */
#include "diary/RecipeFromMeal.h"

#include "base/Prompt.h"
#include "base/ReportList.h"
#include "base/Values.h"
#include "diary/Foods.h"
#include "diary/NewFood.h"
#include "store/Database.h"

namespace diary {

namespace {
const QString NoFood = QStringLiteral("The meal must contain food to be saved as an ingredient.");
const QString NoWeight = QStringLiteral("The meal weighs 0 g in all, so it has no values per 100 g to save.");
const QString NoDescription =
    QStringLiteral("The ingredient needs a description, or it cannot be found again.");

void CheckWeight(const std::vector<MealFoodLine>& lines) {
    if (lines.empty()) throw RecipeError(NoFood);
    double grams = 0;
    for (const auto& line : lines)
        grams += line.quantity;
    // Written as a negation so that a NaN sum is refused as well, since no comparison with NaN is
    // true.
    if (!(grams > 0)) throw RecipeError(NoWeight);
}
} // namespace

std::vector<MealFoodLine> MealFoodLines(const ReportList& worksheet) {
    std::vector<MealFoodLine> lines;
    // Starts at 1, so the list's first line is never taken as a food.
    for (int i = 1; i < worksheet.count(); ++i) {
        const QStringList columns = worksheet.text(i).split(QLatin1Char('\t'));
        if (columns.size() < 2) continue;
        const auto grams = values::ParseNumber(columns.front());
        if (!grams) continue;
        lines.push_back({worksheet.itemData(i), *grams});
    }
    return lines;
}

std::vector<std::pair<QString, double>> RecipeNutrients(store::Database& db,
                                                        const std::vector<MealFoodLine>& lines) {
    // Repeated here because StoreRecipe can be called without the dialog, and the division by the
    // meal's grams below needs a total above 0.
    CheckWeight(lines);
    const std::vector<QString> columns = NutrientColumns(db);
    std::vector<double> sums(columns.size(), 0.0);
    double grams = 0;
    for (const auto& line : lines) {
        auto food = diary::OpenFood(db, line.ndb);
        if (food->eof()) throw store::DbError(QStringLiteral("No food has the number %1.").arg(line.ndb));
        for (size_t c = 0; c < columns.size(); ++c) {
            const QVariant value = food->value(columns[c]);
            if (value.isValid() && !value.isNull()) sums[c] += value.toDouble() * line.quantity / 100.0;
        }
        grams += line.quantity;
    }
    std::vector<std::pair<QString, double>> per100;
    per100.reserve(columns.size());
    // 50 g of a food with 20 per 100 g and 150 g of one with 60 sum to 10 + 90 = 100 in 200 g,
    // which gives 50 per 100 g.
    for (size_t c = 0; c < columns.size(); ++c)
        per100.emplace_back(columns[c], sums[c] * 100.0 / grams);
    return per100;
}

qint32 StoreRecipe(const QString& databasePath, const QString& description,
                   const std::vector<MealFoodLine>& lines) {
    if (description.trimmed().isEmpty()) throw RecipeError(NoDescription);
    auto db = store::Database::open(databasePath);
    NewFood recipe;
    recipe.description = description;
    recipe.nutrients = RecipeNutrients(*db, lines);
    recipe.recipe = true;
    recipe.ingredient = false;
    return AddFood(*db, recipe);
}

std::optional<qint32> SaveMealAsIngredient(const QString& databasePath, const ReportList& worksheet) {
    const std::vector<MealFoodLine> lines = MealFoodLines(worksheet);
    try {
        // Checked before the prompt, so nobody types a description for a meal that would then be
        // refused.
        CheckWeight(lines);
    } catch (const RecipeError& refused) {
        MsgBox(refused.message());
        return std::nullopt;
    }
    const QString description = InputBox(QStringLiteral("Description of the new ingredient"));
    // An empty answer ends here without a message, while one of blanks alone goes on to
    // StoreRecipe, which refuses it with NoDescription.
    if (description.isEmpty()) return std::nullopt; // Cancel
    try {
        const qint32 key = StoreRecipe(databasePath, description, lines);
        MsgBox(QStringLiteral("Meal saved as ingredient"));
        return key;
    } catch (const RecipeError& refused) {
        MsgBox(refused.message());
        return std::nullopt;
    }
}

} // namespace diary
