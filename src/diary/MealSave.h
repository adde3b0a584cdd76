// Checking a composed meal before it is stored, and storing it as one Meals row with its
// MealContent rows, replacing a stored meal when one is being modified.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

class ReportList;

namespace diary {

struct UndoStep;

// What the meal dialog holds when the meal is checked and stored.
struct MealEntry {
    int mealType = 0; // item data of the chosen meal type, 0 for none
    QString doseText;
    QString dateText;
    QString timeText;
    int worksheetLines = 0;
};

// The box that gets the focus after a refused check.
enum class MealField { None, MealType, Dose, Date, Time };

struct MealRefusal {
    QString message;
    MealField focus = MealField::None;
};

inline const QString ValidationTitle = QStringLiteral("Validation Error");

// The first check the meal fails, or nothing when it may be stored.
std::optional<MealRefusal> CheckMeal(const MealEntry& meal);

// The meal's time from the date and time boxes; nothing when either is not a date or time.
std::optional<QDateTime> MealTimeOf(const QString& dateText, const QString& timeText);

// A food line as stored: its food and grams.
struct FoodToStore {
    qint32 ndb = 0;
    double grams = 0;
    bool operator==(const FoodToStore&) const = default;
};

// The worksheet's food lines whose quantity is not 0, in list order: its MealContent rows.
std::vector<FoodToStore> FoodsToStore(const ReportList& worksheet);

// What saving the meal would store, so that a meal unchanged since it was saved is not stored again.
struct MealToStore {
    qint32 replaces = 0; // the MealNo the save replaces, 0 for none
    std::optional<QDateTime> time;
    std::optional<qint16> dose;
    int mealType = 0;
    std::vector<FoodToStore> foods;
    bool operator==(const MealToStore&) const = default;
};
MealToStore MealToStoreOf(qint32 oldMealNo, const MealEntry& meal, const ReportList& worksheet);

// Stores the meal in one transaction (deleting meal oldMealNo and its contents first when it is
// not 0), one MealContent row per worksheet food line whose quantity is not 0. Returns the new
// MealNo. The meal must have passed CheckMeal. A line's food number is its 32-bit item data.
// When a stored meal is replaced and undo is given, it receives the step that brings the stored
// meal back.
qint32 SaveMealRows(const QString& databasePath, qint32 oldMealNo, const MealEntry& meal,
                    const ReportList& worksheet, UndoStep* undo = nullptr);

} // namespace diary
