/*
 * Brings readings, insulin doses and carbohydrate from a meter or sensor export into the diary
 * database within one transaction. ImportMeterFile opens the file, ExportText gathers its head and
 * unpacks a zip, and DetectFileFormat picks the reader. Each record that reader gives goes through
 * one sink: CheckReading first, then EventWriter for doses and carbohydrate, or FileReadings and a
 * batch for readings. The commit comes last, after the file is read to its end and found
 * unchanged, so a faulty record, a refusal or a cancel leaves before it. ParseMeterLine reads the
 * meter's own layout, and the last functions word an ImportResult for the user.
 */
#include "exchange/MeterImport.h"

#include "exchange/MeterFormats.h"
#include "exchange/MeterText.h"

#include "base/Clock.h"
#include "base/Csv.h"
#include "base/FileStamp.h"
#include "base/OutputFile.h"
#include "base/Values.h"
#include "diary/Foods.h"
#include "diary/LoggedEvents.h"
#include "diary/ReadingStore.h"
#include "diary/ValueChecks.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <tuple>

namespace meterimport {
namespace {

// ASCII digits only: QChar::isDigit would also take the digits of other scripts, which number()
// would turn into wrong values.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Digits at the given places and the separator everywhere else.
bool fitsPattern(QStringView text, QStringView pattern) {
    // Equal length comes first, as the loop indexes pattern by the positions of text; a field cut
    // short by mid() fails here.
    if (text.size() != pattern.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A '9' in the pattern stands for any digit; every other character must match itself.
        if (pattern[i] == u'9') {
            if (!isDigit(text[i])) return false;
        } else if (text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

// Only called on places fitsPattern has found to be digits.
int number(QStringView text, qsizetype from, qsizetype length) {
    int n = 0;
    for (qsizetype i = from; i < from + length; ++i)
        n = n * 10 + (text[i].unicode() - u'0');
    return n;
}

// Characters 2 to 11 of field 1: a zero-padded day-first date of the years the date reader takes.
// make bench: through ParseDate the import takes 2.3x the sqlite3 shell's time (target 1.3x).
std::optional<QDate> meterDate(QStringView field) {
    // The first character, the opening quote, is stepped over without being looked at:
    // "12/03/2024" with its quotes gives 12/03/2024 here, then year 2024, month 3, day 12.
    const QStringView text = field.mid(1, 10);
    if (!fitsPattern(text, u"99/99/9999")) return std::nullopt;
    const QDate date(number(text, 6, 4), number(text, 3, 2), number(text, 0, 2));
    // The pattern lets through 31/02/2024, which isValid() stops, and years such as 0024, which
    // the lower limit stops.
    if (!date.isValid() || date.year() < 100) return std::nullopt;
    return date;
}

// Characters 2 to 9 of field 2: hh:mm:ss.
std::optional<QTime> meterTime(QStringView field) {
    const QStringView text = field.mid(1, 8);
    if (!fitsPattern(text, u"99:99:99")) return std::nullopt;
    // Digits in the right places can still be no time of day: 24:00:00 and 12:60:00 give an
    // invalid QTime and so no value.
    const QTime time(number(text, 0, 2), number(text, 3, 2), number(text, 6, 2));
    if (!time.isValid()) return std::nullopt;
    return time;
}

// Digits, and a point with digits after it: what a meter writes ("5.4"). "5.", ".5", "1e1" and a
// decimal comma are refused rather than guessed at.
std::optional<double> plainLevel(QStringView text) {
    text = text.trimmed();
    char bytes[32];
    // The length is bounded before the loop, which writes one char per character into the 32-byte
    // buffer.
    if (text.isEmpty() || text.size() > qsizetype(sizeof bytes)) return std::nullopt;
    qsizetype point = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Only the first point is taken as one; a second falls to the digit test and refuses the
        // text, so "5.4.1" gives no value.
        if (c == u'.' && point < 0)
            point = i;
        else if (!isDigit(text[i]))
            return std::nullopt;
        // The narrowing loses nothing, since only ASCII digits and a point get this far.
        bytes[i] = char(c);
    }
    // Refuses ".5" and "5.", which from_chars would read. A lone "." fails as well, being at both
    // ends.
    if (point == 0 || point == text.size() - 1) return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so a point is the decimal sign whatever the machine's
    // settings.
    const auto [end, error] = std::from_chars(bytes, bytes + text.size(), value);
    if (error != std::errc() || end != bytes + text.size()) return std::nullopt;
    return value;
}

MeterLine faulty(const QString& fault) {
    MeterLine line;
    line.kind = MeterLine::Faulty;
    line.fault = fault;
    return line;
}

// Writes the doses and carbohydrate of Events lines; its recordsets open on first use. A dose of
// the same time, kind and units, or carbohydrate of the same time and grams, stored before or by
// this import, is counted as stored or repeated instead.
class EventWriter {
  public:
    explicit EventWriter(store::Database& db) : db_(db) {}

    void write(const MeterLine& line, ImportResult& result) {
        // Put off to the first Events line, so an import holding only readings never reads the
        // stored doses and meals.
        if (!loaded_) loadStored();
        const qint64 seconds = line.time.toSecsSinceEpoch();
        for (const ImportedDose& dose : line.doses) {
            // Units the diary does not hold are counted and left out, while the rest of the file
            // goes on. They are tested before the map, so a refused dose is never counted as
            // stored or repeated.
            if (!types::IsDoseUnits(dose.units)) {
                ++result.refusedDoses;
                continue;
            }
            // The insert both asks and records: when it fails, the flag of the entry already there
            // tells where that came from, true for this import (repeated) and false for the store
            // (already stored).
            if (const auto [at, added] = doses_.insert({{seconds, dose.kind, dose.units}, true}); !added) {
                ++(at->second ? result.dosesRepeated : result.dosesStored);
                continue;
            }
            result.doseKeys.push_back(writer_.addDose(line.time, dose.units, dose.kind));
            ++result.doses;
        }
        if (line.carbohydrate && *line.carbohydrate > 0) {
            // Grams are part of the key, so 20 g and 35 g at one time are two meals, while 20 g
            // twice at that time is one meal and one repeat.
            if (const auto [at, added] = carbohydrate_.insert({{seconds, *line.carbohydrate}, true});
                !added) {
                ++(at->second ? result.carbohydrateRepeated : result.carbohydrateStored);
            } else {
                result.mealKeys.push_back(writer_.addCarbohydrateMeal(line.time, *line.carbohydrate));
                ++result.carbohydrate;
            }
        }
    }

  private:
    // Every stored dose, and every meal of the logged-carbohydrate food: a few a day, read once.
    void loadStored() {
        // Set before the reads, as the early return below for a missing food must also count as
        // loaded.
        loaded_ = true;
        auto doses = db_.openRecordset(QStringLiteral("Select DoseTime, DoseKind, Units from InsulinDoses"),
                                       store::Cursor::ForwardOnly);
        for (; !doses->eof(); doses->moveNext()) {
            const store::FieldValue time = doses->field(0);
            const std::optional<double> kind = doses->field(1).number();
            const std::optional<double> units = doses->field(2).number();
            // Rows with a missing or unreadable value cannot match a dose from the file and are
            // passed over. The key must be built as in write(): whole seconds, kind as int, units
            // compared exactly.
            if (time.kind == store::FieldValue::Date && kind && units)
                doses_.insert({{time.integer, int(*kind), *units}, false});
        }
        const std::optional<qint32> food = diary::StoredLoggedCarbohydrateFood(db_);
        // With no logged-carbohydrate food there can be no meals of it to match, so the map stays
        // empty and every first entry in the file is new.
        if (!food) return;
        auto meals = db_.openRecordset(
            QStringLiteral("Select m.MealTime, c.Quantity from Meals as m join MealContent as c "
                           "on c.MealID = m.MealNo where c.NDB_No = ?"),
            {*food}, store::Cursor::ForwardOnly);
        for (; !meals->eof(); meals->moveNext()) {
            const store::FieldValue time = meals->field(0);
            const std::optional<double> grams = meals->field(1).number();
            if (time.kind == store::FieldValue::Date && grams)
                carbohydrate_.insert({{time.integer, *grams}, false});
        }
    }

    store::Database& db_;
    diary::LoggedEventWriter writer_{db_};
    bool loaded_ = false;
    // Time, kind and units; time and grams: true for those this import added.
    std::map<std::tuple<qint64, int, double>, bool> doses_;
    std::map<std::pair<qint64, double>, bool> carbohydrate_;
};

// A fresh result, so that counts gathered before the cancel are not reported for work that was not
// committed.
ImportResult Cancelled() {
    ImportResult result;
    result.cancelled = true;
    return result;
}

} // namespace

// Gives a default MeterLine for a line that is no record, a Faulty one for a dated line that
// cannot be read, else a Reading. The line "12/03/2024","08:15:00",5.4 becomes 5.4 at 08:15 on 12
// March 2024.
MeterLine ParseMeterLine(QStringView line) {
    if (line.isEmpty()) return {};
    // Only the first three fields matter, split at every comma: the date is judged with its quotes.
    const QList<QStringView> fields = csv::SplitViews(line);
    const qsizetype count = fields.size();

    // The date decides whether the line is a record at all. Header lines and other text without
    // one are passed over in silence; from here on each shortcoming is a fault, so no dated line
    // is lost unnoticed.
    const std::optional<QDate> date = meterDate(fields[0]);
    if (!date) return {};
    if (count < 3) return faulty(QStringLiteral("too few fields (a date, a time and a level are needed)"));
    const std::optional<QTime> time = meterTime(fields[1]);
    if (!time)
        return faulty(QStringLiteral("the time \"%1\" is not a time of day (hh:mm:ss)")
                          .arg(Excerpt(fields[1].mid(1, 8))));
    if (fields[2].trimmed().isEmpty()) return faulty(QStringLiteral("the level is missing"));
    // The meter quotes every field after the level, so digits alone there are the decimals of a
    // level written with a comma ("5,4").
    const bool decimalComma =
        count > 3 && !fields[3].isEmpty() && std::all_of(fields[3].begin(), fields[3].end(), isDigit);
    // Joins the two halves again for the message: for 5,4 the fields are "5" and "4", and 1 + 1 +
    // 1 characters from the start of the first give "5,4". The pointer difference holds only while
    // the fields are views into this same line.
    const QStringView levelText =
        decimalComma ? line.mid(fields[2].data() - line.data(), fields[2].size() + 1 + fields[3].size())
                     : fields[2];
    // A decimal comma is always refused, never converted: reading only the third field would store
    // 5,4 as 5.
    const std::optional<double> level = decimalComma ? std::nullopt : plainLevel(levelText);
    if (!level) {
        // Only chooses the wording: a number in a form not taken, such as 5,4, is told apart from
        // text that is no number.
        const bool numeric = decimalComma || values::ParseNumber(levelText.toString());
        return faulty((numeric ? QStringLiteral("the level \"%1\" is not a plain number such as 5.4")
                               : QStringLiteral("the level \"%1\" is not a number"))
                          .arg(Excerpt(levelText)));
    }

    MeterLine reading;
    reading.kind = MeterLine::Reading;
    reading.time = values::MakeDate(*date, *time);
    reading.level = *level;
    return reading;
}

// The checks every layout shares, run by the import's sink on each record. It gives the line back
// unchanged or a Faulty one with the first problem found. Doses are not judged here: EventWriter
// counts unsuitable units instead of refusing the file.
MeterLine CheckReading(MeterLine line, const QDateTime& now) {
    if (line.kind == MeterLine::Events && line.carbohydrate) {
        // Logged grams are shown to one decimal, so less than 0.1 g would show as none.
        const double grams = *line.carbohydrate;
        QString problem = diary::checks::QuantityProblem(grams);
        if (problem.isEmpty() && grams < 0.1)
            problem = QStringLiteral("Carbohydrate of less than 0.1 g is not stored (%1 g).").arg(grams);
        return problem.isEmpty() ? line : faulty(problem);
    }
    // Skipped and Faulty lines and Events without carbohydrate pass through as they came.
    if (line.kind != MeterLine::Reading) return line;
    // Named as the file writes it, so the line can be found there.
    QString problem = line.levelMgDl ? diary::checks::LevelProblem(*line.levelMgDl, GlucoseUnit::MgPerDl)
                                     : diary::checks::LevelProblem(line.level);
    // Each check runs only when the ones before found nothing, so the message names one problem:
    // level first, then year, then a time too far ahead.
    if (problem.isEmpty()) problem = diary::checks::YearProblem(line.time);
    if (problem.isEmpty() && diary::checks::MoreThanADayAhead(line.time, now))
        problem = QStringLiteral("the reading's time, %1, is more than a day from now")
                      .arg(values::GeneralDate(line.time));
    return problem.isEmpty() ? line : faulty(problem);
}

ImportRefused::ImportRefused(qint64 lineNumber, const QString& fault, const QString& unit)
    : std::runtime_error(
          (lineNumber > 0 ? QStringLiteral("%1 %2: %3").arg(unit, QString::number(lineNumber), fault) : fault)
              .toStdString()),
      line_(lineNumber), fault_(fault) {}

QString ImportRefused::message() const {
    return QString::fromStdString(what());
}

// Carries both readings of one stamp so that a caller can put the choice to the user: 03/04/2024
// is 3 April day-month and 4 March month-day.
DateOrderOpen::DateOrderOpen(qint64 lineNumber, const QString& stampText, const QDateTime& dayMonth,
                             const QDateTime& monthDay)
    : ImportRefused(
          lineNumber,
          QStringLiteral("no day in the file is above 12 and nothing in it tells whether its dates are "
                         "day-month or month-day: \"%1\" is %2 read day-month and %3 read month-day")
              .arg(Excerpt(stampText), values::Format(dayMonth, QStringLiteral("dd mmm yyyy hh:mm")),
                   values::Format(monthDay, QStringLiteral("dd mmm yyyy hh:mm")))),
      stamp(stampText), asDayMonth(dayMonth), asMonthDay(monthDay) {}

// Returns "" for a regular file, else the reason it cannot be imported. The kind is checked by
// stat before anything is opened, because opening a named pipe for reading waits until some
// program writes to it.
QString MeterFileProblem(const QString& filePath) {
    struct stat st;
    if (filePath.isEmpty()) return FileMissingMessage;
    // ENOTDIR, a path that goes through something that is no folder, also means there is no such
    // file. Other errors, such as a denied permission, keep the system's own wording.
    if (::stat(output::NativeName(filePath).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? FileMissingMessage
                   : QStringLiteral("%1 cannot be read: %2")
                         .arg(filePath, QString::fromLocal8Bit(strerror(errno)));
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return QStringLiteral("%1 is a folder, not a meter file.").arg(filePath);
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("%1 is a named pipe (FIFO), not a meter file: save the export as a file and "
                              "import that.")
            .arg(filePath);
    return QStringLiteral("%1 is a device or socket, not a meter file.").arg(filePath);
}

QString NotMeterExportMessage(const QString& why) {
    return QStringLiteral("The file is not a meter export: ") + why;
}

namespace {

std::optional<FileStamp> openedState(const QFile& file) {
    return StampOfDescriptor(file.handle());
}

// Looks up the name afresh, while openedState follows the open descriptor. Both are needed at the
// end of an import: a file replaced under the same name leaves the descriptor's stamp as it was.
std::optional<FileStamp> pathState(const QString& path) {
    return StampOfPath(output::NativeName(path));
}

// Each pass over the file (recognising, survey, reading) moves the position, so the next must
// start again from byte 0.
void rewind(QIODevice& file) {
    if (!file.seek(0))
        throw std::runtime_error(
            QStringLiteral("The file cannot be read: %1").arg(file.errorString()).toStdString());
}

// The readings this import has given the store, a month of them at a time: one met again is
// repeated in the file. A month come back to is read again from the rows this import added (keys
// above those stored before it), so what is held stays a month, whatever the file's order.
class FileReadings {
  public:
    explicit FileReadings(store::Database& db) : db_(db) {
        auto rs = db_.openRecordset(QStringLiteral("Select max(BloodSugerNo) from BloodSugarLevels"),
                                    store::Cursor::ForwardOnly);
        // max() over an empty table gives one null row, hence 0 and a first new key of 1. The
        // object must be made before this import adds a reading, or that row would count as stored
        // before.
        firstNewKey_ = (rs->eof() || !rs->value(0).isValid() ? 0 : rs->value(0).toLongLong()) + 1;
    }

    // store() writes what is waiting for the store, so that a month read back holds it.
    bool repeated(const diary::Reading& r, const std::function<void()>& store) {
        const qint64 wall = r.time.toSecsSinceEpoch();
        // Division rounds toward zero, so times before 1970 are shifted to round down: -1 s gives
        // (-1 - 2678400 + 1) / 2678400 = -1. A plain division would give 0 and put it in the same
        // window as the times just after 1970, outside the range load() reads.
        const qint64 window = wall >= 0 ? wall / Span : (wall - Span + 1) / Span;
        if (window != window_) {
            // The first window needs no load, since this import has added no rows yet.
            if (window_) {
                // Must come before load(): readings still waiting in the batch are not in the
                // table. As each change of window empties the batch, what waits there is of the
                // current window only.
                store();
                load(window);
            }
            window_ = window;
        }
        // The offset is part of the key, so the same wall-clock time and level in both passes of a
        // repeated autumn hour are two readings.
        return !set_.insert({wall, r.utcOffset, r.mmol}).second;
    }

  private:
    static constexpr qint64 Span = 31 * 86400;

    // Replaces the set with the rows this import added between window * Span and the start of the
    // next window, which itself is left out.
    void load(qint64 window) {
        set_.clear();
        auto rs = db_.openRecordset(
            QStringLiteral("Select ReadingTime, UtcOffset, BloodSugerLevel from BloodSugarLevels where "
                           "BloodSugerNo >= ? and ReadingTime >= ? and ReadingTime < ?"),
            {firstNewKey_, values::DateOfSeconds(window * Span), values::DateOfSeconds((window + 1) * Span)},
            store::Cursor::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const store::FieldValue time = rs->field(0);
            const std::optional<double> offset = rs->field(1).number();
            const std::optional<double> level = rs->field(2).number();
            if (time.kind == store::FieldValue::Date && offset && level)
                set_.insert({time.integer, int(*offset), *level});
        }
    }

    store::Database& db_;
    qint64 firstNewKey_ = 1;
    std::optional<qint64> window_;
    std::set<std::tuple<qint64, int, double>> set_;
};

// Keeps one entry per reason with the place where it was first met; later lines only raise its
// count. The reasons are searched one by one, which suits a short list.
void countSkipped(std::vector<SkippedLines>& skipped, const QString& why, qint64 number,
                  const QString& unit) {
    for (SkippedLines& s : skipped)
        if (s.why == why) {
            ++s.count;
            return;
        }
    skipped.push_back({why, 1, number, unit});
}

// The bytes recognising a file looks at.
constexpr qint64 HeadBytes = 64 * 1024;

// A file opened for import: what recognising it looks at, and its text, which for a zipped export
// is the CSV inside, small enough to hold.
struct ExportText {
    // inner is given the address of unzipped, which is declared before it and filled only
    // afterwards; the buffer is opened once the bytes are there.
    ExportText(QFile& f, const QString& path) : file(f), inner(&unzipped) {
        head.path = path;
        // peek leaves the position at the start, so the lines below are read from the first byte.
        head.bytes = file.peek(HeadBytes);
        zipped = head.bytes.startsWith("PK\x03\x04");
        if (zipped) {
            unzipped = UnzippedExport(path);
            inner.open(QIODevice::ReadOnly);
        }
        // A database or JSON document is recognised by its path and first bytes, so its lines stay
        // empty. Zipped content skips this test because head.bytes are then those of the archive.
        if (!zipped && !ReadsAsLines(head.bytes)) return;
        MeterLines lines(text());
        QStringView line;
        while (head.lines.size() < HeaderSearchLines && lines.next(line))
            head.lines << line.toString();
    }
    // The stream all line reading must use: the unpacked CSV for a zip, else the file itself. It
    // belongs to this object or to the caller's QFile, so both must outlive the import loop.
    QIODevice& text() { return zipped ? static_cast<QIODevice&>(inner) : file; }

    QFile& file;
    FileHead head;
    bool zipped = false;
    QByteArray unzipped;
    QBuffer inner;
};

} // namespace

namespace {

// "Read as a Dexcom Clarity export.", "Read as an xDrip+ CSV export."
QString ReadAs(const QString& layout) {
    // Goes by sound, so "x" counts as a vowel ("an xDrip+"). The layout must not be empty, as its
    // first character is read; both callers check that.
    const bool vowel = QString::fromLatin1("AEIOUx").contains(layout[0]);
    return QStringLiteral("Read as %1 %2.").arg(vowel ? QStringLiteral("an") : QStringLiteral("a"), layout);
}

} // namespace

// Tells what an import would read the file as, without touching a database. A refusal comes back
// as its message, and a file that cannot be opened or read gives "".
QString RecognisedLayout(const QString& filePath) {
    QFile file;
    if (!MeterFileProblem(filePath).isEmpty() || !output::OpenForReading(file, filePath).isEmpty()) return {};
    try {
        ExportText source(file, filePath);
        const QString name = DetectFileFormat(source.head)->name();
        if (!name.isEmpty()) return ReadAs(source.zipped ? name + QStringLiteral(", zipped") : name);
        // An empty name is also what a file in no known layout gets, so the first lines are
        // compared with known lookalikes before it is called the meter's own export.
        const QString looksLike = Lookalike(source.head.lines);
        return looksLike.isEmpty() ? QStringLiteral("Read as the meter's own export.")
                                   : UnrecognisedFileMessage(looksLike);
    } catch (const ImportRefused& refused) {
        return refused.message();
    } catch (const std::exception&) {
        return {};
    }
}

ImportResult ImportMeterFile(const QString& databasePath, const QString& filePath,
                             const ImportOptions& options) {
    if (const QString problem = MeterFileProblem(filePath); !problem.isEmpty())
        throw ImportRefused(0, problem);
    // A name from the command line is opened by its bytes, which Qt may not be able to spell.
    QFile file;
    if (const QString why = output::OpenForReading(file, filePath); !why.isEmpty())
        throw std::runtime_error(
            QStringLiteral("The file %1 cannot be read: %2").arg(filePath, why).toStdString());
    // Taken before the first byte is read, so that a change at any time during the import shows in
    // the comparison at the end.
    const std::optional<FileStamp> opened = openedState(file);
    // One moment for the whole import, so every record is judged against the same "a day ahead".
    const QDateTime now = Clock::now();

    ExportText source(file, filePath);
    const FileHead& head = source.head;
    QIODevice& text = source.text();
    const std::unique_ptr<FormatReader> format = DetectFileFormat(head);
    // The survey is a full extra pass over the text, made before the database is opened;
    // endSurvey() may throw when the date order stays open.
    if (format->surveys()) {
        rewind(text);
        MeterLines lines(text);
        QStringView line;
        while (lines.next(line))
            format->survey(line, lines.lineNumber());
        format->endSurvey(options);
    }
    rewind(text);

    // Serves both as the end point for progress and as the number of bytes the line loop must have
    // read when it finishes.
    const qint64 total = source.zipped ? source.unzipped.size() : opened ? qint64(opened->size) : 0;
    constexpr qint64 progressStep = 4096;
    // Without a progress callback the import always goes on; a callback that returns false cancels
    // it.
    auto goOn = [&](qint64 done) { return !options.progress || options.progress(done, total); };

    auto db = store::Database::open(databasePath);
    store::Transaction transaction(*db);
    // Readings go to the store in batches, so memory does not grow with the file.
    constexpr size_t batchSize = 4096;
    diary::ReadingStore store(*db);
    diary::LocalOffsets offsets;
    FileReadings inFile(*db);
    std::vector<diary::Reading> batch;
    batch.reserve(batchSize);
    EventWriter events(*db);
    ImportResult result;
    // Also handed to FileReadings, which calls it when the month changes, so it must work on a
    // batch of any size and leave it empty.
    auto storeBatch = [&] {
        diary::AddResult added = store.add(batch, options.keepKeys);
        result.added += added.added;
        result.alreadyStored += added.alreadyStored;
        result.readings.insert(result.readings.end(), added.records.begin(), added.records.end());
        batch.clear();
    };
    result.bound = options.after;
    result.format = format->name();
    if (!goOn(0)) return Cancelled();
    qint64 readings = 0;
    // Every record of every layout takes this one way to the store.
    const RecordSink take = [&](const MeterLine& read, qint64 number, const QString& unit) {
        const MeterLine line = CheckReading(read, now);
        // One faulty record ends the whole import, and the exception leaves before the commit, so
        // no part of the file is kept.
        if (line.kind == MeterLine::Faulty) throw ImportRefused(number, line.fault, unit);
        // A skipped line without a reason, such as one with neither dose nor carbohydrate, is not
        // worth telling and goes uncounted.
        if (line.kind == MeterLine::Skipped && !line.skipped.isEmpty())
            countSkipped(result.skipped, line.skipped, number, unit);
        // Doses and carbohydrate at or before the bound are dropped without a count; atOrBefore is
        // for readings alone.
        if (line.kind == MeterLine::Events && (!options.after || *options.after < line.time))
            events.write(line, result);
        if (line.kind != MeterLine::Reading) return;
        // Counted before the bound and the repeats are sorted out, so finish() judges what the
        // file holds, not what was new in it.
        ++readings;
        // Offsets follow the file's order, so a repeated autumn hour is told apart.
        const int offset = line.utcOffset ? *line.utcOffset : offsets.at(line.time);
        // Stands after the offset is worked out, so readings left out by the bound still take part
        // in the file's order. A reading exactly at the bound is left out.
        if (options.after && !(*options.after < line.time)) {
            ++result.atOrBefore;
            return;
        }
        diary::Reading r;
        r.time = line.time;
        r.utcOffset = offset;
        r.mmol = line.level;
        r.source = line.source;
        r.storedEarlierAs = line.earlierLevel;
        r.comment = line.comment;
        // Asked before the reading joins the batch: this call may store and empty the batch, and
        // the new reading belongs to the window that follows.
        if (inFile.repeated(r, storeBatch)) {
            ++result.repeated;
            return;
        }
        batch.push_back(std::move(r));
        if (batch.size() == batchSize) storeBatch();
    };
    // A reader of whole files reports no byte count, so the size comparison below passes for it
    // and the stamps alone show a change.
    qint64 bytesRead = total;
    if (format->readsWholeFile()) {
        // Given the path and not the open file; the pathState comparison below covers what that
        // name now leads to.
        format->readFile(filePath, take);
    } else {
        MeterLines lines(text);
        QStringView line;
        while (lines.next(line)) {
            const qint64 lineNumber = lines.lineNumber();
            format->readLine(line, lineNumber, take);
            // Asked once every 4096 lines, so a callback costs little and a cancel still takes
            // effect during a long file.
            if (lineNumber % progressStep == 0 && !goOn(lines.bytesRead())) return Cancelled();
        }
        bytesRead = lines.bytesRead();
    }
    result.notes = format->notes;
    // Lets the layout refuse the file as a whole, for instance by its number of readings, while
    // nothing is committed.
    format->finish(readings);
    // The descriptor and the path must both still match the first stamp, and the lines must have
    // covered exactly the expected bytes. A file still being written could otherwise be stored in
    // part as if complete.
    if (!opened || openedState(file) != opened || pathState(filePath) != opened || bytesRead != total)
        throw ImportRefused(
            0, QStringLiteral("The file changed while it was read, so it was not imported. Import "
                              "it again once the program that writes it has finished."));
    // Stores the rest that never filled a batch; without it a file of 5000 new readings in one
    // month would lose the last 904.
    storeBatch();
    // The last chance to cancel, with every row written but not yet committed.
    if (!goOn(total)) return Cancelled();
    // Read inside the transaction, after the last write, so the stamps describe the rows as this
    // import leaves them.
    if (options.keepKeys) {
        result.doseRecords =
            diary::StampsOf(*db, QStringLiteral("InsulinDoses"), QStringLiteral("DoseNo"), result.doseKeys);
        result.mealRecords =
            diary::StampsOf(*db, QStringLiteral("Meals"), QStringLiteral("MealNo"), result.mealKeys);
    }
    transaction.commit();
    return result;
}

QString ProposedLowerBound(const QString& databasePath) {
    auto db = store::Database::open(databasePath);
    auto rs = db->openRecordset(QStringLiteral("LastBldReading"));
    if (rs->eof()) return {};
    // The text holds no seconds, so a bound read back from it may lie earlier in the same minute
    // than the last reading itself.
    return values::Format(rs->value(QStringLiteral("LastReading")), QStringLiteral("dd/mm/yyyy hh:mm"));
}

// False only for text that is no date. Empty text is true with no bound, meaning the whole file is
// wanted.
bool ParseLowerBound(const QString& text, std::optional<QDateTime>& bound) {
    // Cleared first, so a failed parse never leaves an earlier bound in place.
    bound.reset();
    if (text.trimmed().isEmpty()) return true;
    const std::optional<QDateTime> parsed = values::ParseDate(text);
    if (!parsed) return false;
    bound = parsed;
    return true;
}

QString ReadingsAddedMessage(qint64 count) {
    return QStringLiteral("%1 readings added").arg(count);
}

namespace {

QString counted(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

QString ReadingsAndDosesAddedMessage(qint64 readings, qint64 doses) {
    return QStringLiteral("%1 readings and %2 added").arg(readings).arg(counted(doses, "dose", "doses"));
}

QString ReadingsAddedMessage(const ImportResult& result) {
    // Doses are named as soon as any were met, even when none was added, so that "0 doses added"
    // shows beside those stored, repeated or refused.
    const bool withDoses = result.doses || result.refusedDoses || result.dosesStored || result.dosesRepeated;
    // ", 3 already stored", or with doses ", 3 readings and 1 dose already stored"; "" for none.
    const auto others = [&](qint64 readings, qint64 doses, const QString& what) {
        if (!readings && !doses) return QString();
        if (!withDoses) return QStringLiteral(", %1 %2").arg(readings).arg(what);
        return QStringLiteral(", %1 readings and %2 %3")
            .arg(readings)
            .arg(counted(doses, "dose", "doses"), what);
    };
    // With 12 added and 3 stored this gives "12 readings added, 3 already stored"; with 2 doses
    // added and 1 stored, "12 readings and 2 doses added, 3 readings and 1 dose already stored".
    QString out = withDoses ? ReadingsAndDosesAddedMessage(result.added, result.doses)
                            : ReadingsAddedMessage(result.added);
    out += others(result.alreadyStored, result.dosesStored, QStringLiteral("already stored"));
    out += others(result.repeated, result.dosesRepeated, QStringLiteral("repeated in the file"));
    for (const SkippedLines& s : result.skipped)
        out += QStringLiteral("; %1 skipped (%2 %3: %4)")
                   .arg(s.unit == QLatin1String("Line") ? counted(s.count, "line", "lines")
                                                        : counted(s.count, "record", "records"),
                        s.unit.toLower(), QString::number(s.firstLine), s.why);
    return out;
}

QString ImportReport(const ImportResult& result, const QString& lineEnd, const QString& liftBound) {
    QString count = ReadingsAddedMessage(result);
    // Explains an empty result only when the bound is the cause: no reading or dose was added,
    // stored or repeated, and at least one reading fell at or before it. liftBound tells the user
    // how to remove the bound.
    if (result.added == 0 && result.doses == 0 && result.alreadyStored == 0 && result.dosesStored == 0 &&
        result.repeated == 0 && result.atOrBefore > 0 && result.bound) {
        // Seconds are shown only when the bound has some, so a reading in the same minute does not
        // seem to be wrongly left out.
        const QString pattern = result.bound->time().second() != 0 ? QStringLiteral("dd/mm/yyyy hh:mm:ss")
                                                                   : QStringLiteral("dd/mm/yyyy hh:mm");
        count += QStringLiteral(": every reading in the file is at or before ") +
                 values::Format(*result.bound, pattern) + QStringLiteral(" (") + liftBound + QLatin1Char(')');
    }
    QStringList lines{count};
    if (!result.format.isEmpty()) lines << ReadAs(result.format);
    lines << result.notes;
    // Appears also when nothing new was added, so a second import of the same file says "0
    // carbohydrate entries added as meals of logged carbohydrate, 3 already stored."
    if (result.carbohydrate || result.carbohydrateStored || result.carbohydrateRepeated) {
        QString entries =
            counted(result.carbohydrate, "carbohydrate entry", "carbohydrate entries") +
            (result.carbohydrate == 1 ? QStringLiteral(" added as a meal of logged carbohydrate")
                                      : QStringLiteral(" added as meals of logged carbohydrate"));
        if (result.carbohydrateStored)
            entries += QStringLiteral(", %1 already stored").arg(result.carbohydrateStored);
        if (result.carbohydrateRepeated)
            entries += QStringLiteral(", %1 repeated in the file").arg(result.carbohydrateRepeated);
        lines << entries + QLatin1Char('.');
    }
    if (result.refusedDoses)
        lines << QStringLiteral("%1 left out: a dose is 0.5 to 100 units in steps of 0.5.")
                     .arg(counted(result.refusedDoses, "dose", "doses"));
    return lines.join(lineEnd);
}

} // namespace meterimport
