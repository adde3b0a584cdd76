/*
 * Sorts the columns of the nutrient table into fixed ones and nutrients, gives nutrients a
 * readable caption, and stores a new food. AddFood checks the values, takes a key from NextFoodKey
 * and writes the row, with key and row inside one transaction.
 */
#include "diary/NewFood.h"

#include "diary/ValueChecks.h"

#include "store/Database.h"

#include <QStringList>
#include <limits>

namespace diary {

QString NutrientCaption(const QString& column) {
    struct Known {
        const char* column;
        const char* caption;
    };
    static const Known known[] = {
        {"Water", "Water, g"},
        {"Energ_Kcal", "Energy, kcal"},
        {"Protein", "Protein, g"},
        {"Tot_Lipid", "Fat, g"},
        {"Ash", "Ash, g"},
        {"Carbohydrt", "Carbohydrate, g"},
        {"Fiber_TD", "Fibre, g"},
        {"Sugar_Tot", "Sugars, g"},
        {"Calcium", "Calcium, mg"},
        {"Iron", "Iron, mg"},
        {"Magnesium", "Magnesium, mg"},
        {"Phosphorus", "Phosphorus, mg"},
        {"Potassium", "Potassium, mg"},
        {"Sodium", "Sodium, mg"},
        {"Zinc", "Zinc, mg"},
        {"Vit_C", "Vitamin C, mg"},
        {"FA_Sat", "Saturated fat, g"},
        {"FA_Mono", "Monounsat. fat, g"},
        {"FA_Poly", "Polyunsat. fat, g"},
        {"Cholestrl", "Cholesterol, mg"},
    };
    for (const Known& k : known)
        if (column.compare(QLatin1String(k.column), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(k.caption) + QStringLiteral(" per 100 g");
    return column;
}

bool IsFixedFoodColumn(const QString& column) {
    static const QStringList fixed{"Shrt_Desc",  "NDB_No",     "GmWt_1", "GmWt_2",    "GmWt_Desc1",
                                   "GmWt_Desc2", "Refuse_Pct", "Recipe", "Ingredient"};
    // SQLite names are case-blind, so a column written "recipe" is still the flag.
    return fixed.contains(column, Qt::CaseInsensitive);
}

std::vector<QString> NutrientColumns(store::Database& db) {
    std::vector<QString> nutrients;
    // A column that is not fixed counts as a nutrient, so one added to the table turns up here
    // without a change to the code.
    for (const QString& column : db.tableColumns(QStringLiteral("NutritionalInformation")))
        if (!IsFixedFoodColumn(column)) nutrients.push_back(column);
    return nutrients;
}

qint32 NextFoodKey(store::Database& db) {
    auto smallest = db.openRecordset(QStringLiteral("Min(NDB)"));
    if (smallest->eof() || !smallest->value(0).isValid() || smallest->value(0).isNull())
        throw store::DbError(QStringLiteral("The food table holds no food, so there is no key to count "
                                            "down from for a new one."));
    bool ok = false;
    // The subtraction is done in 64 bits, so going below the smallest 32-bit number gives
    // -2147483649, which the next test catches, and not a wrapped positive key. A smallest key of
    // 1001 gives 1000, and -3 gives -4.
    const qlonglong key = smallest->value(0).toLongLong(&ok) - 1;
    if (!ok || key < std::numeric_limits<qint32>::min())
        throw store::DbError(QStringLiteral("No food number is left below the smallest one in the table."));
    return qint32(key);
}

qint32 AddFood(store::Database& db, const NewFood& food) {
    // The values are checked before the transaction opens and before a key is worked out.
    checks::Require(checks::NutrientProblem(food.nutrients));
    store::Transaction transaction(db);
    // The key is read inside the transaction that inserts the row, so the two belong to one unit
    // of work.
    const qint32 key = NextFoodKey(db);
    // This recordset serves to add a row through addNew; no row it might hold is read.
    auto rs = db.openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = -999999"));
    rs->addNew();
    rs->setValue(QStringLiteral("NDB_No"), key);
    rs->setValue(QStringLiteral("Shrt_Desc"), food.description);
    // Nutrients missing from the list are not set here, so a value that is not known is not
    // written as 0.
    for (const auto& [column, value] : food.nutrients)
        rs->setValue(column, value);
    rs->setValue(QStringLiteral("Recipe"), qint32(food.recipe ? 1 : 0));
    rs->setValue(QStringLiteral("Ingredient"), qint32(food.ingredient ? 1 : 0));
    rs->update();
    // The recordset is released before the commit, so it is no longer open on the table when the
    // transaction ends.
    rs.reset();
    transaction.commit();
    return key;
}

} // namespace diary
