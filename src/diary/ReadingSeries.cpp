/*
 * Reads the diary database into time-ordered series and daily or hourly summaries of readings,
 * meals and doses. The readers keep no state between calls: each takes the database path, queries
 * afresh and returns plain values, so they can be called in any order. Glucose values come through
 * ReadGlucosePoints, while meals, doses and the outer reading times come from recordsets.
 * ReadEvents builds on ReadMeals and adds the separately logged doses, and ReadDayTotals uses
 * GroupOf to split logged units by kind. Times are wall-clock values labelled UTC, so no time zone
 * or summer-time shift moves a reading to another hour or day.
 */
#include "diary/ReadingSeries.h"

#include "base/Dates.h"
#include "report/DoseLog.h"
#include "report/GlucoseMetrics.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

namespace diary {

namespace {

constexpr qint64 DaySeconds = 24 * 3600;

// A stored time as a wall-clock date value; invalid for a Null or unreadable one.
QDateTime TimeOf(const store::FieldValue& v) {
    if (v.kind != store::FieldValue::Date) return {};
    return QDateTime::fromSecsSinceEpoch(v.integer, Qt::UTC);
}

} // namespace

std::vector<ChartReading> ReadReadings(const QString& databasePath, const DateRange& range) {
    std::vector<ChartReading> out;
    for (const GlucosePoint& p : ReadGlucosePoints(databasePath, range))
        out.push_back({QDateTime::fromMSecsSinceEpoch(p.ms, Qt::UTC), p.mmol});
    return out;
}

// Folds the rows, one per food, into one entry per meal by watching for a change of time. Rows
// without a date are skipped, and a missing dose becomes 0.
std::vector<ChartMeal> ReadMeals(const QString& databasePath, const DateRange& range) {
    auto db = store::Database::open(databasePath);
    auto rs = OpenInRange(*db, QStringLiteral("MealDetails"), range, store::Cursor::ForwardOnly);
    const int whenField = rs->fieldIndex(QStringLiteral("When"));
    const int doseField = rs->fieldIndex(QStringLiteral("InsulinDosage"));
    const int carbField = rs->fieldIndex(QStringLiteral("Carb"));
    const int quantityField = rs->fieldIndex(QStringLiteral("Quantity"));
    std::vector<ChartMeal> out;
    qint64 last = std::numeric_limits<qint64>::min();
    for (; !rs->eof(); rs->moveNext()) {
        const store::FieldValue when = rs->field(whenField);
        if (when.kind != store::FieldValue::Date) continue;
        // A meal's foods follow each other with the meal's time; the first row gives its dose.
        if (out.empty() || when.integer != last) {
            out.push_back({TimeOf(when), 0, rs->field(doseField).number().value_or(0)});
            last = when.integer;
        }
        const auto carb = rs->field(carbField).number();
        const auto quantity = rs->field(quantityField).number();
        // Carb is per 100 units of Quantity: 12 with a quantity of 150 adds 18. A row lacking
        // either number adds nothing, so the meal's sum then covers only its other foods.
        if (carb && quantity) out.back().carbohydrate += *carb * *quantity / 100;
    }
    // Sorting has to wait until the rows are grouped, because the loop adds to out.back().
    // Stability keeps meals of equal time in the order they were read.
    std::stable_sort(out.begin(), out.end(),
                     [](const ChartMeal& a, const ChartMeal& b) { return a.when < b.when; });
    return out;
}

// A kind other than long-acting or mixed, including a number the enum does not know, counts as
// rapid.
DoseGroup GroupOf(int kind) {
    switch (kind) {
    case types::LongActing:
        return DoseGroup::LongActing;
    case types::Mixed:
        return DoseGroup::Mixed;
    default:
        return DoseGroup::Rapid;
    }
}

// Merges two sources of insulin into one dose list: the logged doses, and the dose stored with
// each meal, which is entered as rapid.
ChartEvents ReadEvents(const QString& databasePath, const DateRange& range) {
    ChartEvents out;
    out.meals = ReadMeals(databasePath, range);
    {
        auto db = store::Database::open(databasePath);
        ReportContext context;
        context.databasePath = databasePath;
        context.range = range;
        for (const doselog::LoggedDose& d : doselog::ReadDoses(*db, context))
            out.doses.push_back({d.when, d.units, d.kind});
    }
    // A dose of 0 also stands for a meal with none recorded, so it makes no entry.
    for (const ChartMeal& m : out.meals)
        if (m.dose > 0) out.doses.push_back({m.when, m.dose, types::Rapid});
    // Logged doses were appended first, so at equal times they stay ahead of the meal's dose.
    std::stable_sort(out.doses.begin(), out.doses.end(),
                     [](const ChartDose& a, const ChartDose& b) { return a.when < b.when; });
    return out;
}

std::vector<DaySummary> ReadDaySummaries(const QString& databasePath, const DateRange& range) {
    // Days since 01/01/1970, each with its levels; the readings come in time order.
    std::map<qint64, std::vector<double>> byDay;
    // Remembers the current day's vector so that the map is searched only when the day changes.
    // Inserting into a std::map does not move its other elements, so the pointer stays valid.
    std::vector<double>* levels = nullptr;
    qint64 current = std::numeric_limits<qint64>::min();
    for (const GlucosePoint& p : ReadGlucosePoints(databasePath, range)) {
        const qint64 day = values::DayOfSeconds(p.ms / 1000);
        if (day != current) {
            levels = &byDay[day];
            if (levels->empty()) levels->reserve(288); // a sensor's day
            current = day;
        }
        levels->push_back(p.mmol);
    }
    std::vector<DaySummary> out;
    out.reserve(byDay.size());
    for (auto& [day, values] : byDay) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        // Copied out before PercentilesOf receives the same range through mutable iterators; if it
        // reorders the values, low and high would no longer point at the extremes. The range is
        // never empty, since a day enters the map only with a reading.
        const double lowest = *low, highest = *high;
        out.push_back({values::DateOfDaysSince1970(day), int(values.size()), lowest,
                       PercentilesOf(values.begin(), values.end(), std::array{0.5})[0], highest});
    }
    return out;
}

