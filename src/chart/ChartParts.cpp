/*
 * Builds the shared pieces of the glucose charts and paints the dense ones, marks and day bands,
 * as single graphics items instead of one item per value. The Add functions put series on the
 * chart, and the empty ones among them supply both a legend entry and the mapping from axis values
 * to pixels. LevelMarks, EventMarks and DayTotalMarks turn diary data into marks whose kind is an
 * index into the list the matching Add function built, so the two orders must agree. Series are
 * created without axes, so AttachAll has to run after they are added. Levels stay in mmol/L
 * throughout, and mg/dL affects only band edges, names and axis ticks.
 */
#include "chart/ChartParts.h"

#include "base/Values.h"
#include "report/GlucoseMetrics.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QFontMetricsF>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace chart {

// DayBands::paint passes its segment index here, so the band numbers must run from lowest to
// highest. An index that matches no case gets the same orange as the top band.
QColor BandColour(int band) {
    switch (band) {
    case VeryLow:
        return QColor(0x8b, 0, 0);
    case Low:
        return QColor(0xe0, 0x10, 0x10);
    case InRange:
        return QColor(0, 0x9a, 0x3c);
    case High:
        return QColor(0xf0, 0xb0, 0);
    default:
        return QColor(0xff, 0x70, 0);
    }
}

QString BandName(int band, const GlucoseOptions& glucose) {
    // Clamping makes an index outside the bands take the name of the nearest one, so -1 reads as
    // band 0.
    return BandLabel(GlucoseBand(std::clamp(band, 0, int(BandCount) - 1)), RangeOf(glucose.targets),
                     glucose.units);
}

// The chart is the parent item and so owns this one. Each mark's kind is used unchecked as an
// index into kinds, and each kind's row as an index into the per-row state of paint, so neither
// may be negative or too large.
PlotMarks::PlotMarks(QChart* chart, std::vector<Kind> kinds, std::vector<Mark> marks, qreal size)
    : QGraphicsObject(chart), chart_(chart), kinds_(std::move(kinds)), marks_(std::move(marks)), size_(size) {
    setZValue(10); // over the bands and lines
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        // The bounding rectangle is the plot area itself, so a new layout changes the item's
        // geometry as well as its picture, and the scene has to hear of both.
        prepareGeometryChange();
        update();
    });
}

// This only schedules a repaint: drawn(), labelsDrawn() and rowMarksDrawn() keep describing the
// old marks until paint has run.
void PlotMarks::setMarks(std::vector<Mark> marks) {
    marks_ = std::move(marks);
    update();
}

QRectF PlotMarks::boundingRect() const {
    return chart_->plotArea();
}

namespace {

// The axes are linear: two points mapped by the chart give every other one.
struct Mapping {
    // The origin is the pixel position of value (0, 0) and scale is pixels per axis unit. Pixels
    // count downwards, so the y scale is negative: with 15 mmol/L over 300 pixels it is -20, and
    // 3.9 lands 78 pixels above zero.
    QPointF origin, scale;
    QPointF operator()(const QPointF& v) const {
        return {origin.x() + v.x() * scale.x(), origin.y() + v.y() * scale.y()};
    }
};

Mapping MappingOf(QChart* chart, QAbstractSeries* series) {
    const QPointF a = chart->mapToPosition(QPointF(0, 0), series);
    // The points lie far apart in x because an axis counting in milliseconds moves far less than a
    // pixel per unit. Neither has to be inside the visible range.
    const QPointF b = chart->mapToPosition(QPointF(1e9, 10), series);
    return {a, QPointF((b.x() - a.x()) / 1e9, (b.y() - a.y()) / 10)};
}

} // namespace

