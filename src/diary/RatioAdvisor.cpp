/*
 * Weighs the diary against the carbohydrate ratios, the correction factor and the long-acting
 * dose, and writes the result as report lines. ReadInput gathers meals, doses and readings; Advise
 * cuts them into windows around meals, corrections and nights, and either uses a window or leaves
 * it out with a reason. The medians of the used windows go to Judge, which sets a suggested change
 * or the reason there is none. Corrections are worked out before meals, because their median can
 * stand in for a correction factor that is not set. The searches are binary, so meals, doses and
 * readings must be in time order.
 */
#include "diary/RatioAdvisor.h"

#include "base/Clock.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "report/DoseLog.h"
#include "report/GlucoseMetrics.h"
#include "report/ReportLines.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace diary::advisor {

namespace {

// Times are in seconds, as QDateTime::addSecs takes them.
constexpr qint64 Minute = 60;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 StartBefore = 30 * Minute;
constexpr qint64 DoseNear = 15 * Minute;
constexpr qint64 EndFrom = 3 * Hour, EndTo = 5 * Hour;
constexpr qint64 CarbsBeforeCorrection = Hour;
// Glucose levels here are in mmol/L. LowShareLimit is a fraction, so 0.04 is 4 %. ReasonText and
// the closing text of AdviceLines repeat these limits in words and must be changed along with
// them.
constexpr double StartLowest = 4.0, StartHighest = 10.0, CorrectionFrom = 10.0;
constexpr double LowLevel = 3.9, SevereLevel = 3.0, LowShareLimit = 0.04;
constexpr double DriftLimit = 1.7;
constexpr int LastNights = 5, NightsForDrift = 3;
constexpr int DefaultDays = 28;

// Any rapid-acting insulin: meal doses, and logged doses other than long-acting ones. The origin
// tells a window's own dose from the others.
struct Shot {
    QDateTime when;
    double units = 0;
    int meal = -1;   // index in Input::meals
    int logged = -1; // index in Input::doses
};

template <class T>
typename std::vector<T>::const_iterator FirstAt(const std::vector<T>& v, const QDateTime& t) {
    // Gives the first element at or after t, or end() when there is none. The vector must be
    // sorted by time. Callers that want the first element after t pass t plus one second.
    return std::lower_bound(v.begin(), v.end(), t,
                            [](const T& x, const QDateTime& at) { return x.when < at; });
}

bool InRange(const DateRange& range, const QDateTime& t) {
    // The start belongs to the range and the stop does not, so two ranges that meet do not both
    // count the same reading.
    return range.all() || (t >= range.start() && t < range.stop());
}

// The latest reading at or before at, within half an hour of it.
const Reading* StartReading(const std::vector<Reading>& readings, const QDateTime& at) {
    // The added second makes a reading at exactly that time count. For a meal at 12:00 the
    // readings from 11:30 to 12:00 qualify, both ends included, and the last of them is taken.
    auto it = FirstAt(readings, at.addSecs(1));
    if (it == readings.begin()) return nullptr;
    --it;
    return it->when >= at.addSecs(-StartBefore) ? &*it : nullptr;
}

struct Cut {
    QDateTime at; // the first thing that spoils the window; invalid: nothing
    Reason reason = Reason::NoEndReading;
    void offer(const QDateTime& t, Reason why) {
        // The earliest time wins whatever the order of the calls. At equal times the reason
        // offered first stays, so a meal offered before a dose at the same minute is the one
        // reported.
        if (!at.isValid() || t < at) {
            at = t;
            reason = why;
        }
    }
};

// The last reading 3 to 5 hours after from, before anything spoils the window.
std::optional<Reading> EndReading(const std::vector<Reading>& readings, const QDateTime& from, const Cut& cut,
                                  Reason& why) {
    // The bound is exclusive: the added second lets a reading at exactly five hours count, while a
    // reading at the moment of the cut does not. With a meal at 12:00, another at 16:10 and
    // readings at 15:30 and 16:30, the one at 15:30 is used. Had the other meal been at 14:30, no
    // reading would qualify.
    QDateTime until = from.addSecs(EndTo).addSecs(1);
    if (cut.at.isValid() && cut.at < until) until = cut.at;
    auto it = FirstAt(readings, until);
    if (it != readings.begin() && std::prev(it)->when >= from.addSecs(EndFrom)) return *std::prev(it);
    // The cut is blamed when it falls within the five hours; otherwise there was simply no reading
    // in time. The reason is written only when no reading is returned.
    why = cut.at.isValid() && cut.at <= from.addSecs(EndTo) ? cut.reason : Reason::NoEndReading;
    return std::nullopt;
}

void OfferLow(const std::vector<Reading>& readings, const QDateTime& after, const QDateTime& until,
              Cut& cut) {
    // The search begins after the start reading, so that reading is not offered itself. The first
    // low is enough, because a later one could not move the cut.
    for (auto it = FirstAt(readings, after.addSecs(1)); it != readings.end() && it->when <= until; ++it)
        if (it->mmol < LowLevel) return cut.offer(it->when, Reason::LowReading);
}

// The insulin that acted from start to end: the doses given in between, plus what was on board
// at the start, less what is left at the end.
double Acted(const std::vector<Shot>& shots, const QDateTime& start, const QDateTime& end,
             const settings::InsulinSettings& curve) {
    std::vector<ActiveDose> near;
    double given = 0;
    // Doses are looked up from one insulin duration before the start, rounded up to a whole
    // second, because older ones have no effect left at the start.
    const QDateTime from = start.addSecs(-qint64(std::ceil(curve.durationMinutes * 60)));
    for (auto it = FirstAt(shots, from); it != shots.end() && it->when < end; ++it) {
        near.push_back({it->when, it->units});
        if (it->when >= start) given += it->units;
    }
    // With 2 units on board at the start, 6 given in between and 1 left at the end, 7 units acted.
    return given + OnBoard(near, start, curve) - OnBoard(near, end, curve);
}

struct Spread {
    std::optional<double> median, q1, q3;
};
Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    // This sorts the function's own copy. The caller's vector must keep its order, since Advise
    // later reads the last nights from the end of the drifts.
    std::sort(values.begin(), values.end());
    return {Percentile(values, 0.5), Percentile(values, 0.25), Percentile(values, 0.75)};
}

