// Fuzzes the numeric and date tests and conversions: on texts, and on the numbers they give.
#include "ui/core/Values.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A test and its parse agree, and a conversion either gives that value or refuses.
void Text(const QString& text) {
    const std::optional<double> number = values::ParseNumber(text);
    if (values::IsNumeric(text) != number.has_value()) std::abort();
    try {
        const double d = values::CDbl(text);
        if (!number || !(d == *number || (std::isnan(d) && std::isnan(*number)))) std::abort();
    } catch (const values::ConversionError&) {
        if (number) std::abort();
    }
    try {
        (void)values::CInt(text);
    } catch (const values::ConversionError&) {
    }
    try {
        (void)values::CLng(text);
    } catch (const values::ConversionError&) {
    }

    const std::optional<QDateTime> date = values::ParseDate(text);
    if (values::IsDate(text) != date.has_value()) std::abort();
    if (date && (!date->isValid() || date->timeSpec() != Qt::UTC)) std::abort();
    try {
        const QDateTime d = values::CDate(text);
        if (!date || d != *date) std::abort();
    } catch (const values::ConversionError&) {
        if (date) std::abort();
    }
    if (date) {
        // The general text of a date reads back as the same date.
        const QString general = values::GeneralDate(*date);
        const std::optional<QDateTime> again = values::ParseDate(general);
        if (date->date().year() >= 1000 && (!again || *again != *date)) std::abort();
        (void)values::DateToDouble(*date);
    }
}

// Numbers from raw bits: the whole-number conversions refuse what does not fit, and day counts
// turn into dates or into an invalid date.
void Number(double value) {
    try {
        const qint16 i = values::CInt(value);
        if (std::fabs(double(i) - value) > 0.5) std::abort();
    } catch (const values::ConversionError&) {
    }
    try {
        const qint32 l = values::CLng(value);
        if (std::fabs(double(l) - value) > 0.5) std::abort();
    } catch (const values::ConversionError&) {
    }
    (void)values::RoundHalfEven(value);
    const QString text = values::Str(value);
    if (std::isfinite(value)) {
        // Str keeps 15 significant digits, so the text reads back as a number that close.
        const std::optional<double> back = values::ParseNumber(text);
        if (!back || std::fabs(*back - value) > 1e-14 * std::fabs(value)) std::abort();
    }
    const QDateTime date = values::DoubleToDate(value);
    if (date.isValid()) {
        if (date.timeSpec() != Qt::UTC) std::abort();
        (void)values::DateToDouble(date);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 1 + sizeof(double) && data[0] == 'N') {
        double value;
        std::memcpy(&value, data + 1, sizeof value);
        Number(value);
        return 0;
    }
    Text(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
