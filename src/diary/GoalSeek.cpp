#include "diary/GoalSeek.h"

#include "base/Values.h"

namespace diary {

QString FitCaption(QString text, const QString& current, const std::function<int(const QString&)>& width) {
    if (text.isEmpty()) text = QStringLiteral("Insulin ");
    text += QLatin1Char('.');
    const int wanted = width(current);
    while (width(text) < wanted)
        text += QLatin1Char('.');
    return text;
}

QString RatioText(double carbohydrate, double dose) {
    return QStringLiteral("Insulin ") + values::Format(carbohydrate / dose, QStringLiteral("#0.00")) +
           QStringLiteral(" gms/unit");
}

GoalSeekResult SeekQuantity(double quantity, double carbPer100, double dose, double target,
                            double mealCarbohydrate) {
    if (carbPer100 == 0) return {GoalSeekResult::NoCarbohydrate, 0};
    const double gain = dose * target - mealCarbohydrate;
    double newQuantity = quantity + gain * 100.0 / carbPer100;
    // Reaching the target exactly at 0 g may leave a rounding crumb below zero.
    if (newQuantity < 0 && newQuantity > -1e-9) newQuantity = 0;
    // Fewer than no grams of a food is no meal anyone can eat.
    if (newQuantity < 0) return {GoalSeekResult::Unreachable, 0};
    return {GoalSeekResult::NewQuantity, newQuantity};
}

} // namespace diary
