// The format patterns of Values.h: number patterns rounded on the decimal text, date patterns in
// English names whatever the system's language.
#include "ui/core/Values.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace values {

namespace {

const char* const kDayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Named patterns and the patterns they stand for; "general date" is handled apart.
QString namedDatePattern(const QString& pattern) {
    const QString name = pattern.trimmed().toLower();
    if (name == QLatin1String("short date")) return QStringLiteral("dd/mm/yyyy");
    if (name == QLatin1String("medium date")) return QStringLiteral("dd-mmm-yy");
    if (name == QLatin1String("long date")) return QStringLiteral("dd mmmm yyyy");
    if (name == QLatin1String("short time")) return QStringLiteral("hh:mm");
    if (name == QLatin1String("long time")) return QStringLiteral("hh:mm:ss");
    return QString();
}

bool isGeneralDate(const QString& pattern) {
    return pattern.trimmed().compare(QLatin1String("general date"), Qt::CaseInsensitive) == 0;
}

bool isDateLetter(QChar c) {
    switch (c.toLower().unicode()) {
    case 'd':
    case 'm':
    case 'y':
    case 'h':
    case 'n':
    case 's':
        return true;
    default:
        return false;
    }
}

bool isDatePattern(const QString& pattern) {
    if (isGeneralDate(pattern) || !namedDatePattern(pattern).isNull()) return true;
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && isDateLetter(c))
            return true;
    }
    return false;
}

// The shortest text of a number, as the runtime prints a number without a pattern.
QString generalNumber(double value) {
    if (value == 0) return QStringLiteral("0");
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 15).toUpper();
}

// A decimal 0.digits x 10^point, so rounding works on the decimal text and not on the binary value.
struct Decimal {
    QString digits; // no trailing zeros; empty for zero
    int point = 0;
    bool negative = false;
};

Decimal toDecimal(double value) {
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0) return d;
    // Fifteen significant digits: the shortest text that every double of them reads back as.
    const QString e = QString::number(std::fabs(value), 'e', 14);
    const qsizetype at = e.indexOf(QLatin1Char('e'));
    d.digits = e.left(at).remove(QLatin1Char('.'));
    d.point = e.mid(at + 1).toInt() + 1;
    while (d.digits.endsWith(QLatin1Char('0')))
        d.digits.chop(1);
    return d;
}

// Rounds to `decimals` places, halves away from zero.
void roundDecimal(Decimal& d, int decimals) {
    const int keep = d.point + decimals;
    if (keep >= d.digits.size()) return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits.at(keep) >= QLatin1Char('5');
    d.digits.truncate(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits.at(i) == QLatin1Char('9'))
            d.digits[i--] = QLatin1Char('0');
        if (i >= 0) {
            d.digits[i] = QChar(d.digits.at(i).unicode() + 1);
        } else {
            d.digits.prepend(QLatin1Char('1'));
            ++d.point;
        }
    }
    while (d.digits.endsWith(QLatin1Char('0')))
        d.digits.chop(1);
}

QChar digitAt(const Decimal& d, int index) {
    return index >= 0 && index < d.digits.size() ? d.digits.at(index) : QLatin1Char('0');
}

// Strips the quotes of literal text and the backslash before an escaped character.
QString literal(const QString& text) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char('\\') && !quoted && i + 1 < text.size())
            out += text.at(++i);
        else
            out += c;
    }
    return out;
}

