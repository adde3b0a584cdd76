/*
 * Builds the worksheet of a meal as lines of text and keeps the unrounded nutrient figures beside
 * them, indexed by line number. With food in it, the list runs heading, blank line, foods, blank
 * line and two total lines, and the index arithmetic depends on that shape. Adding a food or
 * changing a quantity reads the food again, rewrites its line and figures, and replaces the
 * totals. The totals are summed from the kept figures, not from the text, so rounding for display
 * does not build up. reset must run first to lay down the lines the others count on.
 */
#include "diary/MealWorksheet.h"

#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/Foods.h"
#include "report/DiaryLines.h"
#include "report/ReportLines.h"
#include "store/Database.h"

#include <algorithm>

namespace diary {

namespace {
const QChar Tab = QLatin1Char('\t');

QString Grams(double value) {
    return values::Format(value, QStringLiteral("#0.0"));
}

// The share of the energy; with no energy at all there is no share to show.
QString Share(double kcal, double energy) {
    if (energy == 0) return QStringLiteral("n/a");
    return values::Format(kcal / energy, QStringLiteral("#0%"));
}

// A null counts as 0 in the sums, while wasNull lets a food line leave the column blank instead of
// showing 0.0.
double NumberOrZero(const QVariant& value, bool* wasNull = nullptr) {
    const bool null = !value.isValid() || value.isNull();
    if (wasNull) *wasNull = null;
    return null ? 0.0 : value.toDouble();
}
// The total lines start with a caption wider than the quantity column: their figures stand under
// the carbohydrate, fat and protein columns.
const SharedStops& TotalStops() {
    static const SharedStops stops = MakeStops({200, 230, 260}, {1000, 4000, 5500, 6500});
    return stops;
}
} // namespace

const QString MealWorksheet::HeadingLine = QStringLiteral("Qty gms\tFood Description\tCarb\tFat\tProtein");
const QString MealWorksheet::InitialTotalLine = QStringLiteral("Total\t\t00.0\t00.0\t00.0");

MealWorksheet::MealWorksheet(LineListModel& list, QString databasePath)
    : list_(list), databasePath_(std::move(databasePath)) {}

// Leaves three lines, with a single total line at index 2. AddIngredient recognises the empty
// worksheet by this count.
void MealWorksheet::reset() {
    SetTabStops(list_, {30, 200, 230, 260}, {1000, 2000, 4000, 5500, 6500, 7500});
    list_.clear();
    list_.addLine(HeadingLine);
    list_.addLine(QString());
    list_.addLine(InitialTotalLine);
    lineNutrients_.clear();
}

QString MealWorksheet::FirstColumn(const QString& line) {
    return line.section(Tab, 0, 0);
}

bool MealWorksheet::IsFoodLine(const QString& line) {
    return !line.isEmpty() && values::IsNumeric(FirstColumn(line));
}

QString MealWorksheet::Description(const QString& shortDesc) {
    return diary::FoodDescription(shortDesc);
}

MealWorksheet::Food MealWorksheet::ReadFood(store::Database& db, qint32 ndb) {
    auto rs = diary::OpenFood(db, ndb);
    // AddIngredient and UpdateMenuListQty read the food before they touch the list, so an unknown
    // number throws with the worksheet still whole.
    if (rs->eof()) throw store::DbError(QStringLiteral("No food has the number %1.").arg(ndb));
    Food food;
    food.ndb = rs->value(QStringLiteral("NDB_No")).toInt();
    food.description = Description(rs->value(QStringLiteral("Shrt_Desc")).toString());
    food.carb = NumberOrZero(rs->value(QStringLiteral("Carbohydrt")), &food.carbNull);
    food.fat = NumberOrZero(rs->value(QStringLiteral("Tot_Lipid")), &food.fatNull);
    food.protein = NumberOrZero(rs->value(QStringLiteral("Protein")), &food.proteinNull);
    food.energy = NumberOrZero(rs->value(QStringLiteral("Energ_Kcal")));
    food.cholesterol = NumberOrZero(rs->value(QStringLiteral("Cholestrl")));
    return food;
}

// The factor is the quantity in hundreds of grams, because the food's figures are per 100 g: at
// 150 g it is 1.5, and 20 g of carbohydrate shows as 30.0.
QString MealWorksheet::FoodLine(const QString& quantityText, const Food& food, double factor) {
    const auto column = [factor](double per100, bool null) {
        return null ? QString() : Grams(per100 * factor);
    };
    return quantityText + Tab + food.description + Tab + column(food.carb, food.carbNull) + Tab +
           column(food.fat, food.fatNull) + Tab + column(food.protein, food.proteinNull);
}

void MealWorksheet::writeColumn(int column, const Food& food, double factor) {
    if (int(lineNutrients_.size()) <= column) lineNutrients_.resize(size_t(column) + 1, {0, 0, 0, 0, 0});
    lineNutrients_[size_t(column)] = {food.carb * factor, food.fat * factor, food.protein * factor,
                                      food.energy * factor, food.cholesterol * factor};
}

int MealWorksheet::AddIngredient(const QString& quantity, qint32 ndb) {
    auto db = store::Database::open(databasePath_);
    const Food food = ReadFood(*db, ndb);
    const double factor = values::CDbl(quantity) / 100.0;

    // The last line is a total in either state. On an empty worksheet that leaves the heading and
    // the blank line; otherwise the other total and the blank line above it go too, so that the
    // last line left is a food.
    list_.removeLine(list_.count() - 1);
    if (list_.count() > 2) {
        list_.removeLine(list_.count() - 1);
        list_.removeLine(list_.count() - 1);
    }
    list_.addItem(FoodLine(quantity, food, factor), food.ndb);
    // The first food lands at index 2 and the next at 3.
    const int k = list_.count() - 1;
    // Sizes the figures to end at the new line, cutting off anything kept beyond it.
    lineNutrients_.resize(size_t(k) + 1, {0, 0, 0, 0, 0});
    writeColumn(k, food, factor);

    list_.addLine(QString());
    appendTotals(k);
    return k;
}

// The factor is again hundreds of grams, so 0.75 rewrites the quantity as 75.0. The index must be
// that of a food line, as its item data names the food to read, and that has to happen before the
// line is removed.
void MealWorksheet::UpdateMenuListQty(double factor, int index) {
    auto db = store::Database::open(databasePath_);
    const Food food = ReadFood(*db, list_.itemData(index));

    list_.removeLine(index);
    list_.insertItem(index, FoodLine(Grams(factor * 100.0), food, factor), food.ndb);
    writeColumn(index, food, factor);

    // A blank line and two totals follow the last food: with two foods the list has 7 lines and
    // the last food is at 3. Counted before the totals come off.
    const int lastFood = list_.count() - 4;
    list_.removeLine(list_.count() - 1);
    list_.removeLine(list_.count() - 1);
    appendTotals(lastFood);
}

// Rows 1 to 5 are carbohydrate, fat, protein, energy and cholesterol, in the order writeColumn
// stores them. Anything out of range reads as 0.
double MealWorksheet::lineNutrient(int row, int column) const {
    if (row < 1 || row > 5 || column < 1 || column > columns()) return 0;
    return lineNutrients_[size_t(column)][size_t(row - 1)];
}

double MealWorksheet::mealCarbohydrate() const {
    double carb = 0;
    // On a worksheet just reset the bound is -1, so the loop does not run and the result is 0.
    for (int column = 1; column <= list_.count() - 4; ++column)
        carb += lineNutrient(1, column);
    return carb;
}

void MealWorksheet::appendTotals(int lastColumn) {
    std::array<double, 5> sum{0, 0, 0, 0, 0};
    for (int column = 1; column <= lastColumn; ++column)
        for (int row = 1; row <= 5; ++row)
            sum[size_t(row - 1)] += lineNutrient(row, column);
    const auto [carb, fat, protein, energyRead, cholesterol] = sum;
    // Energy is estimated at 4, 9 and 4 kcal per gram only when the whole sum is 0: 30 g
    // carbohydrate, 10 g fat and 5 g protein give 230 kcal, with carbohydrate at 52%. Once one
    // food brings a figure of its own, the sum is used as read, and the three shares need not add
    // up to 100%.
    const double energy = energyRead == 0 ? 4 * carb + 9 * fat + 4 * protein : energyRead;

    list_.addLines({
        {QStringLiteral("Total grams") + Tab + Grams(carb) + Tab + Grams(fat) + Tab + Grams(protein),
         {},
         0,
         TotalStops()},
        {QStringLiteral("Total kCal ") + Grams(energy) + QStringLiteral(" Cholestrol - ") +
             Grams(cholesterol) + Tab + Share(4 * carb, energy) + Tab + Share(9 * fat, energy) + Tab +
             Share(4 * protein, energy),
         {},
         0,
         TotalStops()},
    });
}

} // namespace diary
