// The readings the charts draw, read from the filter range, and the hour-by-hour statistics of the
// daily pattern. No widgets here, so the figures can be checked without a window.
#pragma once

#include "report/BloodSugarReports.h"
#include "report/GlucoseMetrics.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace diary {

struct ChartReading {
    QDateTime when; // wall-clock date value (see base/Values.h)
    double mmol = 0;
};

// The readings of ExcelHistory in the range, earliest first. Rows with a Null
// time or value are left out: there is nothing to place.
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

struct HourStats {
    int hour = 0; // 0..23
    int count = 0;
    double p5 = 0, p25 = 0, median = 0, p75 = 0, p95 = 0;
};

// One entry for each hour of the day that holds readings, in hour order.
std::vector<HourStats> HourlyPattern(const std::vector<ChartReading>& readings);

// The time of day in hours (14:30 gives 14.5).
double HourOfDay(const QDateTime& when);

} // namespace diary
