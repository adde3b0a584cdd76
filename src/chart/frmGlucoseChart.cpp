/*
 * Shows a movable time window over the diary's readings. Buttons, keys, wheel and drag end in
 * moveTo, which limits the window, sets the axis, loads what is lacking and refreshes the title.
 * Up to FineDays the window draws single readings and events, read with a margin around it; beyond
 * that it draws one band per day from summaries read once. Positions are milliseconds of local
 * instants, while the diary and the public methods use wall-clock values, so times are converted
 * on the way in and out.
 */
#include "chart/frmGlucoseChart.h"

#include "base/Clock.h"
#include "base/Values.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLegend>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimeZone>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

using namespace chart;

namespace {

constexpr qint64 HourMs = 3600 * 1000;
constexpr qint64 DayMs = 24 * HourMs;
constexpr qint64 MinSpanMs = 2 * HourMs;

// The axis counts milliseconds and prints them in local time; a wall-clock date value is placed
// at the local instant with the same reading, so the labels show the time as it was entered.
qint64 AxisPosition(const QDateTime& when) {
    // Just the date and time fields are taken over; the zone of the value passed in is dropped and
    // the system's local zone put in its place.
    return QDateTime(when.date(), when.time()).toMSecsSinceEpoch();
}

// The wall-clock date value at an axis position.
QDateTime WallClock(qint64 position) {
    // Undoes AxisPosition, so the result can be compared directly with the times of the readings.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(position);
    return values::MakeDate(local.date(), local.time());
}

// The same for many times: the zone is asked once a day, except in the small hours, when a
// change of summer time can fall. The zone object keeps its rules; a local QDateTime reads the
// system's zone file each time.
class AxisPositions {
  public:
    qreal operator()(const QDateTime& when) {
        if (when.time().hour() < 5) return qreal(AxisPosition(when));
        // The value counts its wall-clock time as if it were UTC, so taking off the zone's offset
        // gives the true instant. With an offset of one hour, 12:00 becomes 11:00 UTC, which the
        // axis prints as 12:00 again.
        return qreal(when.toMSecsSinceEpoch() - offsetOf(when.date()));
    }
    // A day's 00:00 by its noon's offset: an hour out only on a day the clocks change.
    qreal dayStart(const QDate& day) {
        return qreal(values::MakeDate(day, QTime(0, 0)).toMSecsSinceEpoch() - offsetOf(day));
    }

  private:
    // Remembers one day at a time. Times in date order ask the zone once per day; in mixed order
    // the answers are the same but the lookups more frequent.
    qint64 offsetOf(const QDate& day) {
        if (day != day_) {
            day_ = day;
            offsetMs_ = qint64(zone_.offsetFromUtc(values::MakeDate(day_, QTime(12, 0)))) * 1000;
        }
        return offsetMs_;
    }
    QTimeZone zone_ = QTimeZone::systemTimeZone();
    QDate day_;
    qint64 offsetMs_ = 0;
};

// The axis's ticks fall on round wall-clock times: whole hours, days, weeks from a Monday,
// months or years, the finest step that leaves at most `most` ticks in the window.
struct Step {
    enum Unit { Hours, Days, Months, Years } unit;
    int count;
};

// Month and year steps start from the first of a month, as FirstTick sets them, so addMonths and
// addYears have no day such as the 31st to shorten.
QDateTime Advance(const QDateTime& t, const Step& step) {
    switch (step.unit) {
    case Step::Hours:
        return t.addSecs(qint64(step.count) * 3600);
    case Step::Days:
        return t.addDays(step.count);
    case Step::Months:
        return t.addMonths(step.count);
    case Step::Years:
        return t.addYears(step.count);
    }
    return t;
}

// The first tick of the step at or before the wall-clock time.
QDateTime FirstTick(const QDateTime& t, const Step& step) {
    const QDate d = t.date();
    switch (step.unit) {
    case Step::Hours:
        // Whole division rounds down to a multiple of the step: 17:40 with a 6 hour step gives 17
        // / 6 * 6 = 12, so 12:00.
        return values::MakeDate(d, QTime(t.time().hour() / step.count * step.count, 0));
    case Step::Days: {
        // Weeks start on a Monday; other steps count days since 01/01/1970.
        const qint64 day = values::DaysSince1970(d);
        const qint64 anchor = step.count % 7 == 0 ? 4 : 0; // 05/01/1970 was a Monday
        // The remainder is made non-negative before it is taken off, because % keeps the sign of a
        // negative number. Saturday 03/01/1970 is day 2: with weeks, (2 - 4) % 7 is -2, which
        // becomes 5, and 2 - 5 = -3 is Monday 29/12/1969. Without that correction the tick would
        // land after the date.
        const qint64 first = day - (((day - anchor) % step.count) + step.count) % step.count;
        return values::MakeDate(values::DateOfDaysSince1970(first));
    }
    case Step::Months:
        // Months are counted from 0 for the rounding and from 1 again afterwards: August with a
        // step of 3 gives 7 / 3 * 3 + 1 = 7, so 1 July.
        return values::MakeDate(d.year(), (d.month() - 1) / step.count * step.count + 1, 1);
    case Step::Years:
        return values::MakeDate(d.year() / step.count * step.count, 1, 1);
    }
    return t;
}

QString TickLabel(const QDateTime& t, const Step& step) {
    if (step.unit == Step::Years) return t.toString(QStringLiteral("yyyy"));
    if (step.unit == Step::Months) return t.toString(QStringLiteral("MMM yyyy"));
    // Among hourly ticks, midnight falls through to the date, which shows where a new day begins.
    if (step.unit == Step::Hours && t.time() != QTime(0, 0)) return t.toString(QStringLiteral("hh:mm"));
    return t.toString(QStringLiteral("dd MMM"));
}

} // namespace

