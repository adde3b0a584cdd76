// The format patterns of Values.h: number patterns rounded on the decimal text, date patterns in
// English names whatever the system's language. Each pattern is read once into its parts and kept.
#include "base/Values.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace values {

namespace {

// Tested apart from the named patterns because its parts depend on the value: GeneralDate leaves
// out the date or the time, so no single pattern can stand for it.
bool isGeneralDate(const QString& pattern) {
    return pattern.trimmed().compare(QLatin1String("general date"), Qt::CaseInsensitive) == 0;
}

// Named patterns and the patterns they stand for; "general date" is handled apart.
QString namedDatePattern(const QString& pattern) {
    // A null result means the text is not a name, which isDatePattern and readPattern test with
    // isNull. The mm in the two time patterns becomes minutes later, in readDatePattern, because
    // it follows an hour.
    const QString name = pattern.trimmed().toLower();
    if (name == QLatin1String("short date")) return QStringLiteral("dd/mm/yyyy");
    if (name == QLatin1String("medium date")) return QStringLiteral("dd-mmm-yy");
    if (name == QLatin1String("long date")) return QStringLiteral("dd mmmm yyyy");
    if (name == QLatin1String("short time")) return QStringLiteral("hh:mm");
    if (name == QLatin1String("long time")) return QStringLiteral("hh:mm:ss");
    return QString();
}

// Letters that form date tokens, in either case. Both n and, next to hours or seconds, m stand for
// minutes.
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

// One date letter outside quotes is enough to make the whole pattern a date pattern. So 0 "days"
// stays a number pattern, while 0 days without the quotes is read as a date.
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
    // This also catches negative zero, since -0.0 == 0, so a zero has no sign here.
    if (value == 0) return QStringLiteral("0");
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 0);
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3. The upper case is for
    // the exponent, so 1e20 prints as 1E+20; infinities and NaN come through here too.
    return QString::number(value, 'g', 15).toUpper();
}

// A decimal 0.digits x 10^point, so rounding works on the decimal text and not on the binary value.
struct Decimal {
    // toDecimal writes 15 digits and scaledDecimal at most 9, so there is room to spare for the
    // digit that a carry puts in front.
    char digits[24]; // no trailing zeros; none for zero
    int size = 0;
    // May be zero or negative: 123.45 is digits 12345 with point 3, and 0.05 is digit 5 with point
    // -1.
    int point = 0;
    bool negative = false;
    // Positions outside the stored digits read as zero, so formatNumber can pad on both sides
    // without checking bounds.
    char at(int index) const { return index >= 0 && index < size ? digits[index] : '0'; }
    void trim() {
        while (size > 0 && digits[size - 1] == '0')
            --size;
    }
};

// For 123.45 the text is 1.23450000000000e+02. The digits without the dot trim to 12345, and
// exponent 2 gives point 3.
Decimal toDecimal(double value) {
    Decimal d;
    d.negative = std::signbit(value);
    // Zero has no digits but keeps its sign; formatNumber prints a minus only when digits are
    // left.
    if (value == 0) return d;
    // Fifteen significant digits: the shortest text that every double of them reads back as.
    char text[40];
    const char* end =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 14).ptr;
    const char* e = std::find(static_cast<const char*>(text), end, 'e');
    for (const char* c = text; c < e; ++c)
        if (*c != '.') d.digits[d.size++] = *c;
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus has to be stepped over.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    // Scientific text has one digit before the dot and Decimal has none, hence one more.
    d.point = exponent + 1;
    d.trim();
    return d;
}

