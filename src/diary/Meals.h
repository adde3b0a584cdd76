// The stored meals: the list Select Meal offers and its filter, the foods of one meal, storing a
// composed meal (see MealSave.h for its checks) and deleting one.
#pragma once

#include "diary/MealSave.h"
#include "diary/Undo.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

class ReportList;

namespace diary {

struct StoredMeal {
    qint32 mealNo = 0;
    QDateTime time;
    QString type;    // the meal type's name
    qint16 dose = 0; // whole units; a Null dose is 0
};

// A stored meal as Select Meal lists it.
struct ListedMeal {
    StoredMeal meal;
    double carb = 0;           // grams of carbohydrate of its foods
    std::vector<qint32> foods; // their food numbers
};

struct MealListing {
    std::vector<ListedMeal> meals;    // the latest first
    QHash<qint32, QString> foodNames; // the description of each food the meals hold
};

// Whether a listed meal passes Select Meal's filter: a date (dd/mm/yyyy) gives the meals of that
// day; otherwise every word must be in one of its food descriptions or in its line (day, month,
// type), in any case. An empty filter passes every meal.
class MealFilter {
  public:
    MealFilter(const QString& text, const QHash<qint32, QString>& foodNames);
    bool matches(const ListedMeal& meal, const QString& line) const;

  private:
    QDate date_;
    QStringList words_;
    std::vector<QSet<qint32>> foodsWith_; // for each word, the foods whose description holds it
};

struct MealFood {
    qint32 ndb = 0;
    double quantity = 0; // grams
};

class Meals {
  public:
    explicit Meals(QString databasePath) : databasePath_(std::move(databasePath)) {}

    // Every stored meal, the latest first.
    std::vector<StoredMeal> latestFirst() const;
    // The same, with each meal's carbohydrate and foods.
    MealListing listing() const;
    // The foods of a meal in the order they were stored.
    std::vector<MealFood> foods(qint32 mealNo) const;
    // SaveMealRows: stores the meal, replacing meal oldMealNo when it is not 0; returns its MealNo.
    qint32 save(qint32 oldMealNo, const MealEntry& meal, const ReportList& worksheet,
                UndoStep* undo = nullptr) const;
    // Deletes the meal and its foods in one transaction; the step puts them back.
    UndoStep remove(qint32 mealNo) const;

  private:
    QString databasePath_;
};

} // namespace diary
