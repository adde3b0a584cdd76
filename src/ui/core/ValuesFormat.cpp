// The format patterns of Values.h: number patterns rounded on the decimal text, date patterns in
// English names whatever the system's language. Each pattern is read once into its parts and kept.
#include "ui/core/Values.h"

#include <QHash>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace values {

namespace {

bool isGeneralDate(const QString& pattern) {
    return pattern.trimmed().compare(QLatin1String("general date"), Qt::CaseInsensitive) == 0;
}

// Named patterns and the patterns they stand for; "general date" is handled apart.
QString namedDatePattern(const QString& pattern) {
    // A name that matches nothing gives a null string, which callers tell from a real pattern with
    // isNull.
    const QString name = pattern.trimmed().toLower();
    if (name == QLatin1String("short date")) return QStringLiteral("dd/mm/yyyy");
    if (name == QLatin1String("medium date")) return QStringLiteral("dd-mmm-yy");
    if (name == QLatin1String("long date")) return QStringLiteral("dd mmmm yyyy");
    if (name == QLatin1String("short time")) return QStringLiteral("hh:mm");
    if (name == QLatin1String("long time")) return QStringLiteral("hh:mm:ss");
    return QString();
}

// The letter m serves both months and minutes here; readDatePattern tells them apart by their
// neighbours.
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

// One date letter outside quotes makes the whole pattern a date pattern, so 0 "days" is a number
// pattern while 0 days is a date pattern.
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
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 prints as 0.3; the capitals turn
    // 1e+20 into 1E+20.
    return QString::number(value, 'g', 15).toUpper();
}

// A decimal 0.digits x 10^point, so rounding works on the decimal text and not on the binary value.
struct Decimal {
    // 1234.5 is held as 12345 with point 4, and 0.05 as 5 with point -1. toDecimal and
    // roundDecimal both strip trailing zeros, so an empty text is the test for zero.
    std::string digits; // no trailing zeros; empty for zero
    int point = 0;
    bool negative = false;
};

// The value must be finite, because the text of an infinity has no exponent to find; formatNumber
// checks this first.
Decimal toDecimal(double value) {
    Decimal d;
    d.negative = std::signbit(value);
    if (value == 0) return d;
    // Fifteen significant digits: the shortest text that every double of them reads back as.
    char text[40];
    // to_chars writes no terminating zero, so one byte is held back for it; strchr and atoi below
    // need it.
    const auto end =
        std::to_chars(text, text + sizeof text - 1, std::fabs(value), std::chars_format::scientific, 14).ptr;
    *end = '\0';
    const char* e = std::strchr(text, 'e');
    for (const char* c = text; c < e; ++c)
        if (*c != '.') d.digits += *c;
    // The exponent counts from behind the first digit and point from in front of it, hence the
    // added one: 1234.5 is 1.2345e+03, so point becomes 4.
    d.point = std::atoi(e + 1) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Rounds to `decimals` places, halves away from zero.
void roundDecimal(Decimal& d, int decimals) {
    // The number of digits that stay. For 1.005 to two places the digits are 1005 with point 1, so
    // three stay, the dropped 5 rounds up and 101 is left, which is 1.01. The binary value lies
    // just under 1.005 and would round down.
    const int keep = d.point + decimals;
    if (keep >= int(d.digits.size())) return;
    // Here the value is below a tenth of the last place kept, so it rounds to zero: 0.04 to a
    // whole number gives keep -1. A keep of 0 goes on, since 0.5 must still become 1.
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        // The carry runs left over the nines. If it passes the first digit, a new 1 goes in front
        // and the point moves: 9.95 to one place keeps 99, which turns into 00 and then 100 with
        // point 2, that is 10.0.
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9')
            d.digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++d.digits[size_t(i)];
        } else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        }
    }
    // A cut or a carry can leave zeros at the end: 1.003 to two places leaves 100, which goes back
    // to 1.
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// Places outside the stored digits are zeros: those after the last digit and, at a negative index,
// those between the decimal point and the first digit, as in 0.05.
char digitAt(const Decimal& d, int index) {
    return index >= 0 && index < int(d.digits.size()) ? d.digits[size_t(index)] : '0';
}