// Rounds to `decimals` places, halves away from zero.
void roundDecimal(Decimal& d, int decimals) {
    // Number of leading digits that survive. For 2.675 at two places the digits are 2675 and point
    // is 1, so three are kept and the dropped 5 rounds up to 2.68, although the binary value lies
    // just under the half.
    const int keep = d.point + decimals;
    if (keep >= d.size) return;
    // The first digit is more than one place below the last kept one, so the value is under a
    // tenth of a unit there and rounds to zero. With keep equal to 0 the first digit still
    // decides: 0.05 at one place becomes 0.1.
    if (keep < 0) {
        d.size = 0;
        return;
    }
    const bool up = d.digits[keep] >= '5';
    d.size = keep;
    if (up) {
        // The carry runs left through the nines. For 9.996 at two places, 999 turns into 000 and i
        // ends at -1.
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        if (i >= 0) {
            ++d.digits[i];
        } else {
            // No digit was left to take the carry, so a 1 goes in front and the point moves with
            // it: 000 with point 1 becomes 1000 with point 2, which is 10.00.
            std::memmove(d.digits + 1, d.digits, size_t(d.size));
            d.digits[0] = '1';
            ++d.size;
            ++d.point;
        }
    }
    // Restores the rule that no trailing zeros are stored, which the carry or the cut may have
    // broken.
    d.trim();
}

// Strips the quotes of literal text and the backslash before an escaped character.
QString literal(const QString& text) {
    // A backslash inside quotes, or as the last character, is kept as text. A quote that is not
    // closed simply quotes the rest.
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
    // Counts of 0 are digits that are printed even when they are zero; # adds only optional
    // decimals and has no effect on the whole part.
    int minWhole = 0;
    bool grouped = false;
    int minDecimals = 0, maxDecimals = 0;
    bool percent = false;
};

// Only the first run of pattern characters becomes the digit section; whatever follows it is
// suffix text. For #,##0.00 the parts are one whole digit at least, grouping, and exactly two
// decimals, so 1234.5 prints as 1,234.50.
NumberPattern readNumberPattern(const QString& pattern) {
    NumberPattern n;
    const QString numberChars = QStringLiteral("#0,.");
    qsizetype start = -1;
    // A comma cannot open the section, so one in the leading text stays text; inside the section
    // it asks for grouping.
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
    // 0.0## gives at least one and at most three decimals.
    n.maxDecimals = n.minDecimals + int(fraction.count(QLatin1Char('#')));
    // The sign itself stays in the prefix or suffix and is printed from there; the flag only makes
    // the value a hundredfold.
    n.percent = prefix.contains(QLatin1Char('%')) || suffix.contains(QLatin1Char('%'));
    return n;
}

// The pattern's decimals straight from the binary value scaled to them, when it is nowhere near a
// half there (far beyond the scaling error and the fifteen-digit text's own rounding); else none.
std::optional<Decimal> scaledDecimal(double value, const NumberPattern& n) {
    static constexpr double kScale[] = {1, 10, 100, 1000, 10000};
    // A percentage needs two more places, as the same scaling also multiplies by 100. For 0.1234
    // and 0.0% that is three places: x is 123.4, rounded to 123, and point 2 makes it 12.3%.
    const int places = n.maxDecimals + (n.percent ? 2 : 0);
    if (places > 4) return std::nullopt;
    const double x = std::fabs(value) * kScale[places];
    // Below 1e8 neighbouring doubles are about 1.5e-8 apart or closer, well inside the margin of
    // 1e-6 used below. Larger values go to the decimal text.
    if (!(x < 1e8)) return std::nullopt;
    const double whole = std::floor(x);
    const double fraction = x - whole;
    // Near a half the binary value may lie on the wrong side of it, as with 2.675 at two places,
    // so the decimal text decides.
    if (std::fabs(fraction - 0.5) < 1e-6) return std::nullopt;
    const quint64 rounded = quint64(whole) + (fraction > 0.5 ? 1 : 0);
    Decimal d;
    d.negative = std::signbit(value);
    if (rounded == 0) return d;
    d.size = int(std::to_chars(d.digits, d.digits + sizeof d.digits, rounded).ptr - d.digits);
    // The integer holds maxDecimals digits after the point. At two decimals 0.05 gives 5, one
    // digit, and so point -1.
    d.point = d.size - n.maxDecimals;
    d.trim();
    return d;
}

// The percentage is made by moving the point, which adds no binary error, and before rounding, so
// that the decimals count on the percentage: 0.285 with 0% becomes 28.5 and then 29%.
Decimal onDecimalText(double value, const NumberPattern& n) {
    Decimal d = toDecimal(value);
    if (d.size > 0 && n.percent) d.point += 2;
    roundDecimal(d, n.maxDecimals);
    return d;
}

