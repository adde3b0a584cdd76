/*
 * Reads stored glucose levels, works out their statistics and lays them out as a summary report.
 * Points are read in time order, reduced to the sensor's own series where there is one, and turned
 * into one set of figures, from which the report lines are made. Levels stay in mmol/L throughout;
 * the chosen unit decides rounding, band edges and text. A figure that cannot be worked out stays
 * empty and prints as "n/a", so code that reads an optional directly must first know that there
 * were readings.
 */
#include "report/GlucoseMetrics.h"

#include "store/TypeNames.h"

#include "base/Clock.h"
#include "base/Values.h"
#include "report/ReportLines.h"
#include "store/Database.h"

#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>
#include <future>
#include <thread>

namespace {

constexpr qint64 SlotMs = 5 * 60 * 1000;
// Sensors that store a reading every quarter hour (flash sensors' history) fill 15-minute slots.
constexpr qint64 QuarterSlotMs = 15 * 60 * 1000;
// A longer gap between sensor readings is time the sensor did not see: each side keeps this much.
constexpr qint64 LongestGapMs = 15 * 60 * 1000;
// Data counts as a sensor's when at least this share of slots is filled over at least the span
// below. One hour in five-minute slots has 13 of them, so 10 must hold a reading: 9 of 13 is 69%.
constexpr double DenseShare = 0.70;
constexpr qint64 SensorSpanMs = 60 * 60 * 1000;
constexpr int GmiDays = 14;

} // namespace

// The edges are held in both units, so a mg/dL edge is a fixed whole number and not a converted
// one. Groups without a case of their own take the default range.
GlucoseRange RangeOf(TargetGroup group) {
    if (group == TargetGroup::PregnancyType1) return {3.5, 7.8, 63, 140};
    return {};
}

double ShownGlucose(double mmol, GlucoseUnit units) {
    // Halves go up, as Format rounds them; the allowance keeps 3.85 (stored as 3.8499...) a half.
    if (units == GlucoseUnit::MgPerDl) return std::floor(mmol * MgPerMmol + 0.5 + 1e-9);
    // 3.85 becomes 38.5, then 39 after the half is added and the rest cut, so 3.9 is shown; 3.84
    // gives 3.8.
    return std::floor(mmol * 10.0 + 0.5 + 1e-9) / 10.0;
}

double MmolOf(double level, GlucoseUnit units) {
    return units == GlucoseUnit::MgPerDl ? level / MgPerMmol : level;
}

QString GlucoseHeading(GlucoseUnit units) {
    return units == GlucoseUnit::MgPerDl ? QStringLiteral("mg/dL") : QStringLiteral("Mmol");
}

// Adds to the caller's string with a pattern prepared beforehand. In mg/dL the pattern is not
// used, as the level is a whole number.
void AppendGlucose(QString& out, double mmol, GlucoseUnit units, const values::FormatPattern& mmolPattern) {
    if (units == GlucoseUnit::MgPerDl)
        out += QString::number(qint64(ShownGlucose(mmol, units)));
    else
        mmolPattern.append(out, mmol);
}

QString GlucoseNumber(double mmol, GlucoseUnit units, const QString& mmolPattern) {
    if (units == GlucoseUnit::MgPerDl) return QString::number(qint64(ShownGlucose(mmol, units)));
    return values::Format(mmol, mmolPattern);
}

void AppendGlucoseChange(QString& out, double from, double to, GlucoseUnit units,
                         const values::FormatPattern& mmolPattern) {
    // In mg/dL the change is taken between the rounded levels, so it agrees with the two numbers a
    // reader sees: 100.4 to 110.6 shows as 100 and 111, and the change as 11 rather than 10. In
    // mmol/L the exact difference is formatted.
    if (units == GlucoseUnit::MgPerDl)
        out += QString::number(qint64(ShownGlucose(to, units)) - qint64(ShownGlucose(from, units)));
    else
        mmolPattern.append(out, to - from);
}

