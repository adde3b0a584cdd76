// The reports' fixed format patterns ("00.0", "#0.0", "dd/mm/yyyy hh:mm", ...), written in a
// buffer or straight into a string without the pattern reader: a ten-year report formats half a
// million values.
#include "ui/core/Values.h"
#include "ui/core/ValuesFixed_p.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace values {

using namespace detail;

namespace {
// An inline match of a pattern against an ASCII literal: the reports ask for one of a few patterns
// on every row, and the size alone tells most of them apart.
template <qsizetype N> bool isPattern(const QString& pattern, const char (&literal)[N]) {
    if (pattern.size() != N - 1) return false;
    const QChar* p = pattern.constData();
    for (qsizetype i = 0; i < N - 1; ++i)
        if (p[i].unicode() != char16_t(literal[i])) return false;
    return true;
}

} // namespace

namespace detail {

FastDate fastDateKind(const QString& pattern) {
    if (isPattern(pattern, "dd/mm/yyyy")) return FastDate::Date;
    if (isPattern(pattern, "dd/mm/yyyy hh:mm:ss")) return FastDate::DateTimeSeconds;
    if (isPattern(pattern, "dd/mm/yyyy hh:mm")) return FastDate::DateTime;
    if (isPattern(pattern, "hh:mm:ss")) return FastDate::TimeSeconds;
    if (isPattern(pattern, "hh:mm")) return FastDate::Time;
    if (isPattern(pattern, "h:mm")) return FastDate::ShortHourTime;
    if (isPattern(pattern, "dd/mmm/yyyy")) return FastDate::DateMonthName;
    if (isPattern(pattern, "dd mmm")) return FastDate::DayMonth;
    if (isPattern(pattern, "dd mmm hh:mm")) return FastDate::DayMonthTime;
    if (isPattern(pattern, "dd mmm yyyy hh:mm")) return FastDate::DayMonthYearTime;
    if (isPattern(pattern, "dddd dd mmmm yyyy")) return FastDate::LongDate;
    if (isPattern(pattern, "dddd dd mmmm yyyy hh:mm")) return FastDate::LongDateTime;
    if (isPattern(pattern, "dddd dd mmm yyyy")) return FastDate::LongDateShortMonth;
    return FastDate::None;
}

} // namespace detail

namespace {

// A date and time in parts, as the fixed patterns print them; weekday 1 is Monday.
struct Civil {
    int year, month, day, weekday, hour, minute, second;
};

Civil civilOf(const QDate& d, const QTime& t) {
    Civil c;
    d.getDate(&c.year, &c.month, &c.day);
    c.weekday = d.dayOfWeek();
    c.hour = t.hour();
    c.minute = t.minute();
    c.second = t.second();
    return c;
}

// From a count of days since 01/01/1970 (the proleptic Gregorian calendar, as QDate counts).
Civil civilOfDays(qint64 days, int secondOfDay) {
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    Civil c;
    c.day = int(doy - (153 * mp + 2) / 5 + 1);
    c.month = int(mp < 10 ? mp + 3 : mp - 9);
    c.year = int(qint64(yoe) + era * 400 + (c.month <= 2));
    const qint64 w = (days + 3) % 7; // 01/01/1970 was a Thursday
    c.weekday = int(w < 0 ? w + 7 : w) + 1;
    c.hour = secondOfDay / 3600;
    c.minute = secondOfDay / 60 % 60;
    c.second = secondOfDay % 60;
    return c;
}

template <typename Char> inline void putTwo(Char* at, int v) {
    at[0] = char('0' + v / 10 % 10);
    at[1] = char('0' + v % 10);
}

// Writes the date in one of the fixed patterns into buf (48 characters) and gives the length.
template <typename Char> int fastDateInto(Char* buf, const Civil& c, FastDate kind) {
    // The reports' most common forms first, in straight lines.
    if (kind == FastDate::Date || kind == FastDate::DateTime || kind == FastDate::DateTimeSeconds) {
        putTwo(buf, c.day);
        buf[2] = '/';
        putTwo(buf + 3, c.month);
        buf[5] = '/';
        putTwo(buf + 6, c.year / 100);
        putTwo(buf + 8, c.year % 100);
        if (kind == FastDate::Date) return 10;
        buf[10] = ' ';
        putTwo(buf + 11, c.hour);
        buf[13] = ':';
        putTwo(buf + 14, c.minute);
        if (kind == FastDate::DateTime) return 16;
        buf[16] = ':';
        putTwo(buf + 17, c.second);
        return 19;
    }
    int n = 0;
    auto two = [&](int v) {
        putTwo(buf + n, v);
        n += 2;
    };
    auto four = [&](int v) {
        two(v / 100);
        two(v % 100);
    };
    auto name = [&](const char* text, int letters) {
        for (int k = 0; text[k] != '\0' && k < letters; ++k)
            buf[n++] = text[k];
    };
    // "dd mmm yyyy" with the month's name cut to `letters`, after the day's name when asked.
    auto spelled = [&](bool dayName, int letters) {
        if (dayName) {
            name(kDayNames[c.weekday - 1], 16);
            buf[n++] = ' ';
        }
        two(c.day);
        buf[n++] = ' ';
        name(kMonthNames[c.month - 1], letters);
        buf[n++] = ' ';
        four(c.year);
    };
    auto time = [&](bool seconds, bool shortHour) {
        if (shortHour && c.hour < 10)
            buf[n++] = char('0' + c.hour);
        else
            two(c.hour);
        buf[n++] = ':';
        two(c.minute);
        if (seconds) {
            buf[n++] = ':';
            two(c.second);
        }
    };
    switch (kind) {
    case FastDate::TimeSeconds:
        time(true, false);
        break;
    case FastDate::Time:
        time(false, false);
        break;
    case FastDate::ShortHourTime:
        time(false, true);
        break;
    case FastDate::DateMonthName:
        two(c.day);
        buf[n++] = '/';
        name(kMonthNames[c.month - 1], 3);
        buf[n++] = '/';
        four(c.year);
        break;
    case FastDate::DayMonth:
    case FastDate::DayMonthTime:
        two(c.day);
        buf[n++] = ' ';
        name(kMonthNames[c.month - 1], 3);
        if (kind == FastDate::DayMonthTime) {
            buf[n++] = ' ';
            time(false, false);
        }
        break;
    case FastDate::DayMonthYearTime:
        spelled(false, 3);
        buf[n++] = ' ';
        time(false, false);
        break;
    case FastDate::LongDate:
        spelled(true, 16);
        break;
    case FastDate::LongDateTime:
        spelled(true, 16);
        buf[n++] = ' ';
        time(false, false);
        break;
    case FastDate::LongDateShortMonth:
        spelled(true, 3);
        break;
    default:
        break;
    }
    return n;
}

// Latin-1 characters written straight into the string's own buffer.
void appendLatin1(QString& out, const char* text, int n) {
    const qsizetype at = out.size();
    out.resize(at + n);
    char16_t* to = reinterpret_cast<char16_t*>(out.data()) + at;
    for (int i = 0; i < n; ++i)
        to[i] = char16_t(static_cast<unsigned char>(text[i]));
}

} // namespace

