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
    // A layout that must see every line before it reads one (LibreView's date order) is given
    // them all first, then endSurvey(), which may throw ImportRefused.
    virtual bool surveys() const { return false; }
    virtual void survey(QStringView /*line*/, qint64 /*lineNumber*/) {}
    virtual void endSurvey() {}
    // What the user should be told with the count (an assumed date order, say).
    QStringList notes;
};

// The lines DetectMeterFormat looks at, from the first.
inline constexpr int HeaderSearchLines = 50;

// The layout whose header stands among the first lines of a file, or null for the meter's own
// layout.
std::unique_ptr<FormatReader> DetectMeterFormat(const QStringList& firstLines);

// A line holding a date that the meter's own layout never writes (a date anywhere but as a
// slash date in the first field): a sign that the file is in a layout not understood.
bool HoldsForeignDate(QStringView line);

// The refusal of a file in no layout understood, naming those that are.
QString UnrecognisedFileMessage();

// mg/dL to mmol/L, not rounded: only what shows a level rounds it.
double MgDlToMmol(double mgdl);

} // namespace meterimport
