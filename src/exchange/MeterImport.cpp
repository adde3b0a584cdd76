#include "exchange/MeterImport.h"

#include "exchange/MeterFormats.h"
#include "exchange/MeterText.h"

#include "base/Clock.h"
#include "base/Csv.h"
#include "base/OutputFile.h"
#include "base/Values.h"
#include "diary/ReadingStore.h"
#include "diary/ValueChecks.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <tuple>

namespace meterimport {
namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Digits at the given places and the separator everywhere else.
bool fitsPattern(QStringView text, QStringView pattern) {
    if (text.size() != pattern.size()) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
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
    const QStringView text = field.mid(1, 10);
    if (!fitsPattern(text, u"99/99/9999")) return std::nullopt;
    const QDate date(number(text, 6, 4), number(text, 3, 2), number(text, 0, 2));
    if (!date.isValid() || date.year() < 100) return std::nullopt;
    return date;
}

// Characters 2 to 9 of field 2: hh:mm:ss.
std::optional<QTime> meterTime(QStringView field) {
    const QStringView text = field.mid(1, 8);
    if (!fitsPattern(text, u"99:99:99")) return std::nullopt;
    const QTime time(number(text, 0, 2), number(text, 3, 2), number(text, 6, 2));
    if (!time.isValid()) return std::nullopt;
    return time;
}

// Digits, and a point with digits after it: what a meter writes ("5.4"). "5.", ".5", "1e1" and a
// decimal comma are refused rather than guessed at.
std::optional<double> plainLevel(QStringView text) {
    text = text.trimmed();
    char bytes[32];
    if (text.isEmpty() || text.size() > qsizetype(sizeof bytes)) return std::nullopt;
    qsizetype point = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'.' && point < 0)
            point = i;
        else if (!isDigit(text[i]))
            return std::nullopt;
        bytes[i] = char(c);
    }
    if (point == 0 || point == text.size() - 1) return std::nullopt;
    double value = 0;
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
// this import, is counted as stored instead.
class EventWriter {
  public:
    explicit EventWriter(store::Database& db) : db_(db) {}

    void write(const MeterLine& line, ImportResult& result) {
        if (!loaded_) loadStored();
        const qint64 seconds = line.time.toSecsSinceEpoch();
        for (const ImportedDose& dose : line.doses) {
            if (!types::IsDoseUnits(dose.units)) {
                ++result.refusedDoses;
                continue;
            }
            if (!doses_.insert({seconds, dose.kind, dose.units}).second) {
                ++result.dosesStored;
                continue;
            }
            if (!doseSet_)
                doseSet_ = db_.openRecordset(QStringLiteral("Select * from InsulinDoses where DoseNo = -1"));
            doseSet_->addNew();
            doseSet_->setValue(QStringLiteral("DoseTime"), line.time);
            doseSet_->setValue(QStringLiteral("Units"), dose.units);
            doseSet_->setValue(QStringLiteral("DoseKind"), dose.kind);
            doseSet_->update();
            result.doseKeys.push_back(sqlite3_last_insert_rowid(db_.handle()));
            ++result.doses;
        }
        if (line.carbohydrate && *line.carbohydrate > 0) {
            if (!carbohydrate_.insert({seconds, *line.carbohydrate}).second) {
                ++result.carbohydrateStored;
            } else {
                result.mealKeys.push_back(addCarbohydrateMeal(line.time, *line.carbohydrate));
                ++result.carbohydrate;
            }
        }
    }

  private:
    // Every stored dose, and every meal of the logged-carbohydrate food: a few a day, read once.
    void loadStored() {
        loaded_ = true;
        auto doses = db_.openRecordset(QStringLiteral("Select DoseTime, DoseKind, Units from InsulinDoses"),
                                       store::Cursor::ForwardOnly);
        for (; !doses->eof(); doses->moveNext()) {
            const store::FieldValue time = doses->field(0);
            const std::optional<double> kind = doses->field(1).number();
            const std::optional<double> units = doses->field(2).number();
            if (time.kind == store::FieldValue::Date && kind && units)
                doses_.insert({time.integer, int(*kind), *units});
        }
        food_ = storedCarbohydrateFood();
        if (!food_) return;
        auto meals = db_.openRecordset(
            QStringLiteral("Select m.MealTime, c.Quantity from Meals as m join MealContent as c "
                           "on c.MealID = m.MealNo where c.NDB_No = ?"),
            {*food_}, store::Cursor::ForwardOnly);
        for (; !meals->eof(); meals->moveNext()) {
            const store::FieldValue time = meals->field(0);
            const std::optional<double> grams = meals->field(1).number();
            if (time.kind == store::FieldValue::Date && grams) carbohydrate_.insert({time.integer, *grams});
        }
    }