std::optional<double> Inverse(std::optional<double> x) {
    // A median of 0 or less has no meaningful inverse, so it gives no ratio. Otherwise 0.1 units
    // per gram becomes 10 grams per unit.
    if (!x || *x <= 0) return std::nullopt;
    return 1 / *x;
}

// What a suggestion is judged on, in the space the median is taken in.
struct Case {
    std::vector<double> values;
    std::vector<QDate> days;
    // For a ratio this is units per gram, for the correction factor mmol/L per unit, and for
    // nights a drift of 0.
    double pivot = 0;             // the setting in that space
    bool aboveMeansMore = false;  // a value above the pivot asks for more insulin
    bool differs = false;         // the median is far enough from the setting
    QString sameWhy;              // why it is not
    // True for the long-acting dose, where more units are more insulin. False for ratio and
    // factor, where a higher number means fewer units for the same meal or the same fall.
    bool higherMeansMore = false; // of the setting as shown
    double step = 1;              // what the new value is rounded to
    QString stepText;
};

void Judge(const Input& in, const Advice& advice, Figure& f, const Case& c, const QString& noSetting) {
    // The checks run in a fixed order and the first that fails leaves its text in why. A change is
    // set only when all of them pass, so a judged figure ends with one or the other.
    if (in.targets == TargetGroup::PregnancyType1) {
        f.why = QStringLiteral("none under the pregnancy targets");
        return;
    }
    if (!in.settings.ignored.isEmpty()) {
        f.why = QStringLiteral("none while an insulin setting is not in effect");
        return;
    }
    if (!f.setting) {
        f.why = QStringLiteral("none: ") + noSetting;
        return;
    }
    const int used = int(c.values.size());
    if (used < MinWindows) {
        f.why = QStringLiteral("none: fewer than %1 used").arg(MinWindows);
        return;
    }
    const auto [first, last] = std::minmax_element(c.days.begin(), c.days.end());
    // Both end days count, so windows on the 1st and on the 14th span 14 days.
    if (first->daysTo(*last) + 1 < MinDays) {
        f.why = QStringLiteral("none: used over fewer than %1 days").arg(MinDays);
        return;
    }
    if (!c.differs) {
        f.why = QStringLiteral("none: ") + c.sameWhy;
        return;
    }
    std::vector<double> sorted = c.values;
    std::sort(sorted.begin(), sorted.end());
    const bool above = Percentile(sorted, 0.5) > c.pivot;
    const auto agree = std::count_if(c.values.begin(), c.values.end(),
                                     [&](double v) { return above ? v > c.pivot : v < c.pivot; });
    // Two thirds in whole numbers, without rounding: of 7 windows, 4 agreeing give 12 against 14
    // and are refused, while 5 give 15 and pass. A value equal to the pivot agrees with neither
    // direction.
    if (agree * 3 < used * 2) {
        f.why = QStringLiteral("none: fewer than two thirds agree on the direction");
        return;
    }
    // True when the median lies on the side that asks for more insulin. A ratio median above the
    // pivot does; a correction factor median above it asks for less, as each unit lowered the
    // reading further than the setting says.
    const bool more = above == c.aboveMeansMore;
    if (more && advice.moreInsulinBlocked) {
        f.why = QStringLiteral("none: more insulin is never suggested with these lows");
        return;
    }
    const double from = *f.setting;
    const bool up = more == c.higherMeansMore;
    // The target is counted in steps. A ratio of 12 going up gives 13.2 and is cut to 13; going
    // down it gives 10.8 and is raised to 11. A factor of 2.5 going up gives 27.5 steps of 0.1 and
    // becomes 2.7. The 1e-9 in the rounding keeps a target that is whole but for floating point
    // error from losing a step.
    const double target = from * (up ? 1 + MaxMove : 1 - MaxMove) / c.step;
    // Rounded towards the setting, so the move never passes the limit.
    const double to = (up ? std::floor(target + 1e-9) : std::ceil(target - 1e-9)) * c.step;
    // Rounding towards the setting can end on the setting itself: a ratio of 8 allows 8.8, which
    // is cut back to 8. No change is offered then, since a full step would pass the limit.
    if (up ? to <= from + 1e-9 : to >= from - 1e-9) {
        f.why =
            QStringLiteral("none: one ") + c.stepText + QStringLiteral(" is more than 10 % of the setting");
        return;
    }
    f.change = Change{from, to, more, in.today.addDays(7)};
}

std::vector<Shot> Shots(const Input& in) {
    std::vector<Shot> shots;
    // A meal without a dose gives no shot. Its index is kept so that a window can tell its own
    // dose from the others.
    for (size_t i = 0; i < in.meals.size(); ++i)
        if (in.meals[i].dose > 0) shots.push_back({in.meals[i].when, in.meals[i].dose, int(i), -1});
    for (size_t i = 0; i < in.doses.size(); ++i)
        if (in.doses[i].kind != types::LongActing)
            shots.push_back({in.doses[i].when, in.doses[i].units, -1, int(i)});
    // FirstAt needs the shots in time order. The stable sort keeps a meal's dose ahead of a logged
    // dose at the same time, since the meals were added first.
    std::stable_sort(shots.begin(), shots.end(),
                     [](const Shot& a, const Shot& b) { return a.when < b.when; });
    return shots;
}

