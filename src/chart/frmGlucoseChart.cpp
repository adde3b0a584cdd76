#include "chart/frmGlucoseChart.h"

#include "base/Clock.h"
#include "chart/ChartParts.h"

#include <QChart>
#include <QDateTimeAxis>
#include <QLegend>
#include <QValueAxis>
#include <algorithm>

using namespace chart;

namespace {

constexpr qint64 HourMs = 3600 * 1000;
constexpr qint64 DayMs = 24 * HourMs;

// The axis counts milliseconds and prints them in local time; a wall-clock date value is placed
// at the local instant with the same reading, so the labels show the time as it was entered.
qreal AxisPosition(const QDateTime& when) {
    return qreal(QDateTime(when.date(), when.time()).toMSecsSinceEpoch());
}

// The same for many times: the zone is asked once a day (it reads the system's zone file each
// time), except in the small hours, when a change of summer time can fall.
class AxisPositions {
  public:
    qreal operator()(const QDateTime& when) {
        if (when.time().hour() < 5) return AxisPosition(when);
        if (when.date() != day_) {
            day_ = when.date();
            offsetMs_ = qint64(QDateTime(day_, QTime(12, 0)).offsetFromUtc()) * 1000;
        }
        return qreal(when.toMSecsSinceEpoch() - offsetMs_);
    }

  private:
    QDate day_;
    qint64 offsetMs_ = 0;
};

// What the axis spans: the readings with a little room either side, or for a range without
// readings its days (the last week for all data).
std::pair<qint64, qint64> TimeSpan(const std::vector<ChartReading>& readings, const ReportContext& context) {
    if (readings.empty()) {
        const DateRange& range = context.range;
        if (!range.all() && !range.empty())
            return {qint64(AxisPosition(range.start())), qint64(AxisPosition(range.stop()))};
        const QDateTime now = Clock::now();
        return {qint64(AxisPosition(now.addDays(-7))), qint64(AxisPosition(now))};
    }
    const auto first = qint64(AxisPosition(readings.front().when));
    const auto last = qint64(AxisPosition(readings.back().when));
    const qint64 room = std::max<qint64>(HourMs, (last - first) / 50);
    return {first - room, last + room};
}

QString LabelFormat(qint64 spanMs) {
    if (spanMs <= 3 * DayMs) return QStringLiteral("dd MMM hh:mm");
    if (spanMs <= 400 * DayMs) return QStringLiteral("dd MMM");
    return QStringLiteral("MMM yyyy");
}

} // namespace

frmGlucoseChart::frmGlucoseChart(const ReportContext& context, QWidget* parent)
    : ChartDialog(new QChart, QStringLiteral("Glucose Chart"), context.databasePath, parent),
      readings_(ReadReadings(context.databasePath, context.range)) {
    QChart* c = chart();
    UseEnglishLabels(c);
    c->setTitle(readings_.empty() ? NoReadingsTitle
                                  : QStringLiteral("Blood Sugar Readings ") + DateRangeText(readings_));

    const auto [from, to] = TimeSpan(readings_, context);
    AddBand(c, qreal(from), qreal(to), TargetLow, TargetHigh, QColor(0, 0xa0, 0, 40),
            TargetBandName(context.glucose.units));
    // Dense sensor data wants small points; a few meter readings can be seen at a glance.
    const qreal marker = readings_.size() > 2000 ? 4 : readings_.size() > 300 ? 6 : 8;
    AxisPositions position;
    points_ = AddLevelPoints(
        c, readings_, [&](const ChartReading& r) { return position(r.when); }, marker, context.glucose.units);
    // What was eaten and injected, along the time axis under the readings.
    meals_ = AddMealMarks(c, ReadMeals(context.databasePath, context.range),
                          [&](const ChartMeal& m) { return position(m.when); });

    auto* x = new QDateTimeAxis;
    x->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    x->setFormat(LabelFormat(to - from));
    x->setTickCount(8);
    double highest = 0;
    for (const ChartReading& r : readings_)
        highest = std::max(highest, r.mmol);
    AttachAll(c, x, GlucoseAxis(highest, context.glucose.units));
    c->legend()->setAlignment(Qt::AlignBottom);
}
