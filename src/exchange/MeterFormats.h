// The one registry of the layouts an import reads: the meter's own layout of MeterImport.h, and
// the sensor and meter exports recognised by their header lines (LibreView, Dexcom Clarity,
// Accu-Chek).
#pragma once

#include "exchange/MeterImport.h"

#include <QByteArray>
#include <QStringList>
#include <memory>

namespace meterimport {

// Reads the lines of one layout; lines up to its header are skipped.
class FormatReader {
  public:
    virtual ~FormatReader() = default;
    // "FreeStyle Libre / LibreView export"; "" for the meter's own layout.
    virtual QString name() const = 0;
    // The line without its line end; lineNumber counts from 1, and lines come in order.
    virtual MeterLine read(QStringView line, qint64 lineNumber) = 0;
    // A layout that must see every line before it reads one (LibreView's date order) is given
    // them all first, then endSurvey(), which may throw ImportRefused (DateOrderOpen when the
    // order of day and month is open and the options do not choose it).
    virtual bool surveys() const { return false; }
    virtual void survey(QStringView /*line*/, qint64 /*lineNumber*/) {}
    virtual void endSurvey(const ImportOptions& /*options*/) {}
    // After the last line, given the number of readings read: may refuse the file as a whole.
    virtual void finish(qint64 /*readings*/) {}
    // What the user should be told with the count (an assumed date order, say).
    QStringList notes;
};

// The lines DetectMeterFormat looks at, from the first.
inline constexpr int HeaderSearchLines = 50;

// The layout whose header stands among the first lines of a file, else the meter's own layout.
std::unique_ptr<FormatReader> DetectMeterFormat(const QStringList& firstLines);

// A line holding a date that the meter's own layout never writes (a date anywhere but as a
// slash date in the first field): a sign that the file is in a layout not understood.
bool HoldsForeignDate(QStringView line);

// The refusal of a file in no layout understood, naming those that are.
QString UnrecognisedFileMessage();

// mg/dL to mmol/L, not rounded: only what shows a level rounds it.
double MgDlToMmol(double mgdl);

} // namespace meterimport
