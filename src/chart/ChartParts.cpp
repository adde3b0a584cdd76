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

QString BandName(int band, GlucoseUnit units) {
    return BandLabel(GlucoseBand(std::clamp(band, 0, int(BandCount) - 1)), {}, units);
}

PlotMarks::PlotMarks(QChart* chart, std::vector<Kind> kinds, std::vector<Mark> marks, qreal size)
    : QGraphicsObject(chart), chart_(chart), kinds_(std::move(kinds)), marks_(std::move(marks)), size_(size) {
    setZValue(10); // over the bands and lines
    connect(chart, &QChart::plotAreaChanged, this, [this] {
        prepareGeometryChange();
        update();
    });
}

QRectF PlotMarks::boundingRect() const {
    return chart_->plotArea();
}

void PlotMarks::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = chart_->plotArea();
    painter->save();
    painter->setClipRect(area);
    painter->setRenderHint(QPainter::Antialiasing);
    // One cell per half mark: a mark landing on a cell already drawn in its kind adds nothing.
    const qreal cell = std::max<qreal>(1, size_ / 2);
    const int columns = int(area.width() / cell) + 2;
    const int rows = int(area.height() / cell) + 2;
    std::vector<std::vector<bool>> taken(kinds_.size(), std::vector<bool>(size_t(columns) * size_t(rows)));
    const qreal r = size_ / 2;
    std::vector<qreal> lastLabelEnd(kinds_.size(), -1e9); // each kind's labels keep a row of their own
    drawn_ = 0;
    const QFontMetricsF metrics(painter->font());
    // The axes are linear: two points mapped by the chart give every other one.
    struct Mapping {
        QPointF origin, scale;
    };
    std::vector<Mapping> mappings;
    for (const Kind& kind : kinds_) {
        const QPointF a = chart_->mapToPosition(QPointF(0, 0), kind.legend);
        const QPointF b = chart_->mapToPosition(QPointF(1e9, 10), kind.legend);
        mappings.push_back({a, QPointF((b.x() - a.x()) / 1e9, (b.y() - a.y()) / 10)});
    }
    for (const Mark& m : marks_) {
        const Kind& kind = kinds_[size_t(m.kind)];
        const Mapping& map = mappings[size_t(m.kind)];
        const QPointF p(map.origin.x() + m.value.x() * map.scale.x(),
                        map.origin.y() + m.value.y() * map.scale.y());
        if (!area.adjusted(-r, -r, r, r).contains(p)) continue;
        const int cx = int((p.x() - area.left()) / cell) + 1;
        const int cy = int((p.y() - area.top()) / cell) + 1;
        if (cx < 0 || cy < 0 || cx >= columns || cy >= rows) continue;
        std::vector<bool>::reference seen = taken[size_t(m.kind)][size_t(cy) * size_t(columns) + size_t(cx)];
        if (seen) continue;
        seen = true;
        ++drawn_;
        painter->setPen(Qt::NoPen);
        painter->setBrush(kind.colour);
        if (kind.shape == Dot) {
            painter->drawEllipse(p, r, r);
        } else {
            const qreal tip = kind.shape == TriangleUp ? -r : r;
            const QPointF corners[] = {
                {p.x(), p.y() + tip}, {p.x() - r, p.y() - tip}, {p.x() + r, p.y() - tip}};
            painter->drawPolygon(corners, 3);
        }
        // A label only where the marks are far enough apart to read it.
        qreal& labelEnd = lastLabelEnd[size_t(m.kind)];
        if (!m.label.isEmpty() && p.x() - r > labelEnd + 4) {
            const qreal width = metrics.horizontalAdvance(m.label);
            // Above a meal's mark; right of a dose's, which sits on the axis.
            const QPointF at = kind.shape == TriangleUp
                                   ? QPointF(p.x() - width / 2, p.y() - r - 2)
                                   : QPointF(p.x() + r + 2, p.y() + metrics.ascent() / 2 - 1);
            painter->setPen(kind.colour.darker(140));
            painter->drawText(at, m.label);
            labelEnd = at.x() + width;
        }
    }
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

