#include "diary/ReadingSeries.h"

#include "store/Database.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace diary {

namespace {

// A stored time as a wall-clock date value; invalid for a Null or unreadable one.
QDateTime TimeOf(const store::FieldValue& v) {
    if (v.kind != store::FieldValue::Date) return {};
    return QDateTime::fromSecsSinceEpoch(v.integer, Qt::UTC);
}

} // namespace

std::vector<ChartReading> ReadReadings(const QString& databasePath, const DateRange& range) {
    auto db = store::Database::open(databasePath);
    auto rs = OpenInRange(*db, QStringLiteral("ExcelHistory"), range, store::Cursor::ForwardOnly);
    const int whenField = rs->fieldIndex(QStringLiteral("When"));
    const int mmolField = rs->fieldIndex(QStringLiteral("Mmol"));
    std::vector<ChartReading> out;
    for (; !rs->eof(); rs->moveNext()) {
        const std::optional<double> mmol = rs->field(mmolField).number();
        const QDateTime time = TimeOf(rs->field(whenField));
        if (!mmol || !time.isValid()) continue;
        out.push_back({time, *mmol});
    }
    // The saved query already sorts by time; a stable sort keeps that true whatever the range.
    std::stable_sort(out.begin(), out.end(),
                     [](const ChartReading& a, const ChartReading& b) { return a.when < b.when; });
    return out;
}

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
        if (carb && quantity) out.back().carbohydrate += *carb * *quantity / 100;
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ChartMeal& a, const ChartMeal& b) { return a.when < b.when; });
    return out;
}

std::vector<HourStats> HourlyPattern(const std::vector<ChartReading>& readings) {
    std::array<std::vector<double>, 24> byHour;
    for (const ChartReading& r : readings) {
        const int hour = r.when.time().hour();
        if (hour >= 0 && hour < 24) byHour[size_t(hour)].push_back(r.mmol);
    }
    std::vector<HourStats> out;
    for (int hour = 0; hour < 24; ++hour) {
        std::vector<double>& values = byHour[size_t(hour)];
        if (values.empty()) continue;
        std::sort(values.begin(), values.end());
        out.push_back({hour, int(values.size()), Percentile(values, 0.05), Percentile(values, 0.25),
                       Percentile(values, 0.5), Percentile(values, 0.75), Percentile(values, 0.95)});
    }
    return out;
}

double HourOfDay(const QDateTime& when) {
    const QTime t = when.time();
    return t.hour() + t.minute() / 60.0 + t.second() / 3600.0;
}

} // namespace diary