// Goes through the marks once, in order, thinning dots by grid cell and triangles by the room left
// in their row. The mappings are taken anew at each paint, so a changed axis range needs no other
// bookkeeping.
void PlotMarks::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = chart_->plotArea();
    painter->save();
    painter->setClipRect(area);
    painter->setRenderHint(QPainter::Antialiasing);
    // One cell per half mark: a dot landing on a cell already drawn in its kind adds nothing.
    const qreal cell = std::max<qreal>(1, size_ / 2);
    // The extra cells make room for dots centred just outside the plot. With size 6 both the cell
    // and the margin are 3 pixels, so a dot 3 pixels left of the plot gets column -1 + 1 = 0.
    const int columns = int(area.width() / cell) + 2;
    const int rows = int(area.height() / cell) + 2;
    // Each kind has its own grid, so a dot never hides one of another colour. A grid is allocated
    // only when the first dot of its kind turns up.
    std::vector<std::vector<bool>> taken(kinds_.size());
    const qreal r = size_ / 2;
    int rowCount = 0;
    for (const Kind& kind : kinds_)
        rowCount = std::max(rowCount, kind.row + 1);
    // Starting far to the left lets the first mark and label of each row pass the spacing tests.
    std::vector<qreal> lastMarkEnd(size_t(rowCount), -1e9);
    std::vector<qreal> lastLabelEnd(size_t(rowCount), -1e9);
    drawn_ = 0;
    labelsDrawn_.clear();
    rowMarksDrawn_.clear();
    const QFontMetricsF metrics(painter->font());
    std::vector<Mapping> mappings;
    for (const Kind& kind : kinds_)
        mappings.push_back(MappingOf(chart_, kind.legend));
    for (const Mark& m : marks_) {
        const Kind& kind = kinds_[size_t(m.kind)];
        const QPointF p = mappings[size_t(m.kind)](m.value);
        // The margin of half a mark keeps those whose centre is just outside but whose edge still
        // shows; the clip cuts off the rest.
        if (!area.adjusted(-r, -r, r, r).contains(p)) continue;
        if (kind.shape == Dot) {
            const int cx = int((p.x() - area.left()) / cell) + 1;
            const int cy = int((p.y() - area.top()) / cell) + 1;
            // Near the right and bottom margins the rounding can give a cell one past the grid,
            // which would index outside the vector.
            if (cx < 0 || cy < 0 || cx >= columns || cy >= rows) continue;
            std::vector<bool>& cells = taken[size_t(m.kind)];
            if (cells.empty()) cells.resize(size_t(columns) * size_t(rows));
            std::vector<bool>::reference seen = cells[size_t(cy) * size_t(columns) + size_t(cx)];
            if (seen) continue;
            seen = true;
        }
        qreal& markEnd = lastMarkEnd[size_t(kind.row)];
        // Keeps the row's end from before this mark claims its own room, since a label moved to
        // the left must clear the previous mark rather than this one.
        const qreal before = markEnd;
        if (kind.shape != Dot) {
            // With size 9, a mark at 100 ends at 104.5, so one at 109 is skipped and one at 110 is
            // drawn. This relies on ascending x within the row: a mark out of order would be
            // dropped as overlapping. Its label goes with it.
            if (p.x() - r < markEnd + 1) continue;
            markEnd = p.x() + r;
        }
        ++drawn_;
        painter->setPen(Qt::NoPen);
        painter->setBrush(kind.colour);
        if (kind.shape == Dot) {
            painter->drawEllipse(p, r, r);
        } else {
            // Pixel y grows downwards, so a negative offset puts the tip at the top, with the base
            // on the opposite side.
            const qreal tip = kind.shape == TriangleUp ? -r : r;
            const QPointF corners[] = {
                {p.x(), p.y() + tip}, {p.x() - r, p.y() - tip}, {p.x() + r, p.y() - tip}};
            painter->drawPolygon(corners, 3);
            rowMarksDrawn_.push_back(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
        }
        // The mark is already drawn and counted, so from here on a continue drops only its label.
        if (m.label.isEmpty()) continue;
        const qreal width = metrics.horizontalAdvance(m.label);
        // Above a meal's mark; right of a dose's, which sits in its row; inside the plot.
        QPointF at = kind.shape == TriangleUp ? QPointF(p.x() - width / 2, p.y() - r - 2)
                                              : QPointF(p.x() + r + 2, p.y() + metrics.ascent() / 2 - 1);
        // A label past the right edge is shifted back inside for a meal, but moves to the other
        // side of the mark for a dose, where shifting would cover the triangle.
        if (at.x() + width > area.right())
            at.setX(kind.shape == TriangleUp ? area.right() - width : p.x() - r - 2 - width);
        at.setX(std::max(at.x(), area.left()));
        qreal& labelEnd = lastLabelEnd[size_t(kind.row)];
        if (at.x() < labelEnd + 4) continue;
        const bool beside = kind.shape == TriangleDown;
        // A label in the row is never drawn over a mark: not over the one before it, and the
        // marks after it keep clear of it.
        if (beside && at.x() < p.x() && at.x() < before + 2) continue;
        painter->setPen(kind.colour.darker(140));
        painter->drawText(at, m.label);
        labelEnd = at.x() + width;
        // Reserves the label's room against later triangles. A mark at 100 with size 9 and a label
        // 14 wide has text from 106.5 to 120.5, so the next triangle's left corner must be at
        // 123.5 or beyond.
        if (beside) markEnd = std::max(markEnd, labelEnd + 2);
        // Text is placed by its baseline, so the rectangle's top is one ascent higher.
        labelsDrawn_.push_back({m.label, QRectF(at.x(), at.y() - metrics.ascent(), width, metrics.height())});
    }
    painter->restore();
}