void OfferOtherDoses(const std::vector<Shot>& shots, const Shot& own, const QDateTime& from,
                     const QDateTime& until, Cut& cut) {
    // The own dose is known by its origin and not by time or units, so a second dose at the same
    // minute with the same units still counts as another.
    for (auto it = FirstAt(shots, from); it != shots.end() && it->when <= until; ++it)
        if (it->meal != own.meal || it->logged != own.logged) return cut.offer(it->when, Reason::OtherDose);
}

Window Correction(const Input& in, const std::vector<Shot>& shots, const Shot& own) {
    Window w;
    w.when = own.when;
    w.dose = own.units;
    const Reading* start = StartReading(in.readings, own.when);
    if (!start) {
        w.leftOut = Reason::NoStartReading;
        return w;
    }
    w.start = start->when;
    w.startMmol = start->mmol;
    if (start->mmol < CorrectionFrom) {
        w.leftOut = Reason::StartOutside;
        return w;
    }
    const QDateTime until = own.when.addSecs(EndTo);
    Cut cut;
    // Food counts from an hour before the dose, and a meal with unknown carbohydrate counts as
    // food; one with exactly 0 g does not. A meal before the dose puts the cut ahead of it, so no
    // end reading can qualify and the window is left out.
    for (auto it = FirstAt(in.meals, own.when.addSecs(-CarbsBeforeCorrection));
         it != in.meals.end() && it->when <= until; ++it)
        if (!it->carbs || *it->carbs > 0) {
            cut.offer(it->when, Reason::OtherMeal);
            break;
        }
    // The scans reach the full five hours, but they merely offer a cut. Whatever comes after the
    // chosen end reading still shortens the search in EndReading, which takes the last reading
    // before the cut.
    OfferOtherDoses(shots, own, start->when, until, cut);
    OfferLow(in.readings, start->when, until, cut);
    Reason why;
    const std::optional<Reading> end = EndReading(in.readings, own.when, cut, why);
    if (!end) {
        w.leftOut = why;
        return w;
    }
    w.end = end->when;
    w.endMmol = end->mmol;
    const double acted = Acted(shots, w.start, w.end, in.settings);
    // What acted beyond the dose itself: insulin carried in from earlier less what was left at the
    // end. It is negative when more was left than had been carried in.
    w.onBoard = acted - w.dose;
    // The fall per unit that acted: from 14 to 8 mmol/L with 3 units gives 2 mmol/L per unit. A
    // rise gives a negative value, which stays in the median.
    w.value = (w.startMmol - w.endMmol) / acted;
    return w;
}

Window MealWindow(const Input& in, const std::vector<Shot>& shots, size_t index,
                  const std::optional<double>& factor) {
    const Meal& meal = in.meals[index];
    Window w;
    // Time, type and carbohydrate are filled in before the first check, so a window that is left
    // out can still be listed and counted under its meal type.
    w.when = meal.when;
    w.mealType = meal.type;
    w.carbs = meal.carbs.value_or(0);
    if (meal.type < types::FirstMealType || meal.type > types::LastMealType) {
        w.leftOut = Reason::NoMealType;
        return w;
    }
    if (!meal.carbs || *meal.carbs <= 0) {
        w.leftOut = Reason::CarbsUnknown;
        return w;
    }
    const Reading* start = StartReading(in.readings, meal.when);
    if (!start) {
        w.leftOut = Reason::NoStartReading;
        return w;
    }
    w.start = start->when;
    w.startMmol = start->mmol;
    if (start->mmol < StartLowest || start->mmol > StartHighest) {
        w.leftOut = Reason::StartOutside;
        return w;
    }
    std::vector<Shot> own;
    // The meal's own dose is the one stored with it or a rapid one logged within 15 minutes either
    // side. A logged correction in that span is not taken as its own, and OfferOtherDoses treats
    // it as another dose. With two candidates it is unclear which one covered the meal, so the
    // window needs exactly one.
    for (auto it = FirstAt(shots, meal.when.addSecs(-DoseNear));
         it != shots.end() && it->when <= meal.when.addSecs(DoseNear); ++it)
        if (it->meal == int(index) || (it->logged >= 0 && in.doses[size_t(it->logged)].kind == types::Rapid))
            own.push_back(*it);
    if (own.size() != 1) {
        w.leftOut = own.empty() ? Reason::NoDose : Reason::SeveralDoses;
        return w;
    }
    w.dose = own.front().units;
    const QDateTime until = meal.when.addSecs(EndTo);
    Cut cut;
    // Other meals count from the start reading on, even those before this meal, since they would
    // move the readings too. This meal is skipped by its index, so a second meal at the same time
    // still counts.
    for (auto it = FirstAt(in.meals, start->when); it != in.meals.end() && it->when <= until; ++it)
        if (size_t(it - in.meals.begin()) != index) {
            cut.offer(it->when, Reason::OtherMeal);
            break;
        }
    // The scan starts at the dose when it came before the start reading: with a dose at 11:50 and
    // a reading at 11:58, a correction at 11:52 is still found.
    OfferOtherDoses(shots, own.front(), std::min(start->when, own.front().when), until, cut);
    OfferLow(in.readings, start->when, until, cut);
    Reason why;
    const std::optional<Reading> end = EndReading(in.readings, meal.when, cut, why);
    if (!end) {
        w.leftOut = why;
        return w;
    }
    w.end = end->when;
    w.endMmol = end->mmol;
    // The factor is asked for last, so this reason appears only on windows that would otherwise
    // have been used.
    if (!factor) {
        w.leftOut = Reason::NoFactor;
        return w;
    }
    const double acted = Acted(shots, w.start, w.end, in.settings);
    w.onBoard = acted - w.dose;
    // The insulin the meal needed is what acted plus what the remaining rise would have taken. For
    // 70 g with 6 units acted, a rise from 6 to 8 mmol/L and a factor of 2, that is 7 units, or
    // 0.1 per gram, a ratio of 10 g/unit. A large fall can bring the value to 0 or below, which
    // means that no insulin was needed.
    w.value = (acted + (w.endMmol - w.startMmol) / *factor) / w.carbs;
    return w;
}