QString GlucoseChange(double from, double to, GlucoseUnit units, const QString& mmolPattern) {
    if (units == GlucoseUnit::MgPerDl)
        return QString::number(qint64(ShownGlucose(to, units)) - qint64(ShownGlucose(from, units)));
    return values::Format(to - from, mmolPattern);
}

GlucoseBand BandOf(double mmol, const GlucoseRange& range, GlucoseUnit units) {
    // The band is chosen by the level as shown, so a number on screen cannot sit in a band whose
    // label excludes it. With a low edge of 3.9, a level of 3.86 shows as 3.9 and counts as in
    // range.
    const double shown = ShownGlucose(mmol, units);
    // The edges as the labels write them (BandLabel): 3.0, the range's, 13.9; or 54, 70, 180, 250.
    const bool mg = units == GlucoseUnit::MgPerDl;
    // The tests run upwards and the first that holds decides, so each one may assume that the
    // level is not below the edges before it.
    if (shown < (mg ? 54 : 3.0)) return VeryLow;
    if (shown < (mg ? range.lowMg : ShownGlucose(range.low, units))) return Low;
    if (shown <= (mg ? range.highMg : ShownGlucose(range.high, units))) return InRange;
    // A shown 13.9 is 139 divided by 10, which is the same double as the literal, so the edge
    // itself still belongs to High.
    if (shown <= (mg ? 250 : 13.9)) return High;
    return VeryHigh;
}

// An entry gives the first and last band it covers, whether the share should be over or under, and
// the percentage. The summary prints a target beside a row with exactly the same two bands, so an
// entry for another pair, such as InRange to High, would appear nowhere.
std::vector<BandTarget> TargetsOf(TargetGroup group) {
    switch (group) {
    case TargetGroup::OlderOrHighRisk:
        return {{InRange, InRange, true, 50}, {VeryLow, Low, false, 1}, {VeryHigh, VeryHigh, false, 10}};
    case TargetGroup::PregnancyType1:
        return {{InRange, InRange, true, 70},
                {VeryLow, Low, false, 4},
                {VeryLow, VeryLow, false, 1},
                {High, VeryHigh, false, 25}};
    case TargetGroup::Type1And2:
        break;
    }
    return {{InRange, InRange, true, 70},
            {VeryLow, Low, false, 4},
            {VeryLow, VeryLow, false, 1},
            {High, VeryHigh, false, 25},
            {VeryHigh, VeryHigh, false, 5}};
}

QString TargetText(const BandTarget& target) {
    return (target.over ? QStringLiteral("over ") : QStringLiteral("under ")) +
           QString::number(target.percent) + QLatin1Char('%');
}

QString RangeEdgeText(const GlucoseRange& range, bool high, GlucoseUnit units) {
    if (units == GlucoseUnit::MgPerDl) return QString::number(high ? range.highMg : range.lowMg);
    return values::Format(high ? range.high : range.low, QStringLiteral("#0.0"));
}

QString BandLabel(GlucoseBand band, const GlucoseRange& range, GlucoseUnit units) {
    // The edges: 3.0, the range's two and 13.9; in mg/dL the consensus numbers.
    const bool mg = units == GlucoseUnit::MgPerDl;
    // A step is the smallest difference shown, 0.1 mmol/L or 1 mg/dL, and keeps neighbouring
    // labels from overlapping. For the range 3.5 to 7.8 the labels read "3.0 to 3.4", "3.5 to 7.8"
    // and "7.9 to 13.9".
    const auto edge = [&](double mmol, int mgdl, int step) {
        return mg ? QString::number(mgdl + step) : values::Format(mmol + 0.1 * step, QStringLiteral("#0.0"));
    };
    const QString to = QStringLiteral(" to ");
    switch (band) {
    case VeryLow:
        return QStringLiteral("Below ") + edge(3.0, 54, 0);
    case Low:
        return edge(3.0, 54, 0) + to + edge(range.low, range.lowMg, -1);
    case InRange:
        return edge(range.low, range.lowMg, 0) + to + edge(range.high, range.highMg, 0);
    case High:
        return edge(range.high, range.highMg, 1) + to + edge(13.9, 250, 0);
    case VeryHigh:
    case BandCount:
        break;
    }
    return QStringLiteral("Above ") + edge(13.9, 250, 0);
}

