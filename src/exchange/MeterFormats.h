// The one registry of the layouts an import reads: the meter's own layout of MeterImport.h, and
// the sensor and meter exports recognised by their header lines (LibreView, Dexcom Clarity,
// Accu-Chek).
#pragma once

#include "exchange/MeterImport.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>

namespace meterimport {

// Takes each record read with the place that names it in a refusal: its number and what it
// counts ("Line", "Entry", "BgReadings row").
using RecordSink = std::function<void(const MeterLine& record, qint64 number, const QString& unit)>;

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
    // A line may hold more than one record (a sensor and a strip value in one row).
    virtual void readLine(QStringView line, qint64 lineNumber, const RecordSink& sink) {
        sink(read(line, lineNumber), lineNumber, QStringLiteral("Line"));
    }
    // A layout that is no lines of text (JSON, a database) reads the whole file here instead of
    // line by line.
    virtual bool readsWholeFile() const { return false; }
    virtual void readFile(const QString& /*path*/, const RecordSink& /*sink*/) {}
    // What the user should be told with the count (an assumed date order, say).
    QStringList notes;
};

// The lines DetectMeterFormat looks at, from the first.
inline constexpr int HeaderSearchLines = 50;

// What recognising a file looks at: its path, its first bytes, and its first lines as text.
struct FileHead {
    QString path;
    QByteArray bytes;
    QStringList lines;
};

// The layout whose header stands among the first lines of a file, else the meter's own layout.
std::unique_ptr<FormatReader> DetectMeterFormat(const QStringList& firstLines);
// False for a file that is no lines of text (a database, a JSON document): its lines are not
// looked at.
bool ReadsAsLines(const QByteArray& firstBytes);
// The layout of a file by its content: a database, a JSON document, or lines of text. Throws
// ImportRefused for a database or JSON document in no layout read.
std::unique_ptr<FormatReader> DetectFileFormat(const FileHead& head);

// What a file in no layout read looks like ("a LibreView export in a language not read yet"),
// or "" when it looks like none of them.
QString Lookalike(const QStringList& firstLines);

// A wall-clock reading time from an instant: the offset the file gives, else this machine's zone's
// at that instant.
void SetInstant(MeterLine& line, qint64 msSinceEpochUtc, std::optional<int> utcOffsetMinutes);

// The CSV export inside a zip archive, read whole; throws ImportRefused when there is none.
QByteArray UnzippedExport(const QString& path);

// What the readers make their records of, one way for every layout.
namespace records {
// Digits with one decimal point or comma ("5.4", "5,4"); no sign, exponent or other text.
std::optional<double> PlainNumber(QStringView text);
MeterLine Faulty(const QString& fault);
// A line left out, and why; counted and named with the count.
MeterLine Skipped(const QString& why);
// A level in mmol/L, or in mg/dL converted (earlier imports kept it to one decimal).
MeterLine Reading(const QDateTime& time, double level, bool mgdl, int source);
// Doses and carbohydrate at one time; Skipped with no reason when there are none.
MeterLine Events(const QDateTime& time, std::vector<ImportedDose> doses, std::optional<double> carbohydrate);
// A types::DoseKind by the name people give an insulin: long-acting by the common names, else rapid.
int KindOfInsulin(const QString& name);
// A logged amount of a cell: none for an empty one; fault says why when it is no plain number.
std::optional<double> Amount(QStringView text, const QString& what, QString& fault);
} // namespace records

// A line holding a date that the meter's own layout never writes (a date anywhere but as a
// slash date in the first field): a sign that the file is in a layout not understood.
bool HoldsForeignDate(QStringView line);

// The refusal of a file in no layout understood, naming those that are, and what it looks like
// when Lookalike knows.
QString UnrecognisedFileMessage(const QString& looksLike = {});

} // namespace meterimport
