// Reading a blood-glucose meter's comma-separated export and adding its readings to
// BloodSugarLevels; shared by the import dialog and glymora-cli (no widgets here).
#pragma once

#include "diary/Undo.h"
#include "store/TypeNames.h"

#include "diary/Foods.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace meterimport {

inline const QString FileMissingMessage = QStringLiteral("File specified does not exist!");

// An insulin dose a sensor export logged, in units, with its types::DoseKind.
struct ImportedDose {
    double units = 0;
    int kind = 0;
};

// One line of a meter file, judged by itself.
struct MeterLine {
    // Events: the doses and carbohydrate a sensor app logged at the time.
    enum Kind { Skipped, Reading, Faulty, Events };
    Kind kind = Skipped;
    QDateTime time;               // Reading, Events: the wall clock of the file
    std::optional<int> utcOffset; // minutes east of UTC, where the file gives its zone
    double level = 0;
    std::optional<double> earlierLevel; // converted from mg/dL: as earlier imports stored it
    std::optional<double> levelMgDl;    // converted from mg/dL: the level as the file gives it
    int source = types::MeterStrip;     // Reading: a types::ReadingSource
    QString comment;                    // null: the reading gets no comment
    QString fault;                      // Faulty: what is wrong, for the refusal message
    QString skipped;                    // Skipped: why the line was left out; "" for one not counted
    std::vector<ImportedDose> doses;    // Events
    std::optional<double> carbohydrate; // Events: grams
};

// The line without its line end. Field 1 must hold a dd/mm/yyyy date from its 2nd character,
// or the line is skipped; a dated line needs a hh:mm:ss time from field 2's 2nd character and a
// plain number ("5.4") in field 3, or it is faulty.
MeterLine ParseMeterLine(QStringView line);

// A reading becomes faulty when a typed one would be refused: a level (in the file's unit) or
// year out of bounds, or a time more than a day after now; so do logged carbohydrate grams
// outside a meal quantity's bounds. Other lines are left as they are.
MeterLine CheckReading(MeterLine line, const QDateTime& now);

// The order of day and month in dates such as "04-03-2021".
enum class DateOrder { DayMonth, MonthDay };

// The whole file was refused because of one line (or, with line number 0, as a whole); nothing
// was stored.
class ImportRefused : public std::runtime_error {
  public:
    // unit names what the number counts where the file is no lines of text ("Entry", "BgReadings row").
    ImportRefused(qint64 lineNumber, const QString& fault, const QString& unit = QStringLiteral("Line"));
    qint64 lineNumber() const { return line_; }
    QString fault() const { return fault_; }
    // "Line 7: the level "abc" is not a number"; the fault alone for the whole file.
    QString message() const;

  private:
    qint64 line_;
    QString fault_;
};

// The file's dates could be read day-month or month-day and nothing in it tells which: import it
// again with ImportOptions::dates set.
class DateOrderOpen : public ImportRefused {
  public:
    DateOrderOpen(qint64 lineNumber, const QString& stamp, const QDateTime& asDayMonth,
                  const QDateTime& asMonthDay);
    QString stamp;                    // as the file writes it
    QDateTime asDayMonth, asMonthDay; // its two readings
};

struct ImportOptions {
    // Only readings strictly later than this are added; none adds every dated line.
    std::optional<QDateTime> after;
    // Called now and then with the bytes read and the bytes in the file; false cancels.
    std::function<bool(qint64 done, qint64 total)> progress;
    // Off where there is no undo (the command line): the ids take 24 bytes a reading.
    bool keepKeys = true;
    // The order of day and month, where the file leaves it open.
    std::optional<DateOrder> dates;
};

// Lines left out for one reason: how many, and the first of them.
struct SkippedLines {
    QString why;
    qint64 count = 0;
    qint64 firstLine = 0;
    QString unit = QStringLiteral("Line"); // what firstLine counts
};