QString GlucoseText(const std::optional<double>& mmol, GlucoseUnit units) {
    if (!mmol) return QStringLiteral("n/a");
    return GlucoseNumber(*mmol, units) +
           (units == GlucoseUnit::MgPerDl ? QStringLiteral(" mg/dL") : QStringLiteral(" mmol/L"));
}

// Interpolates between the two nearest ranks of values that must already be in ascending order.
// For 4, 6, 8, 10 and p = 0.5 the rank is 1.5, halfway from 6 to 8, which gives 7. An empty list
// gives 0.
double Percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0;
    p = std::clamp(p, 0.0, 1.0);
    const double h = double(sorted.size() - 1) * p;
    const auto low = size_t(std::floor(h));
    // At p = 1 the lower rank is already the last one, so the upper must not go past it.
    const size_t high = std::min(low + 1, sorted.size() - 1);
    return sorted[low] + (h - double(low)) * (sorted[high] - sorted[low]);
}

// Gives the same values as Percentile without a full sort, but reorders the caller's range. The
// shares must be in ascending order, since the search for a rank does not look before the previous
// one. An empty range gives a 0 for each share.
std::vector<double> PercentilesOf(std::vector<double>::iterator first, std::vector<double>::iterator last,
                                  std::span<const double> shares) {
    std::vector<double> out(shares.size(), 0.0);
    if (first == last) return out;
    // Each rank is found from the last one's on: the values below it are already before it.
    auto from = first;
    for (size_t k = 0; k < shares.size(); ++k) {
        const double h = double(last - first - 1) * std::clamp(shares[k], 0.0, 1.0);
        const auto low = first + std::ptrdiff_t(std::floor(h));
        std::nth_element(from, low, last);
        // After nth_element nothing beyond low is smaller than it, so the next rank is the
        // smallest value of that rest. At the last rank there is none, and the value stands in for
        // its own neighbour.
        const double next = low + 1 < last ? *std::min_element(low + 1, last) : *low;
        out[k] = *low + (h - std::floor(h)) * (next - *low);
        from = low;
    }
    return out;
}

// The formula's slope is per mg/dL, hence the conversion; a mean of 150 mg/dL gives 3.31 + 3.588,
// about 6.9%.
double GmiPercent(double meanMmol) {
    return 3.31 + 0.02392 * meanMmol * MgPerMmol;
}

// Works on mmol/L directly: a mean of 8.0 gives 12.71 + 37.65, about 50 mmol/mol.
double GmiMmolMol(double meanMmol) {
    return 12.71 + 4.70587 * meanMmol;
}

// When the list holds sensor history, readings known to come from elsewhere are dropped, so extra
// checks do not weigh on the sensor's figures. Without sensor history the list stays as it is. The
// order of the remaining points is kept.
void KeepSensorSeries(std::vector<GlucosePoint>& points) {
    if (std::none_of(points.begin(), points.end(),
                     [](const GlucosePoint& p) { return p.source == types::SensorHistory; }))
        return;
    // A reading stored before sources were kept (-1) may well be the sensor's: it stays.
    points.erase(std::remove_if(
                     points.begin(), points.end(),
                     [](const GlucosePoint& p) { return p.source >= 0 && p.source != types::SensorHistory; }),
                 points.end());
}

// The wall-clock date and time are taken as if they were UTC, so a clock change adds no gap or
// overlap: 01:30 to 03:30 is two hours on any day. A missing source becomes -1, the mark
// KeepSensorSeries lets through.
std::vector<GlucosePoint> PointsOf(const std::vector<GlucoseSample>& samples) {
    std::vector<GlucosePoint> points;
    points.reserve(samples.size());
    for (const GlucoseSample& s : samples)
        points.push_back({QDateTime(s.when.date(), s.when.time(), Qt::UTC).toMSecsSinceEpoch(), s.mmol,
                          s.source.value_or(-1)});
    return points;
}

