// The texts of the diary's lines: meal header, food, meal and day totals, insulin, readings.
// Functions of the values shown, so the walk only decides when each line is made.
#pragma once

#include "ui/core/ReportList.h"

#include <QDate>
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

// The four nutrient columns of one food; Null (nullopt) shows an empty column.
struct Nutrients {
    std::optional<double> kcal, carb, fat, prot;
};

// "Bread,white" from "BREAD,WHITE": the first character as stored, the rest in lower case.
QString FoodDescription(const QString& desc);
// carb × 4 + fat × 9, then + prot × 4, in that order.
double CalculatedEnergy(double carb, double fat, double prot);
// Meal time minus reading time, without sign and without whole days: "h:mm".
QString TimeDistance(const QDateTime& mealTime, const QDateTime& readingTime);
// 16 before the meal; after it 8 for a change below 3 mmol/L, else 4.
qint32 ReadingStyle(bool preMeal, const std::optional<double>& mmol, const std::optional<double>& base);

// Makes the lines of one diary run. Quantities, nutrient values, readings, days and times of
// day recur meal after meal, so each of their texts is formatted once per run.
class DiaryText {
  public:
    // "#0.0", or "" for Null.
    QString Number(double value);
    QString Number(const std::optional<double>& value) { return value ? Number(*value) : QString(); }
    // "dd/mmm/yyyy", the text that tells days apart.
    QString DayText(const QDateTime& when);

    QString MealHeaderLine(const QString& mealType, const QDateTime& mealTime);
    QString FoodLine(const QString& desc, const Nutrients& scaled, double quantity);
    QString MealTotalLine(double kcal, double carb, double fat, double prot);
    // The calculated line of both the meal and the day totals.
    QString CalcTotalLine(double carb, double fat, double prot);
    // "Total %" or "Day Total %"; the shares read "n/a" when the calculated energy is 0.
    QString PercentLine(const QString& caption, double carb, double fat, double prot);
    QString DayTotalLine(double kcal, double carb, double fat, double prot);

    QString InsulinLine(qint16 dose, double carb);
    static QString ReadingsHeadingLine();
    // One reading: pre-meal (" pre meal by") or after the meal; drop is Mmol minus the base.
    QString ReadingLine(const QDateTime& when, bool preMeal, const QDateTime& mealTime,
                        const std::optional<double>& mmol, const std::optional<double>& base,
                        const QString& type, const QString& comment);

  private:
    // The text of a day in one date pattern, kept while the days stay the same.
    struct DayMemo {
        QDate day;
        QString text;
        const QString& get(const QDateTime& when, const QString& pattern);
    };
    QString ClockTime(const QDateTime& when); // "hh:mm"
    QString Distance(const QDateTime& mealTime, const QDateTime& when);

    // A value recurs mostly within a few meals, so a fixed table that overwrites on collision
    // keeps the hits cheap and never needs clearing.
    static constexpr int NumberSlotBits = 14;
    struct NumberSlot {
        quint64 bits = 0;
        QString text;
    };
    std::vector<NumberSlot> numbers_ = std::vector<NumberSlot>(size_t(1) << NumberSlotBits);
    // By minute of the day: both texts show hours and minutes only.
    std::vector<QString> clockTimes_ = std::vector<QString>(1440);
    std::vector<QString> distances_ = std::vector<QString>(1440);
    DayMemo day_, headerDay_, readingDay_;
};

} // namespace diary
