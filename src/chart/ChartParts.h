// Pieces both charts draw alike: the target band, the readings in the clinical colours of their
// glucose band, the y axis; and the meal and insulin marks of the glucose chart.
#pragma once

#include "base/LineStyle.h"
#include "diary/ReadingSeries.h"

#include <QColor>
#include <QGraphicsObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <vector>

class QAbstractAxis;
class QChart;
class QScatterSeries;
class QValueAxis;

namespace chart {

// The readings and hourly figures the charts draw come from the diary library.
using diary::ChartMeal;
using diary::ChartReading;
using diary::HourlyPattern;
using diary::HourOfDay;
using diary::HourStats;
using diary::ReadMeals;
using diary::ReadReadings;

inline constexpr double TargetLow = 3.9;
inline constexpr double TargetHigh = 10.0;
// Where the meal and insulin marks stand, in mmol/L: along the foot of the plot, under any reading.
inline constexpr double MealMarkLevel = 1.2;
inline constexpr double DoseMarkLevel = 0.45;
inline const QString NoReadingsTitle = QStringLiteral("No readings in the range");

// The colour of a reading's glucose band (GlucoseBand of the glucose summary): below 3.0 dark
// red, 3.0-3.8 red, 3.9-10.0 green, 10.1-13.9 amber, above 13.9 orange.
QColor BandColour(int band);
// "Below 3.0", "3.0 to 3.8", "3.9 to 10.0", "10.1 to 13.9", "Above 13.9" (or in mg/dL).
QString BandName(int band, GlucoseUnit units = GlucoseUnit::MmolPerL);

// Marks drawn as one item over the plot area rather than one item each: a chart of ten years
// opens as fast as one of a week. A mark that would land on a cell of the plot already drawn in
// its colour is skipped, so only what the pixels can show is drawn.
class PlotMarks : public QGraphicsObject {
    Q_OBJECT
  public:
    enum Shape { Dot, TriangleUp, TriangleDown };
    struct Mark {
        QPointF value; // chart values: x as the axis counts, y in mmol/L (or a place on the axis)
        int kind;      // index into the kinds
        QString label; // drawn beside the mark when there is room
    };
    struct Kind {
        QColor colour;
        Shape shape;
        QScatterSeries* legend; // an empty series that names the kind in the legend and places marks
    };
    PlotMarks(QChart* chart, std::vector<Kind> kinds, std::vector<Mark> marks, qreal size);

    const std::vector<Mark>& marks() const { return marks_; }
    const std::vector<Kind>& kinds() const { return kinds_; }
    // How many marks the last paint drew.
    int drawn() const { return drawn_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QChart* chart_;
    std::vector<Kind> kinds_;
    std::vector<Mark> marks_;
    qreal size_;
    int drawn_ = 0;
};

// A shaded band between two levels across x from x0 to x1, added to the chart.
void AddBand(QChart* chart, double x0, double x1, double low, double high, const QColor& colour,
             const QString& name);
// The target band's name in the units: "Target 3.9 to 10.0", "Target 70 to 180".
QString TargetBandName(GlucoseUnit units);
// The readings in their band colours, each placed at x(reading), with a legend entry per band
// named in the units.
PlotMarks* AddLevelPoints(QChart* chart, const std::vector<ChartReading>& readings,
                          const std::function<double(const ChartReading&)>& x, qreal markerSize,
                          GlucoseUnit units = GlucoseUnit::MmolPerL);
// The meals (grams of carbohydrate, triangles up) and insulin doses (units, triangles down) along
// the foot of the plot at their times, each placed at x(meal).
PlotMarks* AddMealMarks(QChart* chart, const std::vector<ChartMeal>& meals,
                        const std::function<double(const ChartMeal&)>& x);
// From 0 to a tick a little above the highest value (at least 15 mmol/L). The series stay in
// mmol/L: in mg/dL the axis labels its ticks with the converted values.
QAbstractAxis* GlucoseAxis(double highest, GlucoseUnit units = GlucoseUnit::MmolPerL);
// Attaches every series of the chart to both axes.
void AttachAll(QChart* chart, QAbstractAxis* x, QAbstractAxis* y);

// "dd/mm/yyyy to dd/mm/yyyy" of the first and last reading ("dd/mm/yyyy" alone for one day).
QString DateRangeText(const std::vector<ChartReading>& readings);

} // namespace chart