namespace {

// The figures of points in time order, all but the first and last reading's time and the days
// between them, which the caller knows in its own form.
GlucoseFigures FiguresOfSorted(const std::vector<GlucosePoint>& samples, const GlucoseRange& range,
                               GlucoseUnit units) {
    GlucoseFigures f;
    const size_t n = samples.size();
    f.readings = int(n);
    if (n == 0) return f;

    // Needs time order: the span, the gaps and the slot count below all assume that no point comes
    // before the one ahead of it.
    const qint64 spanMs = samples.back().ms - samples.front().ms;

    // The slot is the sensor's own interval: a quarter hour when most gaps are one.
    size_t quarterGaps = 0;
    for (size_t i = 1; i < n; ++i) {
        const qint64 gap = samples[i].ms - samples[i - 1].ms;
        // A minute of drift either way is allowed, so gaps of 14 to 16 minutes count.
        if (gap >= QuarterSlotMs - 60000 && gap <= QuarterSlotMs + 60000) ++quarterGaps;
    }
    // Half of the gaps is enough: 5 readings have 4 gaps, and 2 quarter-hour ones select the
    // longer slot. A single reading has no gap and keeps five minutes.
    const qint64 slotMs = n > 1 && quarterGaps * 2 >= n - 1 ? QuarterSlotMs : SlotMs;
    f.slotMinutes = int(slotMs / 60000);
    // In time order a slot's readings come together: counting changes of slot counts the filled ones.
    qint64 filledSlots = 0;
    // Slots count from 0 at the first reading, so -1 matches none and the first reading's slot is
    // counted.
    qint64 lastSlot = -1;
    for (const GlucosePoint& s : samples) {
        const qint64 slot = (s.ms - samples.front().ms) / slotMs;
        if (slot != lastSlot) ++filledSlots;
        lastSlot = slot;
    }
    // The 1 is there because the slots at both ends count. Readings at 0, 5, 10 and 20 minutes
    // span 20 / 5 + 1 = 5 slots and fill 4, a coverage of 0.8.
    f.slotCoverage = double(filledSlots) / double(spanMs / slotMs + 1);
    // Under an hour, a few meter readings close together would pass for a sensor.
    f.sensor = spanMs >= SensorSpanMs && *f.slotCoverage >= DenseShare;

    double sum = 0;
    for (const GlucosePoint& s : samples)
        sum += s.mmol;
    const double mean = sum / double(n);
    f.mean = mean;
    // The sample deviation divides by n - 1, so a single reading has none, and with it no
    // coefficient of variation.
    if (n >= 2) {
        double squares = 0;
        for (const GlucosePoint& s : samples)
            squares += (s.mmol - mean) * (s.mmol - mean);
        f.sd = std::sqrt(squares / double(n - 1));
        if (mean != 0) f.cv = *f.sd / mean * 100.0;
    }

    // With a single reading, or several at one time, there is no span to divide by and the figure
    // stays empty.
    if (spanMs > 0) {
        double area = 0;
        for (size_t i = 1; i < n; ++i)
            area += double(samples[i].ms - samples[i - 1].ms) * (samples[i - 1].mmol + samples[i].mmol) / 2;
        // With 6.0 at the start, 8.0 after 60 minutes and 8.0 after 180, the area is 60 × 7 + 120
        // × 8 = 1380, and 1380 / 180 is 7.67, where the plain mean is 7.33.
        f.timeWeightedMean = area / double(spanMs);
    }

    // Sensor data: each reading stands for half the time to each neighbour. Meter data: one each.
    std::array<double, BandCount> weight{};
    double total = 0;
    if (f.sensor) {
        for (size_t i = 0; i < n; ++i) {
            double w = 0;
            // The gap is capped before it is halved: a reading 5 minutes after one neighbour and
            // 60 before the other weighs (5 + 15) / 2 = 10 minutes. The first and last readings
            // have one side.
            if (i > 0) w += double(std::min(samples[i].ms - samples[i - 1].ms, LongestGapMs)) / 2;
            if (i + 1 < n) w += double(std::min(samples[i + 1].ms - samples[i].ms, LongestGapMs)) / 2;
            weight[BandOf(samples[i].mmol, range, units)] += w;
            total += w;
        }
    } else {
        for (const GlucosePoint& s : samples)
            weight[BandOf(s.mmol, range, units)] += 1;
        total = double(n);
    }
    if (total > 0)
        for (int b = 0; b < BandCount; ++b)
            f.bandShare[size_t(b)] = weight[size_t(b)] / total * 100.0;

    // Uses the plain mean, not the time-weighted one: 7.0 mmol/L gives 9.59 / 1.59 = 6.03%, and
    // the next line makes that about 42 mmol/mol.
    f.a1cPercent = (mean + 2.59) / 1.59;
    f.a1cMmolMol = (*f.a1cPercent - 2.15) * 10.929;

    return f;
}

// The parts that need the days covered.
void AddDays(GlucoseFigures& f, const QDateTime& first, const QDateTime& last) {
    f.first = first;
    f.last = last;
    // Counts calendar days with both ends included, so readings at 23:50 and at 00:10 the next
    // morning cover 2 days.
    f.daysCovered = int(first.date().daysTo(last.date())) + 1;
    // Relies on the sensor flag being set already. That flag also means that there are readings,
    // so the mean read below has a value.
    f.gmiShown = f.sensor && *f.daysCovered >= GmiDays;
    if (f.gmiShown) {
        f.gmiPercent = GmiPercent(*f.mean);
        f.gmiMmolMol = GmiMmolMol(*f.mean);
    }
}

} // namespace

