// The meal worksheet: one line per food with its grams of carbohydrate, fat and protein, the
// per-line nutrient table, and the total block that closes the list. No widgets here.
#pragma once

#include <QString>
#include <array>
#include <vector>

class LineListModel;

namespace store {
class Database;
}

namespace diary {

class MealWorksheet {
  public:
    MealWorksheet(LineListModel& list, QString databasePath);

    // Tab stops, then the heading, a blank line and the zero "Total" line.
    void reset();

    // Appends a food line (quantity text as given) and rebuilds the total block; returns its index.
    int AddIngredient(const QString& quantity, qint32 ndb);
    // Rebuilds the food line at index for factor = grams / 100 and rebuilds the total block.
    void UpdateMenuListQty(double factor, int index);

    // Carbohydrate grams of every line up to the last food line.
    double mealCarbohydrate() const;
    // Rows 1 carbohydrate, 2 fat, 3 protein, 4 energy, 5 cholesterol; columns 1 to columns().
    double lineNutrient(int row, int column) const;
    int columns() const { return lineNutrients_.empty() ? 0 : int(lineNutrients_.size()) - 1; }

    LineListModel& list() const { return list_; }
    const QString& databasePath() const { return databasePath_; }

    // A food line is one whose first column is a number.
    static bool IsFoodLine(const QString& line);
    static QString FirstColumn(const QString& line);
    // First character as stored, the rest in lower case: BREAD,WHITE -> Bread,white.
    static QString Description(const QString& shortDesc);

    static const QString HeadingLine;
    static const QString InitialTotalLine;

  private:
    struct Food {
        qint32 ndb = 0;
        QString description;
        // Per 100 g; a Null value counts 0 and leaves its column empty.
        double carb = 0, fat = 0, protein = 0, energy = 0, cholesterol = 0;
        bool carbNull = false, fatNull = false, proteinNull = false;
    };
    static Food ReadFood(store::Database& db, qint32 ndb);
    static QString FoodLine(const QString& quantityText, const Food& food, double factor);
    void writeColumn(int column, const Food& food, double factor);
    // Sums columns 1 to lastColumn and appends the grams and energy total lines.
    void appendTotals(int lastColumn);

    LineListModel& list_;
    QString databasePath_;
    // Index 0 stands for nothing, so a column number is its line's index.
    std::vector<std::array<double, 5>> lineNutrients_;
};

} // namespace diary