// Appends to out. Both routes yield a Decimal already rounded to maxDecimals, so the layout below
// is shared; decimalTextOnly forces the slower route, for comparing the two.
void formatNumber(QString& out, double value, const NumberPattern& n, bool decimalTextOnly = false) {
    // Infinities and NaN have no decimal digits to lay out, so they print without the pattern's
    // prefix and suffix.
    if (!std::isfinite(value) || !n.hasDigits) {
        out += generalNumber(value);
        return;
    }
    // make bench: without the scaled route the ten-year diary takes 2.6x its bare read (target 2x).
    const std::optional<Decimal> scaled = decimalTextOnly ? std::nullopt : scaledDecimal(value, n);
    const Decimal d = scaled ? *scaled : onDecimalText(value, n);

    // The digits are gathered first and added in one step: a character at a time costs more than
    // the formatting itself.
    QVarLengthArray<char, 64> digits;
    // A value that rounds to zero prints without a sign.
    const bool minus = d.negative && d.size > 0;
    // Pads up to minWhole. For 0.05 point is -1: with 0.00 one zero comes before the dot, while
    // with #.00 the loop does not run and the text is .05.
    const int wholeDigits = std::max(d.point, n.minWhole);
    for (int i = d.point - wholeDigits; i < d.point; ++i) {
        digits.append(d.at(i));
        // For 1234567 the commas fall where 6 and 3 digits are still to come. Padding zeros are
        // grouped in the same way.
        const int left = d.point - 1 - i; // whole digits still to come
        if (n.grouped && left > 0 && left % 3 == 0) digits.append(',');
    }
    int decimals = n.maxDecimals;
    // Drops optional decimals that are zero. With 0.## the value 2.5 keeps one decimal, and 2
    // keeps none and loses the dot as well.
    while (decimals > n.minDecimals && d.at(d.point + decimals - 1) == '0')
        --decimals;
    if (decimals > 0) {
        digits.append('.');
        for (int i = 0; i < decimals; ++i)
            digits.append(d.at(d.point + i));
    }
    // The sign goes before the prefix, so "$"0 prints minus five as -$5.
    if (minus) out += QLatin1Char('-');
    out += n.prefix;
    out += QLatin1StringView(digits.constData(), digits.size());
    out += n.suffix;
}

QString formatNumber(double value, const NumberPattern& n, bool decimalTextOnly = false) {
    QString out;
    out.reserve(24);
    formatNumber(out, value, n, decimalTextOnly);
    return out;
}

struct DateToken {
    QChar letter; // d m y h n s, 'a' for AM/PM, 0 for literal text
    // Length of the run of letters, which selects the form: number, short name or full name.
    int count = 0;
    QString text;
};

// A date pattern in its tokens.
struct DatePattern {
    std::vector<DateToken> tokens;
    bool twelveHour = false;
};