std::vector<frmGlucoseChart::Tick> frmGlucoseChart::TicksOf(const QDateTime& from, const QDateTime& to,
                                                            int most) {
    // Must stay in order from finest to coarsest, since the first step that fits is taken.
    static const Step steps[] = {{Step::Hours, 1},  {Step::Hours, 2},  {Step::Hours, 3},  {Step::Hours, 6},
                                 {Step::Hours, 12}, {Step::Days, 1},   {Step::Days, 2},   {Step::Days, 7},
                                 {Step::Days, 14},  {Step::Months, 1}, {Step::Months, 2}, {Step::Months, 3},
                                 {Step::Months, 6}, {Step::Years, 1},  {Step::Years, 2},  {Step::Years, 5},
                                 {Step::Years, 10}, {Step::Years, 50}};
    std::vector<Tick> ticks;
    for (const Step& step : steps) {
        ticks.clear();
        // Stops as soon as there is one tick too many, so trying hours on a window of years stays
        // cheap. From 08:30 to 08:30 the next day with most = 7, the 3 hour step gives eight ticks
        // from 09:00 to 06:00 and is refused; the 6 hour step gives 12:00, 18:00, 00:00 and 06:00
        // and is taken. A first tick before the window is stepped over, not counted.
        for (QDateTime t = FirstTick(from, step); t <= to && int(ticks.size()) <= most; t = Advance(t, step))
            if (t >= from) ticks.push_back({t, TickLabel(t, step)});
        if (int(ticks.size()) <= most) break;
    }
    return ticks;
}

namespace {} // namespace