QString TargetBandName(GlucoseUnit units) {
    return QStringLiteral("Target ") + BandLabel(InRange, {}, units);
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
    chart->addSeries(entry);
    return entry;
}

} // namespace

PlotMarks* AddLevelPoints(QChart* chart, const std::vector<ChartReading>& readings,
                          const std::function<double(const ChartReading&)>& x, qreal markerSize,
                          GlucoseUnit units) {
    std::vector<PlotMarks::Kind> kinds;
    for (int band = 0; band < BandCount; ++band)
        kinds.push_back({BandColour(band), PlotMarks::Dot,
                         LegendEntry(chart, BandName(band, units), BandColour(band),
                                     QScatterSeries::MarkerShapeCircle, markerSize)});
    std::vector<PlotMarks::Mark> marks;
    marks.reserve(readings.size());
    for (const ChartReading& r : readings)
        marks.push_back({QPointF(x(r), r.mmol), BandOf(r.mmol, {}, units), {}});
    return new PlotMarks(chart, std::move(kinds), std::move(marks), markerSize);
}

PlotMarks* AddMealMarks(QChart* chart, const std::vector<ChartMeal>& meals,
                        const std::function<double(const ChartMeal&)>& x) {
    const QColor mealColour(0x80, 0x50, 0x20);
    const QColor doseColour(0x30, 0x40, 0xb0);
    constexpr qreal size = 9;
    std::vector<PlotMarks::Kind> kinds{
        {mealColour, PlotMarks::TriangleUp,
         LegendEntry(chart, QStringLiteral("Meal, g carbohydrate"), mealColour,
                     QScatterSeries::MarkerShapeTriangle, size)},
        {doseColour, PlotMarks::TriangleDown,
         LegendEntry(chart, QStringLiteral("Insulin, units"), doseColour, QScatterSeries::MarkerShapeTriangle,
                     size)},
    };
    std::vector<PlotMarks::Mark> marks;
    for (const ChartMeal& m : meals) {
        marks.push_back({QPointF(x(m), MealMarkLevel), 0, QString::number(std::lround(m.carbohydrate))});
        if (m.dose != 0) marks.push_back({QPointF(x(m), DoseMarkLevel), 1, QString::number(m.dose, 'g', 3)});
    }
    return new PlotMarks(chart, std::move(kinds), std::move(marks), size);
}

QAbstractAxis* GlucoseAxis(double highest, GlucoseUnit units) {
    const double wanted = std::max(15.0, highest + 0.5);
    if (units == GlucoseUnit::MgPerDl) {
        auto* axis = new QCategoryAxis;
        const int step = wanted * MgPerMmol > 450 ? 100 : 50;
        const int top = int(std::ceil(wanted * MgPerMmol / step)) * step;
        axis->setRange(0, top / MgPerMmol);
        axis->setStartValue(0);
        for (int mg = 0; mg <= top; mg += step)
            axis->append(QString::number(mg), mg / MgPerMmol);
        axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        axis->setTitleText(QStringLiteral("mg/dL"));
        return axis;
    }
    auto* axis = new QValueAxis;
    const double interval = wanted > 25 ? 5 : wanted > 15 ? 2 : 1;
    // The top is a tick, so the axis ends on a label.
    const double top = std::ceil(wanted / interval) * interval;
    axis->setRange(0, top);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(interval);
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setTitleText(QStringLiteral("mmol/L"));
    return axis;
}

void AttachAll(QChart* chart, QAbstractAxis* x, QAbstractAxis* y) {
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : chart->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
}

QString DateRangeText(const std::vector<ChartReading>& readings) {
    if (readings.empty()) return {};
    const QString pattern = QStringLiteral("dd/mm/yyyy");
    const QString first = values::Format(readings.front().when, pattern);
    const QString last = values::Format(readings.back().when, pattern);
    return first == last ? first : first + QStringLiteral(" to ") + last;
}

} // namespace chart