struct ImportResult {
    qint64 added = 0;
    qint64 alreadyStored = 0; // readings whose time and level were stored before
    qint64 repeated = 0;      // readings an earlier line of the file gave already
    // Each reading, dose and meal of logged carbohydrate added as the import left it, for the undo.
    std::vector<diary::RecordStamp> readings, doseRecords, mealRecords;
    qint64 doses = 0;                                   // into the insulin log
    std::vector<qint64> doseKeys, mealKeys;             // the DoseNo and MealNo of each added
    qint64 carbohydrate = 0;                            // entries stored as meals of logged carbohydrate
    qint64 dosesStored = 0;                             // same time, kind and units as one stored before
    qint64 carbohydrateStored = 0;                      // same time and grams as one stored before
    qint64 dosesRepeated = 0, carbohydrateRepeated = 0; // given by an earlier line of the file
    qint64 refusedDoses = 0;                            // not 0.5 to 100 units in steps of 0.5: left out
    qint64 atOrBefore = 0;                              // readings left out by the lower bound
    std::optional<QDateTime> bound;                     // the lower bound applied
    bool cancelled = false;                             // nothing was stored
    // The layout read, when not the meter's own, and what to tell with the count.
    QString format;
    QStringList notes;
    std::vector<SkippedLines> skipped; // in the order their reasons first came
};

// "" for a regular file (or a link to one); otherwise what the path is instead, for the user.
QString MeterFileProblem(const QString& filePath);

// What the file at the path is read as ("Read as a Dexcom Clarity export."), or why it cannot be
// (what it looks like, when it is in no layout read); "" when it cannot be opened.
QString RecognisedLayout(const QString& filePath);

// "The file is not a meter export: " and why.
QString NotMeterExportMessage(const QString& why);

// Adds the file's readings, and the doses and carbohydrate of a sensor export, in one
// transaction: each dose into the insulin log, each carbohydrate entry as a meal of one food,
// logged carbohydrate (100 g carbohydrate per 100 g, the grams as quantity, no dose of its own).
// A refused line (ImportRefused), a cancel or an engine error (store::DbError) stores nothing.
// A reading whose time and level, a dose whose time, kind and units, and carbohydrate whose time
// and grams are stored already, or given by an earlier line, are skipped and counted; so are the
// lines the layout leaves out, by reason. Throws std::runtime_error when the file cannot be read,
// and ImportRefused when it is no regular file or changed while it was read. The layout is the
// one DetectMeterFormat finds (MeterFormats.h); a file in the meter's own layout in which no line
// is a reading is refused as no meter export when it holds binary data, a date the meter never
// writes, or no line the meter writes (they start with a quoted field).
ImportResult ImportMeterFile(const QString& databasePath, const QString& filePath,
                             const ImportOptions& options);

// The latest stored reading as "dd/mm/yyyy hh:mm" (saved query LastBldReading), or "" when the
// table holds none.
QString ProposedLowerBound(const QString& databasePath);

// Reads a lower-bound text: "" gives no bound. False when the text is not a date and time.
bool ParseLowerBound(const QString& text, std::optional<QDateTime>& bound);

// "12 readings added"
QString ReadingsAddedMessage(qint64 count);
// "450 readings and 62 doses added", "... and 1 dose added"
QString ReadingsAndDosesAddedMessage(qint64 readings, qint64 doses);
// The description of the food that carbohydrate entries become.
inline const QString& LoggedCarbohydrateFood = diary::LoggedCarbohydrateFood;
// "12 readings added, 3 already stored, 1 repeated in the file; 2 lines skipped (line 5: no
// dd/mm/yyyy date)" (or "12 readings and 2 doses added, 3 readings and 1 dose already stored"),
// each count after the first only when there were any.
QString ReadingsAddedMessage(const ImportResult& result);
// The count, then the layout read and the notes on lines of their own (the dialog's message).
// When the bound left out every reading, the count says so and how to take them all (liftBound).
QString ImportReport(const ImportResult& result, const QString& lineEnd = QStringLiteral("\r\n"),
                     const QString& liftBound = QStringLiteral("tick All results to import them"));

} // namespace meterimport