namespace detail {

QString fastDate(const QDate& d, const QTime& t, FastDate kind) {
    if (kind == FastDate::None) return QString();
    char buf[48];
    return QString::fromLatin1(buf, fastDateInto(buf, civilOf(d, t), kind));
}

} // namespace detail

namespace {
// The reports' fixed number patterns, formatted in a char buffer by the same decimal rounding as
// formatNumber: a ten-year diary formats half a million numbers.
struct FixedNumberPattern {
    int minWhole;
    int decimals;
    bool percent;
};

std::optional<FixedNumberPattern> fixedNumberPattern(const QString& pattern) {
    if (isPattern(pattern, "#0.0")) return FixedNumberPattern{1, 1, false};
    if (isPattern(pattern, "00.0")) return FixedNumberPattern{2, 1, false};
    if (isPattern(pattern, "#0.00")) return FixedNumberPattern{1, 2, false};
    if (isPattern(pattern, "#0%")) return FixedNumberPattern{1, 0, true};
    if (isPattern(pattern, "#0")) return FixedNumberPattern{1, 0, false};
    return std::nullopt;
}

// Most values are nowhere near a half at the last shown place: scaling and rounding in binary then
// gives the digits the decimal text would, without printing fifteen digits. Near a half (within far
// more than the scaling error and the fifteen-digit rounding together) the decimal path decides.
// Both write into out (400 characters) and give the length, or -1 when another path must decide.
template <typename Char> int scaledFixedNumber(Char* out, double value, const FixedNumberPattern& f) {
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    const int places = f.decimals + (f.percent ? 2 : 0);
    if (f.decimals < 0 || places > 4) return -1;
    const double x = std::fabs(value) * kScale[places];
    if (!(x < 1e8)) return -1;
    // x is below 1e8 and not negative: the conversion is its floor, without a call into libm.
    const double whole = double(quint32(x));
    const double fraction = x - whole;
    if (std::fabs(fraction - 0.5) < 1e-6) return -1;
    const quint32 rounded = quint32(whole) + (fraction > 0.5 ? 1 : 0);
    // Constant divisors: a division by a looked-up power costs more than the rest of the number.
    quint32 units, part;
    switch (f.decimals) {
    case 0:
        units = rounded, part = 0;
        break;
    case 1:
        units = rounded / 10, part = rounded % 10;
        break;
    case 2:
        units = rounded / 100, part = rounded % 100;
        break;
    case 3:
        units = rounded / 1000, part = rounded % 1000;
        break;
    default:
        units = rounded / 10000, part = rounded % 10000;
        break;
    }
    int o = 0;
    if (std::signbit(value) && rounded > 0) out[o++] = '-';
    char digits[24];
    int nd = 0;
    for (quint32 w = units; w > 0; w /= 10)
        digits[nd++] = char('0' + w % 10);
    for (int pad = nd; pad < f.minWhole; ++pad)
        out[o++] = '0';
    while (nd > 0)
        out[o++] = digits[--nd];
    if (f.decimals > 0) {
        out[o++] = '.';
        for (int i = f.decimals - 1; i >= 0; --i) {
            out[o + i] = char('0' + part % 10);
            part /= 10;
        }
        o += f.decimals;
    }
    if (f.percent) out[o++] = '%';
    return o;
}

// The exact route: the digits of the 15-digit decimal text, rounded there.
int decimalFixedNumber(char* out, double value, const FixedNumberPattern& f) {
    char e[40];
    const auto written =
        std::to_chars(e, e + sizeof e - 1, std::fabs(value), std::chars_format::scientific, 14);
    *written.ptr = '\0';
    char digits[48];
    int nd = 0;
    digits[nd++] = e[0];
    for (int i = 2; i < 16; ++i)
        digits[nd++] = e[i];
    int point = std::atoi(std::strchr(e, 'e') + 1) + 1;
    while (nd > 0 && digits[nd - 1] == '0')
        --nd;
    if (nd == 0) point = 0;
    if (f.percent && nd > 0) point += 2;
    const int keep = point + f.decimals;
    if (keep < nd) {
        if (keep < 0) {
            nd = 0;
        } else {
            const bool up = digits[keep] >= '5';
            nd = keep;
            if (up) {
                int i = keep - 1;
                while (i >= 0 && digits[i] == '9')
                    digits[i--] = '0';
                if (i >= 0) {
                    ++digits[i];
                } else {
                    std::memmove(digits + 1, digits, size_t(nd));
                    digits[0] = '1';
                    ++nd;
                    ++point;
                }
            }
            while (nd > 0 && digits[nd - 1] == '0')
                --nd;
        }
    }
    auto digitAt = [&](int i) { return i >= 0 && i < nd ? digits[i] : '0'; };
    if (point > 300) return -1; // let the general path handle it
    int o = 0;
    if (std::signbit(value) && nd > 0) out[o++] = '-';
    for (int pad = std::max(point, 0); pad < f.minWhole; ++pad)
        out[o++] = '0';
    for (int i = 0; i < point; ++i)
        out[o++] = digitAt(i);
    if (f.decimals > 0) {
        out[o++] = '.';
        for (int i = 0; i < f.decimals; ++i)
            out[o++] = digitAt(point + i);
    }
    if (f.percent) out[o++] = '%';
    return o;
}

} // namespace

