// The names of the reading types and meal types by their stored codes. The store seeds and
// names them, so the one list sits here for the dialogs, reports and exports above it too.
#pragma once

#include <QString>
#include <array>
#include <string_view>

namespace types {

// BloodSugarReadingTypes.Type; 0 is what an import stores.
enum Reading : int {
    Unclassified = 0,
    GettingUp = 1,
    Meal = 2,
    MealPlus2 = 3,
    MealPlus3 = 4,
    PreBed = 5,
    Calibration = 6,
    Exercise = 7,
    Other = 8,
};
inline constexpr std::array<std::string_view, 9> ReadingNames = {"Unclassified", "Getting Up", "Meal",
                                                                 "Meal + 2",     "Meal + 3",   "Pre Bed",
                                                                 "Calibration",  "Exercise",   "Other"};

// Meals.MealDescription; 0 is no type chosen.
enum MealType : int { Breakfast = 1, Lunch = 2, Dinner = 3, Snack = 4 };
inline constexpr int FirstMealType = Breakfast;
inline constexpr int LastMealType = Snack;
inline constexpr std::array<std::string_view, 5> MealTypeNames = {"", "Breakfast", "Lunch", "Dinner",
                                                                  "Snack"};

// InsulinDoses.DoseKind. Meal doses (Meals."Insulin Dosage") are rapid insulin too.
enum DoseKind : int { Rapid = 1, LongActing = 2, Correction = 3, Mixed = 4 };
inline constexpr int FirstDoseKind = Rapid;
inline constexpr int LastDoseKind = Mixed;
inline constexpr std::array<std::string_view, 5> DoseKindNames = {"", "Rapid", "Long-acting", "Correction",
                                                                  "Mixed"};
// What InsulinDoses.Units takes: 0.5 to 100 units in steps of 0.5.
inline constexpr double MinDoseUnits = 0.5;
inline constexpr double MaxDoseUnits = 100;
inline bool IsDoseUnits(double units) {
    return units >= MinDoseUnits && units <= MaxDoseUnits && units * 2 == double(qint64(units * 2));
}
inline constexpr int MaxDoseText = 50; // InsulinName and Comment

// BloodSugarLevels.Source: where a reading came from. Null for readings stored before it was kept.
enum ReadingSource : int { TypedIn = 0, MeterStrip = 1, SensorHistory = 2, SensorScan = 3 };
inline constexpr int LastReadingSource = SensorScan;

inline QString ReadingName(int code) {
    const std::string_view name = ReadingNames.at(size_t(code));
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
inline QString MealTypeName(int code) {
    const std::string_view name = MealTypeNames.at(size_t(code));
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
inline QString DoseKindName(int code) {
    const std::string_view name = DoseKindNames.at(size_t(code));
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

} // namespace types
