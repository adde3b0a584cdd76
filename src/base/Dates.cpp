// Reading date texts, day counts, names and the calendar (see Dates.h).
#include "base/Dates.h"

#include "base/Clock.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace values {

const char* const kDayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                  "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

namespace {

// Day 0 of the day counts, so 31/12/1899 is 1.0; a time without a date is put on this day too.
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kSecondsPerDay = 86400;
const qint64 kJulianDayOf1970 = QDate(1970, 1, 1).toJulianDay();

// Checked before toInt, which by itself would also take a sign or blanks around the number. Only
// the digits 0 to 9 pass, not those of other scripts.
bool isDigits(QStringView s, int minLen, int maxLen) {
    if (s.size() < minLen || s.size() > maxLen) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Two-digit years: 00-29 are 2000s, 30-99 are 1900s.
int fullYear(QStringView digits) {
    const int y = digits.toInt();
    if (digits.size() <= 2) return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

struct TimeOfDay {
    int hour = 0, minute = 0, second = 0;
};

// "14:30", "14:30:15", or with am/pm also "2:30" and "2"; hours 0..12 then.
std::optional<TimeOfDay> parseTime(const QString& token, std::optional<bool> pm) {
    const QStringList parts = token.split(QLatin1Char(':'));
    // A bare number is an hour only with am or pm: "2 pm" is a time, "14" is not.
    if (parts.size() > 3 || (parts.size() == 1 && !pm)) return std::nullopt;
    for (const QString& p : parts)
        if (!isDigits(p, 1, 2)) return std::nullopt;
    TimeOfDay t;
    t.hour = parts[0].toInt();
    t.minute = parts.size() > 1 ? parts[1].toInt() : 0;
    t.second = parts.size() > 2 ? parts[2].toInt() : 0;
    if (t.minute > 59 || t.second > 59) return std::nullopt;
    if (pm) {
        if (t.hour > 12) return std::nullopt;
        // Hour 12 wraps to 0 before the half day is added: 12 am is 0, 12 pm is 12 and 2 pm is 14.
        t.hour = t.hour % 12 + (*pm ? 12 : 0);
    } else if (t.hour > 23) {
        return std::nullopt;
    }
    return t;
}

// The day, month and year parts of a date: day first (or month first by the rules), or year first
// when it has four digits.
std::optional<QDate> parseDateParts(const QStringList& parts, const DateRules& rules) {
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    QString day, month, year;
    // Four digits in front mean year, month, day whatever the rules say, but only with all three
    // parts: "2005/3" falls through and fails, as 2005 is too long for a day.
    if (parts.size() == 3 && isDigits(parts[0], 4, 4)) {
        year = parts[0], month = parts[1], day = parts[2];
    } else if (MonthOfName(parts[0]) != 0 || (rules.monthFirst && isDigits(parts[0], 1, 2))) {
        month = parts[0], day = parts[1]; // "Mar 5 2005"
        if (parts.size() == 3) year = parts[2];
    } else {
        day = parts[0], month = parts[1];
        if (parts.size() == 3) year = parts[2];
    }
    const int monthNumber = isDigits(month, 1, 2) ? month.toInt() : MonthOfName(month);
    if (monthNumber == 0 || !isDigits(day, 1, 2)) return std::nullopt;
    int y = 0;
    if (year.isNull()) {
        y = Clock::today().year(); // day and month alone are of this year
    } else {
        if (!isDigits(year, 1, 2) && !isDigits(year, 4, 4)) return std::nullopt;
        y = fullYear(year);
        // Two digits have become 1930 to 2029 by now, so this turns away only four-digit years
        // such as "0099".
        if (y < 100) return std::nullopt;
    }
    // QDate checks the day against its month, so 31/2 is turned away, and 29/2 without a year is a
    // date only when this year is a leap year.
    const QDate date(y, monthNumber, day.toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

bool hasMonthName(const QStringList& parts) {
    for (const QString& p : parts)
        if (MonthOfName(p) != 0) return true;
    return false;
}

// The colon counts whatever the rules hold, so "14 : 30" closes up to "14:30" and stays one token
// when the text is split at blanks.
bool isSeparator(QChar c, const DateRules& rules) {
    return c == QLatin1Char(':') || rules.separators.contains(c);
}

// Blanks go on both sides of a separator: " 5/ 3 /2005" reads as "5/3/2005".
QString withoutBlanksAtSeparators(const QString& s, const DateRules& rules) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char(' ') && ((i + 1 < s.size() && isSeparator(s.at(i + 1), rules)) ||
                                      (!out.isEmpty() && isSeparator(out.back(), rules))))
            continue;
        out += c;
    }
    return out;
}

} // namespace

// Takes the full name, its first three letters or "sept", in either case, and gives 1 to 12.
// Anything else is 0, "Marc" included, which callers read as "not a month".
int MonthOfName(QStringView name) {
    if (name.size() < 3) return 0;
    for (int i = 0; i < 12; ++i) {
        const QLatin1StringView full(kMonthNames[i]);
        if (name.compare(full, Qt::CaseInsensitive) == 0 ||
            name.compare(full.left(3), Qt::CaseInsensitive) == 0)
            return i + 1;
    }
    return name.compare(QLatin1StringView("sept"), Qt::CaseInsensitive) == 0 ? 9 : 0;
}

QDateTime MakeDate(int year, int month, int day, int hour, int minute, int second) {
    return MakeDate(QDate(year, month, day), QTime(hour, minute, second));
}

// Date values carry the wall-clock time under the UTC label, so no hour is missing or doubled when
// local clocks change.
QDateTime MakeDate(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::UTC);
}

