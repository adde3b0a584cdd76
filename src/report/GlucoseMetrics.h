// The Glucose Summary: the usual glucose figures (mean, variability, time in the consensus bands,
// estimated A1c, GMI) over the filter range, worked out apart from the lines that show them.
#pragma once

#include "report/Report.h"

#include <QDateTime>
#include <array>
#include <optional>
#include <span>
#include <vector>

namespace values {
class FormatPattern;
}

struct GlucoseSample {
    QDateTime when;
    double mmol = 0;
    std::optional<int> source = std::nullopt; // types::ReadingSource, when known
};
// The same as plain numbers: the figures of a sensor's years do their arithmetic on milliseconds,
// not on a million QDateTimes. The time is milliseconds of the stored wall-clock time since 1970.
struct GlucosePoint {
    qint64 ms = 0;
    double mmol = 0;
    int source = -1; // types::ReadingSource; -1 when not known
};

// mg/dL = mmol/L x this, as the meters' own conversion.
inline constexpr double MgPerMmol = 18.016;

// The five consensus bands, lowest first: below 3.0, 3.0-3.8, 3.9-10.0, 10.1-13.9, above 13.9
// (in pregnancy the range is 3.5-7.8, the bands beside it move with it).
enum GlucoseBand : int { VeryLow = 0, Low, InRange, High, VeryHigh, BandCount };

// The target range in mmol/L and as the consensus writes it in mg/dL (whole numbers, not converted:
// 7.8 mmol/L is 140 mg/dL there).
struct GlucoseRange {
    double low = 3.9;
    double high = 10.0;
    int lowMg = 70;
    int highMg = 180;
};
GlucoseRange RangeOf(TargetGroup group);

// A reading as the units show it: mmol/L to one decimal, mg/dL to a whole number (halves up).
double ShownGlucose(double mmol, GlucoseUnit units);

// A level typed in the units, as the diary stores it: mmol/L at full precision.
double MmolOf(double level, GlucoseUnit units);

// The column heading of a glucose value: "Mmol", or "mg/dL".
QString GlucoseHeading(GlucoseUnit units);
// A glucose value as every list, page and file writes it: mmol/L in the caller's pattern ("#0.0",
// "00.0"), mg/dL as the whole number ShownGlucose gives.
void AppendGlucose(QString& out, double mmol, GlucoseUnit units, const values::FormatPattern& mmolPattern);
QString GlucoseNumber(double mmol, GlucoseUnit units, const QString& mmolPattern = QStringLiteral("#0.0"));
// The change from one reading to another: in mmol/L to - from in the pattern; in mg/dL the
// difference of the two whole numbers shown, so the columns add up as printed.
void AppendGlucoseChange(QString& out, double from, double to, GlucoseUnit units,
                         const values::FormatPattern& mmolPattern);
QString GlucoseChange(double from, double to, GlucoseUnit units,
                      const QString& mmolPattern = QStringLiteral("#0.0"));

// A reading's band, decided on the value as shown in the units, so a reading is never counted in
// a band whose label excludes what is printed: 10.04 shows 10.0 and is in range, 181 mg/dL high.
GlucoseBand BandOf(double mmol, const GlucoseRange& range = {}, GlucoseUnit units = GlucoseUnit::MmolPerL);

// A consensus target on the share of the bands from..to: over or under a percentage.
struct BandTarget {
    GlucoseBand from;
    GlucoseBand to;
    bool over;
    double percent;
};
std::vector<BandTarget> TargetsOf(TargetGroup group);
// "over 70%", "under 4%".
QString TargetText(const BandTarget& target);
// The range's low or high edge as the labels write it: "3.9", "10.0"; "70", "180".
QString RangeEdgeText(const GlucoseRange& range, bool high, GlucoseUnit units);
// The band's edges in the units: "Below 3.0", "3.0 to 3.8", ..., "Above 250" (no unit).
QString BandLabel(GlucoseBand band, const GlucoseRange& range, GlucoseUnit units);
// "8.1 mmol/L" or "146 mg/dL"; "n/a" for none.
QString GlucoseText(const std::optional<double>& mmol, GlucoseUnit units);

