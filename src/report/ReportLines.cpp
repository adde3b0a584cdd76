#include "report/ReportLines.h"

#include "ui/core/Values.h"

#include <QStringList>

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

namespace {

bool IsNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QString PlainText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return values::GeneralDate(value.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float:
        // A number in a field that is not a double prints as written, without exponent noise.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

} // namespace

QString RecordLine(const store::Recordset& rs) {
    // One string grown in place: the basic report makes a line for every reading.
    const int count = rs.fieldCount();
    QString line;
    line.reserve(count * 12);
    for (int i = 0; i < count; ++i) {
        if (i > 0) line += QLatin1Char('\t');
        const QVariant value = rs.value(i);
        if (!value.isValid() || value.isNull()) continue;
        if (rs.fieldType(i) == store::dbDouble && IsNumber(value))
            line += values::Format(value.toDouble(), QStringLiteral("00.0"));
        else
            line += PlainText(value);
    }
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