Window Night(const Input& in, const std::vector<Shot>& shots, const QDate& day) {
    Window w;
    w.when = values::MakeDate(day, QTime(21, 0));
    // This finds the first reading at or after midnight, so the one before it is the last of the
    // evening. It must not be earlier than 21:00.
    auto bed = FirstAt(in.readings, values::MakeDate(day.addDays(1), QTime(0, 0)));
    if (bed == in.readings.begin() || std::prev(bed)->when < w.when) {
        w.leftOut = Reason::NoBedReading;
        return w;
    }
    --bed;
    auto up = FirstAt(in.readings, values::MakeDate(day.addDays(1), QTime(5, 0)));
    if (up == in.readings.end() || up->when > values::MakeDate(day.addDays(1), QTime(10, 0))) {
        w.leftOut = Reason::NoMorningReading;
        return w;
    }
    w.start = bed->when;
    w.startMmol = bed->mmol;
    w.end = up->when;
    w.endMmol = up->mmol;
    // The quiet time starts at 22:00, or at the bedtime reading if that is earlier. With a reading
    // at 23:30 a snack at 22:30 still spoils the night, because it goes on acting after the
    // reading. With a reading at 21:10 the check starts there.
    const QDateTime quiet = std::min(bed->when, values::MakeDate(day, QTime(22, 0)));
    const auto meal = FirstAt(in.meals, quiet);
    const auto shot = FirstAt(shots, quiet);
    // Long-acting doses are not among the shots, so they do not spoil a night. A meal does,
    // whatever its carbohydrate, and one at the time of the morning reading itself does not.
    if ((meal != in.meals.end() && meal->when < up->when) || (shot != shots.end() && shot->when < up->when)) {
        w.leftOut = Reason::NightMealOrDose;
        return w;
    }
    w.value = w.endMmol - w.startMmol;
    return w;
}

// Adds a window to exactly one side, so used plus the sum of leftOut is the number of windows
// counted.
void Count(Figure& f, const Window& w) {
    if (w.leftOut)
        ++f.leftOut[*w.leftOut];
    else
        ++f.used;
}

} // namespace

QString ReasonText(Reason reason, bool correction) {
    // The correction flag changes the words for StartOutside and OtherMeal, the two reasons whose
    // limits differ between corrections and meals.
    switch (reason) {
    case Reason::NoMealType:
        return QStringLiteral("no meal type");
    case Reason::CarbsUnknown:
        return QStringLiteral("carbohydrate not known or 0");
    case Reason::NoStartReading:
        return QStringLiteral("no reading in the 30 minutes before");
    case Reason::StartOutside:
        return correction ? QStringLiteral("start reading below 10 mmol/L")
                          : QStringLiteral("start reading outside 4 to 10 mmol/L");
    case Reason::NoDose:
        return QStringLiteral("no dose for it");
    case Reason::SeveralDoses:
        return QStringLiteral("more than one dose for it");
    case Reason::OtherMeal:
        return correction ? QStringLiteral("carbohydrate from an hour before")
                          : QStringLiteral("another meal");
    case Reason::OtherDose:
        return QStringLiteral("another dose");
    case Reason::LowReading:
        return QStringLiteral("a reading below 3.9 mmol/L");
    case Reason::NoEndReading:
        return QStringLiteral("no reading 3 to 5 hours after");
    case Reason::NoFactor:
        return QStringLiteral("no correction factor");
    case Reason::NoBedReading:
        return QStringLiteral("no reading from 21:00 to midnight");
    case Reason::NoMorningReading:
        return QStringLiteral("no reading from 05:00 to 10:00");
    case Reason::NightMealOrDose:
        return QStringLiteral("a meal or rapid dose in the night");
    }
    return {};
}

DateRange AdvisorRange(const DateRange& range, const QDate& today) {
    if (!range.all()) return range;
    // The second date is the day after the last one. On 28 March this gives 1 March up to but not
    // including 29 March, 28 days with today among them.
    return DateRange(today.addDays(1 - DefaultDays), today.addDays(1));
}

