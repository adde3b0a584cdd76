// Pieces both charts draw alike: the target band, the readings coloured by level, the y axis.
#pragma once

#include "diary/ReadingSeries.h"
#include "ui/core/LineStyle.h"

#include <QColor>
#include <QString>
#include <functional>
#include <vector>

class QAbstractAxis;
class QChart;
class QValueAxis;

namespace chart {

// The readings and hourly figures the charts draw come from the diary library.
using diary::ChartReading;
using diary::HourlyPattern;
using diary::HourOfDay;
using diary::HourStats;
using diary::ReadReadings;

inline constexpr double TargetLow = 3.9;
inline constexpr double TargetHigh = 10.0;
inline const QString NoReadingsTitle = QStringLiteral("No readings in the range");

// The colour the report list gives a line of this style.
QColor StyleColour(LineStyles style);

// A shaded band between two levels across x from x0 to x1, added to the chart.
void AddBand(QChart* chart, double x0, double x1, double low, double high, const QColor& colour,
             const QString& name);
// The target band's name in the units: "Target 3.9 to 10.0", "Target 70 to 180".
QString TargetBandName(GlucoseUnit units);
// The readings as three point series, one per level style, each reading placed at x(reading);
// the series are named in the units.
void AddLevelPoints(QChart* chart, const std::vector<ChartReading>& readings,
                    const std::function<double(const ChartReading&)>& x, qreal markerSize,
                    GlucoseUnit units = GlucoseUnit::MmolPerL);
// From 0 to a tick a little above the highest value (at least 15 mmol/L). The series stay in
// mmol/L: in mg/dL the axis labels its ticks with the converted values.
QAbstractAxis* GlucoseAxis(double highest, GlucoseUnit units = GlucoseUnit::MmolPerL);
// Attaches every series of the chart to both axes.
void AttachAll(QChart* chart, QAbstractAxis* x, QAbstractAxis* y);

// "dd/mm/yyyy to dd/mm/yyyy" of the first and last reading ("dd/mm/yyyy" alone for one day).
QString DateRangeText(const std::vector<ChartReading>& readings);

} // namespace chart
