// What the general format patterns and the reports' fixed patterns share.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace values::detail {

extern const char* const kDayNames[7]; // Monday first
extern const char* const kMonthNames[12];

bool isGeneralDate(const QString& pattern);

// Reports format every row's time with a handful of fixed patterns; these skip the pattern reader
// (and printf: a ten-year report formats a time for each of half a million rows).
enum class FastDate {
    None,
    Date,
    DateTimeSeconds,
    DateTime,
    TimeSeconds,
    Time,
    ShortHourTime,
    DateMonthName,
    DayMonth,          // dd mmm
    DayMonthTime,      // dd mmm hh:mm
    DayMonthYearTime,  // dd mmm yyyy hh:mm
    LongDate,          // dddd dd mmmm yyyy
    LongDateTime,      // dddd dd mmmm yyyy hh:mm
    LongDateShortMonth // dddd dd mmm yyyy
};

FastDate fastDateKind(const QString& pattern);
QString fastDate(const QDate& d, const QTime& t, FastDate kind);

// The fixed number patterns' text in out (400 characters), or -1 for every other pattern or value.
int fixedNumberInto(char* out, double value, const QString& pattern);

// A count split into whole days and the rest, the rest never negative.
inline void SplitDays(qint64 count, qint64 perDay, qint64& days, qint64& rest) {
    days = count / perDay;
    rest = count % perDay;
    if (rest < 0) {
        rest += perDay;
        --days;
    }
}

} // namespace values::detail