Advice Advise(const Input& in) {
    Advice a;
    a.range = in.range;
    const std::vector<Shot> shots = Shots(in);

    // Only readings inside the range count for the lows. The extra day that ReadInput loads on
    // each side serves the windows alone.
    for (const Reading& r : in.readings) {
        if (!InRange(in.range, r.when)) continue;
        ++a.readings;
        if (r.mmol < LowLevel) a.lowShare += 1;
        if (!a.lowest || r.mmol < *a.lowest) a.lowest = r.mmol;
    }
    // Until here lowShare holds a count, and now it becomes a fraction. Without readings it stays
    // 0, which avoids a division by zero.
    if (a.readings) a.lowShare /= a.readings;
    // Either condition is enough: 8 low readings out of 200 reach the 4 %, and a single one below
    // 3.0 blocks by itself.
    a.moreInsulinBlocked = a.lowShare >= LowShareLimit || (a.lowest && *a.lowest < SevereLevel);

    // Corrections first: without a factor set, the meal windows use their estimate.
    for (const Shot& s : shots) {
        // A dose stored with a meal is not a correction, so only logged doses are considered.
        if (s.logged < 0 || !InRange(in.range, s.when)) continue;
        const int kind = in.doses[size_t(s.logged)].kind;
        if (kind == types::Rapid) {
            // A rapid dose beside a meal is that meal's dose, not a correction.
            const auto meal = FirstAt(in.meals, s.when.addSecs(-DoseNear));
            if (meal != in.meals.end() && meal->when <= s.when.addSecs(DoseNear)) continue;
        } else if (kind != types::Correction) {
            continue;
        }
        a.corrections.push_back(Correction(in, shots, s));
    }
    std::vector<double> factors;
    std::vector<QDate> factorDays;
    for (const Window& w : a.corrections) {
        Count(a.factor, w);
        if (w.leftOut) continue;
        factors.push_back(w.value);
        factorDays.push_back(w.when.date());
    }
    a.factor.setting = in.settings.correctionFactor;
    // The median and quartiles need MinCorrections windows. Judge asks for MinWindows on top of
    // that before it suggests anything.
    if (a.factor.used >= MinCorrections) {
        const Spread s = SpreadOf(factors);
        a.factor.median = s.median;
        a.factor.q1 = s.q1;
        a.factor.q3 = s.q3;
    }
    // A factor that is set takes precedence over the estimate. An estimate of 0 or less is not
    // used, because MealWindow divides by the factor; the meals are then left out for lack of one.
    a.factorUsed = in.settings.correctionFactor;
    if (!a.factorUsed && a.factor.median && *a.factor.median > 0) {
        a.factorUsed = a.factor.median;
        a.factorEstimated = true;
    }
    {
        Case c;
        c.values = factors;
        c.days = factorDays;
        // The 0 is never compared with anything, as Judge stops at a missing setting before it
        // reads the pivot.
        c.pivot = a.factor.setting.value_or(0);
        c.aboveMeansMore = false;
        // A difference of exactly 10 % is far enough, and the 1e-12 keeps floating point error
        // from denying it: a median of 2.2 against a setting of 2.0 passes.
        if (a.factor.setting && a.factor.median)
            c.differs = std::abs(*a.factor.median - c.pivot) >= MaxMove * c.pivot - 1e-12;
        c.sameWhy = a.factor.median ? QStringLiteral("within 10 % of the setting")
                                    : QStringLiteral("fewer than %1 used").arg(MinCorrections);
        c.step = 0.1;
        c.stepText = QStringLiteral("0.1 mmol/L per unit");
        // With too few corrections there is no median, so this reason is given in place of
        // whatever Judge would have found first.
        if (a.factor.used < MinCorrections)
            a.factor.why = QStringLiteral("none: fewer than %1 used").arg(MinCorrections);
        else
            Judge(in, a, a.factor, c, QStringLiteral("no factor set"));
    }

    // Both arrays are indexed by meal type, as ratios is, so the type has to be checked before it
    // is used as an index.
    std::array<std::vector<double>, 5> perGram;
    std::array<std::vector<QDate>, 5> mealDays;
    for (size_t i = 0; i < in.meals.size(); ++i) {
        if (!InRange(in.range, in.meals[i].when)) continue;
        Window w = MealWindow(in, shots, i, a.factorUsed);
        // The window is kept for the list even when it has no valid meal type; such a window then
        // goes into no ratio.
        a.meals.push_back(w);
        if (w.mealType < types::FirstMealType || w.mealType > types::LastMealType) continue;
        Count(a.ratios[size_t(w.mealType)], w);
        if (w.leftOut) continue;
        perGram[size_t(w.mealType)].push_back(w.value);
        mealDays[size_t(w.mealType)].push_back(w.when.date());
    }
    for (int type = types::FirstMealType; type <= types::LastMealType; ++type) {
        Figure& f = a.ratios[size_t(type)];
        const Spread s = SpreadOf(perGram[size_t(type)]);
        // The spread in units per gram turns over into grams per unit.
        f.median = Inverse(s.median);
        // Turning the values over reverses their order, so the quartiles change places: 0.08 and
        // 0.125 units per gram become 12.5 and 8 g/unit, and the lower one belongs in q1.
        f.q1 = Inverse(s.q3);
        f.q3 = Inverse(s.q1);
        f.setting = in.settings.carbRatio[size_t(type)];
        Case c;
        c.values = perGram[size_t(type)];
        c.days = mealDays[size_t(type)];
        // The setting is turned over to be compared in units per gram: 10 g/unit is 0.1, and a
        // median of 0.12 asks for more insulin.
        c.pivot = f.setting ? 1 / *f.setting : 0;
        c.aboveMeansMore = true;
        // A median with no ratio (the readings fell more than the doses explain) asks for less.
        if (f.setting && s.median)
            c.differs = !f.median || std::abs(*f.median - *f.setting) >= MaxMove * *f.setting - 1e-12;
        c.sameWhy = QStringLiteral("within 10 % of the setting");
        c.stepText = QStringLiteral("gram per unit");
        Judge(in, a, f, c, QStringLiteral("no ratio set"));
    }

    // Nights, by the day of their bedtime reading.
    QDate firstDay = in.range.first(), endDay = in.range.end();
    // Without a range the nights run from the first reading's day. The last reading's day is left
    // off, as there is no reading on the morning after it.
    if (in.range.all() && !in.readings.empty()) {
        firstDay = in.readings.front().when.date();
        endDay = in.readings.back().when.date();
    }
    // An invalid first day, as when there is neither a range nor a reading, ends the loop at once.
    for (QDate d = firstDay; d.isValid() && d < endDay; d = d.addDays(1))
        a.nights.push_back(Night(in, shots, d));
    std::vector<double> drifts;
    std::vector<QDate> nightDays;
    for (const Window& w : a.nights) {
        Count(a.longActing, w);
        if (w.leftOut) continue;
        drifts.push_back(w.value);
        nightDays.push_back(w.when.date());
    }
    Figure& la = a.longActing;
    const Spread drift = SpreadOf(drifts);
    la.median = drift.median;
    la.q1 = drift.q1;
    la.q3 = drift.q3;
    // These are the last nights that were used, not the last on the calendar; nights left out in
    // between are skipped. The drifts are still in date order here.
    la.lastNights = std::min(int(drifts.size()), LastNights);
    int rising = 0, falling = 0;
    for (auto it = drifts.end() - la.lastNights; it != drifts.end(); ++it) {
        if (*it > DriftLimit) ++rising;
        if (*it < -DriftLimit) ++falling;
    }
    // Three of at most five nights must drift the same way, so rising and falling cannot both
    // reach the limit. With fewer than three used nights there is no direction.
    la.direction = rising >= NightsForDrift ? 1 : falling >= NightsForDrift ? -1 : 0;
    la.beyondInLast = la.direction > 0 ? rising : la.direction < 0 ? falling : std::max(rising, falling);
    // Doses on one day are added up before the median is taken, so 10 units in the morning and 8
    // in the evening make a day of 18. Days without a logged dose have no entry and do not pull
    // the median down.
    std::map<QDate, double> longActingDays;
    for (const Dose& d : in.doses)
        if (d.kind == types::LongActing && InRange(in.range, d.when))
            longActingDays[d.when.date()] += d.units;
    std::vector<double> daily;
    for (const auto& [day, units] : longActingDays)
        daily.push_back(units);
    // The setting to compare with is this median of what was logged, not a value from the insulin
    // settings.
    if (!daily.empty()) la.setting = SpreadOf(daily).median;
    {
        // The pivot stays at 0, since a dose that fits leaves the night without drift. A rise
        // through the night then asks for more insulin and a fall for less.
        Case c;
        c.values = drifts;
        c.days = nightDays;
        c.aboveMeansMore = true;
        c.higherMeansMore = true;
        // Multiplying by the direction makes a drift the same way positive: falling nights with a
        // median of -2.0 give 2.0, which is beyond 1.7. A median the other way gives a negative
        // number and fails.
        c.differs = la.direction != 0 && la.median && *la.median * la.direction > DriftLimit;
        c.sameWhy = la.direction ? QStringLiteral("the median night does not drift beyond 1.7 mmol/L")
                                 : QStringLiteral("no drift beyond 1.7 mmol/L on 3 of the last 5 nights");
        c.stepText = QStringLiteral("unit");
        Judge(in, a, la, c, QStringLiteral("no long-acting dose logged"));
    }
    return a;
}

