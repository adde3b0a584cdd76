// Adding a food to the nutrient table: which columns hold nutrients, the next key a user's food
// gets (one below the smallest), and storing the row. Shared by the add-food dialog and recipes.
#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace store {
class Database;
}

namespace diary {

// The nine columns that describe a food rather than hold a nutrient value.
bool IsFixedFoodColumn(const QString& column);

// The nutrient columns of NutritionalInformation, in table order.
std::vector<QString> NutrientColumns(store::Database& db);

// What a nutrient column holds and per what, for a person: "Energy, kcal per 100 g" for
// Energ_Kcal. A column the program does not know is shown by its own name.
QString NutrientCaption(const QString& column);

// Min(NDB) - 1. Throws store::DbError when the table holds no food or the key would leave 32 bits.
qint32 NextFoodKey(store::Database& db);

struct NewFood {
    QString description;
    std::vector<std::pair<QString, double>> nutrients; // column, value per 100 g
    bool recipe = false;
    bool ingredient = false;
};

// Stores the food under NextFoodKey in one transaction (no partial row on an error); returns the key.
qint32 AddFood(store::Database& db, const NewFood& food);

} // namespace diary