// Works in two passes: the text is first cut into tokens, then each short m is settled as month or
// minute, which needs its neighbours on both sides.
DatePattern readDatePattern(const QString& pattern) {
    std::vector<DateToken> tokens;
    // Joins neighbouring literal pieces, so a run of plain characters ends as one token.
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
            // A quote without its partner takes the rest of the pattern as text; i then passes the
            // end and the loop stops.
            const qsizetype stop = close < 0 ? pattern.size() : close;
            addLiteral(pattern.mid(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            addLiteral(pattern.mid(i + 1, 1));
            i += 2;
        } else if (pattern.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            // Matched before the date letters, or the M of AM would be read as a month. The text
            // is kept as typed because the case of its first letter sets the case of the output.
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
    // In dd/mm/yyyy hh:mm the first mm stands between d and y and stays a month, while the second
    // follows h and becomes n. Literal tokens are skipped in both directions, so the separators do
    // not matter.
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        DateToken& t = tokens[k];
        if (t.letter.isNull()) continue;
        // mmm and mmmm are month names wherever they stand.
        if (t.letter == QLatin1Char('m') && t.count <= 2) {
            QChar next;
            for (std::size_t n = k + 1; n < tokens.size() && next.isNull(); ++n)
                next = tokens[n].letter;
            if (previous == QLatin1Char('h') || next == QLatin1Char('s')) t.letter = QLatin1Char('n');
        }
        previous = t.letter;
    }
    DatePattern p;
    // Found before formatting starts, since the hour usually comes before the AM/PM mark that
    // changes it.
    for (const DateToken& t : tokens)
        if (t.letter == QLatin1Char('a')) p.twelveHour = true;
    p.tokens = std::move(tokens);
    return p;
}

// n (not negative) with at least `width` (up to 12) digits.
void appendNumber(QString& out, int n, int width) {
    // The number is written from the middle, leaving 12 places in front for the zeros, so nothing
    // has to be moved. An int has at most 10 digits and fits behind.
    char digits[24];
    char* start = digits + 12;
    const char* end = std::to_chars(start, digits + sizeof digits, n).ptr;
    while (end - start < width && start > digits)
        *--start = '0';
    out += QLatin1StringView(start, end - start);
}

void formatDate(QString& out, const QDateTime& value, const DatePattern& p) {
    const QDate date = value.date();
    const QTime time = value.time();
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    int hour = time.hour();
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    if (p.twelveHour) hour = hour % 12 == 0 ? 12 : hour % 12;

    for (const DateToken& t : p.tokens) {
        switch (t.letter.unicode()) {
        case 'd':
            // One or two letters print the number, with two padding it to two digits; three give
            // the first three letters of the name and more give the full name. Months work the
            // same way.
            if (t.count <= 2)
                appendNumber(out, day, t.count);
            else
                out += QLatin1StringView(kDayNames[date.dayOfWeek() - 1]).left(t.count == 3 ? 3 : -1);
            break;
        case 'm':
            if (t.count <= 2)
                appendNumber(out, month, t.count);
            else
                out += QLatin1StringView(kMonthNames[month - 1]).left(t.count == 3 ? 3 : -1);
            break;
        case 'y':
            // A single y is the day of the year, not a year. Two give the last two digits, three
            // or more the year in at least four.
            if (t.count == 1)
                out += QString::number(date.dayOfYear());
            else if (t.count == 2)
                appendNumber(out, year % 100, 2);
            else
                appendNumber(out, year, 4);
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
            // Asks the time again, because hour has already been brought into 1 to 12.
            const QString mark = time.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            out += upper ? mark : mark.toLower();
            break;
        }
        // Literal tokens have a null letter and end up here.
        default:
            out += t.text;
        }
    }
}

QString formatDate(const QDateTime& value, const DatePattern& p) {
    QString out;
    out.reserve(32);
    formatDate(out, value, p);
    return out;
}

} // namespace

// A pattern as read once: what kind it is, and its parts.
struct detail::Pattern {
    // Tells which part is filled: date for Date, number for Number, and neither for the other two.
    enum Kind { Empty, GeneralDate, Date, Number } kind = Empty;
    DatePattern date;
    NumberPattern number;
};

