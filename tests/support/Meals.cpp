/*
 * Adds rows through the application's own store layer, so tests get data by the same recordset
 * calls. Each function opens the database itself and adds through a recordset on the target table.
 */
#include "support/Meals.h"

#include "store/Database.h"

qint32 AddMeal(const QString& databasePath, const QDateTime& when, int type, const QVariant& dose,
               const std::vector<std::pair<int, double>>& foods) {
    auto db = store::Database::open(databasePath);
    store::Transaction transaction(*db);
    // The filter asks for meal -999999, so the recordset serves to add a row and not to load the
    // stored meals.
    auto meals = db->openRecordset(QStringLiteral("Select * from Meals where MealNo = -999999"));
    meals->addNew();
    meals->setValue(QStringLiteral("MealTime"), when);
    meals->setValue(QStringLiteral("MealDescription"), type);
    meals->setValue(QStringLiteral("Insulin Dosage"), dose);
    meals->update();
    // Goes to the row just added to read its MealNo, which the food lines below need as their
    // MealID.
    meals->moveFirst();
    const QVariant mealNo = meals->value(QStringLiteral("MealNo"));
    auto content = db->openRecordset(QStringLiteral("Select * from MealContent where MealID = -999999"));
    for (const auto& [food, grams] : foods) {
        content->addNew();
        content->setValue(QStringLiteral("MealID"), mealNo);
        content->setValue(QStringLiteral("NDB_No"), food);
        content->setValue(QStringLiteral("Quantity"), grams);
        content->update();
    }
    // Commits the meal and its food lines together, once the last line is in.
    transaction.commit();
    return mealNo.toInt();
}

// The caller chooses the food number; AddMeal refers to it in its food lines.
void AddFood(const QString& databasePath, int number, const QString& description, double carb, double kcal) {
    auto db = store::Database::open(databasePath);
    auto rs =
        db->openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = -999999"));
    rs->addNew();
    rs->setValue(QStringLiteral("NDB_No"), number);
    rs->setValue(QStringLiteral("Shrt_Desc"), description);
    rs->setValue(QStringLiteral("Carbohydrt"), carb);
    rs->setValue(QStringLiteral("Energ_Kcal"), kcal);
    rs->update();
}
