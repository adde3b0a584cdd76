// The stored meals: the list Select Meal offers, the foods of one meal, and storing a composed
// meal (see MealSave.h for its checks).
#pragma once

#include "diary/MealSave.h"

#include <QDateTime>
#include <QString>
#include <vector>

class ReportList;

namespace diary {

struct StoredMeal {
    qint32 mealNo = 0;
    QDateTime time;
    QString type;    // the meal type's name
    qint16 dose = 0; // whole units; a Null dose is 0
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
    // The foods of a meal in the order they were stored.
    std::vector<MealFood> foods(qint32 mealNo) const;
    // SaveMealRows: stores the meal, replacing meal oldMealNo when it is not 0; returns its MealNo.
    qint32 save(qint32 oldMealNo, const MealEntry& meal, const ReportList& worksheet) const;

  private:
    QString databasePath_;
};

} // namespace diary
