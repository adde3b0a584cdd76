#include "chart/ChartParts.h"

#include "ui/core/Values.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace chart {

QColor StyleColour(LineStyles style) {
    // The colours the report list draws its lines in.
    if (style.testFlag(LineStyle::Green)) return QColor(0, 0x80, 0);
    if (style.testFlag(LineStyle::Blue)) return QColor(0, 0, 0xc0);
    if (style.testFlag(LineStyle::Red)) return QColor(0xc0, 0, 0);
    return Qt::black;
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

void AddLevelPoints(QChart* chart, const std::vector<ChartReading>& readings,
                    const std::function<double(const ChartReading&)>& x, qreal markerSize,
                    GlucoseUnit units) {
    struct Level {
        LineStyles style;
        const char* mmol;
        const char* mgdl;
    };
    for (const Level level :
         {Level{LineStyle::Red, "Below 4.0", "Below 72"}, Level{LineStyle::Blue, "4.0 to 8.0", "72 to 144"},
          Level{LineStyle::Green, "Above 8.0", "Above 144"}}) {
        auto* points = new QScatterSeries;
        points->setName(QString::fromLatin1(units == GlucoseUnit::MgPerDl ? level.mgdl : level.mmol));
        points->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        points->setMarkerSize(markerSize);
        points->setColor(StyleColour(level.style));
        points->setBorderColor(StyleColour(level.style));
        QList<QPointF> list;
        for (const ChartReading& r : readings)
            if (LevelStyle(r.mmol) == level.style) list.append(QPointF(x(r), r.mmol));
        points->replace(list);
        chart->addSeries(points);
    }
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