qint64 DaysSince1970(int year, int month, int day) {
    return QDate(year, month, day).toJulianDay() - kJulianDayOf1970;
}

// 1/1/1970 is 0, and earlier days are negative.
qint64 DaysSince1970(const QDate& date) {
    return date.toJulianDay() - kJulianDayOf1970;
}

QDate DateOfDaysSince1970(qint64 days) {
    return QDate::fromJulianDay(days + kJulianDayOf1970);
}

QDateTime DateOfSeconds(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Whole days since day 0 plus the time of day as a fraction: 31/12/1899 18:00 is 1.75. An invalid
// value gives 0.0, the same number as day 0 at 00:00, so a caller that must tell them apart checks
// first.
double DateToDouble(const QDateTime& value) {
    if (!value.isValid()) return 0.0;
    const qint64 days = kDayZero.daysTo(value.date());
    const double fraction = value.time().msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
    // Before day 0 the fraction is still the time of day: 29/12/1899 06:00 is -1.25.
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

// Reverses DateToDouble to the nearest second; a number that is no date gives an invalid
// QDateTime.
QDateTime DoubleToDate(double days) {
    // Beyond the years 100..9999 a day count is no date.
    if (!std::isfinite(days) || days <= -657435.0 || days >= 2958466.0) return QDateTime();
    qint64 whole = 0;
    qint64 seconds = 0;
    if (days >= 0) {
        // Rounding the whole count before dividing lets a time just short of midnight carry into
        // the next day: 1.999999 becomes 172800 seconds, day 2 at 00:00.
        const qint64 total = std::llround(days * kSecondsPerDay);
        whole = total / kSecondsPerDay;
        seconds = total % kSecondsPerDay;
    } else {
        // Cutting toward zero leaves the time of day as a positive rest: -1.25 is day -1 and 0.25
        // of a day, 29/12/1899 06:00. Between -1 and 0 the day is 0, so -0.5 and 0.5 are the same
        // noon.
        whole = qint64(std::trunc(days));
        seconds = std::llround((double(whole) - days) * kSecondsPerDay);
    }
    // Only the negative branch can round up to a full day: -1.999999 gives day -1 and 86400
    // seconds, which is day 0 at 00:00. Without the carry, addSecs would wrap to 00:00 of the day
    // before.
    if (seconds >= kSecondsPerDay) {
        ++whole;
        seconds -= kSecondsPerDay;
    }
    return MakeDate(kDayZero.addDays(whole), QTime(0, 0).addSecs(int(seconds)));
}

std::optional<QDateTime> ParseDate(QStringView text, const DateRules& rules) {
    // Commas count as blanks ("March 5, 2005").
    QString s = text.toString();
    s.replace(QLatin1Char(','), QLatin1Char(' '));
    s = withoutBlanksAtSeparators(s.simplified(), rules);
    // The T becomes a blank so that "2004-03-05T14:30" splits into a date and a time like other
    // texts.
    static const QRegularExpression isoT(QStringLiteral("^(\\d{4}-\\d{1,2}-\\d{1,2})T(\\d)"));
    s.replace(isoT, QStringLiteral("\\1 \\2"));
    static const QRegularExpression amPm(QStringLiteral("^(.*\\d) ?([AaPp])\\.?[Mm]\\.?$"));
    std::optional<bool> pm;
    // The mark is cut off before the split, so "5/3/2005 2:30 p.m." goes on as "5/3/2005 2:30"
    // with pm set.
    if (const QRegularExpressionMatch m = amPm.match(s); m.hasMatch()) {
        pm = m.captured(2).toLower() == QLatin1String("p");
        s = m.captured(1);
    }
    if (s.isEmpty()) return std::nullopt;

    QStringList tokens = s.split(QLatin1Char(' '));
    std::optional<TimeOfDay> time;
    // The time has to come last. With am or pm the last token is the time even without a colon, so
    // "5/3/2005 2 pm" reads 2 as the hour.
    if (tokens.last().contains(QLatin1Char(':')) || pm) {
        time = parseTime(tokens.last(), pm);
        if (!time) return std::nullopt;
        tokens.removeLast();
    }
    if (rules.timeRequired && !time) return std::nullopt;

    QDate date = kDayZero; // a time alone is a time on day 0
    if (!tokens.isEmpty()) {
        QStringList parts;
        if (tokens.size() == 1) {
            const QString& t = tokens.first();
            QChar separator;
            for (QChar c : rules.separators)
                if (t.contains(c)) {
                    if (!separator.isNull()) return std::nullopt; // two kinds of separator
                    separator = c;
                }
            // A single token without a separator, such as "2005", is not a date.
            if (separator.isNull()) return std::nullopt;
            parts = t.split(separator);
        } else {
            // Parts apart by blanks only with a month name: "5 3 2005" is no date.
            for (const QString& t : tokens)
                for (QChar c : rules.separators)
                    if (t.contains(c)) return std::nullopt;
            if (!hasMonthName(tokens)) return std::nullopt;
            parts = tokens;
        }
        const std::optional<QDate> d = parseDateParts(parts, rules);
        if (!d) return std::nullopt;
        date = *d;
    }
    // A date without a time is at 00:00.
    const TimeOfDay t = time.value_or(TimeOfDay{});
    return MakeDate(date, QTime(t.hour, t.minute, t.second));
}

// Sunday is 1, Monday 2 and Saturday 7, while Qt counts Monday as 1 and Sunday as 7. An invalid
// date, for which Qt gives 0, comes out as 1 like a Sunday.
int Weekday(const QDate& date) {
    return date.dayOfWeek() % 7 + 1;
}

} // namespace values
