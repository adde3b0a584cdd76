// What each fuzz target asserts about one input, shared with the ordinary suite, which replays
// the seed corpus and every input that once failed. A check returns "" when the input passed,
// otherwise what went wrong; an exception it does not expect escapes to the caller.
#pragma once

#include "base/Values.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "store/Internal.h"
#include "store/JetSql.h"

#include <QByteArray>
#include <cmath>
#include <cstring>
#include <string>

namespace fuzzchecks {

inline std::string CheckMeterLine(const QByteArray& bytes) {
    // The import reads each line as Latin-1 text; UTF-8 is tried as well for other characters.
    for (const QString& text : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
        const meterimport::MeterLine line = meterimport::ParseMeterLine(text);
        if (line.kind == meterimport::MeterLine::Reading) {
            if (!line.time.isValid() || line.time.timeSpec() != Qt::UTC)
                return "a reading without a valid time";
            if (!std::isfinite(line.level)) return "a reading whose level is not finite";
            // The level is what the general number reader makes of field 3, and the time what the
            // date reader makes of fields 1 and 2, whatever route they took.
            if (values::ParseNumber(text.section(QLatin1Char(','), 2, 2)) != line.level)
                return "the level differs from ParseNumber of the field";
            const std::optional<QDateTime> date =
                values::ParseDate(text.section(QLatin1Char(','), 0, 0).mid(1, 10));
            const std::optional<QDateTime> time =
                values::ParseDate(text.section(QLatin1Char(','), 1, 1).mid(1, 8));
            if (!date || !time || values::MakeDate(date->date(), time->time()) != line.time)
                return "the time differs from ParseDate of the fields";
        } else if (line.kind == meterimport::MeterLine::Faulty && line.fault.isEmpty()) {
            return "a faulty line without a fault";
        }
    }
    return {};
}

namespace detail {

inline double Bits(const char* p) {
    double value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// A test and its parse agree, and a conversion either gives that value or refuses.
inline std::string CheckText(const QString& text) {
    const std::optional<double> number = values::ParseNumber(text);
    if (values::IsNumeric(text) != number.has_value()) return "IsNumeric and ParseNumber disagree";
    try {
        const double d = values::CDbl(text);
        if (!number || d != *number) return "CDbl differs from ParseNumber";
    } catch (const values::ConversionError&) {
        if (number) return "CDbl refused a number";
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
    if (values::IsDate(text) != date.has_value()) return "IsDate and ParseDate disagree";
    if (date && (!date->isValid() || date->timeSpec() != Qt::UTC)) return "ParseDate gave an invalid date";
    try {
        const QDateTime d = values::CDate(text);
        if (!date || d != *date) return "CDate differs from ParseDate";
    } catch (const values::ConversionError&) {
        if (date) return "CDate refused a date";
    }
    if (date && date->date().year() >= 1000) {
        // The general text of a date reads back as the same date.
        const std::optional<QDateTime> again = values::ParseDate(values::GeneralDate(*date));
        if (!again || *again != *date) return "GeneralDate does not read back";
    }
    return {};
}

// Whole-number conversions refuse what does not fit; day counts become dates or an invalid date.
inline std::string CheckNumber(double value) {
    try {
        const qint16 i = values::CInt(value);
        if (std::fabs(double(i) - value) > 0.5) return "CInt is more than a half off";
    } catch (const values::ConversionError&) {
    }
    try {
        const qint32 l = values::CLng(value);
        if (std::fabs(double(l) - value) > 0.5) return "CLng is more than a half off";
    } catch (const values::ConversionError&) {
    }
    (void)values::RoundHalfEven(value);
    if (std::isfinite(value)) {
        // Str keeps 15 significant digits, so its text reads back as a number that close.
        const std::optional<double> back = values::ParseNumber(values::Str(value));
        if (!back || std::fabs(*back - value) > 1e-14 * std::fabs(value)) return "Str does not read back";
    }
    const QDateTime date = values::DoubleToDate(value);
    if (date.isValid()) {
        if (date.timeSpec() != Qt::UTC) return "DoubleToDate is not wall-clock";
        (void)values::DateToDouble(date);
    }
    return {};
}

} // namespace detail

// 'N' and eight bytes: a number's bits; anything else: a text.
inline std::string CheckValues(const QByteArray& bytes) {
    if (bytes.size() >= 9 && bytes[0] == 'N') return detail::CheckNumber(detail::Bits(bytes.constData() + 1));
    return detail::CheckText(QString::fromUtf8(bytes));
}

// A pattern, then after a zero byte the value: 'N' and a number's bits, or a text. Formats must
// return, whatever the pattern.
inline std::string CheckFormat(const QByteArray& bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    const QString pattern = QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
    const QByteArray rest = zero < 0 ? QByteArray() : bytes.mid(zero + 1);
    if (rest.size() >= 9 && rest[0] == 'N') {
        const double value = detail::Bits(rest.constData() + 1);
        (void)values::Format(value, pattern);
        const QDateTime date = values::DoubleToDate(value);
        if (date.isValid()) (void)values::Format(date, pattern);
        (void)values::Format(QVariant(value), pattern);
        (void)values::Format(QVariant(date), pattern);
    } else {
        const QString text = QString::fromUtf8(rest);
        (void)values::Format(text, pattern);
        (void)values::Format(QVariant(text), pattern);
    }
    (void)values::Format(QVariant(), pattern);
    return {};
}

// A statement is translated or refused with DbError; what comes out is given to the engine to
// prepare (preparing runs nothing, and a refusal by the engine is an answer, not a fault).
inline std::string CheckJetSql(const QByteArray& bytes, const store::detail::SchemaInfo& schema,
                               sqlite3* db) {
    try {
        const store::detail::Translation t = store::detail::TranslateJet(QString::fromUtf8(bytes), schema);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, t.sql.c_str(), int(t.sql.size()), &stmt, nullptr);
        sqlite3_finalize(stmt);
    } catch (const store::DbError&) {
    }
    return {};
}

} // namespace fuzzchecks