void SortByTime(std::vector<GlucosePoint>& points) {
    const auto earlier = [](const GlucosePoint& a, const GlucosePoint& b) { return a.ms < b.ms; };
    // Points that come sorted from the database skip the sort; a stable one keeps points of the
    // same time in the order they came.
    if (!std::is_sorted(points.begin(), points.end(), earlier))
        std::stable_sort(points.begin(), points.end(), earlier);
}

GlucoseFigures ComputeGlucoseFigures(const std::vector<GlucoseSample>& samples, const GlucoseRange& range,
                                     GlucoseUnit units) {
    return ComputeGlucoseFiguresOfPoints(PointsOf(samples), range, units);
}

// Takes the points by value because the filter and the sort change them; a caller that moves its
// list in saves the copy.
GlucoseFigures ComputeGlucoseFiguresOfPoints(std::vector<GlucosePoint> points, const GlucoseRange& range,
                                             GlucoseUnit units) {
    KeepSensorSeries(points);
    SortByTime(points);
    return FiguresOfSeries(points, range, units);
}

// For a series that is already filtered and in time order, since neither is done here. The times
// are turned back as UTC, so they show the same wall-clock values as stored.
GlucoseFigures FiguresOfSeries(const std::vector<GlucosePoint>& series, const GlucoseRange& range,
                               GlucoseUnit units) {
    GlucoseFigures f = FiguresOfSorted(series, range, units);
    if (!series.empty())
        AddDays(f, QDateTime::fromMSecsSinceEpoch(series.front().ms, Qt::UTC),
                QDateTime::fromMSecsSinceEpoch(series.back().ms, Qt::UTC));
    return f;
}

QString GmiAbsence(const GlucoseFigures& f) {
    if (f.gmiShown) return {};
    // The 70% is written out in the text and not taken from DenseShare, so a change to that
    // constant must be made here too.
    QString why = QStringLiteral("GMI needs at least %1 days of sensor data with a reading in 70% of the "
                                 "sensor's five- or fifteen-minute slots; ")
                      .arg(GmiDays);
    // Must come before the rest: without readings the days covered and the slot coverage are empty
    // and may not be read.
    if (f.readings == 0) return why + QStringLiteral("this range holds no reading.");
    return why +
           QStringLiteral("this range covers %1 %2 with ")
               .arg(*f.daysCovered)
               .arg(*f.daysCovered == 1 ? QStringLiteral("day") : QStringLiteral("days")) +
           values::Format(*f.slotCoverage * 100.0, QStringLiteral("#0.0")) +
           QStringLiteral("% of slots filled.");
}

