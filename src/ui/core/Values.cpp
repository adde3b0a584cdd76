// Value tests and conversions with day-first rules; the format patterns are in ValuesFormat.cpp.
#include "ui/core/Values.h"

#include "ui/core/Clock.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

namespace values {

namespace {

// Day 0 of the day counts: 31/12/1899 is 1. DateToDouble and DoubleToDate must count from the same
// day, or a value would shift on its way there and back.
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kSecondsPerDay = 86400;

// ASCII digits only. The length limit also keeps the callers' toInt well inside the range of int.
bool isDigits(const QString& s, int minLen, int maxLen) {
    if (s.size() < minLen || s.size() > maxLen) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Month 1..12 for an English month name or its three-letter form ("Sept" too), else 0.
int monthFromName(const QString& name) {
    static const char* const full[] = {"january", "february", "march",     "april",   "may",      "june",
                                       "july",    "august",   "september", "october", "november", "december"};
    const QString lower = name.toLower();
    if (lower.size() < 3) return 0;
    for (int i = 0; i < 12; ++i) {
        const QString f = QString::fromLatin1(full[i]);
        if (lower == f || lower == f.left(3)) return i + 1;
    }
    return lower == QLatin1String("sept") ? 9 : 0;
}

// Two-digit years: 00-29 are 2000s, 30-99 are 1900s.
int fullYear(const QString& digits) {
    // The number of digits decides, not the value: "05" gives 2005, but "0005" stays 5, which
    // parseDateParts then refuses.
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
    // A lone number is an hour only beside am or pm: "2" with pm is 14:00, without it there is no
    // time.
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
        // The remainder turns hour 12 into 0 before the half day is added: 12 am gives 0, 12 pm
        // gives 12 and 2 pm gives 14.
        t.hour = t.hour % 12 + (*pm ? 12 : 0);
    } else if (t.hour > 23) {
        return std::nullopt;
    }
    return t;
}

// The day, month and year parts of a date: day first, or year first when it has four digits.
std::optional<QDate> parseDateParts(const QStringList& parts) {
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    QString day, month, year;
    int monthNumber = 0;
    if (parts.size() == 3 && isDigits(parts[0], 4, 4)) {
        year = parts[0], month = parts[1], day = parts[2];
    } else if (monthFromName(parts[0]) != 0) { // "Mar 5 2005"
        month = parts[0], day = parts[1];
        if (parts.size() == 3) year = parts[2];
    } else {
        day = parts[0], month = parts[1];
        if (parts.size() == 3) year = parts[2];
    }
    // A month such as 13 passes here and fails at the validity check of the date below; "0" and
    // unknown names end as 0 and are refused at once.
    monthNumber = isDigits(month, 1, 2) ? month.toInt() : monthFromName(month);
    if (monthNumber == 0 || !isDigits(day, 1, 2)) return std::nullopt;
    int y = Clock::today().year(); // day and month alone are of this year
    if (!year.isNull()) {
        // Three-digit years are refused, and so are four-digit ones below 100, such as "0099".
        if (!isDigits(year, 1, 2) && !isDigits(year, 4, 4)) return std::nullopt;
        y = fullYear(year);
        if (y < 100) return std::nullopt;
    }
    const QDate date(y, monthNumber, day.toInt());
    if (!date.isValid()) return std::nullopt;
    return date;
}

bool hasMonthName(const QStringList& parts) {
    for (const QString& p : parts)
        if (monthFromName(p) != 0) return true;
    return false;
}

// Checks the number grammar and returns the text without blanks and thousands separators.
std::optional<QString> cleanNumber(const QString& text) {
    const QString s = text.trimmed();
    // Commas must part groups of three: "1,234" matches, "12,34" does not. The whole part may be
    // missing, as in ".5".
    static const QRegularExpression grammar(
        QStringLiteral("^[+-]?(\\d{1,3}(,\\d{3})+|\\d*)(\\.\\d*)?([eE][+-]?\\d+)?$"));
    if (s.isEmpty() || !grammar.match(s).hasMatch()) return std::nullopt;
    // At least one digit before the exponent: "." and "e5" are not numbers.
    static const QRegularExpression digitBeforeExponent(QStringLiteral("^[^eE]*\\d"));
    if (!digitBeforeExponent.match(s).hasMatch()) return std::nullopt;
    QString clean = s;
    clean.remove(QLatin1Char(','));
    return clean;
}

} // namespace

QDateTime MakeDate(int year, int month, int day, int hour, int minute, int second) {
    return MakeDate(QDate(year, month, day), QTime(hour, minute, second));
}

QDateTime MakeDate(const QDate& date, const QTime& time) {
    // UTC has no daylight saving, so each time of day exists once and day arithmetic never shifts
    // the hour.
    return QDateTime(date, time, Qt::UTC);
}

double DateToDouble(const QDateTime& value) {
    // An invalid date gives 0, the same number as midnight of day 0, so callers that must tell
    // them apart have to check first.
    if (!value.isValid()) return 0.0;
    const qint64 days = kDayZero.daysTo(value.date());
    const double fraction = value.time().msecsSinceStartOfDay() / (kSecondsPerDay * 1000.0);
    // Before day 0 the fraction is still the time of day: 29/12/1899 06:00 is -1.25.
    return days < 0 ? double(days) - fraction : double(days) + fraction;
}

// Turns a day count back into a date, to the nearest second. NaN, infinity and counts outside the
// limits give an invalid QDateTime.
QDateTime DoubleToDate(double days) {
    // Beyond the years 100..9999 a day count is no date.
    if (!std::isfinite(days) || days <= -657435.0 || days >= 2958466.0) return QDateTime();
    qint64 whole = 0;
    qint64 seconds = 0;
    if (days >= 0) {
        // Rounding the whole count carries into the next day by itself: 0.999999 is 86399.9
        // seconds, becomes 86400 and so day 1 at 00:00.
        const qint64 total = std::llround(days * kSecondsPerDay);
        whole = total / kSecondsPerDay;
        seconds = total % kSecondsPerDay;
    } else {
        // Truncation undoes the negative form of DateToDouble: -1.25 gives day -1 and 0.25 of a
        // day, 21600 seconds or 06:00.
        whole = qint64(std::trunc(days));
        seconds = std::llround((double(whole) - days) * kSecondsPerDay);
    }
    // Needed for negative counts: -1.999999 rounds to day -1 with 86400 seconds, which must become
    // day 0 at 00:00. QTime::addSecs wraps at midnight and would lose the day.
    if (seconds >= kSecondsPerDay) {
        ++whole;
        seconds -= kSecondsPerDay;
    }
    return MakeDate(kDayZero.addDays(whole), QTime(0, 0).addSecs(int(seconds)));
}

// Built on ParseNumber, so the test accepts exactly the texts that CDbl converts.
bool IsNumeric(const QString& text) {
    return ParseNumber(text).has_value();
}

bool IsDate(const QString& text) {
    return ParseDate(text).has_value();
}

std::optional<double> ParseNumber(const QString& text) {
    const std::optional<QString> clean = cleanNumber(text);
    if (!clean) return std::nullopt;
    bool ok = false;
    // The C locale keeps the point as decimal sign whatever the user's system uses. A number too
    // large for a double, such as "1e999", is refused below.
    const double value = QLocale::c().toDouble(*clean, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Normalises the text, takes off am or pm, then reads the last token as a time if it looks like
// one and the remaining tokens as a date. Either half may be missing, but any part that cannot be
// read refuses the whole text.
std::optional<QDateTime> ParseDate(const QString& text) {
    // Blanks around the separators go, commas count as blanks ("March 5, 2005").
    QString s = text;
    s.replace(QLatin1Char(','), QLatin1Char(' '));
    s = s.simplified();
    static const QRegularExpression blanksAroundSeparator(QStringLiteral(" ?([/:-]) ?"));
    // The text is split at blanks later, so "5 / 3 / 2005" must first become the single token
    // "5/3/2005".
    s.replace(blanksAroundSeparator, QStringLiteral("\\1"));
    static const QRegularExpression isoT(QStringLiteral("^(\\d{4}-\\d{1,2}-\\d{1,2})T(\\d)"));
    // The T of "2005-03-05T14:30" becomes a blank, which leaves a date token and a time token.
    s.replace(isoT, QStringLiteral("\\1 \\2"));
    static const QRegularExpression amPm(QStringLiteral("^(.*\\d) ?([AaPp])\\.?[Mm]\\.?$"));
    std::optional<bool> pm;
    if (const QRegularExpressionMatch m = amPm.match(s); m.hasMatch()) {
        pm = m.captured(2).toLower() == QLatin1String("p");
        s = m.captured(1);
    }
    if (s.isEmpty()) return std::nullopt;

    QStringList tokens = s.split(QLatin1Char(' '));
    std::optional<TimeOfDay> time;
    // A time counts only at the end, so "14:30 5/3/2005" is refused. With am or pm the last token
    // is the time even without a colon, as in "5/3/2005 2 pm".
    if (tokens.last().contains(QLatin1Char(':')) || pm) {
        time = parseTime(tokens.last(), pm);
        if (!time) return std::nullopt;
        tokens.removeLast();
    }

    QDate date = kDayZero; // a time alone is a time on day 0
    if (!tokens.isEmpty()) {
        QStringList parts;
        if (tokens.size() == 1) {
            const QString& t = tokens.first();
            const bool slash = t.contains(QLatin1Char('/'));
            const bool dash = t.contains(QLatin1Char('-'));
            if (slash == dash) return std::nullopt; // no separator, or two kinds of it
            parts = t.split(slash ? QLatin1Char('/') : QLatin1Char('-'));
        } else {
            // Parts apart by blanks only with a month name: "5 3 2005" is no date.
            for (const QString& t : tokens)
                if (t.contains(QLatin1Char('/')) || t.contains(QLatin1Char('-'))) return std::nullopt;
            if (!hasMonthName(tokens)) return std::nullopt;
            parts = tokens;
        }
        const std::optional<QDate> d = parseDateParts(parts);
        if (!d) return std::nullopt;
        date = *d;
    }
    // A date without a time is midnight.
    const TimeOfDay t = time.value_or(TimeOfDay{});
    return MakeDate(date, QTime(t.hour, t.minute, t.second));
}

// Throws ConversionError where ParseNumber gives nullopt, for empty text too.
double CDbl(const QString& text) {
    if (const std::optional<double> v = ParseNumber(text)) return *v;
    throw ConversionError(QStringLiteral("Type mismatch: \"%1\" is not a number").arg(text).toStdString());
}

QDateTime CDate(const QString& text) {
    if (const std::optional<QDateTime> v = ParseDate(text)) return *v;
    throw ConversionError(QStringLiteral("Type mismatch: \"%1\" is not a date").arg(text).toStdString());
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Since floor rounds down, diff is
// never negative, and -2.5 becomes -3 plus 0.5, which gives -2.
double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double down = std::floor(value);
    const double diff = value - down;
    if (diff < 0.5) return down;
    if (diff > 0.5) return down + 1.0;
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

namespace {
// The limits apply after rounding: for CInt 32767.4 passes as 32767, while 32767.5 rounds to 32768
// and throws. NaN needs its own test because it compares false with both limits. The callers'
// casts rely on this check, as casting a double outside the integer's range is undefined.
double roundInRange(double value, double low, double high) {
    const double r = RoundHalfEven(value);
    if (std::isnan(r)) throw ConversionError("Type mismatch: not a number");
    if (r < low || r > high)
        throw ConversionError(
            QStringLiteral("Overflow: %1 is out of range").arg(value, 0, 'g', 15).toStdString());
    return r;
}
} // namespace

qint16 CInt(double value) {
    return qint16(roundInRange(value, -32768.0, 32767.0));
}

qint16 CInt(const QString& text) {
    return CInt(CDbl(text));
}

qint32 CLng(double value) {
    return qint32(roundInRange(value, -2147483648.0, 2147483647.0));
}

qint32 CLng(const QString& text) {
    return CLng(CDbl(text));
}

// Whole numbers below 1e15 are written out in full, others with up to 15 significant digits, so
// 1e20 gives " 1E+20". A blank stands in the sign's place for numbers that are not negative: 5
// gives " 5", -2.5 gives "-2.5".
QString Str(double value) {
    QString text;
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        text = QString::number(value, 'f', 0);
    else
        text = QString::number(value, 'g', 15).toUpper();
    // Negative zero prints as "-0"; it must lose its sign before the next line looks for one.
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char(' ') + text;
}

// Sunday is 1 and Saturday 7, where Qt counts Monday as 1 and Sunday as 7: 7 % 7 + 1 is 1. An
// invalid date has day 0 in Qt and gives 1 as well.
int Weekday(const QDate& date) {
    return date.dayOfWeek() % 7 + 1;
}

} // namespace values