    // The meal type by the time of day; the dose stays in the log, so the meal has none.
    static int mealTypeAt(const QTime& time) {
        const int hour = time.hour();
        if (hour >= 5 && hour < 11) return types::Breakfast;
        if (hour >= 11 && hour < 16) return types::Lunch;
        if (hour >= 16 && hour < 22) return types::Dinner;
        return types::Snack;
    }

    qint64 addCarbohydrateMeal(const QDateTime& when, double grams) {
        if (!meals_) {
            meals_ = db_.openRecordset(QStringLiteral("Select * from Meals where MealNo = -999999"));
            content_ = db_.openRecordset(QStringLiteral("Select * from MealContent where MealID = -999999"));
            if (!food_) food_ = addCarbohydrateFood();
        }
        meals_->addNew();
        meals_->setValue(QStringLiteral("MealTime"), when);
        meals_->setValue(QStringLiteral("MealDescription"), mealTypeAt(when.time()));
        meals_->setValue(QStringLiteral("Insulin Dosage"), 0);
        meals_->update();
        const qint64 mealNo = sqlite3_last_insert_rowid(db_.handle());
        content_->addNew();
        content_->setValue(QStringLiteral("MealID"), mealNo);
        content_->setValue(QStringLiteral("NDB_No"), *food_);
        content_->setValue(QStringLiteral("Quantity"), grams);
        content_->update();
        return mealNo;
    }

    std::optional<qint32> storedCarbohydrateFood() {
        auto found = db_.openRecordset(
            QStringLiteral("Select NDB_No from NutritionalInformation where Shrt_Desc = ? order by NDB_No"),
            {LoggedCarbohydrateFood});
        if (found->eof()) return std::nullopt;
        return found->value(0).toInt();
    }

    // Below the smallest key, as user foods are.
    qint32 addCarbohydrateFood() {
        auto least = db_.openRecordset(QStringLiteral("Min(NDB)"));
        const qint32 key = least->eof() || !least->value(0).isValid() ? -1 : least->value(0).toInt() - 1;
        auto food =
            db_.openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = -999999"));
        food->addNew();
        food->setValue(QStringLiteral("NDB_No"), key);
        food->setValue(QStringLiteral("Shrt_Desc"), LoggedCarbohydrateFood);
        food->setValue(QStringLiteral("Carbohydrt"), 100.0);
        food->setValue(QStringLiteral("Energ_Kcal"), 400.0);
        food->setValue(QStringLiteral("Tot_Lipid"), 0.0);
        food->setValue(QStringLiteral("Protein"), 0.0);
        food->setValue(QStringLiteral("Recipe"), 0);
        food->setValue(QStringLiteral("Ingredient"), 1);
        food->update();
        return key;
    }

    store::Database& db_;
    std::unique_ptr<store::Recordset> doseSet_, meals_, content_;
    std::optional<qint32> food_; // the logged-carbohydrate food
    bool loaded_ = false;
    std::set<std::tuple<qint64, int, double>> doses_;  // time, kind, units
    std::set<std::pair<qint64, double>> carbohydrate_; // time, grams
};

ImportResult Cancelled() {
    ImportResult result;
    result.cancelled = true;
    return result;
}

} // namespace

