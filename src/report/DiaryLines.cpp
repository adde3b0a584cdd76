#include "report/DiaryLines.h"

#include "ui/core/Values.h"

#include <cmath>

namespace diary {

namespace {

const QString Tab = QStringLiteral("\t");

QString Percent(double part, double energy) {
    // Shares of nothing are not a number; say so rather than divide by zero.
    if (energy == 0) return QStringLiteral("n/a");
    return values::Format(part / energy, QStringLiteral("#0%"));
}

QString N(double value) {
    return values::Format(value, QStringLiteral("#0.0"));
}

} // namespace

QString Number(const std::optional<double>& value) {
    return value ? N(*value) : QString();
}

QString FoodDescription(const QString& desc) {
    if (desc.isEmpty()) return desc;
    return desc.left(1) + desc.mid(1).toLower();
}

double CalculatedEnergy(double carb, double fat, double prot) {
    double energy = carb * 4 + fat * 9;
    return energy + prot * 4;
}

QString MealHeaderLine(const QString& mealType, const QDateTime& mealTime) {
    return mealType + Tab + values::Format(mealTime, QStringLiteral("dddd dd mmmm yyyy hh:mm")) +
           QStringLiteral("\tkCal\tCarb\tFat\tProt\tGrams");
}

QString FoodLine(const QString& desc, const Nutrients& scaled, double quantity) {
    return Tab + FoodDescription(desc) + Tab + Number(scaled.kcal) + Tab + Number(scaled.carb) + Tab +
           Number(scaled.fat) + Tab + Number(scaled.prot) + Tab + N(quantity);
}

QString MealTotalLine(double kcal, double carb, double fat, double prot) {
    return QStringLiteral("\tTotal\t") + N(kcal) + Tab + N(carb) + Tab + N(fat) + Tab + N(prot);
}

QString CalcTotalLine(double carb, double fat, double prot) {
    return QStringLiteral("\tCalc Total kCal/kCal/kCal/kCal\t") + N(CalculatedEnergy(carb, fat, prot)) + Tab +
           N(carb * 4) + Tab + N(fat * 9) + Tab + N(prot * 4);
}

QString PercentLine(const QString& caption, double carb, double fat, double prot) {
    const double energy = CalculatedEnergy(carb, fat, prot);
    return Tab + caption + Tab + N(energy) + Tab + Percent(carb * 4, energy) + Tab +
           Percent(fat * 9, energy) + Tab + Percent(prot * 4, energy);
}

QString DayTotalLine(double kcal, double carb, double fat, double prot) {
    return QStringLiteral("\tDay Total kCal/gms/gms/gms\t") + N(kcal) + Tab + N(carb) + Tab + N(fat) + Tab +
           N(prot);
}

QString InsulinLine(qint16 dose, double carb) {
    if (dose == 0) return QStringLiteral("\tNo bosal insulin with this snack, Carbs = ") + N(carb);
    return QStringLiteral("***\tInsulin (I) = ") + QString::number(dose) +
           QStringLiteral(" units, Carbs (C) = ") + N(carb) + QStringLiteral(" g, C/I = ") +
           values::Format(carb / dose, QStringLiteral("#0.00"));
}

QString ReadingsHeadingLine() {
    return QStringLiteral("\t\tTime\tMmol\tDrop\tReading Type");
}

QString TimeDistance(const QDateTime& mealTime, const QDateTime& readingTime) {
    const qint64 seconds = std::llabs(readingTime.secsTo(mealTime)) % 86400;
    return values::Format(values::MakeDate(1899, 12, 30).addSecs(seconds), QStringLiteral("h:mm"));
}

QString ReadingLine(const QDateTime& when, bool preMeal, const QDateTime& mealTime,
                    const std::optional<double>& mmol, const std::optional<double>& base, const QString& type,
                    const QString& comment) {
    std::optional<double> drop;
    if (mmol && base) drop = *mmol - *base;
    return values::Format(when, QStringLiteral("dd mmm hh:mm")) + Tab +
           (preMeal ? QStringLiteral(" pre meal by") : QString()) + Tab + TimeDistance(mealTime, when) + Tab +
           Number(mmol) + Tab + Number(drop) + Tab + type + Tab + comment;
}

qint32 ReadingStyle(bool preMeal, const std::optional<double>& mmol, const std::optional<double>& base) {
    if (preMeal) return StyleGreen;
    // A reading or base without a value has no known change: not a large one.
    if (!mmol || !base) return StyleBlue;
    // Readings carry one decimal, so 8.1 - 5.1 must count as the 3.0 it is shown as, not 2.99999...
    return std::fabs(*mmol - *base) < 3 - 1e-9 ? StyleBlue : StyleRed;
}

} // namespace diary