frmGlucoseChart::frmGlucoseChart(const ReportContext& context, QWidget* parent)
    : ChartDialog(new QChart, QStringLiteral("Glucose Chart"), context.databasePath, parent),
      context_(context), span_(diary::FirstAndLastReading(context.databasePath)) {
    QChart* c = chart();
    UseEnglishLabels(c);

    // The filter range, or with all dates every reading (the last week of an empty diary).
    const DateRange& range = context.range;
    qint64 from = 0, to = 0;
    // An empty filter range, or all dates with no readings, ends in the last branch with the past
    // seven days.
    if (!range.all() && !range.empty()) {
        from = AxisPosition(range.start());
        to = AxisPosition(range.stop());
    } else if (range.all() && span_) {
        from = AxisPosition(span_->first);
        to = AxisPosition(span_->last);
    } else {
        const QDateTime now = Clock::now();
        from = AxisPosition(now.addDays(-7));
        to = AxisPosition(now);
    }
    // The extent is the limit for moving and zooming. It starts as the opening window and is
    // widened to take in the whole diary, so a filter range sets where the chart opens, not how
    // far it can go.
    extentFrom_ = from;
    extentTo_ = to;
    if (span_) {
        const qint64 first = AxisPosition(span_->first), last = AxisPosition(span_->last);
        // A fiftieth of the diary's length is left free at each end, but at least an hour: 100
        // days get 2 days of room, and a single reading, whose length is 0, still gets an hour on
        // both sides.
        const qint64 room = std::max<qint64>(HourMs, (last - first) / 50);
        extentFrom_ = std::min(extentFrom_, first - room);
        extentTo_ = std::max(extentTo_, last + room);
        if (range.all()) {
            from = first - room;
            to = last + room;
        }
    }

    AddTargetBand(c, qreal(extentFrom_), qreal(extentTo_), context.glucose);
    points_ = AddLevelPoints(c, 5, context.glucose);
    events_ = AddEventMarks(c);
    // Has to come after points_ is set, since it takes the legend of the first kind of mark from
    // there.
    bands_ = new DayBands(c, points_->kinds().front().legend, context.glucose);

    x_ = new QCategoryAxis;
    x_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // Made with a top of 0; raiseTop fits it once readings or day summaries have been loaded.
    y_ = GlucoseAxis(0, context.glucose.units);
    AttachAll(c, x_, y_);
    // A new plot width changes how many labels fit, so the ticks are chosen again though the
    // window itself has not moved.
    connect(c, &QChart::plotAreaChanged, this, [this] { retick(); });
    // Ten entries: a row along the foot would cut their names short.
    c->legend()->setAlignment(Qt::AlignRight);

    const auto button = [&](const char* name, const QString& caption, int days) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // The keys stay with the chart.
        b->setFocusPolicy(Qt::NoFocus);
        // In a dialog the Enter key presses an auto-default button, which here would change the
        // window.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, days] { showDays(days); });
        return b;
    };
    cmdDay = button("cmdDay", QStringLiteral("Day"), 1);
    cmdWeek = button("cmdWeek", QStringLiteral("Week"), 7);
    cmdTwoWeeks = button("cmdTwoWeeks", QStringLiteral("2 Weeks"), 14);
    // 91 days are 13 whole weeks.
    cmdThreeMonths = button("cmdThreeMonths", QStringLiteral("3 Months"), 91);
    cmdAll = button("cmdAll", QStringLiteral("All"), 0);
    // Counting from 0 puts the five buttons ahead of whatever the row already holds, in the order
    // listed.
    int at = 0;
    for (QPushButton* b : {cmdDay, cmdWeek, cmdTwoWeeks, cmdThreeMonths, cmdAll})
        buttonRow()->insertWidget(at++, b);

    chartView->setFocusPolicy(Qt::StrongFocus);
    // Two filters are needed: key events arrive at the view, mouse and wheel events at its
    // viewport.
    chartView->installEventFilter(this);
    chartView->viewport()->installEventFilter(this);
    chartView->setToolTip(QStringLiteral("Wheel or + and - to zoom, drag or the arrow keys to move, "
                                         "Home and End for the first and last readings"));
    // The first load happens here, so the series, the axes and the bands must exist by now.
    moveTo(from, to);
    chartView->setFocus();
}

QDateTime frmGlucoseChart::viewStart() const {
    return WallClock(from_);
}

QDateTime frmGlucoseChart::viewEnd() const {
    return WallClock(to_);
}

void frmGlucoseChart::setView(const QDateTime& from, const QDateTime& to) {
    moveTo(AxisPosition(from), AxisPosition(to));
}

// The instant under `at` keeps its place on the screen. For a window from 0 to 10 hours with
// factor 0.5 and at 0.25, the anchor is 2.5 hours and the new window runs from 1.25 to 6.25, where
// 2.5 is again a quarter of the way in.
void frmGlucoseChart::zoom(double factor, double at) {
    const double span = double(to_ - from_);
    const double anchor = double(from_) + span * at;
    const double wanted = span * factor;
    moveTo(qint64(anchor - wanted * at), qint64(anchor + wanted * (1 - at)));
}

// Both ends move by the same amount, so the width is kept; at the edge of the extent moveTo stops
// the window rather than shrinking it.
void frmGlucoseChart::pan(double fraction) {
    const auto by = qint64(double(to_ - from_) * fraction);
    moveTo(from_ + by, to_ + by);
}

void frmGlucoseChart::showDays(int days) {
    if (days <= 0) {
        moveTo(extentFrom_, extentTo_);
        return;
    }
    // Written as a start plus half the width; near an end of the extent moveTo shifts the result,
    // so the middle may not hold.
    const qint64 middle = from_ + (to_ - from_) / 2;
    moveTo(middle - days * DayMs / 2, middle + days * DayMs / 2);
}

void frmGlucoseChart::showFirst() {
    moveTo(extentFrom_, extentFrom_ + (to_ - from_));
}

void frmGlucoseChart::showLast() {
    moveTo(extentTo_ - (to_ - from_), extentTo_);
}

