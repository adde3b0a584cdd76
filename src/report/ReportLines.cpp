#include "report/ReportLines.h"

#include "ui/core/Values.h"

#include <QStringList>
#include <charconv>
#include <cstring>

void SetTabStops(ReportList& list, const std::vector<double>& stops) {
    std::vector<int> whole;
    whole.reserve(stops.size());
    for (double stop : stops)
        whole.push_back(int(values::RoundHalfEven(stop)));
    list.setTabStops(whole);
}

QString FieldNamesLine(const store::Recordset& rs) {
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << rs.fieldName(i);
    return names.join(QLatin1Char('\t'));
}

void AppendUtf8(QString& out, const char* text, int length) {
    const qsizetype at = out.size();
    out.resize(at + length);
    char16_t* to = reinterpret_cast<char16_t*>(out.data()) + at;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            out.resize(at);
            out += QString::fromUtf8(text, length);
            return;
        }
        to[i] = c;
    }
}

namespace {

// The general date straight from its stored text "yyyy-mm-dd hh:nn:ss": the date alone at
// midnight, the time alone on 30/12/1899. Years before 1000 are left to the general route.
bool AppendStoredGeneralDate(QString& out, const char* t) {
    if (t[0] == '0') return false;
    const qsizetype at = out.size();
    if (std::memcmp(t, "1899-12-30", 10) == 0) {
        out.resize(at + 8);
        char16_t* to = reinterpret_cast<char16_t*>(out.data()) + at;
        for (int i = 0; i < 8; ++i)
            to[i] = char16_t(t[11 + i]);
        return true;
    }
    const bool midnight = std::memcmp(t + 11, "00:00:00", 8) == 0;
    out.resize(at + (midnight ? 10 : 19));
    char16_t* to = reinterpret_cast<char16_t*>(out.data()) + at;
    const char date[] = {t[8], t[9], '/', t[5], t[6], '/', t[0], t[1], t[2], t[3]};
    for (int i = 0; i < 10; ++i)
        to[i] = char16_t(date[i]);
    if (!midnight) {
        to[10] = u' ';
        for (int i = 0; i < 8; ++i)
            to[11 + i] = char16_t(t[11 + i]);
    }
    return true;
}

} // namespace

void AppendRecordLine(QString& line, const store::Recordset& rs, const std::vector<store::FieldValue>& row) {
    const int count = int(row.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0) AppendTab(line);
        const store::FieldValue& v = row[size_t(i)];
        switch (v.kind) {
        case store::FieldValue::Null:
            break;
        case store::FieldValue::Real:
            // A number in a field that is not a double prints as written, without exponent noise.
            if (rs.fieldType(i) == store::dbDouble)
                values::AppendFormat(line, v.real, QStringLiteral("00.0"));
            else
                line += QString::number(v.real, 'g', 15);
            break;
        case store::FieldValue::Integer:
            if (rs.fieldType(i) == store::dbBoolean)
                line += v.integer ? QLatin1StringView("True") : QLatin1StringView("False");
            else {
                char digits[24];
                const auto end = std::to_chars(digits, digits + sizeof digits, v.integer).ptr;
                line.append(QLatin1StringView(digits, end - digits));
            }
            break;
        case store::FieldValue::Text:
            AppendUtf8(line, v.text, v.length);
            break;
        case store::FieldValue::Date:
            if (v.length != store::StoredDateLength || !AppendStoredGeneralDate(line, v.text))
                values::AppendDate(line, v.integer, QString());
            break;
        }
    }
}

QString RecordLine(const store::Recordset& rs) {
    QString line;
    line.reserve(rs.fieldCount() * 12);
    std::vector<store::FieldValue> row;
    rs.fields(row);
    AppendRecordLine(line, rs, row);
    return line;
}

int FindLine(const ReportList& list, const QString& text, int start) {
    const int count = list.count();
    const QString wanted = text.toLower();
    // An empty line never matches, not even the empty text (so Find after Cancel skips spacers).
    for (int i = start < 0 ? 0 : start; i < count; ++i) {
        const QString line = list.text(i);
        if (!line.isEmpty() && line.toLower().contains(wanted)) return i;
    }
    return count;
}
