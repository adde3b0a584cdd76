// The readings, meals and doses the charts draw, read by range, the per-day summaries of the
// glucose chart's coarse zoom, and the hour-by-hour statistics of the daily pattern. No widgets
// here, so the figures can be checked without a window.
#pragma once

#include "report/BloodSugarReports.h"
#include "report/GlucoseMetrics.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace diary {

struct ChartReading {
    QDateTime when; // wall-clock date value (see base/Values.h)
    double mmol = 0;
};

// The readings in the range, earliest first. Rows with a Null time or value are left out: there
// is nothing to place.
std::vector<ChartReading> ReadReadings(const QString& databasePath, const DateRange& range);

// The style the basic listing gives a reading of a level (red, blue, green).
using ::LevelStyle;

using ::Percentile;

// A meal as the glucose chart marks it: its time, grams of carbohydrate and insulin dose.
struct ChartMeal {
    QDateTime when; // wall-clock date value
    double carbohydrate = 0;
    double dose = 0;
};

// The meals of MealDetails in the range, earliest first, one per meal time.
std::vector<ChartMeal> ReadMeals(const QString& databasePath, const DateRange& range);

// A dose as the charts mark it. A meal's own dose is rapid insulin.
struct ChartDose {
    QDateTime when; // wall-clock date value
    double units = 0;
    int kind = 0; // types::DoseKind
};

// How a dose is drawn: rapid and correction doses alike, long-acting and mixed apart.
enum class DoseGroup { Rapid, LongActing, Mixed };
DoseGroup GroupOf(int kind);

// What a chart marks besides the readings: the meals, and the logged doses with the meals' own
// doses, each earliest first.
struct ChartEvents {
    std::vector<ChartMeal> meals;
    std::vector<ChartDose> doses;
};
ChartEvents ReadEvents(const QString& databasePath, const DateRange& range);

// One day of readings, for a view too wide to show each reading.
struct DaySummary {
    QDate day;
    int count = 0;
    double low = 0, median = 0, high = 0;
};
// One entry for each day of the range that holds a reading, earliest first, from one pass over
// the readings.
std::vector<DaySummary> ReadDaySummaries(const QString& databasePath, const DateRange& range);

// A day's meals and doses added up, for one mark a day.
struct DayTotals {
    QDate day;
    int meals = 0;
    double carbohydrate = 0;
    double rapid = 0, longActing = 0, mixed = 0; // units, by DoseGroup
};
// One entry for each day of the range with a meal or a dose, earliest first: the meals and doses
// of ReadEvents added up.
std::vector<DayTotals> ReadDayTotals(const QString& databasePath, const DateRange& range);

// The times of the first and last reading of the diary; none when it holds no reading.
struct TimeSpan {
    QDateTime first, last;
};
std::optional<TimeSpan> FirstAndLastReading(const QString& databasePath);

struct HourStats {
    int hour = 0; // 0..23
    int count = 0;
    double p5 = 0, p25 = 0, median = 0, p75 = 0, p95 = 0;
};

// A place on the daily pattern: hours since midnight, mmol/L.
struct DayTimeLevel {
    double hour = 0;
    double mmol = 0;
};
// The daily pattern of the range from one pass over its readings: the figures of each hour of the
// day that holds readings, in hour order, and the
// places of the readings, each five minutes of the day and tenth of a mmol/L once (more cannot be
// told apart on the chart).
struct DailyPattern {
    std::vector<HourStats> hours;
    std::vector<DayTimeLevel> places;
    qsizetype readings = 0;
    QDate first, last; // of the readings
};
DailyPattern ReadDailyPattern(const QString& databasePath, const DateRange& range);

} // namespace diary