QString formatNumber(double value, const QString& pattern) {
    if (!std::isfinite(value)) return generalNumber(value);
    const QString numberChars = QStringLiteral("#0,.");
    qsizetype start = -1;
    for (qsizetype i = 0; i < pattern.size() && start < 0; ++i)
        if (pattern.at(i) == QLatin1Char('#') || pattern.at(i) == QLatin1Char('0') ||
            pattern.at(i) == QLatin1Char('.'))
            start = i;
    if (start < 0) return generalNumber(value);
    qsizetype end = start;
    while (end < pattern.size() && numberChars.contains(pattern.at(end)))
        ++end;
    const QString prefix = pattern.left(start);
    const QString section = pattern.mid(start, end - start);
    const QString suffix = pattern.mid(end);

    const qsizetype dot = section.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? section : section.left(dot);
    const QString fraction = dot < 0 ? QString() : section.mid(dot + 1);
    const int minWhole = int(whole.count(QLatin1Char('0')));
    const bool grouped = whole.contains(QLatin1Char(','));
    const int minDecimals = int(fraction.count(QLatin1Char('0')));
    const int maxDecimals = minDecimals + int(fraction.count(QLatin1Char('#')));

    Decimal d = toDecimal(value);
    if (!d.digits.isEmpty() && (prefix.contains(QLatin1Char('%')) || suffix.contains(QLatin1Char('%'))))
        d.point += 2;
    roundDecimal(d, maxDecimals);

    QString wholeText;
    for (int i = 0; i < d.point; ++i)
        wholeText += digitAt(d, i);
    while (wholeText.size() < minWhole)
        wholeText.prepend(QLatin1Char('0'));
    if (grouped)
        for (qsizetype i = wholeText.size() - 3; i > 0; i -= 3)
            wholeText.insert(i, QLatin1Char(','));
    QString fractionText;
    for (int i = 0; i < maxDecimals; ++i)
        fractionText += digitAt(d, d.point + i);
    while (fractionText.size() > minDecimals && fractionText.endsWith(QLatin1Char('0')))
        fractionText.chop(1);

    // A value that rounds to zero prints without a sign.
    const QString sign = d.negative && !d.digits.isEmpty() ? QStringLiteral("-") : QString();
    QString body = wholeText;
    if (!fractionText.isEmpty()) body += QLatin1Char('.') + fractionText;
    return sign + literal(prefix) + body + literal(suffix);
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

struct DateToken {
    QChar letter; // d m y h n s, 'a' for AM/PM, 0 for literal text
    int count = 0;
    QString text;
};

std::vector<DateToken> tokenizeDate(const QString& pattern) {
    std::vector<DateToken> tokens;
    auto addLiteral = [&](const QString& text) {
        if (!tokens.empty() && tokens.back().letter.isNull())
            tokens.back().text += text;
        else
            tokens.push_back({QChar(), 0, text});
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype close = pattern.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = close < 0 ? pattern.size() : close;
            addLiteral(pattern.mid(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            addLiteral(pattern.mid(i + 1, 1));
            i += 2;
        } else if (pattern.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            tokens.push_back({QLatin1Char('a'), 1, pattern.mid(i, 5)});
            i += 5;
        } else if (isDateLetter(c)) {
            qsizetype j = i;
            while (j < pattern.size() && pattern.at(j).toLower() == c.toLower())
                ++j;
            tokens.push_back({c.toLower(), int(j - i), QString()});
            i = j;
        } else {
            addLiteral(QString(c));
            ++i;
        }
    }
    // "m" and "mm" are minutes right after an hour or right before seconds.
    QChar previous;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        DateToken& t = tokens[k];
        if (t.letter.isNull()) continue;
        if (t.letter == QLatin1Char('m') && t.count <= 2) {
            QChar next;
            for (std::size_t n = k + 1; n < tokens.size() && next.isNull(); ++n)
                next = tokens[n].letter;
            if (previous == QLatin1Char('h') || next == QLatin1Char('s')) t.letter = QLatin1Char('n');
        }
        previous = t.letter;
    }
    return tokens;
}

QString formatDate(const QDateTime& value, const QString& pattern) {
    const QDate date = value.date();
    const QTime time = value.time();
    std::vector<DateToken> tokens = tokenizeDate(pattern);
    bool twelveHour = false;
    for (const DateToken& t : tokens)
        if (t.letter == QLatin1Char('a')) twelveHour = true;
    int hour = time.hour();
    if (twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;

    QString out;
    for (const DateToken& t : tokens) {
        switch (t.letter.unicode()) {
        case 'd':
            if (t.count == 1)
                out += QString::number(date.day());
            else if (t.count == 2)
                out += twoDigits(date.day());
            else if (t.count == 3)
                out += QString::fromLatin1(kDayNames[date.dayOfWeek() - 1]).left(3);
            else
                out += QString::fromLatin1(kDayNames[date.dayOfWeek() - 1]);
            break;
        case 'm':
            if (t.count == 1)
                out += QString::number(date.month());
            else if (t.count == 2)
                out += twoDigits(date.month());
            else if (t.count == 3)
                out += QString::fromLatin1(kMonthNames[date.month() - 1]).left(3);
            else
                out += QString::fromLatin1(kMonthNames[date.month() - 1]);
            break;
        case 'y':
            if (t.count == 1)
                out += QString::number(date.dayOfYear());
            else if (t.count == 2)
                out += twoDigits(date.year() % 100);
            else
                out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            break;
        case 'h':
            out += t.count == 1 ? QString::number(hour) : twoDigits(hour);
            break;
        case 'n':
            out += t.count == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            break;
        case 's':
            out += t.count == 1 ? QString::number(time.second()) : twoDigits(time.second());
            break;
        case 'a': {
            const bool upper = t.text.at(0).isUpper();
            const QString mark = time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            out += upper ? mark : mark.toLower();
            break;
        }
        default:
            out += t.text;
        }
    }
    return out;
}

} // namespace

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

QString fastDate(const QDate& d, const QTime& t, FastDate kind) {
    if (kind == FastDate::None) return QString();
    char buf[48];
    return QString::fromLatin1(buf, fastDateInto(buf, civilOf(d, t), kind));
}
} // namespace

