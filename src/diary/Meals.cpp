#include "diary/Meals.h"

#include "store/Database.h"
#include "ui/core/Values.h"

namespace diary {

std::vector<StoredMeal> Meals::latestFirst() const {
    auto db = store::Database::open(databasePath_);
    auto meals = db->openRecordset(QStringLiteral("Select * from ExistingMeals order by MTime"));
    std::vector<StoredMeal> out;
    if (meals->eof()) return out;
    // Walked back from the last row, so meals stored at the same time keep their reverse order.
    meals->moveLast();
    out.reserve(size_t(meals->recordCount()));
    for (; !meals->bof(); meals->movePrevious()) {
        const QVariant dose = meals->value(QStringLiteral("IDose"));
        out.push_back({meals->value(QStringLiteral("MealNo")).toInt(),
                       meals->value(QStringLiteral("MTime")).toDateTime(),
                       meals->value(QStringLiteral("MDesc")).toString(),
                       values::CInt(dose.isValid() ? dose.toDouble() : 0.0)});
    }
    return out;
}

std::vector<MealFood> Meals::foods(qint32 mealNo) const {
    auto db = store::Database::open(databasePath_);
    auto content = db->openRecordset(QStringLiteral("Select * from MealContent where MealID = ?"), {mealNo});
    std::vector<MealFood> out;
    for (; !content->eof(); content->moveNext())
        out.push_back({content->value(QStringLiteral("NDB_No")).toInt(),
                       content->value(QStringLiteral("Quantity")).toDouble()});
    return out;
}

qint32 Meals::save(qint32 oldMealNo, const MealEntry& meal, const ReportList& worksheet) const {
    return SaveMealRows(databasePath_, oldMealNo, meal, worksheet);
}

} // namespace diary
