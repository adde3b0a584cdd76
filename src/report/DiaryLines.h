// The texts of the diary's lines: meal header, food, meal and day totals, insulin, readings.
// Pure functions of the values shown, so the walk only decides when each line is made.
#pragma once

#include "ui/core/ReportList.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace diary {

using Lines = std::vector<ReportLine>;

// Style codes the diary gives its lines.
inline constexpr qint32 StyleBold = 1;
inline constexpr qint32 StyleRed = 4;
inline constexpr qint32 StyleBlue = 8;
inline constexpr qint32 StyleGreen = 16;

// The four nutrient columns of one food, a meal or a day; Null (nullopt) shows an empty column.
struct Nutrients {
    std::optional<double> kcal, carb, fat, prot;
};

// "#0.0", or "" for Null.
QString Number(const std::optional<double>& value);
// "Bread,white" from "BREAD,WHITE": the first character as stored, the rest in lower case.
QString FoodDescription(const QString& desc);
// carb × 4 + fat × 9, then + prot × 4, in that order.
double CalculatedEnergy(double carb, double fat, double prot);

QString MealHeaderLine(const QString& mealType, const QDateTime& mealTime);
QString FoodLine(const QString& desc, const Nutrients& scaled, double quantity);
QString MealTotalLine(double kcal, double carb, double fat, double prot);
// The three lines of a day total share the calculated line with the meal totals.
QString CalcTotalLine(double carb, double fat, double prot);
// "Total %" or "Day Total %"; the shares read "n/a" when the calculated energy is 0.
QString PercentLine(const QString& caption, double carb, double fat, double prot);
QString DayTotalLine(double kcal, double carb, double fat, double prot);

QString InsulinLine(qint16 dose, double carb);
QString ReadingsHeadingLine();
// Meal time minus reading time, without sign and without whole days: "h:mm".
QString TimeDistance(const QDateTime& mealTime, const QDateTime& readingTime);
// One reading: pre-meal (" pre meal by") or after the meal; drop is Mmol minus the base.
QString ReadingLine(const QDateTime& when, bool preMeal, const QDateTime& mealTime,
                    const std::optional<double>& mmol, const std::optional<double>& base, const QString& type,
                    const QString& comment);
// 16 before the meal; after it 8 for a change below 3 mmol/L, else 4.
qint32 ReadingStyle(bool preMeal, const std::optional<double>& mmol, const std::optional<double>& base);

} // namespace diary