Input ReadInput(const QString& databasePath, const DateRange& range) {
    Input in;
    in.range = range;
    // A day on each side: insulin on board before the first window, readings after the last.
    const QDateTime from = range.start().addDays(-1), to = range.stop().addDays(1);
    auto db = store::Database::open(databasePath);
    // The left joins keep meals that have no foods. The first count is of food rows and the second
    // of those with a carbohydrate value, since SQL's count passes over Null. The time order is
    // what FirstAt relies on.
    auto meals = db->openRecordset(
        QStringLiteral("Select m.MealTime, m.MealDescription, m.[Insulin Dosage], count(c.MealID), "
                       "count(n.Carbohydrt), sum(c.Quantity * n.Carbohydrt) from Meals as m "
                       "left join MealContent as c on c.MealID = m.MealNo "
                       "left join NutritionalInformation as n on n.NDB_No = c.NDB_No "
                       "where m.MealTime >= ? and m.MealTime < ? "
                       "group by m.MealNo order by m.MealTime, m.MealNo"),
        {from, to}, store::Cursor::ForwardOnly);
    for (; !meals->eof(); meals->moveNext()) {
        Meal m;
        m.when = meals->value(0).toDateTime();
        // A meal without a valid time cannot be placed among the others and would break the order
        // the searches need.
        if (!m.when.isValid()) continue;
        m.type = meals->value(1).toInt();
        m.dose = meals->value(2).toDouble();
        const qint64 foods = meals->value(3).toLongLong();
        // Carbohydrate stays unknown unless every food has a value: with 2 of 3 known, the sum
        // would be too small and the ratio wrong. A meal with no foods is unknown as well, not 0
        // g.
        if (foods > 0 && meals->value(4).toLongLong() == foods) m.carbs = meals->value(5).toDouble() / 100;
        in.meals.push_back(m);
    }
    for (const doselog::LoggedDose& d : doselog::ReadDoses(*db, from.addSecs(-1), to))
        in.doses.push_back({d.when, d.units, d.kind});
    // As points: a sensor's years as full readings would take hundreds of megabytes.
    const std::vector<GlucosePoint> points =
        ReadGlucosePoints(databasePath, DateRange(from.date(), to.date()));
    in.readings.reserve(points.size());
    for (const GlucosePoint& p : points)
        in.readings.push_back({QDateTime::fromMSecsSinceEpoch(p.ms, Qt::UTC), p.mmol});
    in.settings = settings::Insulin();
    return in;
}

