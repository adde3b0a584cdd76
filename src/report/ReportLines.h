// Report lines made from recordsets, the list's tab stops, and the line search of Find.
#pragma once

#include "store/Database.h"
#include "ui/core/ReportList.h"

#include <QString>
#include <vector>

// Sets the list's tab stops (dialog units), each rounded to a whole unit with halves to even.
void SetTabStops(ReportList& list, const std::vector<double>& stops);

// The names of all fields, in field order, joined by tabs.
QString FieldNamesLine(const store::Recordset& rs);
// The current row's values joined by tabs: doubles "00.0", dates in the general form, Null "".
QString RecordLine(const store::Recordset& rs);
// The same from the row's fields (Recordset::fields), appended to line: a report making a line per
// row keeps one buffer for all of them.
void AppendRecordLine(QString& line, const store::Recordset& rs, const std::vector<store::FieldValue>& row);

// A tab written straight into the line's own buffer (a line per row has several).
inline void AppendTab(QString& line) {
    const qsizetype at = line.size();
    line.resize(at + 1);
    line.data()[at] = QLatin1Char('\t');
}
// Appends a stored UTF-8 text: plain ASCII directly, anything else through the decoder.
void AppendUtf8(QString& out, const char* text, int length);
// A copy, at its own size, of a line built in a buffer kept between lines; the buffer is emptied.
inline QString TakeLine(QString& buffer) {
    QString line(buffer.constData(), buffer.size());
    buffer.resize(0);
    return line;
}

// The first line from start on whose text holds text (case-insensitive); count() when none.
int FindLine(const ReportList& list, const QString& text, int start);