// Adds up meals, carbohydrate and insulin by day. The steps depend on each other: foods and meals
// must be loaded before the meal lines that look them up. A day with neither a meal with food nor
// a dated dose gets no entry.
std::vector<DayTotals> ReadDayTotals(const QString& databasePath, const DateRange& range) {
    auto db = store::Database::open(databasePath);
    store::Params params;
    // Must match the where clause below: two values for its two placeholders, or none when the
    // range is all dates. The start is included and the stop is not.
    if (!range.all()) params = {range.start(), range.stop()};
    const auto where = [&](const char* column) {
        return range.all() ? QString()
                           : QStringLiteral(" where %1 >= ? and %1 < ?").arg(QLatin1String(column));
    };
    const auto dayOf = [](const store::FieldValue& v) {
        return values::DateOfDaysSince1970(values::DayOfSeconds(v.integer));
    };
    // Three plain reads joined here: the engine's join looks each food up again for every line of
    // every meal, five times slower over ten years.
    std::unordered_map<qint64, double> carbPer100g;
    {
        auto foods = db->openRecordset(QStringLiteral("Select NDB_No, Carbohydrt from NutritionalInformation "
                                                      "where Carbohydrt is not null"),
                                       store::Cursor::ForwardOnly);
        for (; !foods->eof(); foods->moveNext())
            carbPer100g[foods->field(0).integer] = foods->field(1).number().value_or(0);
    }
    struct Meal {
        QDate day;
        double dose = 0;
        double carbohydrate = 0;
        bool hasFood = false; // as MealDetails has them: meals with foods
    };
    std::unordered_map<qint64, Meal> meals;
    {
        auto rs = db->openRecordset(QStringLiteral("Select MealNo, MealTime, [Insulin Dosage] from Meals") +
                                        where("MealTime"),
                                    params, store::Cursor::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const store::FieldValue when = rs->field(1);
            if (when.kind != store::FieldValue::Date) continue;
            meals[rs->field(0).integer] = {dayOf(when), rs->field(2).number().value_or(0)};
        }
    }
    {
        auto rs = db->openRecordset(QStringLiteral("Select MealID, NDB_No, Quantity from MealContent"),
                                    store::Cursor::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const auto meal = meals.find(rs->field(0).integer);
            // The meal lines are read without a date filter, so this lookup is what drops those of
            // meals outside the range.
            if (meal == meals.end() || rs->field(1).kind != store::FieldValue::Integer) continue;
            // Set before the food is looked up, so a meal whose food has no known carbohydrate
            // still counts, along with its dose.
            meal->second.hasFood = true;
            const auto food = carbPer100g.find(rs->field(1).integer);
            const std::optional<double> quantity = rs->field(2).number();
            if (food != carbPer100g.end() && quantity)
                meal->second.carbohydrate += food->second * *quantity / 100;
        }
    }
    // Ordered by date, which puts the result in day order although the meals come from an
    // unordered map.
    std::map<QDate, DayTotals> days;
    for (const auto& [key, meal] : meals) {
        // Leaves out the meal's dose as well as the meal itself.
        if (!meal.hasFood) continue;
        DayTotals& t = days[meal.day];
        ++t.meals;
        t.carbohydrate += meal.carbohydrate;
        t.rapid += meal.dose;
    }
    if (db->hasTable(QStringLiteral("InsulinDoses"))) {
        auto rs = db->openRecordset(QStringLiteral("Select DoseTime, DoseKind, Units from InsulinDoses") +
                                        where("DoseTime"),
                                    params, store::Cursor::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const store::FieldValue when = rs->field(0);
            if (when.kind != store::FieldValue::Date) continue;
            // Creates the day if no meal did, so a day with doses alone appears with 0 meals.
            DayTotals& t = days[dayOf(when)];
            const double units = rs->field(2).number().value_or(0);
            switch (GroupOf(int(rs->field(1).integer))) {
            case DoseGroup::Rapid:
                t.rapid += units;
                break;
            case DoseGroup::LongActing:
                t.longActing += units;
                break;
            case DoseGroup::Mixed:
                t.mixed += units;
                break;
            }
        }
    }
    std::vector<DayTotals> out;
    out.reserve(days.size());
    for (auto& [day, totals] : days) {
        totals.day = day;
        out.push_back(totals);
    }
    return out;
}

