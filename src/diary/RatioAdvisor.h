// The ratio advisor: what the logged meals, doses and readings say about the carbohydrate ratios,
// the correction factor and the long-acting dose, as evidence for the clinic. Suggestions are text;
// nothing here writes a setting or a dose.
#pragma once

#include "base/DateRange.h"
#include "base/Settings.h"
#include "report/Report.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace diary::advisor {

struct Meal {
    QDateTime when;
    int type = 0;                // types::MealType; 0 none
    std::optional<double> carbs; // grams; none when a food's carbohydrate is not known
    double dose = 0;             // the meal's own units
};
struct Dose {
    QDateTime when;
    double units = 0;
    int kind = 0; // types::DoseKind
};
struct Reading {
    QDateTime when;
    double mmol = 0;
};

struct Input {
    DateRange range; // the meals, doses and nights judged; a bounded range
    // In time order; they reach a day past both ends of the range, for insulin on board and the
    // readings after a window.
    std::vector<Meal> meals;
    std::vector<Dose> doses;
    std::vector<Reading> readings;
    settings::InsulinSettings settings;
    TargetGroup targets = TargetGroup::Type1And2;
    QDate today; // the review date is a week on
};

enum class Reason {
    NoMealType,
    CarbsUnknown,
    NoStartReading,
    StartOutside, // meals: outside 4 to 10 mmol/L; corrections: below 10
    NoDose,
    SeveralDoses,
    OtherMeal, // corrections: carbohydrate from an hour before
    OtherDose,
    LowReading,
    NoEndReading,
    NoFactor,
    NoBedReading,
    NoMorningReading,
    NightMealOrDose,
};
QString ReasonText(Reason reason, bool correction = false);

// One meal, correction dose or night, used or left out.
struct Window {
    QDateTime when;
    int mealType = 0; // meal windows only
    std::optional<Reason> leftOut;
    double carbs = 0, dose = 0;
    QDateTime start, end;
    double startMmol = 0, endMmol = 0;
    double onBoard = 0; // on board at the start less what is left at the end
    // Meals: units the carbohydrate needed per gram (the median is taken over these, so a window
    // whose reading fell more than its dose explains still counts). Corrections: mmol/L per unit.
    // Nights: the drift, mmol/L.
    double value = 0;
};

struct Change {
    double from = 0, to = 0;
    bool moreInsulin = false;
    QDate review;
};

struct Figure {
    int used = 0;
    std::map<Reason, int> leftOut;
    std::optional<double> median, q1, q3; // g/unit, mmol/L per unit, or the night drift
    std::optional<double> setting;        // for nights: the usual long-acting units a day
    int direction = 0;                    // nights: +1 rising, -1 falling on 3 of the last 5
    int beyondInLast = 0, lastNights = 0; // nights: how many of the last ones drifted that way
    std::optional<Change> change;
    QString why; // why there is no change
};

struct Advice {
    DateRange range;
    bool lastDays = false; // the range stands for no range given: the last 28 days
    std::vector<Window> meals, corrections, nights;
    std::array<Figure, 5> ratios; // by meal type 1 to 4
    Figure factor, longActing;
    // The factor the meal windows used: the setting, else the estimate from corrections.
    std::optional<double> factorUsed;
    bool factorEstimated = false;
    int readings = 0;                // in the range
    double lowShare = 0;             // of them below 3.9 mmol/L
    std::optional<double> lowest;    // mmol/L
    bool moreInsulinBlocked = false; // lows forbid suggesting more insulin
};

inline constexpr int MinWindows = 6;
inline constexpr int MinDays = 14;
inline constexpr int MinCorrections = 5;
inline constexpr double MaxMove = 0.10;

Advice Advise(const Input& input);

// The diary's meals, doses and readings for the range, with its margins.
Input ReadInput(const QString& databasePath, const DateRange& range);
// The range a report of the context covers: all dates stand for the last 28 days.
DateRange AdvisorRange(const DateRange& range, const QDate& today);

// Name<TAB>value lines of the figures, the windows, and what the page says. Replaces the list.
ReportOutput RatioAdvisorReport(const ReportContext& context, ReportSink& list);
std::vector<ReportLine> AdviceLines(const Advice& advice);

} // namespace diary::advisor
