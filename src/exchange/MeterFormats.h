// The sensor and meter export layouts recognised by their header lines (LibreView, Dexcom
// Clarity, Accu-Chek), read beside the meter's own layout of MeterImport.h.
#pragma once

#include "exchange/MeterImport.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

namespace meterimport {

// Reads the lines of one recognised layout; lines up to its header are skipped.
class FormatReader {
  public:
    virtual ~FormatReader() = default;
    // "FreeStyle Libre / LibreView export"
    virtual QString name() const = 0;
    // The line without its line end; lineNumber counts from 1.
    virtual MeterLine read(QStringView line, qint64 lineNumber) const = 0;
    // What the user should be told with the count (an assumed date order, say).
    QStringList notes;
};

// Text with a byte-order mark for UTF-16 (LE or BE) becomes UTF-8; a UTF-8 mark is dropped; any
// other text is left as it is (the meter's own layout is single-byte text).
QByteArray NormaliseMeterText(QByteArray bytes);

// The layout whose header stands among the first lines of the text, or null for the meter's own
// layout. Throws ImportRefused when a LibreView file mixes day-month and month-day dates.
std::unique_ptr<FormatReader> DetectMeterFormat(const QByteArray& text);

// A line holding a date that the meter's own layout never writes (a date anywhere but as a
// slash date in the first field): a sign that the file is in a layout not understood.
bool HoldsForeignDate(QStringView line);

// The refusal of a file in no layout understood, naming those that are.
QString UnrecognisedFileMessage();

// mg/dL to mmol/L with one decimal.
double MgDlToMmol(double mgdl);

} // namespace meterimport