// Strips the quotes of literal text and the backslash before an escaped character.
QString literal(const QString& text) {
    // A backslash inside quotes, or as the very last character, stays as ordinary text.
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

// A number pattern in its parts: the literal text around one section of "#0,.".
struct NumberPattern {
    bool hasDigits = false; // without a digit section the number prints in its shortest form
    QString prefix, suffix;
    // The minimums count the zeros of the pattern, which force a digit; a # after the dot raises
    // just maxDecimals. So #,##0.0# gives minWhole 1, grouped, minDecimals 1 and maxDecimals 2.
    int minWhole = 0;
    bool grouped = false;
    int minDecimals = 0, maxDecimals = 0;
    bool percent = false;
};

NumberPattern readNumberPattern(const QString& pattern) {
    NumberPattern n;
    const QString numberChars = QStringLiteral("#0,.");
    // A comma cannot open the digit section, so one ahead of the first #, 0 or dot stays in the
    // prefix.
    qsizetype start = -1;
    for (qsizetype i = 0; i < pattern.size() && start < 0; ++i)
        if (pattern.at(i) == QLatin1Char('#') || pattern.at(i) == QLatin1Char('0') ||
            pattern.at(i) == QLatin1Char('.'))
            start = i;
    if (start < 0) return n;
    qsizetype end = start;
    while (end < pattern.size() && numberChars.contains(pattern.at(end)))
        ++end;
    const QString prefix = pattern.left(start);
    const QString section = pattern.mid(start, end - start);
    const QString suffix = pattern.mid(end);
    const qsizetype dot = section.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? section : section.left(dot);
    const QString fraction = dot < 0 ? QString() : section.mid(dot + 1);
    n.hasDigits = true;
    n.prefix = literal(prefix);
    n.suffix = literal(suffix);
    n.minWhole = int(whole.count(QLatin1Char('0')));
    n.grouped = whole.contains(QLatin1Char(','));
    n.minDecimals = int(fraction.count(QLatin1Char('0')));
    n.maxDecimals = n.minDecimals + int(fraction.count(QLatin1Char('#')));
    n.percent = prefix.contains(QLatin1Char('%')) || suffix.contains(QLatin1Char('%'));
    return n;
}

QString formatNumber(double value, const NumberPattern& n) {
    if (!std::isfinite(value) || !n.hasDigits) return generalNumber(value);
    Decimal d = toDecimal(value);
    // Moving the point multiplies by 100 without binary arithmetic, and it has to come before
    // rounding: 0.125 under 0.0% becomes 125 with point 2 and prints as 12.5%.
    if (!d.digits.empty() && n.percent) d.point += 2;
    roundDecimal(d, n.maxDecimals);

    // For a value below one the point is 0 or less and this starts out empty, so 0.5 prints as 0.5
    // under 0.0 but as .5 under #.0.
    std::string whole;
    for (int i = 0; i < d.point; ++i)
        whole += digitAt(d, i);
    if (int(whole.size()) < n.minWhole) whole.insert(0, size_t(n.minWhole) - whole.size(), '0');
    // Going from the right keeps the positions still to come valid: 1234567 gets a comma at 4,
    // then at 1. Padding zeros are grouped too, so 12 under 0,000 prints as 0,012.
    if (n.grouped)
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(size_t(i), 1, ',');
    std::string fraction;
    for (int i = 0; i < n.maxDecimals; ++i)
        fraction += digitAt(d, d.point + i);
    // Drops the optional places: under 0.0#, 2 prints as 2.0. If no place is left the dot goes as
    // well, so 2 under 0.## prints as 2.
    while (int(fraction.size()) > n.minDecimals && fraction.back() == '0')
        fraction.pop_back();

    // A value that rounds to zero prints without a sign.
    QString out;
    // The sign goes ahead of the prefix, so -5 under $0 prints as -$5.
    if (d.negative && !d.digits.empty()) out += QLatin1Char('-');
    out += n.prefix;
    out += QLatin1StringView(whole.data(), qsizetype(whole.size()));
    if (!fraction.empty()) {
        out += QLatin1Char('.');
        out += QLatin1StringView(fraction.data(), qsizetype(fraction.size()));
    }
    out += n.suffix;
    return out;
}

struct DateToken {
    QChar letter; // d m y h n s, 'a' for AM/PM, 0 for literal text
    int count = 0;
    // Literal text, or the AM/PM mark as typed, whose first letter sets the case of the output.
    QString text;
};

// A date pattern in its tokens.
struct DatePattern {
    std::vector<DateToken> tokens;
    bool twelveHour = false;
};

DatePattern readDatePattern(const QString& pattern) {
    std::vector<DateToken> tokens;
    // Neighbouring pieces of literal text are joined into one token.
    auto addLiteral = [&](const QString& text) {
        if (!tokens.empty() && tokens.back().letter.isNull())
            tokens.back().text += text;
        else
            tokens.push_back({QChar(), 0, text});
    };
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('"')) {
            // Without a closing quote the rest of the pattern is literal, and i lands past the
            // end, which stops the loop.
            const qsizetype close = pattern.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = close < 0 ? pattern.size() : close;
            addLiteral(pattern.mid(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            addLiteral(pattern.mid(i + 1, 1));
            i += 2;
        } else if (pattern.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            // The mark is taken whole; read letter by letter, its two M's would become month
            // tokens.
            tokens.push_back({QLatin1Char('a'), 1, pattern.mid(i, 5)});
            i += 5;
        } else if (isDateLetter(c)) {
            // A run of one letter, in either case, is one token, and its length picks the printed
            // form in formatDate.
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
    // This needs the finished list, as it looks ahead as well as back, passing over literals. In
    // dd/mm/yyyy hh:mm the first mm has d before it and y after it and stays a month; the second
    // follows h and becomes n. Three or more m's stay a month name.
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
    DatePattern p;
    for (const DateToken& t : tokens)
        if (t.letter == QLatin1Char('a')) p.twelveHour = true;
    p.tokens = std::move(tokens);
    return p;
}

// n with at least `width` digits.
void appendNumber(QString& out, int n, int width) {
    // A number longer than the width is not cut, which is why formatDate takes the year % 100
    // itself for two digits.
    const QString digits = QString::number(n);
    for (qsizetype i = digits.size(); i < width; ++i)
        out += QLatin1Char('0');
    out += digits;
}

// The value must be valid: an invalid date has weekday and month 0, which would index ahead of the
// name tables. GeneralDate and the Format overload for dates check this before calling.
QString formatDate(const QDateTime& value, const DatePattern& p) {
    const QDate date = value.date();
    const QTime time = value.time();
    int hour = time.hour();
    // Hours 0 and 12 both show as 12, and 13 as 1. The AM/PM mark below reads time.hour() instead,
    // because this value no longer tells morning from afternoon.
    if (p.twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;

    QString out;
    for (const DateToken& t : p.tokens) {
        switch (t.letter.unicode()) {
        case 'd':
            // One or two letters print the number, three the first three letters of the name, and
            // four or more the full name, as left(-1) returns the whole text. Qt numbers Monday as
            // 1, hence the index less one.
            if (t.count <= 2)
                appendNumber(out, date.day(), t.count);
            else
                out += QLatin1StringView(kDayNames[date.dayOfWeek() - 1]).left(t.count == 3 ? 3 : -1);
            break;
        case 'm':
            if (t.count <= 2)
                appendNumber(out, date.month(), t.count);
            else
                out += QLatin1StringView(kMonthNames[date.month() - 1]).left(t.count == 3 ? 3 : -1);
            break;
        case 'y':
            // A single y is the day of the year, so 1 February prints as 32.
            if (t.count == 1)
                out += QString::number(date.dayOfYear());
            else if (t.count == 2)
                appendNumber(out, date.year() % 100, 2);
            else
                appendNumber(out, date.year(), 4);
            break;
        case 'h':
            appendNumber(out, hour, t.count == 1 ? 1 : 2);
            break;
        case 'n':
            appendNumber(out, time.minute(), t.count == 1 ? 1 : 2);
            break;
        case 's':
            appendNumber(out, time.second(), t.count == 1 ? 1 : 2);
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

// A pattern as read once: what kind it is, and its parts.
struct Pattern {
    // Tells which of the two members below is filled; Empty and GeneralDate use neither.
    enum Kind { Empty, GeneralDate, Date, Number } kind = Empty;
    DatePattern date;
    NumberPattern number;
};

// The order of the tests matters: isDatePattern accepts "general date" too, so that one is picked
// out first. What no date test claims counts as a number pattern, even without a digit sign.
std::shared_ptr<const Pattern> readPattern(const QString& text) {
    auto p = std::make_shared<Pattern>();
    if (text.trimmed().isEmpty()) {
        p->kind = Pattern::Empty;
    } else if (isGeneralDate(text)) {
        p->kind = Pattern::GeneralDate;
    } else if (isDatePattern(text)) {
        p->kind = Pattern::Date;
        const QString named = namedDatePattern(text);
        p->date = readDatePattern(named.isNull() ? text : named);
    } else {
        p->kind = Pattern::Number;
        p->number = readNumberPattern(text);
    }
    return p;
}

// The program uses a few dozen patterns; any number beyond that (typed ones) starts the memory anew.
std::shared_ptr<const Pattern> patternOf(const QString& text) {
    // Each thread has its own map, so no lock is needed. The shared pointers keep a pattern alive
    // for a caller still holding it when clear() empties the map.
    thread_local QHash<QString, std::shared_ptr<const Pattern>> read;
    if (const auto found = read.constFind(text); found != read.constEnd()) return *found;
    if (read.size() >= 256) read.clear();
    auto p = readPattern(text);
    read.insert(text, p);
    return p;
}

// Both are read at first use and kept until the program ends, so the returned reference stays
// valid.
const DatePattern& generalPattern(bool withTime) {
    static const DatePattern date = readDatePattern(QStringLiteral("dd/mm/yyyy"));
    static const DatePattern dateTime = readDatePattern(QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    return withTime ? dateTime : date;
}

} // namespace

// Prints the parts that carry something: on 30 December 1899, which stands for no date, the time
// alone; at midnight on another day, the date alone; otherwise both.
QString GeneralDate(const QDateTime& value) {
    if (!value.isValid()) return QString();
    static const DatePattern timeAlone = readDatePattern(QStringLiteral("hh:mm:ss"));
    if (value.date() == QDate(1899, 12, 30)) return formatDate(value, timeAlone);
    return formatDate(value, generalPattern(value.time() != QTime(0, 0)));
}

QString Format(double value, const QString& pattern) {
    const auto p = patternOf(pattern);
    switch (p->kind) {
    case Pattern::Empty:
        return generalNumber(value);
    // The overload for dates looks the pattern up again and tells these two kinds apart itself.
    case Pattern::GeneralDate:
    case Pattern::Date:
        // A number given a date pattern is a day count, as dates are.
        return Format(DoubleToDate(value), pattern);
    case Pattern::Number:
        break;
    }
    return formatNumber(value, p->number);
}

QString Format(const QDateTime& value, const QString& pattern) {
    if (!value.isValid()) return QString();
    const auto p = patternOf(pattern);
    switch (p->kind) {
    case Pattern::Empty:
    case Pattern::GeneralDate:
        return GeneralDate(value);
    case Pattern::Number:
        // The counterpart of a number under a date pattern: the date is printed as its day count.
        return formatNumber(DateToDouble(value), p->number);
    case Pattern::Date:
        break;
    }
    return formatDate(value, p->date);
}

// Text that cannot be read as the number or date the pattern asks for comes back unchanged, so a
// word under 0.00 stays as it is.
QString Format(const QString& text, const QString& pattern) {
    if (text.isEmpty()) return text;
    const auto p = patternOf(pattern);
    if (p->kind == Pattern::Empty) return text;
    if (p->kind != Pattern::Number) {
        if (const std::optional<QDateTime> date = ParseDate(text)) return Format(*date, pattern);
        return text;
    }
    if (const std::optional<double> number = ParseNumber(text)) return formatNumber(*number, p->number);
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
        // A time alone is given the date that GeneralDate takes as no date.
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
        // True counts as -1, so under the pattern 0 it prints as -1.
        return Format(value.toBool() ? -1.0 : 0.0, pattern);
    default:
        // Other types go by their text, which that overload then tries to read as a number or a
        // date.
        return Format(value.toString(), pattern);
    }
}

} // namespace values