namespace {

// The points of a recordset of level, time and source, in its order.
void AddPoints(store::Recordset& rs, std::vector<GlucosePoint>& points) {
    for (; !rs.eof(); rs.moveNext()) {
        const std::optional<double> mmol = rs.field(0).number();
        const store::FieldValue when = rs.field(1);
        // A row without a level or a time cannot be placed or averaged, so it is left out of the
        // figures altogether.
        if (!mmol || when.kind != store::FieldValue::Date) continue;
        const store::FieldValue source = rs.field(2);
        points.push_back({when.integer * 1000, *mmol,
                          source.kind == store::FieldValue::Integer ? int(source.integer) : -1});
    }
}

// A part holds at least this many row keys, or days of a range: fewer are read on one connection.
constexpr qint64 RowsPerPart = 125000;
constexpr qint64 DaysPerPart = 120;
// Limits the connections opened at once, whatever the number of rows.
constexpr qint64 MostParts = 8;
// Keeps the products of span and part number far from overflow: 2^40 × 8 is 2^43.
constexpr qint64 MostKeys = qint64(1) << 40;

qint64 PartsFor(qint64 size, qint64 perPart) {
    // May be 0, for a size below one part or when the number of hardware threads is unknown, so
    // callers raise it to 1. 600,000 keys give 4 parts where at least 4 threads are available.
    return std::min<qint64>({size / perPart, MostParts, std::thread::hardware_concurrency()});
}

// The rows of the select for each pair of bounds, one after the other: the first part on the
// connection given, the others each on a connection of its own at the same time.
std::vector<GlucosePoint> ReadParts(const QString& databasePath, store::Database& db, const QString& select,
                                    const std::vector<store::Params>& bounds) {
    const auto read = [&select](store::Database& from, const store::Params& params,
                                std::vector<GlucosePoint>& into) {
        from.scanOnce();
        auto rs = from.openRecordset(select, params, store::Cursor::ForwardOnly);
        AddPoints(*rs, into);
    };
    // Declared after the read function the tasks refer to: should the first part throw, the
    // futures wait for their tasks when destroyed, while what those use still exists.
    std::vector<std::future<std::vector<GlucosePoint>>> others;
    for (size_t i = 1; i < bounds.size(); ++i)
        others.push_back(std::async(std::launch::async, [&databasePath, &read, &params = bounds[i]] {
            std::vector<GlucosePoint> rows;
            // The temporary connection lasts until the end of this statement, so it is open for
            // the whole read.
            read(*store::Database::open(databasePath), params, rows);
            return rows;
        }));
    std::vector<GlucosePoint> points;
    read(db, bounds.front(), points);
    // Results are joined in the order of the bounds and not of finishing, so parts that follow
    // each other in time stay in time order. get() also passes on an exception from its part.
    for (auto& other : others) {
        const std::vector<GlucosePoint> rows = other.get();
        points.insert(points.end(), rows.begin(), rows.end());
    }
    return points;
}

} // namespace

