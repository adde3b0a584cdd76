// The format patterns of Values.h: number patterns rounded on the decimal text, date patterns in
// English names whatever the system's language.
#include "ui/core/Values.h"

#include "ui/core/ValuesFixed_p.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace values {

namespace detail {
const char* const kDayNames[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                  "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

bool isGeneralDate(const QString& pattern) {
    return pattern.trimmed().compare(QLatin1String("general date"), Qt::CaseInsensitive) == 0;
}
} // namespace detail

using namespace detail;

namespace {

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

// The date and time of a value; for the UTC values the store gives, straight from the epoch
// milliseconds (date() and time() each convert anew).
static void splitDateTime(const QDateTime& value, QDate& date, QTime& time) {
    if (value.timeSpec() == Qt::UTC) {
        qint64 days, rest;
        SplitDays(value.toMSecsSinceEpoch(), 86400000, days, rest);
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