// Runs one single-row query from each end of the time order. With no readings the first is invalid
// and the result is empty; with one reading both ends are the same.
std::optional<TimeSpan> FirstAndLastReading(const QString& databasePath) {
    auto db = store::Database::open(databasePath);
    // The time column itself rather than min() and max(), so it keeps its date type.
    const auto end = [&](const char* order) {
        auto rs =
            db->openRecordset(QStringLiteral("Select ReadingTime from BloodSugarLevels where ReadingTime "
                                             "is not null order by ReadingTime %1 limit 1")
                                  .arg(QLatin1String(order)),
                              store::Cursor::ForwardOnly);
        return rs->eof() ? QDateTime() : TimeOf(rs->field(0));
    };
    const QDateTime first = end("asc");
    if (!first.isValid()) return std::nullopt;
    return TimeSpan{first, end("desc")};
}

// Gathers all readings by hour of the day for the percentiles, and separately thins them to one
// plotted point per small cell of time and level.
DailyPattern ReadDailyPattern(const QString& databasePath, const DateRange& range) {
    std::array<std::vector<double>, 24> byHour;
    DailyPattern out;
    qint64 first = std::numeric_limits<qint64>::max(), last = std::numeric_limits<qint64>::min();
    // Five-minute slots of the day by tenths of a mmol/L up to 60.
    constexpr int Slots = 288, Tenths = 601;
    std::vector<bool> placed(size_t(Slots) * Tenths);
    for (const GlucosePoint& p : ReadGlucosePoints(databasePath, range)) {
        const qint64 when = p.ms / 1000;
        // Seconds into the reading's own day, 0 to 86399; the indexes below rely on that, giving
        // hours up to 23 and slots up to 287.
        const qint64 second = when - values::DayOfSeconds(when) * DaySeconds;
        byHour[size_t(second / 3600)].push_back(p.mmol);
        ++out.readings;
        first = std::min(first, when);
        last = std::max(last, when);
        // Clamping keeps the index within 0 to 600, hence 601 columns. Only the index is clamped;
        // the stored point keeps its real level.
        const int tenth = int(std::lround(std::clamp(p.mmol, 0.0, 60.0) * 10));
        const size_t cell = size_t(second / 300) * Tenths + size_t(tenth);
        // Only the plotted points are thinned; the counts and percentiles above already include
        // the reading. For example, 7.84 at 08:07 falls in slot 97, tenth 78, and a 7.8 at 08:09
        // shares that cell and adds no point.
        if (placed[cell]) continue;
        placed[cell] = true;
        out.places.push_back({double(second) / 3600, p.mmol});
    }
    for (int hour = 0; hour < 24; ++hour) {
        std::vector<double>& values = byHour[size_t(hour)];
        // An hour without readings is left out, so hours can hold fewer than 24 entries and must
        // be matched by their hour number, not by position.
        if (values.empty()) continue;
        const std::vector<double> p =
            PercentilesOf(values.begin(), values.end(), std::array{0.05, 0.25, 0.5, 0.75, 0.95});
        out.hours.push_back({hour, int(values.size()), p[0], p[1], p[2], p[3], p[4]});
    }
    // Without readings, first and last still hold their extreme starting values, which are not
    // dates.
    if (out.readings > 0) {
        out.first = values::DateOfSeconds(first).date();
        out.last = values::DateOfSeconds(last).date();
    }
    return out;
}

} // namespace diary
