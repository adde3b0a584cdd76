// Value tests and conversions; dates are read in Dates.cpp, the format patterns are in ValuesFormat.cpp.
#include "base/Values.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

namespace values {

namespace {

// Checks the number grammar and returns the text without blanks and thousands separators.
std::optional<QString> cleanNumber(const QString& text) {
    const QString s = text.trimmed();
    // Commas need full groups of three after one to three digits: "1,234.5" matches, "5,4" does
    // not. The second alternative takes plain digits, or none at all for ".5".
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
    // The C locale keeps "." as the decimal point whatever the system's regional settings.
    const double value = QLocale::c().toDouble(*clean, &ok);
    // The grammar puts no limit on the exponent, so "1e999" gets this far and is refused here.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

double CDbl(const QString& text) {
    if (const std::optional<double> v = ParseNumber(text)) return *v;
    throw ConversionError(QStringLiteral("Type mismatch: \"%1\" is not a number").arg(text).toStdString());
}

QDateTime CDate(const QString& text) {
    if (const std::optional<QDateTime> v = ParseDate(text)) return *v;
    throw ConversionError(QStringLiteral("Type mismatch: \"%1\" is not a date").arg(text).toStdString());
}

double RoundHalfEven(double value) {
    if (!std::isfinite(value)) return value;
    const double down = std::floor(value);
    // floor() keeps this from 0 up to 1 for negatives too: -2.5 gives down -3 and diff 0.5, and as
    // -3 is odd the result is -2. Likewise 2.5 gives 2 and 3.5 gives 4.
    const double diff = value - down;
    if (diff < 0.5) return down;
    if (diff > 0.5) return down + 1.0;
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

namespace {
double roundInRange(double value, double low, double high) {
    const double r = RoundHalfEven(value);
    // NaN needs its own test because it compares false with both limits and would pass the range
    // check.
    if (std::isnan(r)) throw ConversionError("Type mismatch: not a number");
    // The rounded value is what must fit: for CInt 32767.4 passes as 32767, while 32767.5 rounds
    // to 32768 and throws.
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

QString Str(double value) {
    QString text;
    // Whole numbers below 1e15 are printed in full; larger ones go to the other branch and get an
    // exponent, as in "1E+20".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        text = QString::number(value, 'f', 0);
    else
        text = QString::number(value, 'g', 15).toUpper();
    // Negative zero prints as "-0"; without this it would keep a minus sign instead of the leading
    // blank.
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text.startsWith(QLatin1Char('-')) ? text : QLatin1Char(' ') + text;
}

} // namespace values
