// The bounds of stored values, shared by the dialogs and the import.
#include "base/Values.h"
#include "diary/ValueChecks.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace diary::checks;

// The checks run while the table is built, and the loop then asks only whether a problem text came
// back, not how it is worded. Values sit on a bound and just past it, such as 50 and 50.01 for a
// level or 300 and 300.5 for a dose.
TEST(ValueChecks, BoundsOfEachKindOfValue) {
    struct Case {
        const char* what;
        QString problem;
        bool refused;
    };
    // Infinity and NaN need rows of their own: comparisons with NaN are false, so a check that
    // only looks for "too low" or "too high" would let it through.
    const double inf = std::numeric_limits<double>::infinity();
    // Zero is a valid dose but not a valid level or quantity. The three macronutrients are judged
    // by their sum: 50 + 30 + 20 = 100 passes, while 20.5 of protein makes 100.5 and is refused.
    const Case cases[] = {
        {"level 0.1", LevelProblem(0.1), false},
        {"level 50", LevelProblem(50), false},
        {"level 0", LevelProblem(0), true},
        {"level 50.01", LevelProblem(50.01), true},
        {"level -5", LevelProblem(-5), true},
        {"level 1e-320", LevelProblem(1e-320), true}, // shown as 0.0
        {"level 0.09", LevelProblem(0.09), true},
        {"level inf", LevelProblem(inf), true},
        {"level nan", LevelProblem(std::nan("")), true},
        {"dose 0", DoseProblem(0), false},
        {"dose 300", DoseProblem(300), false},
        {"dose -1", DoseProblem(-1), true},
        {"dose 300.5", DoseProblem(300.5), true},
        {"quantity 5000", QuantityProblem(5000), false},
        {"quantity 0", QuantityProblem(0), true},
        {"quantity 99999999999", QuantityProblem(99999999999.0), true},
        {"year 1900", YearProblem(values::MakeDate(1900, 1, 1)), false},
        {"year 2100", YearProblem(values::MakeDate(2100, 12, 31, 23, 59)), false},
        {"year 1899", YearProblem(values::MakeDate(1899, 12, 31)), true},
        {"year 2101", YearProblem(values::MakeDate(2101, 1, 1)), true},
        {"date box 14:30", DateBoxProblem("14:30"), true},
        {"date box 05/03/2005", DateBoxProblem("05/03/2005"), false},
        {"date box 05/03/2005 14:30", DateBoxProblem("05/03/2005 14:30"), false},
        {"time box 05/03/2005", TimeBoxProblem("05/03/2005"), true},
        {"time box 14:30", TimeBoxProblem("14:30"), false},
        {"time box 00:00", TimeBoxProblem("00:00"), false},
        {"nutrients fine",
         NutrientProblem({{"Energ_Kcal", 900}, {"Carbohydrt", 50}, {"Tot_Lipid", 30}, {"Protein", 20}}),
         false},
        {"nutrients negative", NutrientProblem({{"Sodium", -1}}), true},
        {"energy 901", NutrientProblem({{"Energ_Kcal", 901}}), true},
        {"macros 100.5", NutrientProblem({{"Carbohydrt", 50}, {"Tot_Lipid", 30}, {"Protein", 20.5}}), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!c.problem.isEmpty(), c.refused) << c.what << ": " << c.problem.toStdString();
}

// In mg/dL a level box takes the whole numbers within the mmol/L bounds, 2 to 900.
TEST(ValueChecks, LevelBoxInEachUnit) {
    const GlucoseUnit mmol = GlucoseUnit::MmolPerL, mg = GlucoseUnit::MgPerDl;
    // Here the whole message is compared, including the value quoted as typed. Empty text, text
    // that is no number and a fraction in mg/dL have messages of their own, while blanks around a
    // number are ignored.
    const struct {
        const char* text;
        GlucoseUnit units;
        const char* problem; // "": stored
    } cases[] = {
        {"5.4", mmol, ""},
        {"0.05", mmol, "A blood-sugar level must be from 0.1 to 50 mmol/L, so 0.05 is not stored."},
        {"", mmol, "The level is empty: a blood-sugar level must be from 0.1 to 50 mmol/L."},
        {"126", mg, ""},
        {" 2 ", mg, ""},
        {"900", mg, ""},
        {"1", mg, "A blood-sugar level must be from 2 to 900 mg/dL, so 1 is not stored."},
        {"901", mg, "A blood-sugar level must be from 2 to 900 mg/dL, so 901 is not stored."},
        {"126.5", mg,
         "126.5 is not a whole number: a blood-sugar level must be a whole number from 2 to 900 mg/dL."},
        {"abc", mg,
         "\"abc\" is not a number: a blood-sugar level must be a whole number from 2 to 900 mg/dL."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelBoxProblem(c.text, c.units), c.problem) << c.text;
    // Both bounds store within the mmol/L ones.
    EXPECT_EQ(LevelProblem(MinLevelMg() / 18.016), "");
    // At 18.016 mg/dL to the mmol/L, 900 is about 49.96 and 901 about 50.01, past 50. At the low
    // end 2 is about 0.11, and 1 would be 0.06, under 0.1.
    EXPECT_EQ(LevelProblem(MaxLevelMg() / 18.016), "");
}

// Exactly 24 hours ahead still passes without a question and a minute more does not. The current
// time is passed in, so the result does not depend on the clock.
TEST(ValueChecks, ADayAheadIsTheLimitWithoutAQuestion) {
    const QDateTime now = values::MakeDate(2026, 12, 18, 12, 0);
    EXPECT_FALSE(MoreThanADayAhead(now.addSecs(24 * 3600), now));
    EXPECT_TRUE(MoreThanADayAhead(now.addSecs(24 * 3600 + 60), now));
    EXPECT_FALSE(MoreThanADayAhead(now.addYears(-3), now));
}
