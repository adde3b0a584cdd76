// The ratio advisor: which windows it uses and why it leaves others out, the figures it recovers
// from diaries made from a known truth, its gated suggestions, and the report in the list, on the
// command line, on paper and in the window.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Preferences.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "diary/RatioAdvisor.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/CliRun.h"
#include "support/FakePrompt.h"
#include "support/Meals.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace diary::advisor;
using values::MakeDate;

namespace {

// The fixed first day for the hand-made windows and generated diaries. Ranges start here and
// exclude their end, so DateRange(Day0, Day0.addDays(1)) covers this one day.
const QDate Day0(2024, 3, 4);

QDateTime At(const QDate& day, int hour, int minute = 0) {
    return MakeDate(day, QTime(hour, minute));
}

// The tests append extra meals, doses and readings at the back of the lists, so time order has to
// be restored before Advise sees them. The stable sort keeps entries with equal times in the order
// they were added, which keeps results repeatable.
void Sort(Input& in) {
    const auto byTime = [](const auto& a, const auto& b) { return a.when < b.when; };
    std::stable_sort(in.meals.begin(), in.meals.end(), byTime);
    std::stable_sort(in.doses.begin(), in.doses.end(), byTime);
    std::stable_sort(in.readings.begin(), in.readings.end(), byTime);
}

// A diary made from a known truth: each meal's end reading, five hours on (when the dose has
// acted fully), is start + carbohydrate / ratio x factor - insulin x factor, with noise.
struct Truth {
    double ratio = 12;     // g/unit
    double factor = 2.5;   // mmol/L per unit
    double otherRatio = 0; // when set, the true ratio on two days in five
    int days = 28;
    // Half-width of an even spread in mmol/L: 0.5 moves a generated end or morning reading by at
    // most 0.5 either way.
    double noise = 0.5;
    double drift = 0;        // every night
    double earlyUnits = 0;   // a correction at 05:00, still on board at breakfast
    double longActing = 0;   // units at 22:00 every day
    bool corrections = true; // every third day a correction at 12:30 in place of lunch
};

// Breakfast 07:00, lunch 12:30, dinner 18:00, each with a reading ten minutes before and one
// five hours after; the night runs from dinner's 23:00 reading to the 06:50 one.
Input Diary(const Truth& t, const settings::InsulinSettings& s = {}) {
    // Builds the diary day by day from t. The settings s only travel along to the advisor and
    // shape the on-board share; doses and readings follow the truth in t, so a setting may
    // disagree with what the diary shows.
    Input in;
    in.range = DateRange(Day0, Day0.addDays(t.days));
    in.settings = s;
    in.today = Day0.addDays(t.days);
    // The fixed seed gives the same draws on each run, so the counts and medians the tests expect
    // do not wander.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-t.noise, t.noise), grams(40, 70), start(6.5, 8.5),
        high(12, 14);
    // The previous dinner's end reading, which the next morning starts from. It is empty on the
    // first day, when the morning level is drawn from the start range instead.
    std::optional<double> bed;
    for (int i = 0; i < t.days; ++i) {
        const QDate d = Day0.addDays(i);
        // Over 28 days the other ratio falls on 12 days and the main one on 16. That is 57 %,
        // short of the two thirds the agreement rule asks for.
        const double ratio = t.otherRatio > 0 && i % 5 < 2 ? t.otherRatio : t.ratio;
        // Adds one meal with its two readings and returns the end reading, which dinner passes on
        // as the bedtime level. Carbohydrate and dose are rounded to whole numbers as a person
        // would log them, so the dose seldom fits exactly and the readings have to show the
        // difference.
        const auto meal = [&](int type, int hour, int minute, double startMmol, double earlier = 0) {
            const QDateTime when = At(d, hour, minute);
            const double carbs = std::round(grams(rng));
            const double dose = std::round(carbs / ratio);
            in.readings.push_back({when.addSecs(-600), startMmol});
            in.meals.push_back({when, type, carbs, dose});
            // Insulin beyond the need lowers the end reading. With 55 g at 12 g/unit the need is
            // 4.58 units and the dose rounds to 5, so the level falls by 0.42 x 2.5 = 1.04 before
            // noise. Solving this line for carbs / ratio is what the advisor has to do.
            const double end = startMmol + t.factor * (carbs / ratio - dose - earlier) + noise(rng);
            in.readings.push_back({when.addSecs(5 * 3600), end});
            return end;
        };
        if (t.earlyUnits > 0) in.doses.push_back({At(d, 5), t.earlyUnits, types::Correction});
        // The night's change is therefore the drift plus or minus the noise: a drift of 2.5 with
        // noise 0.5 gives 2.0 to 3.0, beyond the 1.7 that counts as a rise.
        const double morning = bed ? *bed + t.drift + noise(rng) : start(rng);
        // From 05:00 to the 06:50 reading is 110 minutes. Only the share still active then lowers
        // the breakfast end reading; what acted earlier is already part of the start level.
        meal(types::Breakfast, 7, 0, morning, t.earlyUnits * diary::ActiveShare(110, s));
        // Days 2, 5, 8 and so on take a correction, 9 of 28, which leaves 19 lunches. In 12 days
        // there are only 4 corrections, fewer than the 5 a factor suggestion needs.
        if (t.corrections && i % 3 == 2) {
            const double level = high(rng);
            // Aims at 6 mmol/L in whole units: from 13.0 with factor 2.5, 7 / 2.5 = 2.8 rounds to
            // 3 units, and the level ends near 13 - 7.5 = 5.5.
            const double units = std::round((level - 6) / t.factor);
            in.readings.push_back({At(d, 12, 20), level});
            in.doses.push_back({At(d, 12, 30), units, types::Correction});
            in.readings.push_back({At(d, 17, 30), level - t.factor * units + noise(rng)});
        } else {
            meal(types::Lunch, 12, 30, start(rng));
        }
        // Dinner's end reading falls at 23:00, late enough to serve as the bedtime reading of the
        // night as well.
        bed = meal(types::Dinner, 18, 0, start(rng));
        if (t.longActing > 0) in.doses.push_back({At(d, 22), t.longActing, types::LongActing});
    }
    Sort(in);
    return in;
}

// Fills only the breakfast ratio and the correction factor; an empty optional leaves that setting
// unset, and the other meals get no ratio here.
settings::InsulinSettings Set(std::optional<double> breakfast, std::optional<double> factor) {
    settings::InsulinSettings s;
    s.carbRatio[types::Breakfast] = breakfast;
    s.correctionFactor = factor;
    return s;
}

// ---- Recovering the truth ---------------------------------------------------------------------

struct Recovery {
    double ratio, factor;
};
// Runs the same checks over several true pairs of ratio and factor, so a result that merely suits
// the default figures does not pass.
class RecoversTruth : public ::testing::TestWithParam<Recovery> {};

TEST_P(RecoversTruth, RatioOfEveryMealAndFactorWithinTenPercent) {
    const Recovery r = GetParam();
    // The true factor is given as the setting, so the ratios here do not depend on the estimate
    // from the corrections; that path has a test of its own. No breakfast ratio is set, as the
    // measured figures must not need one.
    const Advice a = Advise(Diary({.ratio = r.ratio, .factor = r.factor}, Set({}, r.factor)));
    for (int type : {types::Breakfast, types::Lunch, types::Dinner}) {
        const Figure& f = a.ratios[size_t(type)];
        // Lunch sets this floor: it occurs on only 19 of the 28 days, so at most one of its
        // windows may be lost.
        EXPECT_GE(f.used, 18) << type;
        ASSERT_TRUE(f.median) << type;
        EXPECT_NEAR(*f.median, r.ratio, 0.1 * r.ratio) << type;
        EXPECT_LE(*f.q1, *f.median);
        EXPECT_GE(*f.q3, *f.median);
    }
    // The diary holds no snacks, so this figure must stay empty rather than borrow from another
    // meal.
    EXPECT_EQ(a.ratios[types::Snack].used, 0);
    EXPECT_FALSE(a.ratios[types::Snack].median);
    EXPECT_EQ(a.factor.used, 9);
    ASSERT_TRUE(a.factor.median);
    EXPECT_NEAR(*a.factor.median, r.factor, 0.1 * r.factor);
}

INSTANTIATE_TEST_SUITE_P(Diaries, RecoversTruth,
                         ::testing::Values(Recovery{12, 2.5}, Recovery{8, 1.5}, Recovery{20, 3.5}));

// With no setting, the factor must first come from the correction windows, which need none, and
// then turn the rise in each meal window into units. The flag tells the reader of the report that
// the factor is an estimate.
TEST(RatioAdvisor, WithoutAFactorSetMealsUseTheFactorTheCorrectionsShow) {
    const Advice a = Advise(Diary({.ratio = 15, .factor = 3}));
    ASSERT_TRUE(a.factorUsed);
    EXPECT_TRUE(a.factorEstimated);
    EXPECT_NEAR(*a.factorUsed, 3, 0.3);
    EXPECT_NEAR(*a.ratios[types::Breakfast].median, 15, 1.5);
}

// Without a factor a rise or fall in the readings cannot be turned into units, so the 28
// breakfasts, one a day, are counted under NoFactor instead of giving a guessed ratio.
TEST(RatioAdvisor, WithNeitherFactorNorCorrectionsMealWindowsAreLeftOut) {
    const Advice a = Advise(Diary({.corrections = false}));
    EXPECT_FALSE(a.factorUsed);
    EXPECT_EQ(a.ratios[types::Breakfast].used, 0);
    EXPECT_EQ(a.ratios[types::Breakfast].leftOut.at(Reason::NoFactor), 28);
}

// Diary has already lowered each breakfast's end reading by the active part of the early dose, so
// the advisor must add that part to the meal's insulin to arrive at 12 again.
TEST(RatioAdvisor, InsulinStillOnBoardAtTheStartCountsTowardsTheMeal) {
    // 2 units at 05:00 are still partly active at breakfast; leaving them out would make the
    // ratio a third too low.
    const Advice a = Advise(Diary({.earlyUnits = 2}, Set({}, 2.5)));
    EXPECT_NEAR(*a.ratios[types::Breakfast].median, 12, 1.2);
}

// ---- Which windows are used -------------------------------------------------------------------

// Breakfast at 08:00: 50 g, 5 units, 6.0 at 07:50 and 7.0 at 13:00; factor 2.
Input OneMeal() {
    // The base that the meal cases change one thing at a time. The cases rely on readings[0] being
    // the start and readings[1] the end. Unchanged, it needs 5 + 1.0 / 2 = 5.5 units for 50 g.
    Input in;
    in.range = DateRange(Day0, Day0.addDays(1));
    in.settings.correctionFactor = 2;
    in.today = Day0;
    in.meals = {{At(Day0, 8), types::Breakfast, 50, 5}};
    in.readings = {{At(Day0, 7, 50), 6.0}, {At(Day0, 13), 7.0}};
    return in;
}

// One row of a rule table: change edits a fresh base input, and leftOut is the expected reason, or
// empty when the window must still be used.
struct WindowCase {
    const char* name;
    std::function<void(Input&)> change;
    std::optional<Reason> leftOut;
};

// Pairs of cases stand on either side of a limit, so a shifted limit or a swapped < and <= shows
// up. Starts of 4.0 and 10.0 are still in, 3.9 and 10.1 are out; a start reading may be 30 minutes
// old but not 31.
TEST(RatioAdvisor, MealWindowRules) {
    const auto start = [](double mmol) { return [mmol](Input& in) { in.readings[0].mmol = mmol; }; };
    const auto end = [](int h, int m) { return [h, m](Input& in) { in.readings[1].when = At(Day0, h, m); }; };
    // Adds 2 units the given number of minutes after the 08:00 meal, to try how near a logged dose
    // must be to belong to it.
    const auto dose = [](int minute, int kind) {
        return [minute, kind](Input& in) { in.doses.push_back({At(Day0, 8, minute), 2, kind}); };
    };
    const auto noMealDose = [](Input& in) { in.meals[0].dose = 0; };
    const std::vector<WindowCase> cases = {
        {"clean", [](Input&) {}, {}},
        {"start 4.0", start(4.0), {}},
        {"start 3.9", start(3.9), Reason::StartOutside},
        {"start 10.0", start(10.0), {}},
        {"start 10.1", start(10.1), Reason::StartOutside},
        {"start 30 min before", [](Input& in) { in.readings[0].when = At(Day0, 7, 30); }, {}},
        {"start 31 min before", [](Input& in) { in.readings[0].when = At(Day0, 7, 29); },
         Reason::NoStartReading},
        {"carbohydrate unknown", [](Input& in) { in.meals[0].carbs.reset(); }, Reason::CarbsUnknown},
        {"carbohydrate 0", [](Input& in) { in.meals[0].carbs = 0; }, Reason::CarbsUnknown},
        {"no meal type", [](Input& in) { in.meals[0].type = 0; }, Reason::NoMealType},
        {"no dose", noMealDose, Reason::NoDose},
        {"logged rapid 15 min after",
         [&](Input& in) {
             // The meal's own 5 units must go first, or the logged dose would make the window one
             // with several doses. At 15 minutes the logged dose then stands in for the missing
             // one.
             noMealDose(in);
             dose(15, types::Rapid)(in);
         },
         {}},
        {"logged rapid 16 min after",
         [&](Input& in) {
             // One minute later the dose no longer belongs to the meal. The reason expected is the
             // missing meal dose, not a stray other dose, though the dose does lie inside the
             // window.
             noMealDose(in);
             dose(16, types::Rapid)(in);
         },
         Reason::NoDose},
        {"meal dose and a logged one", dose(5, types::Rapid), Reason::SeveralDoses},
        {"correction 2 h after",
         [](Input& in) {
             in.doses.push_back({At(Day0, 10), 1, types::Correction});
         },
         Reason::OtherDose},
        {"long-acting 2 h after",
         [](Input& in) {
             // Long-acting insulin does not spoil a meal window, unlike the correction at the same
             // hour in the case above.
             in.doses.push_back({At(Day0, 10), 14, types::LongActing});
         },
         {}},
        {"another meal 2 h after",
         [](Input& in) {
             // A snack without a dose is enough: its carbohydrate would raise the end reading and
             // be charged to breakfast.
             in.meals.push_back({At(Day0, 10), types::Snack, 10, 0});
         },
         Reason::OtherMeal},
        {"a low 2 h after",
         [](Input& in) {
             // A low spoils the window when it lies between start and end; 3.8 counts as low and
             // 3.9, in the next case, does not.
             in.readings.push_back({At(Day0, 10), 3.8});
         },
         Reason::LowReading},
        {"3.9 is no low",
         [](Input& in) {
             in.readings.push_back({At(Day0, 10), 3.9});
         },
         {}},
        {"end 3 h after", end(11, 0), {}},
        {"end before 3 h", end(10, 59), Reason::NoEndReading},
        {"end after 5 h", end(13, 1), Reason::NoEndReading},
        {"a low after an end reading",
         [](Input& in) {
             // The 11:00 reading, three hours on, becomes the end, so the 3.5 at 12:00 falls
             // outside. If the window ran on to the 13:00 reading, that low would have ruled it
             // out.
             in.readings.push_back({At(Day0, 11), 6.5});
             in.readings.push_back({At(Day0, 12), 3.5});
         },
         {}},
        {"no factor", [](Input& in) { in.settings.correctionFactor.reset(); }, Reason::NoFactor},
    };
    for (const WindowCase& c : cases) {
        // Each case starts from a fresh copy, so no change leaks into the next one. The change
        // comes before Sort because the cases address entries by their place in the base.
        Input in = OneMeal();
        c.change(in);
        Sort(in);
        const Advice a = Advise(in);
        ASSERT_FALSE(a.meals.empty()) << c.name;
        // Breakfast stays first after sorting, because the meals the cases add come later in the
        // day.
        EXPECT_EQ(a.meals[0].leftOut, c.leftOut) << c.name;
    }
}

TEST(RatioAdvisor, WindowInsulinIsDoseAndOnBoardChangeAndTheReadingsRise) {
    Input in = OneMeal();
    // 2 units at 06:00, 110 minutes before the start reading; nothing left by 13:00.
    in.doses.push_back({At(Day0, 6), 2, types::Rapid});
    Sort(in);
    const Advice a = Advise(in);
    // Units the meal really took: its dose, what was still active from 06:00 at the 07:50 start,
    // and the rise of 1.0 mmol/L turned into units by the factor 2.
    const double needed = 5 + 2 * diary::ActiveShare(110, in.settings) + (7.0 - 6.0) / 2;
    ASSERT_FALSE(a.meals[0].leftOut);
    // A window's value is kept in units per gram, while the ratio figure is its inverse in grams
    // per unit. With one window the two must match exactly, apart from rounding in the arithmetic.
    EXPECT_NEAR(a.meals[0].value, needed / 50, 1e-9);
    EXPECT_NEAR(*a.ratios[types::Breakfast].median, 50 / needed, 1e-9);
}

TEST(RatioAdvisor, EndReadingBeforeTheDoseHasActedCountsWhatIsStillOnBoard) {
    Input in = OneMeal();
    in.readings[1].when = At(Day0, 11); // 3 h: part of the 5 units is still active
    const Advice a = Advise(in);
    // Three hours after the 08:00 dose, the share still active has not yet lowered the level, so
    // it is taken off the 5 units. The 0.5 is the rise of 1.0 divided by the factor 2.
    const double needed = 5 - 5 * diary::ActiveShare(180, in.settings) + 0.5;
    EXPECT_NEAR(a.meals[0].value, needed / 50, 1e-9);
}

// A correction of 3 units at 14:00: 12.0 at 13:50, 6.0 at 19:00, so 2 mmol/L per unit.
Input OneCorrection() {
    // No correction factor is set, because a correction window measures the factor and must not
    // need it. As in OneMeal, readings[0] is the start and readings[1] the end.
    Input in;
    in.range = DateRange(Day0, Day0.addDays(1));
    in.today = Day0;
    in.doses = {{At(Day0, 14), 3, types::Correction}};
    in.readings = {{At(Day0, 13, 50), 12.0}, {At(Day0, 19), 6.0}};
    return in;
}

// The start rule runs the other way from meals: a correction needs 10.0 or more, so 9.9 is out.
// Carbohydrate 59 minutes before the dose still disturbs it, 61 minutes before does not. A meal of
// unknown carbohydrate counts as a disturbance, one of 0 g does not.
TEST(RatioAdvisor, CorrectionRules) {
    const auto meal = [](int h, int m, std::optional<double> carbs) {
        return [=](Input& in) { in.meals.push_back({At(Day0, h, m), types::Snack, carbs, 0}); };
    };
    const std::vector<WindowCase> cases = {
        {"clean", [](Input&) {}, {}},
        {"start 10.0", [](Input& in) { in.readings[0].mmol = 10.0; }, {}},
        {"start 9.9", [](Input& in) { in.readings[0].mmol = 9.9; }, Reason::StartOutside},
        {"no start reading", [](Input& in) { in.readings[0].when = At(Day0, 13, 29); },
         Reason::NoStartReading},
        {"carbohydrate 59 min before", meal(13, 1, 20), Reason::OtherMeal},
        {"carbohydrate 61 min before", meal(12, 59, 20), {}},
        {"carbohydrate unknown after", meal(16, 0, std::nullopt), Reason::OtherMeal},
        {"a meal of 0 g after", meal(16, 0, 0), {}},
        {"another dose",
         [](Input& in) {
             in.doses.push_back({At(Day0, 16), 1, types::Rapid});
         },
         Reason::OtherDose},
        {"a low",
         [](Input& in) {
             in.readings.push_back({At(Day0, 17), 3.5});
         },
         Reason::LowReading},
        {"no end reading", [](Input& in) { in.readings[1].when = At(Day0, 19, 1); }, Reason::NoEndReading},
        {"a rapid dose away from meals", [](Input& in) { in.doses[0].kind = types::Rapid; }, {}},
    };
    for (const WindowCase& c : cases) {
        Input in = OneCorrection();
        c.change(in);
        Sort(in);
        const Advice a = Advise(in);
        ASSERT_FALSE(a.corrections.empty()) << c.name;
        EXPECT_EQ(a.corrections[0].leftOut, c.leftOut) << c.name;
        // The name is a plain character pointer, so one side is made a std::string to compare the
        // text and not the addresses.
        if (c.name == std::string("clean")) {
            EXPECT_NEAR(a.corrections[0].value, 2.0, 1e-9);
        }
    }
}

// Here the dose is ten minutes before a snack. The list must be empty: the dose does not appear as
// a left-out correction either. The same rapid dose with no meal near it is a correction, as the
// last case above shows.
TEST(RatioAdvisor, RapidDoseBesideAMealIsThatMealsDoseNotACorrection) {
    Input in = OneCorrection();
    in.doses[0].kind = types::Rapid;
    in.meals.push_back({At(Day0, 14, 10), types::Snack, 20, 0});
    EXPECT_TRUE(Advise(in).corrections.empty());
}

// A night: 7.0 at 23:00, 9.5 at 07:00 the next day.
Input OneNight() {
    // The morning reading lies on the day after the one-day range. A night belongs to the day it
    // starts on, so the advisor has to look at readings past the end of the range.
    Input in;
    in.range = DateRange(Day0, Day0.addDays(1));
    in.today = Day0;
    in.readings = {{At(Day0, 23), 7.0}, {At(Day0.addDays(1), 7), 9.5}};
    return in;
}

// Bedtime readings count from 21:00 and morning ones from 05:00 up to and including 10:00; the
// cases step one minute over these limits.
TEST(RatioAdvisor, NightRules) {
    const QDate next = Day0.addDays(1);
    const std::vector<WindowCase> cases = {
        {"clean", [](Input&) {}, {}},
        {"bedtime before 21:00", [](Input& in) { in.readings[0].when = At(Day0, 20, 59); },
         Reason::NoBedReading},
        {"morning before 05:00", [=](Input& in) { in.readings[1].when = At(next, 4, 59); },
         Reason::NoMorningReading},
        {"morning at 10:00", [=](Input& in) { in.readings[1].when = At(next, 10); }, {}},
        {"morning after 10:00", [=](Input& in) { in.readings[1].when = At(next, 10, 1); },
         Reason::NoMorningReading},
        {"a snack at night",
         [](Input& in) {
             in.meals.push_back({At(Day0, 23, 30), types::Snack, 15, 0});
         },
         Reason::NightMealOrDose},
        {"a meal after an early bedtime reading",
         [](Input& in) {
             // With the bedtime reading at 21:40, a snack at 21:50 still acts on the night
             // although it comes before 22:00.
             in.readings[0].when = At(Day0, 21, 40);
             in.meals.push_back({At(Day0, 21, 50), types::Snack, 15, 0});
         },
         Reason::NightMealOrDose},
        {"a meal before 22:00 and the bedtime reading",
         [](Input& in) {
             // The same snack does no harm when the bedtime reading is at 23:00, since it then
             // lies before both that reading and 22:00.
             in.meals.push_back({At(Day0, 21, 50), types::Snack, 15, 0});
         },
         {}},
        {"a rapid dose at night",
         [=](Input& in) {
             in.doses.push_back({At(next, 2), 1, types::Correction});
         },
         Reason::NightMealOrDose},
        {"a long-acting dose at bedtime",
         [](Input& in) {
             in.doses.push_back({At(Day0, 22), 14, types::LongActing});
         },
         {}},
        {"breakfast at the morning reading",
         [=](Input& in) {
             // A meal at the very minute of the morning reading cannot have changed it, so the end
             // of the night is not part of the quiet stretch.
             in.meals.push_back({At(next, 7), types::Breakfast, 40, 4});
         },
         {}},
    };
    for (const WindowCase& c : cases) {
        Input in = OneNight();
        c.change(in);
        Sort(in);
        const Advice a = Advise(in);
        // A night is listed even when a reading is missing or out of hours, so that its reason can
        // be given.
        ASSERT_EQ(a.nights.size(), 1u) << c.name;
        EXPECT_EQ(a.nights[0].leftOut, c.leftOut) << c.name;
    }
}

TEST(RatioAdvisor, BedtimeIsTheLastEveningReadingAndMorningTheFirst) {
    Input in = OneNight();
    in.readings.push_back({At(Day0, 21, 30), 5.0});
    in.readings.push_back({At(Day0.addDays(1), 9), 12.0});
    Sort(in);
    // 9.5 - 7.0 = 2.5. Taking the 21:30 or the 09:00 reading by mistake would give 4.5, 5.0 or 7.0
    // instead.
    EXPECT_NEAR(Advise(in).nights[0].value, 2.5, 1e-9);
}

TEST(RatioAdvisor, DriftIsReportedWhenThreeOfTheLastFiveNightsGoOneWay) {
    struct Case {
        std::vector<double> drifts;
        // The direction is 1 for rises, -1 for falls and 0 for no drift. beyond is counted even
        // when it is too small to give a direction, as the 2 in the second case shows, and last is
        // below 5 when fewer nights exist.
        int direction, beyond, last;
    };
    const std::vector<Case> cases = {
        {{2, 2, 2, 0, 0}, 1, 3, 5},
        {{2, 2, 0, 0, 0}, 0, 2, 5},
        {{-2, -2, -2, -2, 2}, -1, 4, 5},
        {{2, 2, 2, -1, -1, 0, 0, 0}, 0, 0, 5}, // the rises are older than the last five
        {{1.7, 1.7, 1.7}, 0, 0, 3},            // beyond 1.7, not at it
        {{1.8, 1.8, 1.8}, 1, 3, 3},
    };
    for (const Case& c : cases) {
        Input in;
        in.range = DateRange(Day0, Day0.addDays(qint64(c.drifts.size())));
        // Each night gets a reading of 7.0 at 23:00 and one at 07:00 that differs by the wanted
        // drift. They are added in time order, so no Sort is needed.
        for (size_t i = 0; i < c.drifts.size(); ++i) {
            const QDate d = Day0.addDays(qint64(i));
            in.readings.push_back({At(d, 23), 7.0});
            in.readings.push_back({At(d.addDays(1), 7), 7.0 + c.drifts[i]});
        }
        const Figure f = Advise(in).longActing;
        EXPECT_EQ(f.direction, c.direction) << c.drifts.size();
        EXPECT_EQ(f.beyondInLast, c.beyond) << c.drifts.size();
        EXPECT_EQ(f.lastNights, c.last) << c.drifts.size();
    }
}

// ---- Suggestions ------------------------------------------------------------------------------

enum class Pick { Breakfast, Factor, LongActing };

// A case names only what differs from the defaults: 28 days with a true ratio of 12 against a
// setting of 10, which alone leads to a suggestion of 11.
struct GateCase {
    const char* name;
    Truth truth = {};
    std::optional<double> ratio = 10; // breakfast setting
    std::optional<double> factor = 2.5;
    Pick pick = Pick::Breakfast;
    int lows = 0;        // readings of 3.5 at 03:00 on the first nights
    bool severe = false; // one reading of 2.9
    bool pregnancy = false;
    bool ignored = false;
    std::optional<double> to = {}; // the suggested value; none: no suggestion
    const char* why = "";
};

// A suggestion moves at most a tenth of the setting and only in the direction the diary shows.
// From 10 towards 12 the limit is 11; from 20 units it is 22 or 18. From 5 a whole gram is already
// 20 %, so nothing is suggested. Gates for too little data, disagreement, pregnancy and ignored
// settings stop a change either way, while lows stop only changes that add insulin.
TEST(RatioAdvisor, SuggestionsAreGated) {
    const std::vector<GateCase> cases = {
        {.name = "ratio too low", .to = 11},
        {.name = "ratio too high", .ratio = 15, .to = 14}, // 13.5 rounded towards the setting
        {.name = "no ratio set", .ratio = {}, .why = "no ratio set"},
        {.name = "too few windows", .truth = {.days = 5}, .why = "fewer than 6"},
        {.name = "fewer than 14 days", .truth = {.days = 13}, .why = "fewer than 14 days"},
        {.name = "14 days", .truth = {.days = 14}, .to = 11},
        {.name = "within 10 %", .ratio = 11.2, .why = "within 10 %"},
        {.name = "two thirds do not agree", .truth = {.otherRatio = 8}, .ratio = 10, .why = "two thirds"},
        {.name = "a whole gram is over 10 %",
         .truth = {.ratio = 8, .factor = 1.5},
         .ratio = 5,
         .factor = 1.5,
         .why = "more than 10 %"},
        {.name = "pregnancy", .pregnancy = true, .why = "pregnancy"},
        {.name = "a setting not in effect", .ignored = true, .why = "not in effect"},
        {.name = "lows under 4 % allow more insulin", .ratio = 15, .lows = 6, .to = 14},
        {.name = "lows at 4 % forbid more insulin", .ratio = 15, .lows = 7, .why = "never suggested"},
        {.name = "lows at 4 % allow less insulin", .lows = 7, .to = 11},
        {.name = "a reading below 3.0 forbids more insulin",
         .ratio = 15,
         .severe = true,
         .why = "never suggested"},
        {.name = "factor too low", .factor = 2.0, .pick = Pick::Factor, .to = 2.2},
        {.name = "factor too high", .factor = 3.0, .pick = Pick::Factor, .to = 2.7},
        {.name = "factor too high under lows",
         .factor = 3.0,
         .pick = Pick::Factor,
         .lows = 7,
         .why = "never suggested"},
        {.name = "no factor set", .factor = {}, .pick = Pick::Factor, .why = "no factor set"},
        {.name = "too few corrections", .truth = {.days = 12}, .pick = Pick::Factor, .why = "fewer than 5"},
        {.name = "nights rise",
         .truth = {.drift = 2.5, .longActing = 20},
         .pick = Pick::LongActing,
         .to = 22},
        {.name = "nights fall",
         .truth = {.drift = -2.5, .longActing = 20},
         .pick = Pick::LongActing,
         .to = 18},
        {.name = "nights rise under lows",
         .truth = {.drift = 2.5, .longActing = 20},
         .pick = Pick::LongActing,
         .severe = true,
         .why = "never suggested"},
        {.name = "nights steady", .truth = {.longActing = 20}, .pick = Pick::LongActing, .why = "no drift"},
        {.name = "no long-acting logged",
         .truth = {.drift = 2.5},
         .pick = Pick::LongActing,
         .why = "no long-acting"},
    };
    for (const GateCase& c : cases) {
        Input in = Diary(c.truth, Set(c.ratio, c.factor));
        // The diary has six readings a day, 168 in 28 days. Six lows make 6 / 174 = 3.4 %, under
        // the limit; seven make 7 / 175 = 4 % exactly, which already counts as reached.
        for (int i = 0; i < c.lows; ++i)
            in.readings.push_back({At(Day0.addDays(i), 3), 3.5});
        // A single reading of 2.9 is only 1 of 169, far below 4 %, so it tests the rule on very
        // low readings apart from the rule on the share.
        if (c.severe) in.readings.push_back({At(Day0, 3), 2.9});
        if (c.pregnancy) in.targets = TargetGroup::PregnancyType1;
        // One entry in the ignored list is enough to hold the breakfast suggestion back, even
        // though the entry concerns another setting.
        if (c.ignored) in.settings.ignored << QStringLiteral("InsulinPeak=nan: not a number");
        Sort(in);
        const Advice a = Advise(in);
        const Figure& f = c.pick == Pick::Breakfast ? a.ratios[types::Breakfast]
                          : c.pick == Pick::Factor  ? a.factor
                                                    : a.longActing;
        if (!c.to) {
            // The message is built only when the check fails, which is when change holds a value
            // to print.
            EXPECT_FALSE(f.change) << c.name << ": " << f.change->to;
            EXPECT_TRUE(f.why.contains(QLatin1String(c.why))) << c.name << ": " << qPrintable(f.why);
            continue;
        }
        ASSERT_TRUE(f.change) << c.name << ": " << qPrintable(f.why);
        EXPECT_NEAR(f.change->to, *c.to, 1e-9) << c.name;
        // The move is measured against the old setting, not the new one or the median. The small
        // allowance covers rounding when a move lands on the limit, such as 2.0 to 2.2.
        EXPECT_LE(std::abs(f.change->to - f.change->from), MaxMove * f.change->from + 1e-9) << c.name;
        EXPECT_EQ(f.change->review, in.today.addDays(7)) << c.name;
        // More long-acting units mean more insulin, but a lower ratio or factor does too: 50 g
        // takes 3.3 units at 15 g/unit and 3.6 at 14. The lows gate depends on this flag pointing
        // the right way.
        const bool more =
            c.pick == Pick::LongActing ? f.change->to > f.change->from : f.change->to < f.change->from;
        EXPECT_EQ(f.change->moreInsulin, more) << c.name;
    }
}

TEST(RatioAdvisor, LowShareCountsTheReadingsOfTheRangeOnly) {
    Input in = Diary({}, Set(10, 2.5));
    // Taken before the two extra readings are added, so the test does not depend on how many the
    // diary makes.
    const int readings = Advise(in).readings;
    in.readings.push_back({At(Day0.addDays(-1), 3), 2.0}); // the day before: a margin, not the range
    in.readings.push_back({At(Day0, 3), 3.5});
    Sort(in);
    const Advice a = Advise(in);
    EXPECT_EQ(a.readings, readings + 1);
    EXPECT_NEAR(a.lowShare, 1.0 / (readings + 1), 1e-12);
    // Had the 2.0 of the day before been counted, it would be the lowest and, being below 3.0,
    // would also block more insulin. One low in 169 readings stays under the 4 % limit.
    EXPECT_EQ(a.lowest, 3.5);
    EXPECT_FALSE(a.moreInsulinBlocked);
}

// ---- The report -------------------------------------------------------------------------------

enum : int { CarbFood = 990001, UnknownFood = 990002 }; // 50 g carbohydrate per 100 g; none known

// Runs the advisor on a real database with a fixed clock and its own preferences. SetUp installs
// both for the whole process, so TearDown has to take them out again or later tests would see
// them.
class AdvisorReport : public ::testing::Test {
  protected:
    void SetUp() override {
        // Midday on 20 March fixes what the last 28 days are when a report is asked for without
        // dates.
        Clock::setNow(MakeDate(2024, 3, 20, 12, 0));
        Preferences::setInstance(&preferences);
        store::Database::open(db.path())->execute(
            QStringLiteral("INSERT INTO NutritionalInformation(NDB_No, Shrt_Desc, Carbohydrt) "
                           "VALUES(?, 'TEST CARB', 50), (?, 'TEST UNKNOWN', NULL)"),
            {CarbFood, UnknownFood});
        // 5 March: breakfast of 50 g with 5 units, 6.0 before and 7.0 five hours on.
        AddMeal(db.path(), MakeDate(2024, 3, 5, 8, 0), types::Breakfast, 5, {{CarbFood, 100}});
        // 6 March: a lunch with a food whose carbohydrate is not known.
        AddMeal(db.path(), MakeDate(2024, 3, 6, 12, 0), types::Lunch, 4, {{CarbFood, 50}, {UnknownFood, 30}});
        // Lunch gets a start reading but no end reading, yet the report must give its unknown
        // carbohydrate as the reason.
        AddReadings(db.path(), {{MakeDate(2024, 3, 5, 7, 50), 6.0, ::Meal, {}},
                                {MakeDate(2024, 3, 5, 13, 0), 7.0, Meal3, {}},
                                {MakeDate(2024, 3, 6, 11, 50), 6.0, ::Meal, {}}});
        diary::InsulinLog(db.path()).add(
            diary::Dose{MakeDate(2024, 3, 5, 22, 0), 14, types::LongActing, {}, {}});
        // Lunch and dinner have no ratio set, and the factor 2 lets the single breakfast window be
        // worked out.
        preferences.set({{"CarbRatioBreakfast", "10"}, {"CorrectionFactor", "2"}});
    }
    void TearDown() override {
        // The instance points at a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        Preferences::setInstance(nullptr);
        Clock::setNow(std::nullopt);
    }
    // Runs the report into a plain list and returns its lines as name, tab and value. The report's
    // other results go to out, so the title can be checked only after this call.
    QStringList lines(const DateRange& range) {
        LineStore list;
        out = RatioAdvisorReport({db.path(), range, {}, {}}, list);
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.text(i);
        return texts;
    }
    TestDb db;
    QTemporaryDir config;
    // Its initialiser uses config, so config has to be declared above it; members are built in the
    // order of declaration.
    Preferences preferences{config.filePath("Glymora.conf")};
    ReportOutput out;
};

TEST_F(AdvisorReport, ReadsMealsWithTheirCarbohydrateDosesAndReadings) {
    const Input in = ReadInput(db.path(), DateRange(QDate(2024, 3, 5), QDate(2024, 3, 7)));
    ASSERT_EQ(in.meals.size(), 2u);
    EXPECT_EQ(in.meals[0].type, types::Breakfast);
    // 100 g of the food at 50 g per 100 g.
    EXPECT_EQ(in.meals[0].carbs, 50.0);
    EXPECT_EQ(in.meals[0].dose, 5.0);
    // The known food gives 25 g, but one food without a figure leaves the whole meal unknown; a
    // part sum would make the ratio look too low.
    EXPECT_FALSE(in.meals[1].carbs);
    // Only the logged long-acting dose is listed here; the 5 and 4 units entered with the meals
    // stay on the meals and must not be counted twice.
    ASSERT_EQ(in.doses.size(), 1u);
    EXPECT_EQ(in.doses[0].kind, types::LongActing);
    EXPECT_EQ(in.readings.size(), 3u);
    EXPECT_EQ(in.settings.carbRatio[types::Breakfast], 10.0);
}

TEST_F(AdvisorReport, ShowsFiguresWindowsAndWhatItNeverDoes) {
    const QStringList t = lines(DateRange(QDate(2024, 3, 5), QDate(2024, 3, 7)));
    // The end of a range is excluded, so a range up to 7 March is shown to the reader as ending on
    // 6 March.
    EXPECT_TRUE(t.contains("Range\t05/03/2024 to 06/03/2024"));
    EXPECT_TRUE(t.contains("Breakfast windows used\t1"));
    EXPECT_TRUE(t.contains("Breakfast ratio\t9.1 g/unit")); // 50 g / (5 + 1.0 / 2)
    EXPECT_TRUE(t.contains("Breakfast ratio setting\t10.0 g/unit"));
    // A figure is shown even from one window, but a suggestion needs at least six.
    EXPECT_TRUE(t.contains("Breakfast suggestion\tnone: fewer than 6 used"));
    EXPECT_TRUE(t.contains("Lunch left out, carbohydrate not known or 0\t1"));
    EXPECT_TRUE(t.contains("Lunch window Wed 06/03/2024 12:00\tleft out: carbohydrate not known or 0"));
    EXPECT_TRUE(t.contains("Long-acting dose\t14 units a day (median of the days logged)"));
    EXPECT_TRUE(t.contains("Correction factor used\t2.0 mmol/L per unit (the setting)"));
    const QString all = t.join('\n');
    EXPECT_TRUE(all.contains("Glymora never changes"));
    EXPECT_TRUE(all.contains("+/-12.5 %"));
    EXPECT_TRUE(all.contains("not logged, and exercise"));
    EXPECT_TRUE(all.contains("belongs with your clinic"));
    EXPECT_TRUE(out.setsTitle);
    EXPECT_TRUE(out.title.startsWith("Ratio Advisor\r\n"));
    EXPECT_TRUE(out.title.contains("From 05/03/2024 to 06/03/2024"));
}

TEST_F(AdvisorReport, AllDatesStandForTheLast28Days) {
    const QStringList t = lines(DateRange());
    // Both ends are counted: 22 to 29 February are 8 days in the leap year, and 20 more in March
    // make 28.
    EXPECT_TRUE(t.contains("Range\t22/02/2024 to 20/03/2024 (the last 28 days)"));
    EXPECT_TRUE(out.title.contains("From 22/02/2024 to 20/03/2024"));
}

TEST_F(AdvisorReport, CommandLineGivesNameTabValueLinesAndPrints) {
    const CliRun shown =
        RunCli({"--db", db.path(), "report", "advisor", "--from", "05/03/2024", "--to", "07/03/2024"});
    ASSERT_EQ(shown.code, 0) << qPrintable(shown.err);
    EXPECT_TRUE(shown.out.startsWith("Ratio Advisor\t"));
    // The command line reads the settings of its own, where no factor is set.
    EXPECT_TRUE(shown.out.contains("\nBreakfast left out, no correction factor\t1\n"));
    EXPECT_TRUE(shown.out.contains("\nLunch left out, carbohydrate not known or 0\t1\n"));
    // Without dates only the wording is checked, not the days themselves.
    EXPECT_TRUE(RunCli({"--db", db.path(), "report", "advisor"}).out.contains("(the last 28 days)"));

    const QString pdf = db.dir() + "/advisor.pdf";
    const CliRun printed = RunCli(
        {"--db", db.path(), "print", "advisor", "--from", "05/03/2024", "--to", "07/03/2024", "--pdf", pdf});
    ASSERT_EQ(printed.code, 0) << qPrintable(printed.err);
    QProcess text;
    // pdftotext must be installed and on the path; if it cannot start, the wait below returns
    // false and the test fails. The dash sends the text to standard output instead of a file.
    text.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(page.contains("Ratio Advisor"));
    EXPECT_TRUE(page.contains("Breakfast windows used"));
    // The total is left open, so the report may grow by a page without breaking the test.
    EXPECT_TRUE(page.contains("Page 1 of"));
}

TEST_F(AdvisorReport, WindowMenuShowsItOverTheFilterBarsRange) {
    FakePrompt prompt;
    frmMain window(db.path());
    // The widgets are found by object name, and findChild gives null for an unknown one, so
    // renaming a field, button or menu entry in the window would crash this test rather than fail
    // a check.
    window.findChild<QLineEdit*>("txtFrom")->setText("05/03/2024");
    window.findChild<QLineEdit*>("txtTo")->setText("07/03/2024");
    window.findChild<QPushButton*>("cmdApply")->click();
    window.findChild<QAction*>("mnuRatioAdvisor")->trigger();
    const LineListModel* list = window.model();
    // Stops the test before the lines below read entries that an empty or short list would not
    // have.
    ASSERT_GT(list->count(), 2);
    EXPECT_TRUE(list->text(0).startsWith("Ratio Advisor\t"));
    EXPECT_EQ(list->text(1), "Range\t05/03/2024 to 06/03/2024");
}

} // namespace