void frmGlucoseChart::moveTo(qint64 from, qint64 to) {
    // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
    // not allow, when the extent is shorter than two hours.
    const qint64 span = std::clamp(to - from, MinSpanMs, std::max(MinSpanMs, extentTo_ - extentFrom_));
    // A wider window keeps its middle; then it is moved back inside the readings.
    from += (to - from - span) / 2;
    from = std::clamp(from, extentFrom_, std::max(extentFrom_, extentTo_ - span));
    from_ = from;
    to_ = from + span;

    x_->setRange(qreal(from_), qreal(to_));
    retick();
    // Exactly FineDays still shows single readings; one millisecond more shows days.
    const bool coarse = span > FineDays * DayMs;
    if (coarse) {
        loadDays();
        // Until it is assigned below, coarse_ holds the mode of the previous call. The day marks
        // are handed over just when the mode changes or at the first showing, as they are the same
        // for each wide window.
        if (!coarse_ || !shownOnce_) events_->setMarks(dayMarks_);
    } else {
        // Puts back the marks of the loaded range, because loadWindow returns without touching
        // them when the window still lies inside it.
        if (coarse_) events_->setMarks(eventMarks_);
        loadWindow();
    }
    coarse_ = coarse;
    shownOnce_ = true;
    points_->setVisible(!coarse);
    bands_->setVisible(coarse);
    points_->update();
    events_->update();
    bands_->update();
    // Comes after coarse_ is set and the data loaded, since the title is worked out from both.
    retitle();
}

void frmGlucoseChart::retick() {
    // About 80 pixels a label; before the first layout, the width the window will have.
    const qreal width = chart()->plotArea().width() > 0 ? chart()->plotArea().width() : 600;
    // A plot 800 pixels wide allows 10 labels; a very narrow one still asks for up to 2.
    const std::vector<Tick> ticks = TicksOf(WallClock(from_), WallClock(to_), std::max(2, int(width / 80)));
    for (const QString& label : x_->categoriesLabels())
        x_->remove(label);
    x_->setStartValue(qreal(from_));
    int n = 0;
    for (const Tick& t : ticks)
        // A category's label must be its own: a comment, which is not drawn, tells two 06:00 apart.
        x_->append(t.label + QStringLiteral("<!--%1-->").arg(n++), qreal(AxisPosition(t.when)));
}

void frmGlucoseChart::loadWindow() {
    const QDate first = WallClock(from_).date();
    const QDate last = WallClock(to_).date();
    // Compared by whole days, with the range's end day outside it, hence < for the last day.
    if (loaded_ && first >= loaded_->first() && last < loaded_->end()) return;
    // As wide again either side, so panning reads again only now and then.
    const qint64 margin = std::max<qint64>(1, first.daysTo(last));
    // A window from the 10th to the 17th has a margin of 7 days and reads the 3rd to the 24th, the
    // extra 1 making up for the open end. A window within one day gets a margin of 1.
    const DateRange range(first.addDays(-margin), last.addDays(margin + 1));
    readings_ = diary::ReadReadings(context_.databasePath, range);
    AxisPositions position;
    std::vector<QPointF> points;
    points.reserve(readings_.size());
    double highest = 0;
    for (const diary::ChartReading& r : readings_) {
        points.emplace_back(position(r.when), r.mmol);
        highest = std::max(highest, r.mmol);
    }
    points_->setMarks(LevelMarks(points, context_.glucose));
    eventMarks_ = EventMarks(diary::ReadEvents(context_.databasePath, range),
                             [&](const QDateTime& when) { return position(when); });
    events_->setMarks(eventMarks_);
    loaded_ = range;
    raiseTop(highest);
}

void frmGlucoseChart::loadDays() {
    // Summaries cover the whole diary, so moving about in the wide view reads nothing more.
    if (days_) return;
    days_ = diary::ReadDaySummaries(context_.databasePath, {});
    AxisPositions position;
    std::vector<double> starts, ends;
    starts.reserve(days_->size());
    ends.reserve(days_->size());
    double highest = 0;
    for (const diary::DaySummary& d : *days_) {
        starts.push_back(position.dayStart(d.day));
        ends.push_back(starts.back() + double(DayMs));
        highest = std::max(highest, d.high);
    }
    bands_->setDays(*days_, std::move(starts), std::move(ends));
    // Totals stand twelve hours after the day's start, in the middle of its band.
    dayMarks_ = DayTotalMarks(diary::ReadDayTotals(context_.databasePath, {}),
                              [&](const QDate& day) { return position.dayStart(day) + double(DayMs / 2); });
    raiseTop(highest);
}

void frmGlucoseChart::raiseTop(double highest) {
    // The top goes up but not down, so the scale does not jump while panning between high and low
    // stretches.
    if (highest <= top_) return;
    top_ = highest;
    FitGlucoseAxis(y_, top_, context_.glucose.units);
}