// The date and time of a value; for the UTC values the store gives, straight from the epoch
// milliseconds (date() and time() each convert anew).
static void splitDateTime(const QDateTime& value, QDate& date, QTime& time) {
    if (value.timeSpec() == Qt::UTC) {
        const qint64 ms = value.toMSecsSinceEpoch();
        qint64 days = ms / 86400000;
        qint64 rest = ms % 86400000;
        if (rest < 0) {
            rest += 86400000;
            --days;
        }
        date = QDate::fromJulianDay(2440588 + days);
        time = QTime::fromMSecsSinceStartOfDay(int(rest));
        return;
    }
    date = value.date();
    time = value.time();
}

QString GeneralDate(const QDateTime& value) {
    if (!value.isValid()) return QString();
    QDate date;
    QTime time;
    splitDateTime(value, date, time);
    if (date == QDate(1899, 12, 30)) return fastDate(date, time, FastDate::TimeSeconds);
    if (date.year() < 1000) // four-digit years only in the fast path
        return formatDate(value, time == QTime(0, 0) ? QStringLiteral("dd/mm/yyyy")
                                                     : QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    if (time == QTime(0, 0)) return fastDate(date, time, FastDate::Date);
    return fastDate(date, time, FastDate::DateTimeSeconds);
}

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

int fixedNumber(char* out, double value, const FixedNumberPattern& f) {
    if (const int fast = scaledFixedNumber(out, value, f); fast >= 0) return fast;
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

// The fixed patterns' text in out (400 characters), or -1 for every other pattern or value.
int fixedNumberInto(char* out, double value, const QString& pattern) {
    if (!std::isfinite(value)) return -1;
    const std::optional<FixedNumberPattern> fixed = fixedNumberPattern(pattern);
    return fixed ? fixedNumber(out, value, *fixed) : -1;
}
} // namespace

QString Format(double value, const QString& pattern) {
    char out[400];
    if (const int n = fixedNumberInto(out, value, pattern); n >= 0) return QString::fromLatin1(out, n);
    if (pattern.trimmed().isEmpty()) return generalNumber(value);
    // A number given a date pattern is a day count, as dates are.
    if (isDatePattern(pattern)) return Format(DoubleToDate(value), pattern);
    return formatNumber(value, pattern);
}

QString Format(const QDateTime& value, const QString& pattern) {
    if (!value.isValid()) return QString();
    if (const FastDate kind = fastDateKind(pattern); kind != FastDate::None) {
        QDate date;
        QTime time;
        splitDateTime(value, date, time);
        if (date.year() >= 1000) return fastDate(date, time, kind);
    }
    if (pattern.trimmed().isEmpty() || isGeneralDate(pattern)) return GeneralDate(value);
    if (!isDatePattern(pattern)) return formatNumber(DateToDouble(value), pattern);
    const QString named = namedDatePattern(pattern);
    return formatDate(value, named.isNull() ? pattern : named);
}

int FormatFixed(char* out, double value, const QString& pattern) {
    return fixedNumberInto(out, value, pattern);
}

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

void AppendFormat(QString& out, double value, const QString& pattern) {
    if (std::isfinite(value))
        if (const std::optional<FixedNumberPattern> fixed = fixedNumberPattern(pattern))
            if (writeInPlace(out, [&](char16_t* to) { return scaledFixedNumber(to, value, *fixed); })) return;
    char text[400];
    if (const int n = fixedNumberInto(text, value, pattern); n >= 0)
        appendLatin1(out, text, n);
    else
        out += Format(value, pattern);
}

void AppendDate(QString& out, qint64 seconds, const QString& pattern) {
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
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

QString Format(const QString& text, const QString& pattern) {
    if (text.isEmpty() || pattern.trimmed().isEmpty()) return text;
    if (isDatePattern(pattern)) {
        if (const std::optional<QDateTime> date = ParseDate(text)) return Format(*date, pattern);
        return text;
    }
    if (const std::optional<double> number = ParseNumber(text)) return formatNumber(*number, pattern);
    return text;
}

QString Format(const QVariant& value, const QString& pattern) {
    if (!value.isValid() || value.isNull()) return QString();
    switch (value.metaType().id()) {
    case QMetaType::QDateTime:
        return Format(MakeDate(value.toDateTime().date(), value.toDateTime().time()), pattern);
    case QMetaType::QDate:
        return Format(MakeDate(value.toDate()), pattern);
    case QMetaType::QTime:
        return Format(MakeDate(QDate(1899, 12, 30), value.toTime()), pattern);
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return Format(value.toDouble(), pattern);
    case QMetaType::Bool:
        return Format(value.toBool() ? -1.0 : 0.0, pattern);
    default:
        return Format(value.toString(), pattern);
    }
}

} // namespace values