// The p-th percentile (0..1) of values sorted ascending, by linear interpolation between the
// closest ranks: rank h = (n - 1) p, so the 0th is the lowest and the 100th the highest value.
// An empty set gives 0.
double Percentile(const std::vector<double>& sorted, double p);
// The same at rising shares of values not sorted, with only the ranks needed put in place (the
// values are reordered): over a sensor's years a sort of each slot took most of the time. An
// empty range gives 0 for each share.
std::vector<double> PercentilesOf(std::vector<double>::iterator first, std::vector<double>::iterator last,
                                  std::span<const double> shares);

// The glucose management indicator of a mean (mmol/L), in % and mmol/mol.
double GmiPercent(double meanMmol);
double GmiMmolMol(double meanMmol);

struct GlucoseFigures {
    int readings = 0;
    std::optional<QDateTime> first;
    std::optional<QDateTime> last;
    std::optional<int> daysCovered; // calendar days from the first reading's to the last's, both counted
    // Share of the covered span's five-minute slots that hold a reading (0 to 1).
    std::optional<double> slotCoverage;
    int slotMinutes = 5; // 15 for a sensor that keeps a reading a quarter hour
    // Dense sensor data: at least an hour covered and 70% of the sensor's slots filled (five minutes, or
    // fifteen for a sensor whose readings are a quarter hour apart).
    bool sensor = false;

    std::optional<double> mean;             // mmol/L
    std::optional<double> sd;               // sample standard deviation (n - 1), mmol/L
    std::optional<double> cv;               // %
    std::optional<double> timeWeightedMean; // trapezoid rule over consecutive readings

    // Per band, % of time for sensor data and % of readings otherwise.
    std::array<std::optional<double>, BandCount> bandShare{};

    std::optional<double> a1cPercent;
    std::optional<double> a1cMmolMol;
    // Only for at least 14 days of dense sensor data.
    bool gmiShown = false;
    std::optional<double> gmiPercent;
    std::optional<double> gmiMmolMol;
};

// The sensor's own series when the points hold one (its history, not the scans and strip
// readings taken beside it, which would count some hours twice; readings of unknown source stay);
// otherwise the points as they are.
void KeepSensorSeries(std::vector<GlucosePoint>& points);
// Samples as points, their wall-clock times as milliseconds.
std::vector<GlucosePoint> PointsOf(const std::vector<GlucoseSample>& samples);

// The figures of a series of readings in time order (it is sorted first, to be safe), the bands
// about the given range as the units show it.
GlucoseFigures ComputeGlucoseFigures(const std::vector<GlucoseSample>& samples,
                                     const GlucoseRange& range = {},
                                     GlucoseUnit units = GlucoseUnit::MmolPerL);
GlucoseFigures ComputeGlucoseFiguresOfPoints(std::vector<GlucosePoint> points, const GlucoseRange& range = {},
                                             GlucoseUnit units = GlucoseUnit::MmolPerL);
// The same of a series that is the sensor's own already and in time order.
GlucoseFigures FiguresOfSeries(const std::vector<GlucosePoint>& series, const GlucoseRange& range = {},
                               GlucoseUnit units = GlucoseUnit::MmolPerL);
// In time order, ties as they were; nothing moves when they are in order already.
void SortByTime(std::vector<GlucosePoint>& points);

// Why the figures hold no GMI, "" when they do: the one wording of every form that leaves it out.
QString GmiAbsence(const GlucoseFigures& figures);

// The readings of the range with their sources in time order (ties by row key); a Null or
// unreadable reading or time is left out of every figure.
std::vector<GlucosePoint> ReadGlucosePoints(const QString& databasePath, const DateRange& range);

// The readings of the filter range as a summary of label, value and target lines, in the units and
// for the target group of the context. Replaces the list.
ReportOutput GlucoseSummary(const ReportContext& context, ReportSink& list);
