// The bounds a value must keep to be stored, the same whether it was typed or read from a file.
// Each check gives an empty text when the value may be stored, and the reason otherwise.
#pragma once

#include "base/Settings.h"

#include <QDateTime>
#include <QString>
#include <stdexcept>
#include <utility>
#include <vector>

namespace diary {

// A value the diary does not store; what() says why, in words for the user.
class Refused : public std::runtime_error {
  public:
    explicit Refused(const QString& why) : std::runtime_error(why.toStdString()) {}
};

namespace checks {

// mmol/L; meters read about 1.1 to 33.3. The least is the least one decimal shows, so a level that
// would be shown as 0.0 is refused.
inline constexpr double MinLevel = 0.1;
inline constexpr double MaxLevel = 50;
inline constexpr int FirstYear = 1900;
inline constexpr int LastYear = 2100;
inline constexpr double MaxDose = 300;      // units
inline constexpr double MaxQuantity = 5000; // g
inline constexpr double MaxEnergy = 900;    // kcal per 100 g, about pure fat
inline constexpr double MaxMacros = 100;    // g of carbohydrate, fat and protein per 100 g

// The same bounds in mg/dL: the whole numbers within them, 2 to 900.
int MinLevelMg();
int MaxLevelMg();

// A level in the units it was typed or read in: mmol/L, or mg/dL within MinLevelMg..MaxLevelMg.
QString LevelProblem(double level, GlucoseUnit units = GlucoseUnit::MmolPerL);
QString YearProblem(const QDateTime& when);
// More than a day after now: a typing slip more often than a plan.
bool MoreThanADayAhead(const QDateTime& when, const QDateTime& now);
QString DoseProblem(double units);
QString QuantityProblem(double grams);
// Nutrients per 100 g as (column, value); the columns are NutritionalInformation's.
QString NutrientProblem(const std::vector<std::pair<QString, double>>& nutrients);

// A level box must hold a number that LevelProblem passes, in mg/dL a whole one.
QString LevelBoxProblem(const QString& text, GlucoseUnit units = GlucoseUnit::MmolPerL);
// A date box must hold a day, not only a time ("14:30"); a time box a time of day, not a date.
QString DateBoxProblem(const QString& text);
QString TimeBoxProblem(const QString& text);

// Throws Refused with the problem, if any.
inline void Require(const QString& problem) {
    if (!problem.isEmpty()) throw Refused(problem);
}

} // namespace checks
} // namespace diary
