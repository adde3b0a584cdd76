/*
 * Turns glucose readings into a clinic-style profile and its text form.
 * ComputeGlucoseProfileOfPoints does the central work: it settles and sorts the series, then has
 * the slots, the risk and variability indices and the general figures worked out in parallel over
 * the same unchanging points. The day panels follow, and meals go in last because they are placed
 * by the panels' dates. ReadGlucoseProfile feeds it from the database and fetches meals only once
 * those dates are known; GlucoseProfileReport puts the resulting lines in a list.
 */
#include "diary/GlucoseProfile.h"

#include "base/Clock.h"
#include "base/Values.h"
#include "report/ReportLines.h"
#include "store/Database.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <future>

namespace diary {

namespace {

constexpr double UnstableCv = 36;
// This limit and the next are also spelled out in the warning texts of
// ComputeGlucoseProfileOfPoints, so change them together.
constexpr int EnoughDays = 14;
constexpr double EnoughData = 70;
// A slot needs this many readings for its 5th to 95th percentiles to be more than its extremes.
constexpr int BandReadings = 5;
// Bands are drawn when three quarters of the day's slots have enough readings.
constexpr int BandSlots = ProfileSlots * 3 / 4;
constexpr qint64 ModdMatchMs = 5 * 60 * 1000;
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;

// Stored times are whole seconds.
qint64 DayOf(qint64 ms) {
    return values::DayOfSeconds(ms / 1000);
}

// Gives 0 to 95, counted from midnight: 07:40 is 27,600,000 ms into its day, and divided by
// 900,000 that is slot 30, which starts at 07:30. Times are handled as UTC throughout, so each day
// has the full 96 slots.
int SlotOf(qint64 ms) {
    return int((ms - DayOf(ms) * DayMs) / (ProfileSlotMinutes * 60 * 1000));
}

QDate DateOf(qint64 ms) {
    return values::DateOfDaysSince1970(DayOf(ms));
}

// Kovatchev's risk of each reading: below the balance point it counts to LBGI, above it to HBGI.
void AddRiskIndices(GlucoseProfile& p) {
    double low = 0, high = 0;
    int n = 0;
    for (const GlucosePoint& s : p.points) {
        if (s.mmol <= 0) continue; // no logarithm; not a reading a meter gives
        // The scale is built for mg/dL, hence the conversion, and f crosses zero near 112.5 mg/dL.
        // A reading of 70 mg/dL gives f of about -0.88 and adds about 7.8 to low; 180 gives about
        // +0.88 and adds about 7.7 to high.
        const double f = 1.509 * (std::pow(std::log(s.mmol * MgPerMmol), 1.084) - 5.381);
        const double r = 10 * f * f;
        (f < 0 ? low : high) += r;
        ++n;
    }
    if (n == 0) return;
    // Both sums are divided by the count of all positive readings, not just those on their own
    // side, so the two indices share one base. With no such reading both stay unset and are shown
    // as n/a.
    p.lbgi = low / n;
    p.hbgi = high / n;
}

// Mean absolute difference between each reading and the one closest to 24 hours later, when that
// one is within 5 minutes of it.
void AddModd(GlucoseProfile& p) {
    const std::vector<GlucosePoint>& s = p.points;
    double sum = 0;
    int pairs = 0;
    // j is kept from one reading to the next: the points are sorted, so the targets only rise and
    // a reading too early for one target is too early for the next. Without that order, partners
    // would be missed.
    size_t j = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const qint64 target = s[i].ms + DayMs;
        while (j < s.size() && target - s[j].ms > ModdMatchMs)
            ++j;
        std::optional<size_t> best;
        // Scans the window up to 5 minutes past the target, both ends included. For 6.0 at 08:00,
        // with 7.0 at 07:58 and 9.0 at 08:04 the next day, the nearer 07:58 is taken and adds 1.0.
        // On a tie the earlier reading stays.
        for (size_t k = j; k < s.size() && s[k].ms - target <= ModdMatchMs; ++k)
            if (!best || std::abs(s[k].ms - target) < std::abs(s[*best].ms - target)) best = k;
        // A reading without a partner is left out of the mean rather than counted as no
        // difference.
        if (!best) continue;
        sum += std::abs(s[*best].mmol - s[i].mmol);
        ++pairs;
    }
    if (pairs > 0) p.modd = sum / pairs;
}

void AddSlots(GlucoseProfile& p) {
    // Each slot's levels side by side in one array, placed by a count of each slot first.
    std::array<size_t, ProfileSlots + 1> start{};
    // Counts go one place further on, so that the running sum below turns them into offsets: two
    // readings in slot 0 and three in slot 1 give 0, 2, 5. Slot i then occupies start[i] up to,
    // but not including, start[i + 1].
    for (const GlucosePoint& s : p.points)
        ++start[size_t(SlotOf(s.ms)) + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::vector<double> levels(p.points.size());
    // A separate write position for each slot, because start is still needed to find the slots'
    // bounds after the filling.
    std::array<size_t, ProfileSlots> next{};
    std::copy(start.begin(), start.end() - 1, next.begin());
    for (const GlucosePoint& s : p.points)
        levels[next[size_t(SlotOf(s.ms))]++] = s.mmol;
    int banded = 0;
    for (size_t i = 0; i < size_t(ProfileSlots); ++i) {
        const auto begin = levels.begin() + std::ptrdiff_t(start[i]);
        const auto end = levels.begin() + std::ptrdiff_t(start[i + 1]);
        p.quarters[i].count = int(end - begin);
        const std::vector<double> at = PercentilesOf(begin, end, ProfilePercentiles);
        std::copy(at.begin(), at.end(), p.quarters[i].p.begin());
        if (p.quarters[i].count >= BandReadings) ++banded;
    }
    // BandSlots is 72 of the 96 slots, so readings must be spread over most of the day: many
    // readings at a few fixed hours still count as fingerstick.
    p.fingerstick = banded < BandSlots;
}

// Needs firstDay and lastDay set and the points sorted. A day without readings gets an entry too,
// which makes the dates consecutive; dayAt and AddMeals rely on this to use a day's distance from
// the first as its index.
void AddLastDays(GlucoseProfile& p) {
    if (!p.lastDay) return;
    // Both ends count, hence the 1: with 14 days and a last day of 20 March the panels start on 7
    // March, or later if the series does.
    const QDate first = std::max(*p.firstDay, p.lastDay->addDays(1 - ProfileDays));
    for (QDate d = first; d <= *p.lastDay; d = d.addDays(1))
        p.lastDays.push_back({d, {}, {}});
    const qint64 firstDay = values::DaysSince1970(first);
    const auto dayAt = [&](qint64 day) -> ProfileDay* {
        const qint64 i = day - firstDay;
        return i >= 0 && i < qint64(p.lastDays.size()) ? &p.lastDays[size_t(i)] : nullptr;
    };
    // The last days are at the end of the series.
    const auto from = std::lower_bound(p.points.begin(), p.points.end(), firstDay * DayMs,
                                       [](const GlucosePoint& s, qint64 ms) { return s.ms < ms; });
    for (auto s = from; s != p.points.end(); ++s)
        if (ProfileDay* day = dayAt(DayOf(s->ms)))
            day->readings.push_back({QDateTime::fromMSecsSinceEpoch(s->ms, Qt::UTC), s->mmol,
                                     s->source < 0 ? std::nullopt : std::optional<int>(s->source)});
}

// Does nothing before AddLastDays has run, and drops meals outside the panels. It appends, so
// passing the same meals twice would show them twice.
void AddMeals(GlucoseProfile& p, const std::vector<MealMark>& meals) {
    if (p.lastDays.empty()) return;
    const QDate first = p.lastDays.front().date;
    for (const MealMark& m : meals) {
        const qint64 i = first.daysTo(m.when.date());
        if (i >= 0 && i < qint64(p.lastDays.size())) p.lastDays[size_t(i)].meals.push_back(m);
    }
}

} // namespace

GlucoseProfile ComputeGlucoseProfile(std::vector<GlucoseSample> samples, TargetGroup targets,
                                     const std::vector<MealMark>& meals, GlucoseUnit units) {
    return ComputeGlucoseProfileOfPoints(PointsOf(samples), targets, meals, units);
}

GlucoseProfile ComputeGlucoseProfileOfPoints(std::vector<GlucosePoint> points, TargetGroup targets,
                                             const std::vector<MealMark>& meals, GlucoseUnit units) {
    // The series must be final before the tasks start, as they read p.points without a lock.
    KeepSensorSeries(points);
    SortByTime(points);
    GlucoseProfile p;
    p.points = std::move(points);
    p.units = units;
    p.range = RangeOf(targets);
    // Each pass over a sensor's years takes tens of milliseconds: the slots and the indices are
    // worked out beside the figures, each into its own members.
    auto quarters = std::async(std::launch::async, [&p] { AddSlots(p); });
    auto indices = std::async(std::launch::async, [&p] {
        AddRiskIndices(p);
        AddModd(p);
    });
    p.figures = FiguresOfSeries(p.points, {}, units);
    // The other groups reuse the shares just worked out about the default range, which saves
    // another pass over the points.
    p.groupShare = targets == TargetGroup::PregnancyType1
                       ? FiguresOfSeries(p.points, p.range, units).bandShare
                       : p.figures.bandShare;
    // Waits for both tasks, which write into p by reference, before p can be returned. get also
    // rethrows here whatever a task threw.
    quarters.get();
    indices.get();
    // The code below takes the first and last point and dereferences optional figures, so an empty
    // series leaves with no dates, 0 days, no warning and no panels.
    if (p.points.empty()) return p;

    const GlucoseFigures& f = p.figures;
    p.firstDay = DateOf(p.points.front().ms);
    p.lastDay = DateOf(p.points.back().ms);
    p.days = *f.daysCovered;
    p.dataPercent = *f.slotCoverage * 100;
    // Exactly 36 is still stable, and so is a series without a CV.
    p.unstable = f.cv && *f.cv > UnstableCv;
    QStringList lacking;
    if (p.days < EnoughDays) lacking << QStringLiteral("fewer than 14 days");
    if (*p.dataPercent < EnoughData) lacking << QStringLiteral("less than 70% of time with data");
    if (!lacking.isEmpty())
        p.warning = QStringLiteral("Too little data for a reliable profile: ") +
                    lacking.join(QStringLiteral(" and ")) + QLatin1Char('.');
    p.gmiPercent = f.gmiPercent;
    p.gmiMmolMol = f.gmiMmolMol;
    // Works in mg/dL: a mean of 8.0 and an SD of 2.5 mmol/L add up to about 189 mg/dL, and 0.001
    // times its square is about 35.7.
    if (f.sd) p.jIndex = 0.001 * std::pow((*f.mean + *f.sd) * MgPerMmol, 2);
    AddLastDays(p);
    AddMeals(p, meals);
    return p;
}

GlucoseProfile ReadGlucoseProfile(const ReportContext& context) {
    // No meals are passed yet, because the days to fetch them for come out of this call.
    GlucoseProfile p = ComputeGlucoseProfileOfPoints(ReadGlucosePoints(context.databasePath, context.range),
                                                     context.glucose.targets, {}, context.glucose.units);
    if (p.lastDays.empty()) return p;
    // Only the last days' panels show meals.
    std::vector<MealMark> meals;
    {
        auto db = store::Database::open(context.databasePath);
        auto rs = OpenInRange(*db, QStringLiteral("MealDetails"),
                              DateRange(p.lastDays.front().date, p.lastDays.back().date.addDays(1)),
                              store::Cursor::ForwardOnly);
        // One mark per meal: its food rows share the meal's time.
        for (; !rs->eof(); rs->moveNext()) {
            const QDateTime when = rs->value(QStringLiteral("When")).toDateTime();
            if (!when.isValid()) continue;
            // Carb is per 100 g and Quantity in grams: 50 and 150 make 75 g.
            const double carbs = rs->value(QStringLiteral("Carb")).toDouble() *
                                 rs->value(QStringLiteral("Quantity")).toDouble() / 100;
            // Only neighbouring rows are merged, so this depends on rows of equal time coming one
            // after another. Separate meals logged at the same time become one mark.
            if (meals.empty() || meals.back().when != when)
                meals.push_back({when, carbs});
            else
                meals.back().carbs += carbs;
        }
    }
    AddMeals(p, meals);
    return p;
}

namespace {

const QString Tab = QStringLiteral("\t");
const QString NotAvailable = QStringLiteral("n/a");

// The unit follows a value only; a missing one gives a bare n/a.
QString Number(const std::optional<double>& value, const QString& pattern, const QString& unit = {}) {
    return value ? values::Format(*value, pattern) + unit : NotAvailable;
}

} // namespace

std::vector<ReportLine> ProfileTextLines(const GlucoseProfile& p) {
    const QString one = QStringLiteral("#0.0");
    const QString percent = QStringLiteral("%");
    const GlucoseFigures& f = p.figures;
    std::vector<ReportLine> lines;
    const auto add = [&](const QString& name, const QString& value) {
        lines.push_back({name + Tab + value});
    };
    add(QStringLiteral("Days"), QString::number(p.days));
    add(QStringLiteral("Data"), Number(p.dataPercent, one, percent));
    add(QStringLiteral("Mean"), GlucoseText(f.mean, p.units));
    // A GMI that is not shown gets a third column with the reason, after whatever stands in the
    // value's place.
    add(QStringLiteral("GMI"),
        Number(p.gmiPercent, one, percent) + (f.gmiShown ? QString() : Tab + GmiAbsence(f)));
    add(QStringLiteral("CV"), Number(f.cv, one, percent));
    add(QStringLiteral("Estimated A1c"), Number(f.a1cPercent, one, percent));
    for (int b = VeryLow; b < BandCount; ++b)
        add(BandLabel(GlucoseBand(b), {}, p.units), Number(f.bandShare[size_t(b)], one, percent));
    add(QStringLiteral("LBGI"), Number(p.lbgi, QStringLiteral("#0.00")));
    add(QStringLiteral("HBGI"), Number(p.hbgi, QStringLiteral("#0.00")));
    add(QStringLiteral("J-index"), Number(p.jIndex, one));
    add(QStringLiteral("MODD"), GlucoseText(p.modd, p.units));
    for (int i = 0; i < ProfileSlots; ++i) {
        const ProfileSlot& slot = p.quarters[size_t(i)];
        const int minute = i * ProfileSlotMinutes;
        QString line = QStringLiteral("Profile\t%1:%2")
                           .arg(minute / 60, 2, 10, QLatin1Char('0'))
                           .arg(minute % 60, 2, 10, QLatin1Char('0'));
        // An empty slot still writes five columns of n/a, so the lines keep their shape and the
        // zeros in its p are not taken for levels.
        for (double value : slot.p)
            line += Tab + (slot.count > 0 ? GlucoseNumber(value, p.units) : NotAvailable);
        lines.push_back({line});
    }
    return lines;
}

ReportOutput GlucoseProfileReport(const ReportContext& context, ReportSink& list) {
    ReportOutput out;
    out.setsTitle = true;
    out.title = TitleBlock(QStringLiteral("Glucose Profile"), context);
    out.printTabs = {1000, 2500, 3500, 4500, 5500, 6500, 7500};
    // Read before the list is cleared, so a failed read leaves the old contents standing.
    const GlucoseProfile profile = ReadGlucoseProfile(context);
    list.clear();
    // A Profile line has seven columns, the name, the time and five percentiles, which takes the
    // six stops given for the list.
    SetTabStops(list, {70, 110, 140, 170, 200, 230}, out.printTabs);
    list.addLines(ProfileTextLines(profile));
    return out;
}

} // namespace diary