namespace {

using detail::Pattern;

// The order matters: isDatePattern also accepts general date, so that has to be caught first. What
// is neither empty nor a date is taken as a number pattern.
Pattern readPattern(const QString& text) {
    Pattern p;
    if (text.trimmed().isEmpty()) {
        p.kind = Pattern::Empty;
    } else if (isGeneralDate(text)) {
        p.kind = Pattern::GeneralDate;
    } else if (isDatePattern(text)) {
        p.kind = Pattern::Date;
        const QString named = namedDatePattern(text);
        p.date = readDatePattern(named.isNull() ? text : named);
    } else {
        p.kind = Pattern::Number;
        p.number = readNumberPattern(text);
    }
    return p;
}

// The program uses a few dozen patterns; any number beyond that (typed ones) starts the memory
// anew. A FormatPattern keeps its own share, so clearing the memory leaves it valid.
const std::shared_ptr<const Pattern>& patternOf(const QString& text) {
    // One store per thread, so no lock is needed. The reference returned points into the store and
    // lasts until it is cleared; whoever keeps a pattern longer must copy the pointer.
    thread_local std::unordered_map<QString, std::shared_ptr<const Pattern>> read;
    if (const auto found = read.find(text); found != read.end()) return found->second;
    // Cleared before the new pattern is added, so the entry returned is not lost with the others.
    if (read.size() >= 256) read.clear();
    return read.emplace(text, std::make_shared<const Pattern>(readPattern(text))).first->second;
}

const DatePattern& generalPattern(bool withTime) {
    static const DatePattern date = readDatePattern(QStringLiteral("dd/mm/yyyy"));
    static const DatePattern dateTime = readDatePattern(QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    return withTime ? dateTime : date;
}

} // namespace

namespace detail {
// Reads the pattern afresh and skips the scaled route, so its result can be set against that of
// Format.
QString FormatOnDecimalText(double value, const QString& pattern) {
    return formatNumber(value, readNumberPattern(pattern), true);
}
} // namespace detail

// Prints the time alone on day zero, the date alone at midnight, and both otherwise. Day zero is
// tested first, so midnight on that day prints 00:00:00 and not a date in 1899.
QString GeneralDate(const QDateTime& value) {
    if (!value.isValid()) return QString();
    static const DatePattern timeAlone = readDatePattern(QStringLiteral("hh:mm:ss"));
    static const qint64 dayZero = QDate(1899, 12, 30).toJulianDay();
    const qint64 day = value.date().toJulianDay();
    if (day == dayZero) return formatDate(value, timeAlone);
    return formatDate(value, generalPattern(value.time() != QTime(0, 0)));
}

namespace {

// An invalid date adds nothing, whatever the pattern. Under a number pattern the date prints as
// its day count.
void appendValue(QString& out, const QDateTime& value, const Pattern& p) {
    if (!value.isValid()) return;
    switch (p.kind) {
    case Pattern::Empty:
    case Pattern::GeneralDate:
        out += GeneralDate(value);
        return;
    case Pattern::Number:
        formatNumber(out, DateToDouble(value), p.number);
        return;
    case Pattern::Date:
        break;
    }
    formatDate(out, value, p.date);
}

void appendValue(QString& out, double value, const Pattern& p) {
    switch (p.kind) {
    case Pattern::Empty:
        out += generalNumber(value);
        return;
    case Pattern::GeneralDate:
    case Pattern::Date:
        // A number given a date pattern is a day count, as dates are.
        appendValue(out, DoubleToDate(value), p);
        return;
    case Pattern::Number:
        break;
    }
    formatNumber(out, value, p.number);
}

} // namespace

// The lookup is paid once here; append goes straight to the parts, which suits a pattern used for
// many values.
FormatPattern::FormatPattern(const QString& pattern) : pattern_(patternOf(pattern)) {}

void FormatPattern::append(QString& out, double value) const {
    appendValue(out, value, *pattern_);
}

void FormatPattern::append(QString& out, const QDateTime& value) const {
    appendValue(out, value, *pattern_);
}

QString Format(double value, const QString& pattern) {
    QString out;
    AppendFormat(out, value, pattern);
    return out;
}

void AppendFormat(QString& out, double value, const QString& pattern) {
    appendValue(out, value, *patternOf(pattern));
}

QString Format(const QDateTime& value, const QString& pattern) {
    QString out;
    appendValue(out, value, *patternOf(pattern));
    return out;
}

// Text is formatted only if it reads as what the pattern is for, a date or a number; otherwise it
// comes back unchanged, as it does under an empty pattern.
QString Format(const QString& text, const QString& pattern) {
    if (text.isEmpty()) return text;
    const Pattern& p = *patternOf(pattern);
    if (p.kind == Pattern::Empty) return text;
    if (p.kind != Pattern::Number) {
        if (const std::optional<QDateTime> date = ParseDate(text)) return Format(*date, pattern);
        return text;
    }
    if (const std::optional<double> number = ParseNumber(text)) return formatNumber(*number, p.number);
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
        // A time alone is put on day zero, which makes GeneralDate print it without a date.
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
        // True counts as -1, so a number pattern shows it with a minus sign.
        return Format(value.toBool() ? -1.0 : 0.0, pattern);
    default:
        // Other types go by their text, which is then read as a date or number where the pattern
        // asks for one.
        return Format(value.toString(), pattern);
    }
}

} // namespace values
