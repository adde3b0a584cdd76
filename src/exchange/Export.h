// CSV exports of the readings and the meals for spreadsheets and other tools: RFC 4180 quoting,
// a header line, ISO 8601 times ("2004-03-05T14:30:00"), UTF-8 without a byte-order mark, CRLF.
// A text cell that starts with "=", "+", "-" or "@" is written after a "'", so a spreadsheet
// shows it rather than running it as a formula.
#pragma once

#include "base/DateRange.h"
#include "base/Settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace csvexport {

// One field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line break, with
// its quotes doubled.
QString Field(const QString& text);
QString Record(const QStringList& fields);
// A time as "yyyy-MM-ddTHH:mm:ss" (wall-clock, no zone); an invalid one gives "".
QString IsoTime(const QDateTime& when);

struct Result {
    int rows = 0;  // data lines written
    int meals = 0; // meals exported (meals export only)
    QString range; // the days covered, as RangeText gives them
};

// The readings of the range: When, Mmol, Type, Comment, in time order; in mg/dL the level column
// is "mg/dL" and holds whole numbers.
// The file is replaced only when it is written whole, and never when it is the diary or not a
// regular file; throws on any failure, saying what happened and what was kept.
Result ExportReadings(const QString& databasePath, const DateRange& range, const QString& file,
                      GlucoseUnit units = GlucoseUnit::MmolPerL);
// One line per food of each meal whose time falls in the range.
Result ExportMeals(const QString& databasePath, const DateRange& range, const QString& file);
// The logged doses of the range: DoseNo, When, Units, Kind, Insulin, Comment,
// in time order.
Result ExportDoses(const QString& databasePath, const DateRange& range, const QString& file);

// "1 reading exported (16/12/2026 to 19/12/2026)"
QString ReadingsExportedMessage(const Result& done);
// "12 food lines of 3 meals exported (all dates)"
QString MealsExportedMessage(const Result& done);
// "12 doses exported (01/03/2024 to 07/03/2024)"
QString DosesExportedMessage(const Result& done);

} // namespace csvexport
