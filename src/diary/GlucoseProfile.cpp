#include "diary/GlucoseProfile.h"

#include "base/Clock.h"
#include "base/Values.h"
#include "report/ReportLines.h"
#include "store/Database.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace diary {

namespace {

constexpr double UnstableCv = 36;
constexpr int EnoughDays = 14;
constexpr double EnoughData = 70;
// A slot needs this many readings for its 5th to 95th percentiles to be more than its extremes.
constexpr int BandReadings = 5;
// Bands are drawn when three quarters of the day's slots have enough readings.
constexpr int BandSlots = ProfileSlots * 3 / 4;
constexpr qint64 ModdMatchMs = 5 * 60 * 1000;
constexpr qint64 DayMs = 24 * 60 * 60 * 1000;

int SlotOf(const QDateTime& when) {
    const QTime t = when.time();
    return (t.hour() * 60 + t.minute()) / ProfileSlotMinutes;
}

// Kovatchev's risk of each reading: below the balance point it counts to LBGI, above it to HBGI.
void AddRiskIndices(GlucoseProfile& p) {
    double low = 0, high = 0;
    int n = 0;
    for (const GlucoseSample& s : p.samples) {
        if (s.mmol <= 0) continue; // no logarithm; not a reading a meter gives
        const double f = 1.509 * (std::pow(std::log(s.mmol * MgPerMmol), 1.084) - 5.381);
        const double r = 10 * f * f;
        (f < 0 ? low : high) += r;
        ++n;
    }
    if (n == 0) return;
    p.lbgi = low / n;
    p.hbgi = high / n;
}

// Mean absolute difference between each reading and the one closest to 24 hours later, when that
// one is within 5 minutes of it.
void AddModd(GlucoseProfile& p) {
    const std::vector<GlucoseSample>& s = p.samples;
    double sum = 0;
    int pairs = 0;
    size_t j = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const QDateTime target = s[i].when.addMSecs(DayMs);
        while (j < s.size() && s[j].when.msecsTo(target) > ModdMatchMs)
            ++j;
        std::optional<size_t> best;
        for (size_t k = j; k < s.size() && target.msecsTo(s[k].when) <= ModdMatchMs; ++k)
            if (!best || std::abs(target.msecsTo(s[k].when)) < std::abs(target.msecsTo(s[*best].when)))
                best = k;
        if (!best) continue;
        sum += std::abs(s[*best].mmol - s[i].mmol);
        ++pairs;
    }
    if (pairs > 0) p.modd = sum / pairs;
}

void AddSlots(GlucoseProfile& p) {
    std::array<std::vector<double>, ProfileSlots> values;
    for (const GlucoseSample& s : p.samples)
        values[size_t(SlotOf(s.when))].push_back(s.mmol);
    int banded = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        std::vector<double>& v = values[i];
        std::sort(v.begin(), v.end());
        p.quarters[i].count = int(v.size());
        for (size_t k = 0; k < ProfilePercentiles.size(); ++k)
            p.quarters[i].p[k] = Percentile(v, ProfilePercentiles[k]);
        if (p.quarters[i].count >= BandReadings) ++banded;
    }
    p.fingerstick = banded < BandSlots;
}

void AddLastDays(GlucoseProfile& p, const std::vector<MealMark>& meals) {
    if (!p.lastDay) return;
    const QDate first = std::max(*p.firstDay, p.lastDay->addDays(1 - ProfileDays));
    for (QDate d = first; d <= *p.lastDay; d = d.addDays(1))
        p.lastDays.push_back({d, {}, {}});
    const auto dayOf = [&](const QDateTime& when) -> ProfileDay* {
        const qint64 i = first.daysTo(when.date());
        return i >= 0 && i < qint64(p.lastDays.size()) ? &p.lastDays[size_t(i)] : nullptr;
    };
    for (const GlucoseSample& s : p.samples)
        if (ProfileDay* day = dayOf(s.when)) day->readings.push_back(s);
    for (const MealMark& m : meals)
        if (ProfileDay* day = dayOf(m.when)) day->meals.push_back(m);
}

} // namespace

GlucoseProfile ComputeGlucoseProfile(std::vector<GlucoseSample> samples, TargetGroup targets,
                                     const std::vector<MealMark>& meals, GlucoseUnit units) {
    samples = SensorSeriesOf(std::move(samples));
    std::stable_sort(samples.begin(), samples.end(),
                     [](const GlucoseSample& a, const GlucoseSample& b) { return a.when < b.when; });
    GlucoseProfile p;
    p.samples = std::move(samples);
    p.units = units;
    p.figures = ComputeGlucoseFigures(p.samples, {}, units);
    p.range = RangeOf(targets);
    p.groupShare = targets == TargetGroup::PregnancyType1
                       ? ComputeGlucoseFigures(p.samples, p.range, units).bandShare
                       : p.figures.bandShare;
    AddSlots(p);
    if (p.samples.empty()) return p;

    const GlucoseFigures& f = p.figures;
    p.firstDay = p.samples.front().when.date();
    p.lastDay = p.samples.back().when.date();
    p.days = *f.daysCovered;
    p.dataPercent = *f.slotCoverage * 100;
    p.unstable = f.cv && *f.cv > UnstableCv;
    QStringList lacking;
    if (p.days < EnoughDays) lacking << QStringLiteral("fewer than 14 days");
    if (*p.dataPercent < EnoughData) lacking << QStringLiteral("less than 70% of time with data");
    if (!lacking.isEmpty())
        p.warning = QStringLiteral("Too little data for a reliable profile: ") +
                    lacking.join(QStringLiteral(" and ")) + QLatin1Char('.');
    p.gmiPercent = f.gmiPercent;
    p.gmiMmolMol = f.gmiMmolMol;
    AddRiskIndices(p);
    if (f.sd) p.jIndex = 0.001 * std::pow((*f.mean + *f.sd) * MgPerMmol, 2);
    AddModd(p);
    AddLastDays(p, meals);
    return p;
}

GlucoseProfile ReadGlucoseProfile(const ReportContext& context) {
    std::vector<MealMark> meals;
    {
        auto db = store::Database::open(context.databasePath);
        auto rs = OpenInRange(*db, QStringLiteral("MealDetails"), context.range, store::Cursor::ForwardOnly);
        // One mark per meal: its food rows share the meal's time.
        for (; !rs->eof(); rs->moveNext()) {
            const QDateTime when = rs->value(QStringLiteral("When")).toDateTime();
            if (!when.isValid()) continue;
            const double carbs = rs->value(QStringLiteral("Carb")).toDouble() *
                                 rs->value(QStringLiteral("Quantity")).toDouble() / 100;
            if (meals.empty() || meals.back().when != when)
                meals.push_back({when, carbs});
            else
                meals.back().carbs += carbs;
        }
    }
    return ComputeGlucoseProfile(ReadGlucoseSamples(context.databasePath, context.range),
                                 context.glucose.targets, meals, context.glucose.units);
}

namespace {

const QString Tab = QStringLiteral("\t");
const QString NotAvailable = QStringLiteral("n/a");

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
    const GlucoseProfile profile = ReadGlucoseProfile(context);
    list.clear();
    SetTabStops(list, {70, 110, 140, 170, 200, 230}, out.printTabs);
    list.addLines(ProfileTextLines(profile));
    return out;
}

} // namespace diary