namespace detail {

int fixedNumberInto(char* out, double value, const QString& pattern) {
    if (!std::isfinite(value)) return -1;
    const std::optional<FixedNumberPattern> fixed = fixedNumberPattern(pattern);
    if (!fixed) return -1;
    if (const int n = scaledFixedNumber(out, value, *fixed); n >= 0) return n;
    return decimalFixedNumber(out, value, *fixed);
}

} // namespace detail

namespace {

// Room for the fixed forms written straight into a string: a number below 1e8 or a date.
constexpr int DirectRoom = 48;

// The string grown by room characters, written at `at` by write, then cut to what was written
// (write gives the length, or -1 to leave the string as it was).
template <typename Write> bool writeInPlace(QString& out, Write write) {
    const qsizetype at = out.size();
    out.resize(at + DirectRoom);
    const int n = write(reinterpret_cast<char16_t*>(out.data()) + at);
    out.resize(n < 0 ? at : at + n);
    return n >= 0;
}

} // namespace

void AppendFormat(QString& out, double value, const QString& pattern) {
    if (std::isfinite(value))
        if (const std::optional<FixedNumberPattern> fixed = fixedNumberPattern(pattern)) {
            if (writeInPlace(out, [&](char16_t* to) { return scaledFixedNumber(to, value, *fixed); })) return;
            char text[400];
            if (const int n = decimalFixedNumber(text, value, *fixed); n >= 0)
                return appendLatin1(out, text, n);
        }
    out += Format(value, pattern);
}

void AppendDate(QString& out, qint64 seconds, const QString& pattern) {
    qint64 days, rest;
    SplitDays(seconds, 86400, days, rest);
    constexpr qint64 dayZero = -25569; // 30/12/1899
    FastDate kind = pattern.isEmpty() ? FastDate::None : fastDateKind(pattern);
    if (kind == FastDate::None && (pattern.isEmpty() || isGeneralDate(pattern)))
        kind = days == dayZero ? FastDate::TimeSeconds
               : rest == 0     ? FastDate::Date
                               : FastDate::DateTimeSeconds;
    // Years 1000 to 9999 only: the fixed forms print four digits.
    constexpr qint64 year1000 = -354285, year10000 = 2932897;
    if (kind != FastDate::None && days >= year1000 && days < year10000) {
        const Civil c = civilOfDays(days, int(rest));
        writeInPlace(out, [&](char16_t* to) { return fastDateInto(to, c, kind); });
        return;
    }
    out += Format(
        MakeDate(QDate::fromJulianDay(2440588 + days), QTime::fromMSecsSinceStartOfDay(int(rest) * 1000)),
        pattern);
}

} // namespace values
