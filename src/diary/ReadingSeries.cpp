#include "diary/ReadingSeries.h"

#include "store/Database.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace diary {

std::vector<ChartReading> ReadReadings(const QString& databasePath, const QString& filterClause) {
    auto db = store::Database::open(databasePath);
    auto rs = filterClause.isEmpty()
                  ? db->openRecordset(QStringLiteral("ExcelHistory"))
                  : db->openRecordset(QStringLiteral("Select * from ExcelHistory ") + filterClause);
    std::vector<ChartReading> out;
    for (; !rs->eof(); rs->moveNext()) {
        const QVariant when = rs->value(QStringLiteral("When"));
        const QVariant mmol = rs->value(QStringLiteral("Mmol"));
        if (!when.isValid() || when.isNull() || !mmol.isValid() || mmol.isNull()) continue;
        bool ok = false;
        const double value = mmol.toDouble(&ok);
        const QDateTime time = when.toDateTime();
        if (!ok || !time.isValid()) continue;
        out.push_back({time, value});
    }
    // The saved query already sorts by time; a stable sort keeps that true whatever the clause.
    std::stable_sort(out.begin(), out.end(),
                     [](const ChartReading& a, const ChartReading& b) { return a.when < b.when; });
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
