#include "report/ReportLines.h"

#include "base/Values.h"
#include "report/GlucoseMetrics.h"

#include <QStringList>

SharedStops MakeStops(const std::vector<double>& stops, const std::vector<double>& printTabs,
                      const QString& heading) {
    std::vector<int> whole;
    whole.reserve(stops.size());
    for (double stop : stops)
        whole.push_back(int(values::RoundHalfEven(stop)));
    return std::make_shared<const ColumnStops>(ColumnStops{std::move(whole), printTabs, heading});
}

void SetTabStops(ReportSink& list, const std::vector<double>& stops, const std::vector<double>& printTabs,
                 const QString& heading) {
    list.setStops(MakeStops(stops, printTabs, heading));
}

void LineBatch::flush() {
    if (lines_.empty()) return;
    sink_.addLines(std::move(lines_));
    lines_.clear();
}

QString FieldNamesLine(const store::Recordset& rs, int glucoseField, GlucoseUnit units) {
    QStringList names;
    for (int i = 0; i < rs.fieldCount(); ++i)
        names << (i == glucoseField ? GlucoseHeading(units) : rs.fieldName(i));
    return names.join(QLatin1Char('\t'));
}

namespace {

// The general date of a stored date text "yyyy-mm-dd hh:mm:ss", which the field's check keeps in
// that one form: the date alone at midnight, the time alone on 30/12/1899.
void AppendGeneralDate(QString& line, QLatin1StringView stored) {
    if (stored.startsWith(QLatin1StringView("1899-12-30"))) {
        line += stored.mid(11);
        return;
    }
    line += stored.mid(8, 2);
    line += QLatin1Char('/');
    line += stored.mid(5, 2);
    line += QLatin1Char('/');
    line += stored.left(4);
    if (stored.mid(11) != QLatin1StringView("00:00:00")) {
        line += QLatin1Char(' ');
        line += stored.mid(11);
    }
}

} // namespace

QString RecordLine(const store::Recordset& rs, int glucoseField, GlucoseUnit units) {
    static const values::FormatPattern stored(QStringLiteral("00.0"));
    QString line;
    line.reserve(48);
    for (int i = 0; i < rs.fieldCount(); ++i) {
        if (i > 0) line += QLatin1Char('\t');
        const store::FieldValue v = rs.field(i);
        switch (v.kind) {
        case store::FieldValue::Null:
            break;
        case store::FieldValue::Real:
            // A number in a field that is not a double prints as written, without exponent noise.
            if (rs.fieldType(i) != store::dbDouble)
                line += QString::number(v.real, 'g', 15);
            else if (i == glucoseField)
                AppendGlucose(line, v.real, units, stored);
            else
                stored.append(line, v.real);
            break;
        case store::FieldValue::Integer:
            if (rs.fieldType(i) == store::dbBoolean)
                line += v.integer ? QLatin1StringView("True") : QLatin1StringView("False");
            else
                line += QString::number(v.integer);
            break;
        case store::FieldValue::Text:
            line += QString::fromUtf8(v.text, v.length);
            break;
        case store::FieldValue::Date:
            // make bench: through GeneralDate the basic report takes 2.9x its bare read (target 2x).
            if (v.length == store::StoredDateLength)
                AppendGeneralDate(line, QLatin1StringView(v.text, v.length));
            else
                line += values::GeneralDate(values::DateOfSeconds(v.integer));
            break;
        }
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
