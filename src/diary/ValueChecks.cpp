/*
 * Turns a value about to be stored into either an empty text, meaning it passes, or a sentence
 * telling the user which bound it broke. The number checks compare against the header's constants;
 * the level and date box checks first parse the typed text and then hand the result to
 * LevelProblem or YearProblem, so typed values meet the same bounds as others. LevelBounds words
 * the limits that WithinBounds tests, and both take them from the same constants, so message and
 * test stay in step. No state is kept between calls.
 */
#include "diary/ValueChecks.h"

#include "base/Values.h"
#include "report/GlucoseMetrics.h"

#include <cmath>

namespace diary::checks {
namespace {

// Six significant digits without trailing zeros: 50 is shown as 50 and 0.1 as 0.1, but 1234567 as
// 1.23457e+06.
QString Shown(double value) {
    return QString::number(value, 'g', 6);
}

// The day the date conversions give a text that holds only a time.
const QDate TimeOnlyDay(1899, 12, 30);

} // namespace

// Rounded up, so the whole number is not below MinLevel: at about 18 mg/dL per mmol/L, 0.1 gives
// 1.8 and so 2. MaxLevelMg rounds down for the same reason at the other end.
int MinLevelMg() {
    return int(std::ceil(MinLevel * MgPerMmol));
}

int MaxLevelMg() {
    return int(std::floor(MaxLevel * MgPerMmol));
}

namespace {

// "from 0.1 to 50 mmol/L", "a whole number from 2 to 900 mg/dL"
QString LevelBounds(GlucoseUnit units, bool whole) {
    if (units == GlucoseUnit::MgPerDl)
        return (whole ? QStringLiteral("a whole number from %1 to %2 mg/dL")
                      : QStringLiteral("from %1 to %2 mg/dL"))
            .arg(MinLevelMg())
            .arg(MaxLevelMg());
    return QStringLiteral("from %1 to %2 mmol/L").arg(Shown(MinLevel), Shown(MaxLevel));
}

bool WithinBounds(double level, GlucoseUnit units) {
    if (!std::isfinite(level)) return false;
    if (units == GlucoseUnit::MgPerDl) return level >= MinLevelMg() && level <= MaxLevelMg();
    return level >= MinLevel && level <= MaxLevel;
}

} // namespace

QString LevelProblem(double level, GlucoseUnit units) {
    if (WithinBounds(level, units)) return {};
    return QStringLiteral("A blood-sugar level must be %1, so %2 is not stored.")
        .arg(LevelBounds(units, false), Shown(level));
}

QString LevelBoxProblem(const QString& text, GlucoseUnit units) {
    // mg/dL is typed as the reports show it, a whole number.
    const bool whole = units == GlucoseUnit::MgPerDl;
    const auto level = values::ParseNumber(text);
    const QString rule = QStringLiteral("a blood-sugar level must be ") + LevelBounds(units, whole) + '.';
    // The whole-number complaint is kept for levels within the bounds: 100.5 mg/dL gets it, while
    // 950.5 falls through to LevelProblem and its range message. LevelProblem itself lets 100.5
    // pass.
    if (level && whole && WithinBounds(*level, units) && *level != std::floor(*level))
        return QStringLiteral("%1 is not a whole number: ").arg(text.trimmed()) + rule;
    if (level) return LevelProblem(*level, units);
    if (text.trimmed().isEmpty()) return QStringLiteral("The level is empty: ") + rule;
    return QStringLiteral("\"%1\" is not a number: ").arg(text) + rule;
}

QString YearProblem(const QDateTime& when) {
    const int year = when.date().year();
    if (when.isValid() && year >= FirstYear && year <= LastYear) return {};
    return QStringLiteral("Dates before %1 or after %2 are not stored (%3).")
        .arg(FirstYear)
        .arg(LastYear)
        .arg(when.isValid() ? values::GeneralDate(when) : QStringLiteral("no date"));
}

// Exactly 24 hours ahead still gives false. An invalid time makes secsTo give 0, so it is not
// reported here.
bool MoreThanADayAhead(const QDateTime& when, const QDateTime& now) {
    return now.secsTo(when) > 24 * 3600;
}

QString DoseProblem(double units) {
    if (std::isfinite(units) && units >= 0 && units <= MaxDose) return {};
    return QStringLiteral("An insulin dose must be from 0 to %1 units, so %2 is not stored.")
        .arg(Shown(MaxDose), Shown(units));
}

QString QuantityProblem(double grams) {
    if (std::isfinite(grams) && grams > 0 && grams <= MaxQuantity) return {};
    return QStringLiteral("A food quantity must be above 0 and at most 5,000 g, so %1 g is not stored.")
        .arg(Shown(grams));
}

QString NutrientProblem(const std::vector<std::pair<QString, double>>& nutrients) {
    double macros = 0;
    for (const auto& [column, value] : nutrients) {
        // NaN compares false with 0, so the finite test is what refuses it; it also stops infinity
        // in columns that have no upper bound.
        if (!std::isfinite(value) || value < 0)
            return QStringLiteral("%1 per 100 g cannot be negative (%2).").arg(column, Shown(value));
        if (column == QLatin1String("Energ_Kcal") && value > MaxEnergy)
            return QStringLiteral("Energy must be at most %1 kcal per 100 g, so %2 is not stored.")
                .arg(Shown(MaxEnergy), Shown(value));
        if (column == QLatin1String("Carbohydrt") || column == QLatin1String("Tot_Lipid") ||
            column == QLatin1String("Protein"))
            macros += value;
    }
    // The slack absorbs rounding from adding decimal fractions, so three values meant to total
    // exactly 100 are not refused.
    if (macros > MaxMacros + 1e-9)
        return QStringLiteral(
                   "Carbohydrate, fat and protein together must be at most 100 g per 100 g (%1 g).")
            .arg(Shown(macros));
    return {};
}

QString DateBoxProblem(const QString& text) {
    const auto parsed = values::ParseDate(text);
    if (!parsed) return QStringLiteral("\"%1\" is not a date.").arg(text);
    // "14:30" lands on the time-only day and gets its own message. "00:00" cannot be told from the
    // date 30/12/1899 itself, so it goes on to YearProblem, which refuses 1899.
    if (parsed->date() == TimeOnlyDay && parsed->time() != QTime(0, 0))
        return QStringLiteral("\"%1\" is a time, not a date: type the day in the date box.").arg(text);
    return YearProblem(*parsed);
}

QString TimeBoxProblem(const QString& text) {
    const auto parsed = values::ParseDate(text);
    if (!parsed) return QStringLiteral("\"%1\" is not a time of day.").arg(text);
    if (parsed->date() != TimeOnlyDay)
        return QStringLiteral("\"%1\" is a date, not a time of day: type the time in the time box.")
            .arg(text);
    return {};
}

} // namespace diary::checks
