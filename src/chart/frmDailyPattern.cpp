/*
 * Draws the readings of a date range on a 0 to 24 hour axis. The constructor does all the work
 * once: the diary is read in the initialiser list, then the target band, the percentile bands, the
 * reading marks and the median are added in that order, the wide shapes ahead of the marks and the
 * line they might cover. The axes come last, when the series are in the chart and the highest
 * reading is known.
 */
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
    // Hour 0 is placed at 0.5 and hour 23 at 23.5, so the curves keep inside the 0 to 24 axis.
    return h.hour + 0.5;
}

// The member pointer picks the figure to plot, so one loop serves the median and the band edges.
// The caller takes the new series and must give it an owner.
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
      pattern_(diary::ReadDailyPattern(context.databasePath, context.range)) {
    QChart* c = chart();
    UseEnglishLabels(c);
    // The range's end day is not part of it, so a day is added to keep the last reading's day in
    // the text.
    c->setTitle(pattern_.readings == 0 ? NoReadingsTitle
                                       : QStringLiteral("Daily Pattern ") +
                                             RangeText(DateRange(pattern_.first, pattern_.last.addDays(1))) +
                                             QStringLiteral(" (%1 readings)").arg(pattern_.readings));
    const std::vector<HourStats>& hours = pattern_.hours;

    AddTargetBand(c, 0, 24, context.glucose);
    if (!hours.empty()) {
        AddPercentileBand(c, hours, &HourStats::p5, &HourStats::p95, QColor(0x40, 0x70, 0xd0, 45),
                          QStringLiteral("5% to 95%"));
        AddPercentileBand(c, hours, &HourStats::p25, &HourStats::p75, QColor(0x40, 0x70, 0xd0, 110),
                          QStringLiteral("25% to 75%"));
    }
    points_ = AddLevelPoints(c, pattern_.readings > 2000 ? 3 : 5, context.glucose);
    std::vector<QPointF> places;
    places.reserve(pattern_.places.size());
    // Stays 0 when there are no readings, and is then passed on to the glucose axis as it is.
    double highest = 0;
    for (const diary::DayTimeLevel& p : pattern_.places) {
        places.emplace_back(p.hour, p.mmol);
        highest = std::max(highest, p.mmol);
    }
    points_->setMarks(LevelMarks(places, context.glucose));
    if (!hours.empty()) {
        QLineSeries* median = Line(hours, &HourStats::median);
        median->setName(QStringLiteral("Median"));
        median->setPen(QPen(QColor(0x10, 0x20, 0x60), 2.5));
        c->addSeries(median);
    }

    auto* x = new QValueAxis;
    x->setRange(0, 24);
    x->setTickCount(9); // every 3 hours
    // Two minor ticks cut each 3 hour step into single hours.
    x->setMinorTickCount(2);
    x->setLabelFormat(QStringLiteral("%02.0f:00"));
    x->setTitleText(QStringLiteral("Time of day"));
    AttachAll(c, x, GlucoseAxis(highest, context.glucose.units));
    c->legend()->setAlignment(Qt::AlignBottom);
}
