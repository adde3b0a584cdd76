#include "chart/frmDailyPattern.h"

#include "chart/ChartParts.h"

#include <QAreaSeries>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>
#include <algorithm>

using namespace chart;

namespace {

// Each hour's figures stand at the middle of the hour.
qreal HourCentre(const HourStats& h) {
    return h.hour + 0.5;
}

QLineSeries* Line(const std::vector<HourStats>& hours, double HourStats::*field) {
    auto* line = new QLineSeries;
    for (const HourStats& h : hours)
        line->append(HourCentre(h), h.*field);
    return line;
}

void AddPercentileBand(QChart* chart, const std::vector<HourStats>& hours, double HourStats::*low,
                       double HourStats::*high, const QColor& colour, const QString& name) {
    auto* band = new QAreaSeries(Line(hours, high), Line(hours, low));
    // An area series does not own its edges.
    band->upperSeries()->setParent(band);
    band->lowerSeries()->setParent(band);
    band->setName(name);
    band->setColor(colour);
    band->setPen(Qt::NoPen);
    chart->addSeries(band);
}

} // namespace

frmDailyPattern::frmDailyPattern(const ReportContext& context, QWidget* parent)
    : ChartDialog(new QChart, QStringLiteral("Daily Pattern"), context.databasePath, parent),
      readings_(ReadReadings(context.databasePath, context.range)), hours_(HourlyPattern(readings_)) {
    QChart* c = chart();
    UseEnglishLabels(c);
    c->setTitle(readings_.empty() ? NoReadingsTitle
                                  : QStringLiteral("Daily Pattern ") + DateRangeText(readings_) +
                                        QStringLiteral(" (%1 readings)").arg(readings_.size()));

    AddBand(c, 0, 24, TargetLow, TargetHigh, QColor(0, 0xa0, 0, 40), TargetBandName(context.glucose.units));
    if (!hours_.empty()) {
        AddPercentileBand(c, hours_, &HourStats::p5, &HourStats::p95, QColor(0x40, 0x70, 0xd0, 45),
                          QStringLiteral("5% to 95%"));
        AddPercentileBand(c, hours_, &HourStats::p25, &HourStats::p75, QColor(0x40, 0x70, 0xd0, 110),
                          QStringLiteral("25% to 75%"));
    }
    points_ = AddLevelPoints(
        c, readings_, [](const ChartReading& r) { return HourOfDay(r.when); },
        readings_.size() > 2000 ? 3 : 5, context.glucose.units);
    if (!hours_.empty()) {
        QLineSeries* median = Line(hours_, &HourStats::median);
        median->setName(QStringLiteral("Median"));
        median->setPen(QPen(QColor(0x10, 0x20, 0x60), 2.5));
        c->addSeries(median);
    }

    auto* x = new QValueAxis;
    x->setRange(0, 24);
    x->setTickCount(9); // every 3 hours
    x->setMinorTickCount(2);
    x->setLabelFormat(QStringLiteral("%02.0f:00"));
    x->setTitleText(QStringLiteral("Time of day"));
    double highest = 0;
    for (const ChartReading& r : readings_)
        highest = std::max(highest, r.mmol);
    AttachAll(c, x, GlucoseAxis(highest, context.glucose.units));
    c->legend()->setAlignment(Qt::AlignBottom);
}
