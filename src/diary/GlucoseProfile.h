// The glucose profile a clinic reads in a minute: the summary's figures over the range, the
// percentiles of each quarter hour of the day, the variability indices and the last days' curves.
#pragma once

#include "report/GlucoseMetrics.h"
#include "report/Report.h"

#include <QDate>
#include <QDateTime>
#include <array>
#include <optional>
#include <vector>

namespace diary {

inline constexpr int ProfileSlotMinutes = 15;
inline constexpr int ProfileSlots = 24 * 60 / ProfileSlotMinutes;
// The days of the small daily panels.
inline constexpr int ProfileDays = 14;
// The percentiles of each slot, lowest first.
inline constexpr std::array<double, 5> ProfilePercentiles = {0.05, 0.25, 0.50, 0.75, 0.95};

struct ProfileSlot {
    int count = 0;
    std::array<double, 5> p{}; // at ProfilePercentiles; only when count > 0
};

struct MealMark {
    QDateTime when;
    double carbs = 0; // grams
};

struct ProfileDay {
    QDate date;
    std::vector<GlucoseSample> readings;
    std::vector<MealMark> meals;
};

struct GlucoseProfile {
    std::vector<GlucosePoint> points;          // in time order
    GlucoseUnit units = GlucoseUnit::MmolPerL; // the units its figures are shown in
    GlucoseFigures figures;                    // bands about the consensus range 3.9-10.0, in the units
    GlucoseRange range;                        // the target group's range
    // % of time in the bands about the group's range, in the page's units.
    std::array<std::optional<double>, BandCount> groupShare{};

    std::optional<QDate> firstDay, lastDay;
    int days = 0;                                 // figures' days covered
    std::optional<double> dataPercent;            // sensor slots that hold a reading
    bool unstable = false;                        // CV above 36%
    QString warning;                              // "" when the range holds enough data
    std::optional<double> gmiPercent, gmiMmolMol; // figures' GMI

    std::optional<double> lbgi, hbgi, jIndex;
    std::optional<double> modd; // mmol/L

    std::array<ProfileSlot, ProfileSlots> quarters{}; // the quarter hours of the day
    // Too few readings per slot for percentile bands: the page shows the readings as points.
    bool fingerstick = true;
    std::vector<ProfileDay> lastDays; // the last ProfileDays days of the range, earliest first
};

// The units are the page's and the text form's: they decide where a reading's band lies.
GlucoseProfile ComputeGlucoseProfile(std::vector<GlucoseSample> samples,
                                     TargetGroup targets = TargetGroup::Type1And2,
                                     const std::vector<MealMark>& meals = {},
                                     GlucoseUnit units = GlucoseUnit::MmolPerL);
GlucoseProfile ComputeGlucoseProfileOfPoints(std::vector<GlucosePoint> points,
                                             TargetGroup targets = TargetGroup::Type1And2,
                                             const std::vector<MealMark>& meals = {},
                                             GlucoseUnit units = GlucoseUnit::MmolPerL);

// The readings and meals of the context's filter range, and their profile.
GlucoseProfile ReadGlucoseProfile(const ReportContext& context);

// The profile as Name<TAB>value lines in its units (a GMI not shown has the reason after its
// n/a), then one Profile line per slot.
std::vector<ReportLine> ProfileTextLines(const GlucoseProfile& profile);

// The text form in the list, with a title for printing it as lines. Replaces the list.
ReportOutput GlucoseProfileReport(const ReportContext& context, ReportSink& list);

} // namespace diary
