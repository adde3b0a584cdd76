// The insulin ratio label and the carbohydrate goal seek: the quantity of one food that brings
// the meal's grams of carbohydrate per insulin unit to a target.
#pragma once

#include <QString>
#include <functional>

namespace diary {

inline const QString OptimiseTitle = QStringLiteral("Glymora - Carb/Insulin Optimise");

// Appends at least one "." to text (or to "Insulin " when it is empty), and more until it is at
// least as wide as the caption it replaces.
QString FitCaption(QString text, const QString& current, const std::function<int(const QString&)>& width);

// "Insulin 12.50 gms/unit" for 50 g of carbohydrate at 4 units.
QString RatioText(double carbohydrate, double dose);

struct GoalSeekResult {
    enum Outcome { NewQuantity, NoCarbohydrate, Unreachable } outcome = NewQuantity;
    double quantity = 0; // grams, for NewQuantity
};

// The line's new quantity so that carbohydrate / dose becomes target; a food without
// carbohydrate cannot move it, and a target that needs less than 0 g of the food is unreachable.
GoalSeekResult SeekQuantity(double quantity, double carbPer100, double dose, double target,
                            double mealCarbohydrate);

} // namespace diary
