// The Glucose Summary: the usual glucose figures (mean, variability, time in the consensus bands,
// estimated A1c, GMI) over the filter range, worked out apart from the lines that show them.
#pragma once

#include "report/Report.h"

#include <QDateTime>
#include <array>
#include <optional>
#include <vector>

struct GlucoseSample {
    QDateTime when;
    double mmol = 0;
};

// The five consensus bands, lowest first: below 3.0, 3.0-3.8, 3.9-10.0, 10.1-13.9, above 13.9.
enum GlucoseBand : int { VeryLow = 0, Low, InRange, High, VeryHigh, BandCount };

// A reading's band: the value is first rounded to one decimal (halves up), as the meter shows it,
// so 3.85 is in range and 10.05 is high.
GlucoseBand BandOf(double mmol);

struct GlucoseFigures {
    int readings = 0;
    std::optional<QDateTime> first;
    std::optional<QDateTime> last;
    std::optional<double> daysCovered; // last minus first, in days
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

// The figures of a series of readings in time order (it is sorted first, to be safe).
GlucoseFigures ComputeGlucoseFigures(std::vector<GlucoseSample> samples);

// The readings of the filter range as a summary of label, value and target lines. Replaces the list.
ReportOutput GlucoseSummary(const ReportContext& context, ReportList& list);