namespace {

// Where the drawn colours change, in mmol/L: 3.0, the range's edges and 13.9, or the mg/dL edges.
std::vector<double> BandEdges(const GlucoseOptions& glucose) {
    const GlucoseRange range = RangeOf(glucose.targets);
    // The mg/dL edges are whole mg/dL numbers converted back, because the chart is in mmol/L. The
    // list must ascend, as DayBands::paint walks it from the bottom up.
    if (glucose.units == GlucoseUnit::MgPerDl)
        return {54 / MgPerMmol, range.lowMg / MgPerMmol, range.highMg / MgPerMmol, 250 / MgPerMmol};
    return {3.0, range.low, range.high, 13.9};
}

} // namespace

DayBands::DayBands(QChart* chart, QScatterSeries* placer, const GlucoseOptions& glucose)
    : QGraphicsObject(chart), chart_(chart), placer_(placer), edges_(BandEdges(glucose)) {
    setZValue(5); // over the target band, under the marks
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        prepareGeometryChange();
        update();
    });
}

// The three vectors run in parallel, and paint reads starts and ends at every index of days, so
// they must be at least as long. Days must come in ascending order for the merging to group
// neighbours.
void DayBands::setDays(std::vector<DaySummary> days, std::vector<double> starts, std::vector<double> ends) {
    days_ = std::move(days);
    starts_ = std::move(starts);
    ends_ = std::move(ends);
    update();
}

QRectF DayBands::boundingRect() const {
    return chart_->plotArea();
}