// A sensor's million readings take one connection most of the window's 0.3 s, so they are read
// in parts at the same time. Over all of them a walk of the table in row order, then a stable
// sort by time (ties stay in row order, as the time index gives them), is three times as fast
// as walking the index; a range walks the index, a part of its days each.
std::vector<GlucosePoint> ReadGlucosePoints(const QString& databasePath, const DateRange& range) {
    auto db = store::Database::open(databasePath);
    // A read-only diary made before sources were kept has none to give.
    const bool sources = db->hasColumn(QStringLiteral("BloodSugarLevels"), QStringLiteral("Source"));
    // AddPoints reads these columns by position, so their order must stay; Null fills the third
    // place when there is no Source column.
    const QString select = QStringLiteral("Select BloodSugerLevel, ReadingTime, %1 from BloodSugarLevels ")
                               .arg(sources ? QStringLiteral("Source") : QStringLiteral("Null"));
    std::vector<store::Params> bounds;
    if (!range.all()) {
        const qint64 parts = std::max<qint64>(1, PartsFor(range.days(), DaysPerPart));
        // Each part ends on the day the next one begins, with that day left out, so no reading is
        // taken twice or missed. 365 days make 3 parts, starting at days 0, 121 and 243.
        for (qint64 i = 0; i < parts; ++i)
            bounds.push_back({values::MakeDate(range.first().addDays(range.days() * i / parts)),
                              values::MakeDate(range.first().addDays(range.days() * (i + 1) / parts))});
        return ReadParts(databasePath, *db,
                         select + QStringLiteral("where ReadingTime >= ? and ReadingTime < ? "
                                                 "order by ReadingTime, BloodSugerNo"),
                         bounds);
    }
    // These starting values describe an empty table, whose min and max are Null: the span becomes
    // 0 and one part is read.
    qint64 first = 0, last = -1;
    {
        auto keys = db->openRecordset(
            // Each on its own: together they would walk the table.
            QStringLiteral("Select (Select min(BloodSugerNo) from BloodSugarLevels), "
                           "(Select max(BloodSugerNo) from BloodSugarLevels)"),
            store::Cursor::ForwardOnly);
        if (!keys->eof() && keys->field(0).kind == store::FieldValue::Integer) {
            first = keys->field(0).integer;
            last = keys->field(1).integer;
        }
    }
    // Keys far apart (set by hand) are read in one part.
    const qint64 span = last >= first && last - first < MostKeys ? last - first + 1 : 0;
    const qint64 parts = std::max<qint64>(1, PartsFor(span, RowsPerPart));
    // Keys 1 to 500,000 in 4 parts start at 1, 125,001, 250,001 and 375,001. The last part has no
    // real upper limit, so rows added after the keys were looked up can still be read.
    for (qint64 i = 0; i < parts; ++i)
        bounds.push_back(
            {first + span * i / parts, i + 1 < parts ? first + span * (i + 1) / parts : LLONG_MAX});
    const QString bounded = select + QStringLiteral("where BloodSugerNo >= ? and BloodSugerNo < ?");
    std::vector<GlucosePoint> points = parts > 1 ? ReadParts(databasePath, *db, bounded, bounds)
                                                 : ReadParts(databasePath, *db, select, {{}});
    SortByTime(points);
    return points;
}