MeterLine ParseMeterLine(QStringView line) {
    if (line.isEmpty()) return {};
    // Only the first three fields matter, split at every comma: the date is judged with its quotes.
    const QList<QStringView> fields = csv::SplitViews(line);
    const qsizetype count = fields.size();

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
    const QStringView levelText =
        decimalComma ? line.mid(fields[2].data() - line.data(), fields[2].size() + 1 + fields[3].size())
                     : fields[2];
    const std::optional<double> level = decimalComma ? std::nullopt : plainLevel(levelText);
    if (!level) {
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

MeterLine CheckReading(MeterLine line, const QDateTime& now) {
    if (line.kind != MeterLine::Reading) return line;
    QString problem = diary::checks::LevelProblem(line.level);
    if (problem.isEmpty()) problem = diary::checks::YearProblem(line.time);
    if (problem.isEmpty() && diary::checks::MoreThanADayAhead(line.time, now))
        problem = QStringLiteral("the reading's time, %1, is more than a day from now")
                      .arg(values::GeneralDate(line.time));
    return problem.isEmpty() ? line : faulty(problem);
}

ImportRefused::ImportRefused(qint64 lineNumber, const QString& fault)
    : std::runtime_error(
          (lineNumber > 0 ? QStringLiteral("Line %1: %2").arg(lineNumber).arg(fault) : fault).toStdString()),
      line_(lineNumber), fault_(fault) {}

QString ImportRefused::message() const {
    return QString::fromStdString(what());
}

QString MeterFileProblem(const QString& filePath) {
    struct stat st;
    if (filePath.isEmpty()) return FileMissingMessage;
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

// What tells a file that changed from the one that was opened.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileState& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

FileState stateOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

std::optional<FileState> openedState(const QFile& file) {
    struct stat st;
    if (::fstat(file.handle(), &st) != 0) return std::nullopt;
    return stateOf(st);
}

std::optional<FileState> pathState(const QString& path) {
    struct stat st;
    if (::stat(output::NativeName(path).constData(), &st) != 0) return std::nullopt;
    return stateOf(st);
}

void rewind(QFile& file) {
    if (!file.seek(0))
        throw std::runtime_error(QStringLiteral("The file %1 cannot be read: %2")
                                     .arg(file.fileName(), file.errorString())
                                     .toStdString());
}

// Control characters other than a tab: binary data, or text in a wider encoding.
bool holdsControl(QStringView line) {
    return std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
}

} // namespace

ImportResult ImportMeterFile(const QString& databasePath, const QString& filePath,
                             const ImportOptions& options) {
    if (const QString problem = MeterFileProblem(filePath); !problem.isEmpty())
        throw ImportRefused(0, problem);
    // A name from the command line is opened by its bytes, which Qt may not be able to spell.
    QFile file;
    if (const QString why = output::OpenForReading(file, filePath); !why.isEmpty())
        throw std::runtime_error(
            QStringLiteral("The file %1 cannot be read: %2").arg(filePath, why).toStdString());
    const std::optional<FileState> opened = openedState(file);
    const QDateTime now = Clock::now();

    QStringList head;
    {
        MeterLines lines(file);
        QStringView line;
        while (head.size() < HeaderSearchLines && lines.next(line))
            head << line.toString();
    }
    const std::unique_ptr<FormatReader> format = DetectMeterFormat(head);
    if (format && format->surveys()) {
        rewind(file);
        MeterLines lines(file);
        QStringView line;
        while (lines.next(line))
            format->survey(line, lines.lineNumber());
        format->endSurvey();
    }
    rewind(file);
    MeterLines lines(file);

    const qint64 total = opened ? qint64(opened->size) : 0;
    constexpr qint64 progressStep = 4096;
    auto goOn = [&](qint64 done) { return !options.progress || options.progress(done, total); };

    auto db = store::Database::open(databasePath);
    store::Transaction transaction(*db);
    // Readings go to the store in batches, so memory does not grow with the file.
    constexpr size_t batchSize = 4096;
    diary::ReadingStore store(*db);
    diary::LocalOffsets offsets;
    std::vector<diary::Reading> batch;
    batch.reserve(batchSize);
    EventWriter events(*db);
    ImportResult result;
    auto storeBatch = [&] {
        diary::AddResult added = store.add(batch, options.keepKeys);
        result.added += added.added;
        result.alreadyStored += added.alreadyStored;
        result.readings.insert(result.readings.end(), added.records.begin(), added.records.end());
        batch.clear();
    };
    result.bound = options.after;
    if (format) {
        result.format = format->name();
        result.notes = format->notes;
    }
    if (!goOn(0)) return Cancelled();
    qint64 readings = 0;
    // Until the first reading, what the meter's own layout would make of the file.
    qint64 foreignDateLine = 0; // the first line with a date in another layout
    bool binary = false, ownLine = false, textLine = false;
    QStringView text;
    while (lines.next(text)) {
        const qint64 lineNumber = lines.lineNumber();
        const MeterLine line =
            CheckReading(format ? format->read(text, lineNumber) : ParseMeterLine(text), now);
        if (line.kind == MeterLine::Faulty) throw ImportRefused(lineNumber, line.fault);
        if (line.kind == MeterLine::Reading) {
            ++readings;
        } else if (!format && !readings) {
            binary = binary || holdsControl(text);
            ownLine = ownLine || text.startsWith(u'"');
            textLine = textLine || !text.trimmed().isEmpty();
            if (!foreignDateLine && HoldsForeignDate(text)) foreignDateLine = lineNumber;
        }
        if (line.kind == MeterLine::Events && (!options.after || *options.after < line.time))
            events.write(line, result);
        if (line.kind == MeterLine::Reading) {
            // Offsets follow the file's order, so a repeated autumn hour is told apart.
            const int offset = line.utcOffset ? *line.utcOffset : offsets.at(line.time);
            if (!options.after || *options.after < line.time) {
                diary::Reading& r = batch.emplace_back();
                r.time = line.time;
                r.utcOffset = offset;
                r.mmol = line.level;
                r.source = line.source;
                r.storedEarlierAs = line.earlierLevel;
                r.comment = line.comment;
                if (batch.size() == batchSize) storeBatch();
            } else {
                ++result.atOrBefore;
            }
        }
        if (lineNumber % progressStep == 0 && !goOn(lines.bytesRead())) return Cancelled();
    }
    if (!format && !readings) {
        if (binary)
            throw ImportRefused(0, NotMeterExportMessage(QStringLiteral("it holds binary data, not text.")));
        if (foreignDateLine || (textLine && !ownLine)) throw ImportRefused(0, UnrecognisedFileMessage());
    }
    if (!opened || openedState(file) != opened || pathState(filePath) != opened || lines.bytesRead() != total)
        throw ImportRefused(
            0, QStringLiteral("The file changed while it was read, so it was not imported. Import "
                              "it again once the program that writes it has finished."));
    storeBatch();
    if (!goOn(total)) return Cancelled();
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
    return values::Format(rs->value(QStringLiteral("LastReading")), QStringLiteral("dd/mm/yyyy hh:mm"));
}

bool ParseLowerBound(const QString& text, std::optional<QDateTime>& bound) {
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

QString ReadingsAndDosesAddedMessage(qint64 readings, qint64 doses) {
    return QStringLiteral("%1 readings and %2 doses added").arg(readings).arg(doses);
}

QString ReadingsAddedMessage(const ImportResult& result) {
    if (!(result.doses || result.refusedDoses || result.dosesStored)) {
        const QString added = ReadingsAddedMessage(result.added);
        if (!result.alreadyStored) return added;
        return added + QStringLiteral(", %1 already stored").arg(result.alreadyStored);
    }
    const QString added = ReadingsAndDosesAddedMessage(result.added, result.doses);
    if (!result.alreadyStored && !result.dosesStored) return added;
    return added + QStringLiteral(", %1 readings and %2 doses already stored")
                       .arg(result.alreadyStored)
                       .arg(result.dosesStored);
}

QString ImportReport(const ImportResult& result, const QString& lineEnd, const QString& liftBound) {
    QString count = ReadingsAddedMessage(result);
    if (result.added == 0 && result.doses == 0 && result.alreadyStored == 0 && result.dosesStored == 0 &&
        result.atOrBefore > 0 && result.bound) {
        const QString pattern = result.bound->time().second() != 0 ? QStringLiteral("dd/mm/yyyy hh:mm:ss")
                                                                   : QStringLiteral("dd/mm/yyyy hh:mm");
        count += QStringLiteral(": every reading in the file is at or before ") +
                 values::Format(*result.bound, pattern) + QStringLiteral(" (") + liftBound + QLatin1Char(')');
    }
    QStringList lines{count};
    if (!result.format.isEmpty()) lines << QStringLiteral("Read as a %1.").arg(result.format);
    lines << result.notes;
    if (result.carbohydrate || result.carbohydrateStored)
        lines << QStringLiteral("%1 carbohydrate entries added as meals of logged carbohydrate%2.")
                     .arg(result.carbohydrate)
                     .arg(result.carbohydrateStored
                              ? QStringLiteral(", %1 already stored").arg(result.carbohydrateStored)
                              : QString());
    if (result.refusedDoses)
        lines << QStringLiteral("%1 doses left out: a dose is 0.5 to 100 units in steps of 0.5.")
                     .arg(result.refusedDoses);
    return lines.join(lineEnd);
}

} // namespace meterimport
