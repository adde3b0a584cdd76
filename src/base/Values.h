// Value tests, conversions and format patterns with day-first (British) regional rules; the
// dates themselves are in Dates.h.
#pragma once

#include "base/Dates.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>

namespace values {

// A conversion of a text that is not a number or date, or a number out of range.
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "" is neither a number nor a date. Blanks around parts are ignored (" 5/ 3/ 2005").
// Numbers: a sign, digits with an optional point (".5", "5."), an optional exponent ("1e3"), and
// "," only as thousands separators in groups of three ("1,234.5"; "5,4" is not a number).
bool IsNumeric(const QString& text);
bool IsDate(const QString& text);
std::optional<double> ParseNumber(const QString& text);
// Conversions that throw ConversionError on a text that is not a number or date.
double CDbl(const QString& text);
QDateTime CDate(const QString& text);
// To a whole number with halves to the even neighbour; throws when out of range.
qint16 CInt(double value);
qint16 CInt(const QString& text);
qint32 CLng(double value);
qint32 CLng(const QString& text);
double RoundHalfEven(double value);

// Number to text with a leading blank for non-negative numbers (the place of a sign): 3 -> " 3",
// 1.5 -> " 1.5", -3 -> "-3"; whole numbers without decimals, others in their shortest form.
QString Str(double value);

// Format patterns: "00.0", "#0.0", "#0.00", "#0%", and the date patterns "dd/mm/yyyy",
// "dd/mmm/yyyy", "dd/mm/yyyy hh:mm", "dd mmm yyyy hh:mm", "dd mmm hh:mm",
// "dddd dd mmmm yyyy hh:mm", "dddd dd mmmm yyyy", "dddd dd mmm yyyy", "mmmm yyyy",
// "short date", "general date", "hh:mm", "hh", "h:mm". Numbers round halves away from zero on
// their decimal text (2.675 "#0.00" -> 2.68). Names of days and months are always English.
// A number given a date pattern is a day count (see DateToDouble); "" prints the shortest form.
QString Format(double value, const QString& pattern);
QString Format(const QDateTime& value, const QString& pattern);
// A text given a date pattern prints the date it stands for; "" prints "". A numeric text given a
// number pattern prints the number; any other text prints unchanged.
QString Format(const QString& text, const QString& pattern);
// Any value: Null prints "", numbers and dates as above.
QString Format(const QVariant& value, const QString& pattern);

// Format, appended to out: a report builds each line in one string.
void AppendFormat(QString& out, double value, const QString& pattern);

namespace detail {
struct Pattern;
}

// A pattern looked up once, for a report that prints many values with the same few patterns;
// each append adds what Format gives.
class FormatPattern {
  public:
    explicit FormatPattern(const QString& pattern);
    void append(QString& out, double value) const;
    void append(QString& out, const QDateTime& value) const;

  private:
    std::shared_ptr<const detail::Pattern> pattern_;
};

// The general date-and-time text: "05/03/2004 14:30:00", the date alone at midnight, and the time
// alone ("14:30:00") on 30/12/1899.
QString GeneralDate(const QDateTime& value);

} // namespace values