namespace {

const QString Tab = QStringLiteral("\t");
const QString NotAvailable = QStringLiteral("n/a");

QString Num(double v, const char* pattern = "#0.0") {
    return values::Format(v, QString::fromLatin1(pattern));
}
// The plus is added for values above 0; a negative number brings its own sign.
QString Signed(double v) {
    return (v > 0 ? QStringLiteral("+") : QString()) + Num(v);
}
QString When(const QDateTime& t) {
    return values::Format(t, QStringLiteral("ddd dd/mm/yyyy hh:mm"));
}
QString Day(const QDate& d) {
    return values::Format(values::MakeDate(d), QStringLiteral("dd/mm/yyyy"));
}

// The type must be a valid meal type, because it is used as an index without a check. The name is
// passed with its length, as a string_view need not end in a zero.
QString MealName(int type) {
    const std::string_view name = types::MealTypeNames[size_t(type)];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// Collects the report's lines. A tab parts the name from its value, and the tab stops set in
// RatioAdvisorReport line the values up.
class Lines {
  public:
    void add(const QString& name, const QString& value, LineStyles style = {}) {
        lines.push_back({name + Tab + value, style});
    }
    void blank() { lines.push_back({}); }
    void text(const QString& t) { lines.push_back({t}); }
    void leftOut(const QString& what, const Figure& f, bool correction) {
        int all = 0;
        for (const auto& [reason, n] : f.leftOut)
            all += n;
        // The total comes first, then one line for each reason that occurred.
        add(what + QStringLiteral(" left out"), QString::number(all));
        for (const auto& [reason, n] : f.leftOut)
            add(what + QStringLiteral(" left out, ") + ReasonText(reason, correction), QString::number(n));
    }
    void change(const QString& name, const Figure& f, const QString& unit, QString (*text)(double)) {
        // Without a change the reason left by Advise or Judge is shown in its place.
        if (!f.change) return add(name, f.why);
        const Change& c = *f.change;
        add(name,
            QStringLiteral("%1 %2 (now %3; %4 insulin), to review on %5")
                .arg(text(c.to), unit, text(c.from),
                     c.moreInsulin ? QStringLiteral("more") : QStringLiteral("less"), Day(c.review)),
            LineStyle::Bold);
    }
    std::vector<ReportLine> lines;
};

QString SpreadText(const Figure& f, const QString& unit) {
    const QString low = f.q1 ? Num(*f.q1) : NotAvailable;
    const QString high = f.q3 ? Num(*f.q3) : NotAvailable;
    return low + QStringLiteral(" to ") + high + unit;
}

} // namespace

std::vector<ReportLine> AdviceLines(const Advice& a) {
    const QString gPerUnit = QStringLiteral(" g/unit");
    const QString perUnit = QStringLiteral(" mmol/L per unit");
    const QString mmol = QStringLiteral(" mmol/L");
    Lines out;
    out.add(QStringLiteral("Ratio Advisor"),
            QStringLiteral("evidence for the clinic; Glymora never changes a setting or a dose"),
            LineStyle::Bold);
    out.add(QStringLiteral("Range"),
            RangeText(a.range) + (a.lastDays ? QStringLiteral(" (the last 28 days)") : QString()));
    out.add(QStringLiteral("Readings"), QString::number(a.readings));
    out.add(QStringLiteral("Readings below 3.9 mmol/L"), Num(a.lowShare * 100) + QStringLiteral("%"));
    out.add(QStringLiteral("Lowest reading"), GlucoseText(a.lowest, GlucoseUnit::MmolPerL));
    if (a.moreInsulinBlocked)
        out.add(QStringLiteral("More insulin"),
                QStringLiteral("never suggested: readings below 3.9 mmol/L are 4 % or more of the range, "
                               "or one is below 3.0"));
    out.add(QStringLiteral("Correction factor used"),
            !a.factorUsed ? QStringLiteral("none: no factor set and fewer than 5 corrections")
                          : Num(*a.factorUsed) + perUnit +
                                (a.factorEstimated ? QStringLiteral(" (estimated from the corrections)")
                                                   : QStringLiteral(" (the setting)")));

    for (int type = types::FirstMealType; type <= types::LastMealType; ++type) {
        const Figure& f = a.ratios[size_t(type)];
        const QString name = MealName(type);
        out.blank();
        out.add(name + QStringLiteral(" windows used"), QString::number(f.used), LineStyle::Bold);
        out.leftOut(name, f, false);
        // Used windows without a median ratio mean that the median need was 0 or less, which
        // Inverse cannot turn into grams per unit.
        out.add(name + QStringLiteral(" ratio"), f.median ? Num(*f.median) + gPerUnit
                                                 : f.used ? QStringLiteral("n/a: no insulin needed")
                                                          : NotAvailable);
        out.add(name + QStringLiteral(" ratio IQR"), f.used ? SpreadText(f, gPerUnit) : NotAvailable);
        out.add(name + QStringLiteral(" ratio setting"),
                f.setting ? Num(*f.setting) + gPerUnit : QStringLiteral("not set"));
        out.change(name + QStringLiteral(" suggestion"), a.ratios[size_t(type)], gPerUnit.trimmed(),
                   doselog::UnitsText);
    }

    out.blank();
    out.add(QStringLiteral("Corrections used"), QString::number(a.factor.used), LineStyle::Bold);
    out.leftOut(QStringLiteral("Corrections"), a.factor, true);
    out.add(QStringLiteral("Correction factor"),
            a.factor.median ? Num(*a.factor.median) + perUnit
                            : QStringLiteral("n/a: fewer than %1 corrections").arg(MinCorrections));
    out.add(QStringLiteral("Correction factor IQR"),
            a.factor.median ? SpreadText(a.factor, perUnit) : NotAvailable);
    out.add(QStringLiteral("Correction factor setting"),
            a.factor.setting ? Num(*a.factor.setting) + perUnit : QStringLiteral("not set"));
    out.change(QStringLiteral("Correction factor suggestion"), a.factor, perUnit.trimmed(),
               [](double v) { return Num(v); });

    const Figure& la = a.longActing;
    out.blank();
    out.add(QStringLiteral("Nights used"), QString::number(la.used), LineStyle::Bold);
    out.leftOut(QStringLiteral("Nights"), la, false);
    out.add(QStringLiteral("Night drift"), la.median ? Signed(*la.median) + mmol : NotAvailable);
    // SpreadOf takes the quartiles from the same drifts as the median, so they are read here on
    // the strength of the median alone.
    out.add(QStringLiteral("Night drift IQR"),
            la.median ? Signed(*la.q1) + QStringLiteral(" to ") + Signed(*la.q3) + mmol : NotAvailable);
    out.add(QStringLiteral("Night drift, last nights"),
            QStringLiteral("%1 beyond 1.7 mmol/L on %2 of the last %3")
                .arg(la.direction > 0   ? QStringLiteral("rising")
                     : la.direction < 0 ? QStringLiteral("falling")
                                        : QStringLiteral("no drift"))
                .arg(la.beyondInLast)
                .arg(la.lastNights));
    out.add(QStringLiteral("Long-acting dose"),
            la.setting
                ? doselog::UnitsText(*la.setting) + QStringLiteral(" units a day (median of the days logged)")
                : QStringLiteral("not logged"));
    out.change(QStringLiteral("Long-acting suggestion"), la, QStringLiteral("units a day"),
               doselog::UnitsText);

    out.blank();
    // Every window is listed, used or not, so that the figures above can be traced back to single
    // meals, corrections and nights.
    for (const Window& w : a.meals) {
        const QString name = (w.mealType >= types::FirstMealType && w.mealType <= types::LastMealType
                                  ? MealName(w.mealType)
                                  : QStringLiteral("Meal")) +
                             QStringLiteral(" window ") + When(w.when);
        if (w.leftOut) {
            out.add(name, QStringLiteral("left out: ") + ReasonText(*w.leftOut));
            continue;
        }
        // The value is kept in units per gram and turned over here for display: 0.125 is shown as
        // 8 g/unit.
        out.add(name, (w.value > 0 ? Num(1 / w.value) + gPerUnit : QStringLiteral("no insulin needed")) +
                          Tab +
                          QStringLiteral("%1 g, %2 units, %3 to %4 mmol/L, net on board %5")
                              .arg(Num(w.carbs, "#0"), doselog::UnitsText(w.dose), Num(w.startMmol),
                                   Num(w.endMmol), Signed(w.onBoard)));
    }
    for (const Window& w : a.corrections) {
        const QString name = QStringLiteral("Correction ") + When(w.when);
        if (w.leftOut) {
            out.add(name, QStringLiteral("left out: ") + ReasonText(*w.leftOut, true));
            continue;
        }
        out.add(name, Num(w.value) + perUnit + Tab +
                          QStringLiteral("%1 units, %2 to %3 mmol/L, net on board %4")
                              .arg(doselog::UnitsText(w.dose), Num(w.startMmol), Num(w.endMmol),
                                   Signed(w.onBoard)));
    }
    for (const Window& w : a.nights) {
        const QString name =
            QStringLiteral("Night ") + values::Format(w.when, QStringLiteral("ddd dd/mm/yyyy"));
        if (w.leftOut) {
            out.add(name, QStringLiteral("left out: ") + ReasonText(*w.leftOut));
            continue;
        }
        out.add(name, Signed(w.value) + mmol + Tab +
                          QStringLiteral("%1 %2 to %3 %4 mmol/L")
                              .arg(values::Format(w.start, QStringLiteral("hh:mm")), Num(w.startMmol),
                                   values::Format(w.end, QStringLiteral("hh:mm")), Num(w.endMmol)));
    }

    out.blank();
    // This text states the limits as plain words and does not follow the constants, so a changed
    // limit must be changed here too. The lines are read as Latin-1.
    for (const char* line : {
             "What this page is: evidence from the diary to take to your clinic. Glymora never changes",
             "a setting or a dose by itself; any change belongs with your clinic.",
             "Meal windows used: a reading of 4 to 10 mmol/L in the 30 minutes before the meal, its",
             "carbohydrate known and above 0, one dose for it (the meal's, or a rapid dose logged within",
             "15 minutes), and no other meal or dose and no reading below 3.9 mmol/L until the last",
             "reading 3 to 5 hours after. The insulin it needed is the dose, plus the insulin on board",
             "at its start, less that at its end, plus (end - start reading) / correction factor; its",
             "ratio is its carbohydrate over that. Medians are taken over units per gram.",
             "Corrections used: a correction dose, or a rapid one away from meals, with a reading of 10",
             "mmol/L or more before it, no carbohydrate from an hour before and no other dose or low",
             "until a reading 3 to 5 hours after; the factor is the fall over the insulin that acted.",
             "Nights: the last reading from 21:00 to midnight and the first from 05:00 to 10:00, with",
             "no meal and no rapid dose between them from 22:00; a long-acting dose may fall in them.",
             "Doses in whole units limit the precision: one unit is 12.5 % of 4 units (+/-12.5 %).",
             "Carbohydrate that was not logged, and exercise, bias every figure.",
             "A suggestion needs 6 windows over 14 days, a median 10 % or more from the setting and",
             "two thirds of the windows agreeing; it moves the setting by at most 10 %. There is none",
             "under the pregnancy targets, and never more insulin while readings below 3.9 mmol/L are",
             "4 % or more of the range or one is below 3.0 mmol/L.",
         })
        out.text(QString::fromLatin1(line));
    // A member of a local object is not moved on return by itself, so the explicit move saves
    // copying the lines.
    return std::move(out.lines);
}

ReportOutput RatioAdvisorReport(const ReportContext& context, ReportSink& list) {
    // A copy of the context carries the range actually used, so the title names the same days as
    // the data.
    ReportContext used = context;
    used.range = AdvisorRange(context.range, Clock::today());
    Input in = ReadInput(context.databasePath, used.range);
    // ReadInput does not fill in the targets or today's date. Judge needs both, so they are set
    // before Advise runs.
    in.targets = context.glucose.targets;
    in.today = Clock::today();
    ReportOutput out;
    out.setsTitle = true;
    out.title = TitleBlock(QStringLiteral("Ratio Advisor"), used);
    out.printTabs = {500, 4300, 6500};
    list.clear();
    SetTabStops(list, {170, 260}, out.printTabs);
    Advice advice = Advise(in);
    // This is taken from the range as it was asked for, since the one in used has already been
    // narrowed. It must be set before AdviceLines, which prints the note about the last 28 days
    // from it.
    advice.lastDays = context.range.all();
    list.addLines(AdviceLines(advice));
    return out;
}

} // namespace diary::advisor