std::vector<diary::ChartReading> frmGlucoseChart::readingsInView() const {
    if (coarse_) return {};
    const QDateTime from = viewStart(), to = viewEnd();
    const auto before = [](const diary::ChartReading& r, const QDateTime& t) { return r.when < t; };
    // Needs readings_ in ascending order of time. The loaded margin is cut away here; a reading
    // exactly at the window's start is included, one exactly at its end is not.
    const auto first = std::lower_bound(readings_.begin(), readings_.end(), from, before);
    const auto last = std::lower_bound(first, readings_.end(), to, before);
    return {first, last};
}

qsizetype frmGlucoseChart::readingCount() const {
    if (!coarse_) return qsizetype(readingsInView().size());
    // Days count in full even when the window covers just part of them. days_ may be dereferenced
    // because coarse_ is set after loadDays has filled it.
    const QDate first = viewStart().date(), last = viewEnd().date();
    qsizetype count = 0;
    for (const diary::DaySummary& d : *days_)
        if (d.day >= first && d.day <= last) count += d.count;
    return count;
}

// The title names the days of the first and last readings shown, which can be narrower than the
// window. In the wide view this relies on days_ being in date order.
void frmGlucoseChart::retitle() {
    QDate first, last;
    if (coarse_) {
        const QDate from = viewStart().date(), to = viewEnd().date();
        for (const diary::DaySummary& d : *days_) {
            if (d.day < from || d.day > to) continue;
            if (!first.isValid()) first = d.day;
            last = d.day;
        }
    } else if (const auto shown = readingsInView(); !shown.empty()) {
        first = shown.front().when.date();
        last = shown.back().when.date();
    }
    if (!first.isValid()) {
        chart()->setTitle(NoReadingsTitle);
        return;
    }
    chart()->setTitle(QStringLiteral("Blood Sugar Readings ") + RangeText(DateRange(first, last.addDays(1))));
}

// Returns whether the key was used, so that both callers can pass other keys on. The equals key
// counts as plus, which shares it on many keyboards and would otherwise need Shift.
bool frmGlucoseChart::key(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoom(0.5);
        return true;
    case Qt::Key_Minus:
        zoom(2);
        return true;
    case Qt::Key_Left:
        pan(-0.1);
        return true;
    case Qt::Key_Right:
        pan(0.1);
        return true;
    case Qt::Key_Home:
        showFirst();
        return true;
    case Qt::Key_End:
        showLast();
        return true;
    default:
        return false;
    }
}

void frmGlucoseChart::keyPressEvent(QKeyEvent* event) {
    if (!key(event)) ChartDialog::keyPressEvent(event);
}

bool frmGlucoseChart::eventFilter(QObject* watched, QEvent* event) {
    // A false result lets the view handle the key itself.
    if (watched == chartView && event->type() == QEvent::KeyPress) return key(static_cast<QKeyEvent*>(event));
    if (watched != chartView->viewport()) return ChartDialog::eventFilter(watched, event);
    const QRectF area = chart()->plotArea();
    // The plot area is in the chart's coordinates, so a mouse position goes from viewport to scene
    // to chart before the two are compared.
    const auto xOf = [&](const QPointF& viewPos) {
        return chart()->mapFromScene(chartView->mapToScene(viewPos.toPoint())).x();
    };
    switch (event->type()) {
    case QEvent::Wheel: {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const double notches = wheel->angleDelta().y() / 120.0;
        if (notches == 0 || area.width() <= 0) return true;
        // The pointer may be over the labels or the legend, outside the plot; it then zooms about
        // the nearer edge.
        const double at = std::clamp((xOf(wheel->position()) - area.left()) / area.width(), 0.0, 1.0);
        // A notch is 120 units. One forward leaves 0.8 of the width, two leave 0.64, and one back
        // gives 1.25, so equal turns either way cancel out. Part notches work too.
        zoom(std::pow(0.8, notches), at);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        dragging_ = true;
        dragX_ = xOf(mouse->position());
        // The window at the press is kept and each move is reckoned from it, so rounding does not
        // add up, and after a stop at the edge the chart lines up with the pointer again.
        dragFrom_ = from_;
        dragTo_ = to_;
        chartView->setFocus();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!dragging_ || area.width() <= 0) break;
        // Dragging right shows earlier times: 100 pixels on a 700 pixel plot of 7 days give -100 *
        // 7 / 700, one day back.
        const auto by =
            qint64((dragX_ - xOf(mouse->position())) * double(dragTo_ - dragFrom_) / area.width());
        moveTo(dragFrom_ + by, dragTo_ + by);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!dragging_) break;
        dragging_ = false;
        return true;
    default:
        break;
    }
    return ChartDialog::eventFilter(watched, event);
}