namespace {

const QString Tab = QStringLiteral("\t");
const QString NotAvailable = QStringLiteral("n/a");

// The unit is added to a real value and not to "n/a".
QString Number(const std::optional<double>& value, const QString& pattern, const QString& unit = {}) {
    return value ? values::Format(*value, pattern) + unit : NotAvailable;
}
QString Percent(const std::optional<double>& value) {
    return Number(value, QStringLiteral("#0.0"), QStringLiteral("%"));
}
QString When(const std::optional<QDateTime>& when) {
    return when ? values::Format(*when, QStringLiteral("dd/mm/yyyy hh:mm")) : NotAvailable;
}
// One missing share makes the sum missing, so a partial total is not shown as a whole one.
std::optional<double> Sum(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return std::nullopt;
    return *a + *b;
}

std::vector<ReportLine> SummaryLines(const GlucoseFigures& f, const ReportContext& context) {
    std::vector<ReportLine> lines;
    const auto add = [&](const QStringList& columns, LineStyles style = {}) {
        lines.push_back({columns.join(Tab), style});
    };
    const auto blank = [&] { lines.push_back({}); };

    add({context.range.all() ? QStringLiteral("All readings")
                             : QStringLiteral("Readings from ") + RangeText(context.range)},
        LineStyle::Bold);
    blank();
    add({QStringLiteral("Number of readings"), QString::number(f.readings)});
    add({QStringLiteral("First reading"), When(f.first)});
    add({QStringLiteral("Last reading"), When(f.last)});
    add({QStringLiteral("Days covered"), f.daysCovered ? QString::number(*f.daysCovered) : NotAvailable});
    const QString coverage =
        f.slotCoverage ? QStringLiteral(" (") + Percent(*f.slotCoverage * 100.0) +
                             QStringLiteral(" of %1-minute slots hold a reading)").arg(f.slotMinutes)
                       : QString();
    add({QStringLiteral("Data"), (f.readings == 0 ? NotAvailable
                                  : f.sensor      ? QStringLiteral("sensor")
                                                  : QStringLiteral("meter")) +
                                     coverage});
    blank();
    const GlucoseUnit units = context.glucose.units;
    const GlucoseRange range = RangeOf(context.glucose.targets);
    add({QStringLiteral("Mean"), GlucoseText(f.mean, units)});
    add({QStringLiteral("Time-weighted mean (trapezoid rule)"), GlucoseText(f.timeWeightedMean, units)});
    // The deviation can be converted like a level because the two units differ by a factor alone,
    // with no offset.
    add({QStringLiteral("Standard deviation (sample, n-1)"), GlucoseText(f.sd, units)});
    add({QStringLiteral("Coefficient of variation"), Percent(f.cv), QStringLiteral("target 36% or less")});
    blank();

    // Must follow the same flag that chose the weights: time for sensor data, a count of readings
    // otherwise.
    const QString share = f.sensor ? QStringLiteral("% of time") : QStringLiteral("% of readings");
    add({units == GlucoseUnit::MgPerDl ? QStringLiteral("mg/dL (rounded to a whole number)")
                                       : QStringLiteral("mmol/L (rounded to one decimal)"),
         share, QStringLiteral("Target")},
        LineStyle::Bold);
    const std::vector<BandTarget> targets = TargetsOf(context.glucose.targets);
    const auto row = [&](const QString& label, GlucoseBand from, GlucoseBand to) {
        std::optional<double> value = f.bandShare[size_t(from)];
        // The unrounded shares are added, so the sum may differ from the printed rows: 1.04 and
        // 2.04 print as 1.0% and 2.0%, their sum as 3.1%.
        for (int b = from + 1; b <= to; ++b)
            value = Sum(value, f.bandShare[size_t(b)]);
        QStringList columns = {label, Percent(value)};
        for (const BandTarget& t : targets)
            if (t.from == from && t.to == to) columns << TargetText(t);
        add(columns);
    };
    for (int b = VeryLow; b < BandCount; ++b) {
        const auto band = GlucoseBand(b);
        QString label = BandLabel(band, range, units);
        if (band == InRange) label += QStringLiteral(" (in range)");
        row(label, band, band);
    }
    row(QStringLiteral("All below ") + RangeEdgeText(range, false, units), VeryLow, Low);
    row(QStringLiteral("All above ") + RangeEdgeText(range, true, units), High, VeryHigh);
    blank();

    add({QStringLiteral("Estimated A1c"), Number(f.a1cPercent, QStringLiteral("#0.0"), QStringLiteral("%")),
         Number(f.a1cMmolMol, QStringLiteral("#0"), QStringLiteral(" mmol/mol"))});
    if (f.gmiShown) {
        add({QStringLiteral("Glucose management indicator"),
             Number(f.gmiPercent, QStringLiteral("#0.0"), QStringLiteral("%")),
             Number(f.gmiMmolMol, QStringLiteral("#0"), QStringLiteral(" mmol/mol"))});
    } else {
        add({QStringLiteral("Glucose management indicator"), NotAvailable});
        lines.push_back({GmiAbsence(f)});
    }
    return lines;
}

} // namespace

ReportOutput GlucoseSummary(const ReportContext& context, ReportSink& list) {
    ReportOutput out;
    out.setsTitle = true;
    out.title = TitleBlock(QStringLiteral("Glucose Summary"), context);
    out.printTabs = {1000, 5000, 7000};

    // SummaryLines derives its labels from the same context, so the shares and the band edges
    // printed beside them agree.
    const GlucoseRange range = RangeOf(context.glucose.targets);
    const GlucoseFigures figures = ComputeGlucoseFiguresOfPoints(
        ReadGlucosePoints(context.databasePath, context.range), range, context.glucose.units);

    // Cleared after the reading and the calculation, so an exception from those leaves the list as
    // it was.
    list.clear();
    SetTabStops(list, {150, 220}, out.printTabs);
    list.addLines(SummaryLines(figures, context));
    return out;
}