void DayBands::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = chart_->plotArea();
    painter->save();
    painter->setClipRect(area);
    drawn_ = 0;
    const Mapping map = MappingOf(chart_, placer_);
    const auto yOf = [&](double mmol) { return map(QPointF(0, mmol)).y(); };
    // A band is at least this wide; narrower days share one.
    constexpr qreal MinWidth = 3;
    // Gathered by colour and drawn in one call each: a call per rectangle costs more than the
    // filling.
    std::vector<std::vector<QRectF>> segments(edges_.size() + 1);
    std::vector<QRectF> medianTicks;
    // Cuts one band at the colour edges and collects the pieces without painting. For a day
    // starting at 3.5 with edges 3.0 and 3.9, the first band is passed over because it ends below
    // the low; the second gives 3.5 to 3.9, and the next piece starts at 3.9.
    const auto draw = [&](qreal left, qreal right, double low, double high, double median) {
        const qreal dayWidth = right - left;
        // Wide days keep a gap between their bands.
        const qreal inset = dayWidth > 8 ? dayWidth * 0.15 : 0;
        // A day 20 pixels wide loses 3 on each side and keeps 14; at 8 pixels or less neighbouring
        // days touch.
        const qreal x0 = left + inset, x1 = right - inset;
        double from = low;
        for (size_t band = 0; band <= edges_.size() && from <= high; ++band) {
            const double to = band < edges_.size() ? std::min(high, edges_[band]) : high;
            if (to < from) continue;
            // The half pixel at each end keeps a day whose low equals its high visible as a line
            // one pixel high.
            segments[band].push_back(QRectF(QPointF(x0, yOf(to) - 0.5), QPointF(x1, yOf(from) + 0.5)));
            from = to;
        }
        medianTicks.push_back(QRectF(x0, yOf(median) - 1, x1 - x0, 2));
        ++drawn_;
    };
    qreal left = 0, right = 0;
    double low = 0, high = 0;
    std::vector<double> medians;
    // Closes the open group, if there is one; an empty medians list means none is open. The values
    // are sorted before Percentile picks the middle, and each day weighs the same whatever its
    // number of readings.
    const auto flush = [&] {
        if (medians.empty()) return;
        std::sort(medians.begin(), medians.end());
        draw(left, right, low, high, Percentile(medians, 0.5));
        medians.clear();
    };
    for (size_t i = 0; i < days_.size(); ++i) {
        const qreal x0 = map(QPointF(starts_[i], 0)).x();
        const qreal x1 = map(QPointF(ends_[i], 0)).x();
        if (x1 < area.left() || x0 > area.right()) continue;
        const DaySummary& d = days_[i];
        // Compared with the group's first day, so a group cannot keep growing: for days one pixel
        // wide starting at 0, 1, 2 and 3, the first three share a band and the fourth opens a new
        // one.
        if (!medians.empty() && x0 < left + MinWidth) {
            right = std::max(right, x1);
            low = std::min(low, d.low);
            high = std::max(high, d.high);
        } else {
            flush();
            left = x0;
            right = x1;
            low = d.low;
            high = d.high;
        }
        medians.push_back(d.median);
    }
    // The last group is still open when the loop ends and would otherwise be missing.
    flush();
    painter->setPen(Qt::NoPen);
    for (size_t band = 0; band < segments.size(); ++band) {
        // Lightened rather than see-through: an opaque fill of ten years' bands is many times
        // faster to draw.
        const QColor full = BandColour(int(band));
        // Mixes two thirds of the colour with one third white: 0 becomes 85, 154 becomes 187 and
        // 255 stays 255.
        const auto light = [](int c) { return (c * 170 + 255 * 85) / 255; };
        painter->setBrush(QColor(light(full.red()), light(full.green()), light(full.blue())));
        painter->drawRects(segments[band].data(), int(segments[band].size()));
    }
    // The medians come after all the bands so that no fill covers them.
    painter->setBrush(QColor(0x10, 0x20, 0x60));
    painter->drawRects(medianTicks.data(), int(medianTicks.size()));
    painter->restore();
}

void AddBand(QChart* chart, double x0, double x1, double low, double high, const QColor& colour,
             const QString& name) {
    auto* upper = new QLineSeries;
    auto* lower = new QLineSeries;
    upper->append({{x0, high}, {x1, high}});
    lower->append({{x0, low}, {x1, low}});
    auto* band = new QAreaSeries(upper, lower);
    // An area series does not own its edges.
    upper->setParent(band);
    lower->setParent(band);
    band->setName(name);
    band->setColor(colour);
    band->setBorderColor(colour.darker(115));
    band->setPen(Qt::NoPen);
    chart->addSeries(band);
}

QString TargetBandName(const GlucoseOptions& glucose) {
    return QStringLiteral("Target ") + BandLabel(InRange, RangeOf(glucose.targets), glucose.units);
}

void AddTargetBand(QChart* chart, double x0, double x1, const GlucoseOptions& glucose) {
    const GlucoseRange range = RangeOf(glucose.targets);
    // In mg/dL the band runs between the consensus numbers the legend names.
    const bool mg = glucose.units == GlucoseUnit::MgPerDl;
    // The alpha of 40 out of 255 lets whatever lies behind the band show through.
    AddBand(chart, x0, x1, mg ? range.lowMg / MgPerMmol : range.low,
            mg ? range.highMg / MgPerMmol : range.high, QColor(0, 0xa0, 0, 40), TargetBandName(glucose));
}

namespace {

// An empty point series: the legend's entry for a kind of mark, and its place on the axes.
QScatterSeries* LegendEntry(QChart* chart, const QString& name, const QColor& colour,
                            QScatterSeries::MarkerShape shape, qreal size) {
    auto* entry = new QScatterSeries;
    entry->setName(name);
    entry->setMarkerShape(shape);
    entry->setMarkerSize(size);
    entry->setColor(colour);
    entry->setBorderColor(colour);
    // The chart takes ownership here, and the returned pointer is borrowed by the kind that uses
    // it.
    chart->addSeries(entry);
    return entry;
}

} // namespace

