// The texts of the diary's lines: meal header, food, meal and day totals, insulin, readings.
// Functions of the values shown, so the walk only decides when each line is made.
#pragma once

#include "base/ReportList.h"
#include "base/Settings.h"
#include "base/Values.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <climits>
#include <optional>
#include <vector>

namespace diary {

using Lines = std::vector<ReportLine>;

// A time as the store gives it: whole seconds of wall-clock time since 01/01/1970. A Null time
// is NoTime, which comes before every other and prints as nothing.
using Seconds = qint64;
inline constexpr Seconds NoTime = LLONG_MIN;
// The day of a time, to tell days apart.
inline qint64 DayOf(Seconds t) {
    if (t == NoTime) return LLONG_MIN;
    return values::DayOfSeconds(t);
}

// The four nutrient columns of one food; Null (nullopt) shows an empty column.
struct Nutrients {
    std::optional<double> kcal, carb, fat, prot;
};

// The diary's stops and print positions, and the readings block's own stops: a reading's date
// is wider than the diary's first column.
extern const std::vector<double> DiaryTabStops;
extern const std::vector<double> DiaryPrintTabs;
const SharedStops& ReadingStops();

// "Bread,white" from "BREAD,WHITE": the first character as stored, the rest in lower case.
QString FoodDescription(const QString& desc);
// carb × 4 + fat × 9, then + prot × 4, in that order.
double CalculatedEnergy(double carb, double fat, double prot);
// Meal time minus reading time, without sign and without whole days: "h:mm".
QString TimeDistance(const QDateTime& mealTime, const QDateTime& readingTime);
// Green before the meal; after it blue for a change below 3 mmol/L (54 mg/dL), else red.
LineStyles ReadingStyle(bool preMeal, const std::optional<double>& mmol, const std::optional<double>& base,
                        GlucoseUnit units = GlucoseUnit::MmolPerL);

// Makes the lines of one diary run.
class DiaryText {
  public:
    explicit DiaryText(GlucoseUnit units = GlucoseUnit::MmolPerL) : units_(units) {}

    // Texts are the stored UTF-8 (a name, a type, a comment), given with their length.
    QString MealHeaderLine(const char* mealType, int typeLength, Seconds mealTime);
    QString FoodLine(const char* desc, int descLength, const Nutrients& scaled, double quantity);
    QString MealTotalLine(double kcal, double carb, double fat, double prot);
    // The calculated line of both the meal and the day totals.
    QString CalcTotalLine(double carb, double fat, double prot);
    // "Total %" or "Day Total %"; the shares read "n/a" when the calculated energy is 0.
    QString PercentLine(const char* caption, double carb, double fat, double prot);
    QString DayTotalLine(double kcal, double carb, double fat, double prot);

    QString InsulinLine(qint16 dose, double carb);
    QString ReadingsHeadingLine() const;
    // One reading: pre-meal (" pre meal by") or after the meal; drop is the level minus the base.
    QString ReadingLine(Seconds when, bool preMeal, Seconds mealTime, const std::optional<double>& mmol,
                        const std::optional<double>& base, const char* type, int typeLength,
                        const char* comment, int commentLength);

  private:
    void tab();
    void text(const char* latin1);
    void utf8(const char* text, int length);
    void number(double value); // "#0.0"
    void number(const std::optional<double>& value) {
        if (value) number(*value);
    }
    void percent(double part, double energy);
    void date(Seconds when, const values::FormatPattern& pattern);
    // A caption and four numbers between tabs.
    QString TotalsLine(const char* caption, double a, double b, double c, double d);
    QString take();
    // The food description of a stored one.
    const QString& description(const char* desc, int length);

    GlucoseUnit units_;
    QString line_;
    QHash<QByteArray, QString> descriptions_;
    const values::FormatPattern oneDecimal_{QStringLiteral("#0.0")}, twoDecimals_{QStringLiteral("#0.00")},
        percent_{QStringLiteral("#0%")}, mealDate_{QStringLiteral("dddd dd mmmm yyyy hh:mm")},
        readingDate_{QStringLiteral("dd mmm hh:mm")};
};

} // namespace diary
