// Pieces both charts draw alike: the target band, the readings in the clinical colours of their
// glucose band, the y axis; and the glucose chart's meal and insulin marks and per-day bands.
#pragma once

#include "base/LineStyle.h"
#include "diary/ReadingSeries.h"

#include <QColor>
#include <QGraphicsObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

class QAbstractAxis;
class QChart;
class QScatterSeries;
class QValueAxis;

namespace chart {

// The readings and hourly figures the charts draw come from the diary library.
using diary::ChartDose;
using diary::ChartEvents;
using diary::ChartMeal;
using diary::ChartReading;
using diary::DaySummary;
using diary::DayTotals;
using diary::HourStats;

// Where the meal and insulin marks stand, in mmol/L: rows along the foot of the plot, under any
// reading; mixed doses share the rapid row.
inline constexpr double MealMarkLevel = 2.0;
inline constexpr double RapidMarkLevel = 1.2;
inline constexpr double LongActingMarkLevel = 0.45;
inline const QString NoReadingsTitle = QStringLiteral("No readings in the range");

// The colour of a reading's glucose band (GlucoseBand of the glucose summary): below 3.0 dark
// red, 3.0-3.8 red, in the target group's range green, 10.1-13.9 amber, above 13.9 orange.
QColor BandColour(int band);
// "Below 3.0", "3.0 to 3.8", "3.9 to 10.0", "10.1 to 13.9", "Above 13.9", in the units and about
// the target group's range.
QString BandName(int band, const GlucoseOptions& glucose = {});

// Marks drawn as one item over the plot area rather than one item each: a chart of ten years
// opens as fast as one of a week. A dot that would land on a cell of the plot already drawn in
// its colour is skipped, so only what the pixels can show is drawn; a triangle stands in a row
// of its own and is skipped where it would touch the last one drawn in that row. A label is
// drawn only where it clears the last label of its row.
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
        int row = 0;            // kinds of one row share its room for marks and labels
    };
    PlotMarks(QChart* chart, std::vector<Kind> kinds, std::vector<Mark> marks, qreal size);

    // Marks in the order they are drawn: x ascending for rows of triangles.
    void setMarks(std::vector<Mark> marks);
    const std::vector<Mark>& marks() const { return marks_; }
    const std::vector<Kind>& kinds() const { return kinds_; }
    // How many marks the last paint drew.
    int drawn() const { return drawn_; }
    // The labels the last paint drew, left to right within each row, with where they stand.
    struct DrawnLabel {
        QString text;
        QRectF rect;
    };
    const std::vector<DrawnLabel>& labelsDrawn() const { return labelsDrawn_; }
    // Where the last paint drew the triangles of the rows.
    const std::vector<QRectF>& rowMarksDrawn() const { return rowMarksDrawn_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QChart* chart_;
    std::vector<Kind> kinds_;
    std::vector<Mark> marks_;
    qreal size_;
    int drawn_ = 0;
    std::vector<DrawnLabel> labelsDrawn_;
    std::vector<QRectF> rowMarksDrawn_;
};

// The per-day summaries as bands from each day's low to its high, cut into the colours of the
// glucose bands, with the day's median across. Days narrower than a band are merged: lowest
// low, highest high, median of the medians.
class DayBands : public QGraphicsObject {
    Q_OBJECT
  public:
    // Placed through placer, a series on the chart's axes.
    DayBands(QChart* chart, QScatterSeries* placer, const GlucoseOptions& glucose);
    // starts and ends: each day's 00:00 and the next day's, as the x axis counts.
    void setDays(std::vector<DaySummary> days, std::vector<double> starts, std::vector<double> ends);
    const std::vector<DaySummary>& days() const { return days_; }
    // How many bands the last paint drew.
    int drawn() const { return drawn_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QChart* chart_;
    QScatterSeries* placer_;
    std::vector<double> edges_; // the band edges in mmol/L, lowest first
    std::vector<DaySummary> days_;
    std::vector<double> starts_, ends_; // axis positions of each day
    int drawn_ = 0;
};

// A shaded band between two levels across x from x0 to x1, added to the chart.
void AddBand(QChart* chart, double x0, double x1, double low, double high, const QColor& colour,
             const QString& name);
// The target group's range as that band, named in the units.
void AddTargetBand(QChart* chart, double x0, double x1, const GlucoseOptions& glucose);
// The target band's name: "Target 3.9 to 10.0", "Target 70 to 180", "Target 3.5 to 7.8".
QString TargetBandName(const GlucoseOptions& glucose);
// The legend and kinds of the readings in their band colours, one entry per band named in the
// units; the marks come from LevelMarks.
PlotMarks* AddLevelPoints(QChart* chart, qreal markerSize, const GlucoseOptions& glucose = {});
// Each point (x as the axis counts, y in mmol/L) in the colour of its band.
std::vector<PlotMarks::Mark> LevelMarks(const std::vector<QPointF>& points,
                                        const GlucoseOptions& glucose = {});
// The legend and rows of the meals (grams of carbohydrate, triangles up) and the rapid,
// long-acting and mixed insulin doses (units, triangles down) along the foot of the plot; the
// marks come from EventMarks or DayTotalMarks.
PlotMarks* AddEventMarks(QChart* chart);
// Each meal and dose at x(time), with its value.
std::vector<PlotMarks::Mark> EventMarks(const ChartEvents& events,
                                        const std::function<double(const QDateTime&)>& x);
// One mark a day for its meals and one for each group of its doses, at x(day), with the day's
// totals.
std::vector<PlotMarks::Mark> DayTotalMarks(const std::vector<DayTotals>& days,
                                           const std::function<double(const QDate&)>& x);
// From 0 to a tick a little above the highest value (at least 15 mmol/L). The series stay in
// mmol/L: in mg/dL the axis labels its ticks with the converted values.
QAbstractAxis* GlucoseAxis(double highest, GlucoseUnit units = GlucoseUnit::MmolPerL);
// The top of the axis GlucoseAxis made, for a new highest value.
void FitGlucoseAxis(QAbstractAxis* axis, double highest, GlucoseUnit units = GlucoseUnit::MmolPerL);
// Attaches every series of the chart to both axes.
void AttachAll(QChart* chart, QAbstractAxis* x, QAbstractAxis* y);

} // namespace chart