PlotMarks* AddLevelPoints(QChart* chart, qreal markerSize, const GlucoseOptions& glucose) {
    std::vector<PlotMarks::Kind> kinds;
    // Kinds are added in band order, so a band's number is also its kind index, which LevelMarks
    // relies on.
    for (int band = 0; band < BandCount; ++band)
        kinds.push_back({BandColour(band), PlotMarks::Dot,
                         LegendEntry(chart, BandName(band, glucose), BandColour(band),
                                     QScatterSeries::MarkerShapeCircle, markerSize)});
    return new PlotMarks(chart, std::move(kinds), {}, markerSize);
}

std::vector<PlotMarks::Mark> LevelMarks(const std::vector<QPointF>& points, const GlucoseOptions& glucose) {
    const GlucoseRange range = RangeOf(glucose.targets);
    std::vector<PlotMarks::Mark> marks;
    marks.reserve(points.size());
    for (const QPointF& p : points)
        marks.push_back({p, BandOf(p.y(), range, glucose.units), {}});
    return marks;
}

namespace {

const QColor MealColour(0x80, 0x50, 0x20);
const QColor RapidColour(0x30, 0x40, 0xb0);
const QColor LongActingColour(0x70, 0x30, 0x90);
const QColor MixedColour(0x20, 0x80, 0x90);
constexpr qreal EventMarkSize = 9;

// These values index the kinds list in AddEventMarks, so a change of order here must be made there
// too.
enum EventKind { MealKind, RapidKind, LongActingKind, MixedKind };

EventKind KindOf(diary::DoseGroup group) {
    switch (group) {
    case diary::DoseGroup::LongActing:
        return LongActingKind;
    case diary::DoseGroup::Mixed:
        return MixedKind;
    case diary::DoseGroup::Rapid:
        break;
    }
    return RapidKind;
}

// Mixed doses take the default and stand at the rapid level, matching the row number both share in
// AddEventMarks. Kinds at one level need one row, or their marks would not be checked against each
// other.
double LevelOf(EventKind kind) {
    switch (kind) {
    case MealKind:
        return MealMarkLevel;
    case LongActingKind:
        return LongActingMarkLevel;
    default:
        return RapidMarkLevel;
    }
}

QString UnitsLabel(double units) {
    // Four significant digits without trailing zeros: 12 gives "12" and 12.25 gives "12.25".
    return QString::number(units, 'g', 4);
}

// Each row left to right, so a row's room is taken in order.
void SortByRow(std::vector<PlotMarks::Mark>& marks) {
    // Sorting all kinds together also orders each row, and the stable sort keeps marks at the same
    // x in the order they were added.
    std::stable_sort(marks.begin(), marks.end(), [](const PlotMarks::Mark& a, const PlotMarks::Mark& b) {
        return a.value.x() < b.value.x();
    });
}

} // namespace

PlotMarks* AddEventMarks(QChart* chart) {
    const auto kind = [&](const QColor& colour, PlotMarks::Shape shape, const QString& name, int row) {
        return PlotMarks::Kind{
            colour, shape,
            LegendEntry(chart, name, colour, QScatterSeries::MarkerShapeTriangle, EventMarkSize), row};
    };
    std::vector<PlotMarks::Kind> kinds{
        kind(MealColour, PlotMarks::TriangleUp, QStringLiteral("Meal, g carbs"), 0),
        kind(RapidColour, PlotMarks::TriangleDown, QStringLiteral("Rapid insulin, U"), 1),
        kind(LongActingColour, PlotMarks::TriangleDown, QStringLiteral("Long-acting, U"), 2),
        kind(MixedColour, PlotMarks::TriangleDown, QStringLiteral("Mixed insulin, U"), 1),
    };
    return new PlotMarks(chart, std::move(kinds), {}, EventMarkSize);
}

