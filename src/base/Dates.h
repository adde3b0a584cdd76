// Dates with day-first (British) rules: the one reader of date texts, the one day-count
// conversion, the names of days and months, and days since 01/01/1970. The store, the values,
// the import and the exports all go through here.
// A date value is a QDateTime in Qt::UTC used as plain wall-clock time: no zone and no
// daylight-saving gaps, so adding a day or taking a difference is plain arithmetic.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

namespace values {

extern const char* const kDayNames[7]; // Monday first
extern const char* const kMonthNames[12];

// Month 1..12 of an English month name or its three-letter form ("Sept" too), else 0.
int MonthOfName(QStringView name);

// Wall-clock date value from parts, always in Qt::UTC (see above).
QDateTime MakeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
QDateTime MakeDate(const QDate& date, const QTime& time = QTime(0, 0));

// Days since 01/01/1970 of a date in the proleptic Gregorian calendar, and back.
qint64 DaysSince1970(int year, int month, int day);
qint64 DaysSince1970(const QDate& date);
QDate DateOfDaysSince1970(qint64 days);
// The day (since 01/01/1970) of whole seconds of wall-clock time, earlier days too.
constexpr qint64 DayOfSeconds(qint64 seconds) {
    return seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
}
// A date value from whole seconds since 01/01/1970 wall-clock time (as the store keeps dates).
QDateTime DateOfSeconds(qint64 seconds);

// A date as a count of days since 30/12/1899 with the time of day as fraction, and back.
// Before that day the fraction is still added as time of day: -1.25 is 29/12/1899 06:00.
// An invalid date gives 0; DoubleToDate rounds to the second and gives an invalid QDateTime
// outside the years 100 to 9999.
double DateToDouble(const QDateTime& value);
QDateTime DoubleToDate(double days);

// How a date text may be written; the defaults are the regional rules every typed date follows.
struct DateRules {
    bool monthFirst = false;        // "3/5/2024" is 5 March (export layouts that write so)
    QStringView separators = u"/-"; // between numeric parts, one kind per date
    bool timeRequired = false;      // a date without a time is refused
};

// Day-first dates ("05/03/2005", "5/3/05", "05/Mar/2005", "5 March 2005"), with or without a
// time, and times alone ("14:30", "14:30:15"), which are dates of 30/12/1899.
// Separators "/" or "-" (one kind per date), or blanks when the month is a name; a four-digit first
// part is a year ("2005-03-05 14:30:00", "2005-03-05T14:30:00"); two-digit years 00-29 are 2000s,
// 30-99 1900s; day and month alone ("5/3") are of Clock::today()'s year; "AM"/"PM" after a time.
// Impossible days fail. Blanks around parts are ignored (" 5/ 3/ 2005").
std::optional<QDateTime> ParseDate(QStringView text, const DateRules& rules = {});

// Weekday with Sunday = 1 ... Saturday = 7.
int Weekday(const QDate& date);

} // namespace values
