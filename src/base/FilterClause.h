// The filter bar's date range as the reports, exports and classification take it: the clause
// appended to a saved query, and its two dates read back for the messages that name the range.
#pragma once

#include <QString>
#include <optional>

// Builds the filter clause from the two date boxes; "" when either is empty.
QString BuildFilterClause(const QString& fromText, const QString& toText);

// The two date texts of a clause BuildFilterClause wrote; nothing for "" (all data). Throws
// std::runtime_error when the clause holds no such pair.
struct FilterDates {
    QString from;
    QString to;
};
std::optional<FilterDates> ReadFilterClause(const QString& filterClause);
// "16/12/2026 to 19/12/2026", or "all dates" for "".
QString FilterRangeText(const QString& filterClause);