std::vector<PlotMarks::Mark> EventMarks(const ChartEvents& events,
                                        const std::function<double(const QDateTime&)>& x) {
    std::vector<PlotMarks::Mark> marks;
    for (const ChartMeal& m : events.meals)
        marks.push_back(
            {QPointF(x(m.when), MealMarkLevel), MealKind, QString::number(std::lround(m.carbohydrate))});
    for (const ChartDose& d : events.doses) {
        const EventKind kind = KindOf(diary::GroupOf(d.kind));
        marks.push_back({QPointF(x(d.when), LevelOf(kind)), kind, UnitsLabel(d.units)});
    }
    SortByRow(marks);
    return marks;
}

std::vector<PlotMarks::Mark> DayTotalMarks(const std::vector<DayTotals>& days,
                                           const std::function<double(const QDate&)>& x) {
    std::vector<PlotMarks::Mark> marks;
    for (const DayTotals& d : days) {
        const double at = x(d.day);
        // Tests the number of meals rather than the grams, so a day whose meals add up to 0 g
        // still gets a mark, while a dose group with no units gets none.
        if (d.meals > 0)
            marks.push_back(
                {QPointF(at, MealMarkLevel), MealKind, QString::number(std::lround(d.carbohydrate))});
        const std::pair<double, EventKind> doses[] = {
            {d.rapid, RapidKind}, {d.longActing, LongActingKind}, {d.mixed, MixedKind}};
        for (const auto& [units, kind] : doses)
            if (units > 0) marks.push_back({QPointF(at, LevelOf(kind)), kind, UnitsLabel(units)});
    }
    SortByRow(marks);
    return marks;
}

QAbstractAxis* GlucoseAxis(double highest, GlucoseUnit units) {
    QAbstractAxis* axis = nullptr;
    if (units == GlucoseUnit::MgPerDl) {
        auto* categories = new QCategoryAxis;
        // Labels sit on the tick values themselves instead of between them, so each mg/dL number
        // marks its exact level.
        categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        categories->setTitleText(QStringLiteral("mg/dL"));
        axis = categories;
    } else {
        auto* values = new QValueAxis;
        values->setTickType(QValueAxis::TicksDynamic);
        values->setTickAnchor(0);
        values->setLabelFormat(QStringLiteral("%.0f"));
        values->setTitleText(QStringLiteral("mmol/L"));
        axis = values;
    }
    FitGlucoseAxis(axis, highest, units);
    return axis;
}

void FitGlucoseAxis(QAbstractAxis* axis, double highest, GlucoseUnit units) {
    // Half a mmol/L of headroom, but never a top below 15: a highest value of 12 gives 15 and 16.2
    // gives 16.7.
    const double wanted = std::max(15.0, highest + 0.5);
    // QCategoryAxis is itself a QValueAxis, so it must be tested first.
    if (auto* categories = qobject_cast<QCategoryAxis*>(axis); categories && units == GlucoseUnit::MgPerDl) {
        const int step = wanted * MgPerMmol > 450 ? 100 : 50;
        // Rounds up to a whole step: 15 mmol/L is about 270 mg/dL, so the step is 50 and the top
        // 300.
        const int top = int(std::ceil(wanted * MgPerMmol / step)) * step;
        // Old labels must go first, because a category axis ignores a label it already has and a
        // limit not above the last one.
        for (const QString& label : categories->categoriesLabels())
            categories->remove(label);
        categories->setRange(0, top / MgPerMmol);
        categories->setStartValue(0);
        for (int mg = 0; mg <= top; mg += step)
            categories->append(QString::number(mg), mg / MgPerMmol);
    } else if (auto* values = qobject_cast<QValueAxis*>(axis)) {
        // A wanted top of 16.7 takes steps of 2 and ends at 18, while 27 takes steps of 5 and ends
        // at 30.
        const double interval = wanted > 25 ? 5 : wanted > 15 ? 2 : 1;
        // The top is a tick, so the axis ends on a label.
        values->setRange(0, std::ceil(wanted / interval) * interval);
        values->setTickInterval(interval);
    }
}

// The axes join the chart, which then owns them, before any series is attached. Only series
// already on the chart are reached, so one added later has to be attached separately.
void AttachAll(QChart* chart, QAbstractAxis* x, QAbstractAxis* y) {
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

} // namespace chart
