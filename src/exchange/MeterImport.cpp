#include "exchange/MeterImport.h"

#include "exchange/MeterFormats.h"

#include "store/Database.h"
#include "store/TypeNames.h"
#include "ui/core/Csv.h"
#include "ui/core/OutputFile.h"
#include "ui/core/Values.h"

#include <QFile>
#include <charconv>
#include <cstring>
#include <sqlite3.h>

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

// A level of plain digits and a point ("5.4"), read as the number reader reads it; any other
// level goes to values::ParseNumber.
// make bench: with ParseNumber for every level the import misses 1.3x the sqlite3 shell's time.
std::optional<double> plainLevel(QStringView text) {
    char bytes[32];
    if (text.isEmpty() || text.size() > qsizetype(sizeof bytes)) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!(isDigit(text[i]) || c == u'.')) return std::nullopt;
        bytes[i] = char(c);
    }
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

// Lines in the text, a last line without a line end included.
qint64 lineCount(const QByteArray& bytes) {
    qint64 lines = 0;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        const void* newline = std::memchr(p, '\n', size_t(end - p));
        ++lines;
        if (!newline) break;
        p = static_cast<const char*>(newline) + 1;
    }
    return lines;
}

// Writes the doses and carbohydrate of Events lines; its recordsets open on first use.
class EventWriter {
  public:
    explicit EventWriter(store::Database& db) : db_(db) {}

    void write(const MeterLine& line, ImportResult& result) {
        for (const ImportedDose& dose : line.doses) {
            if (!types::IsDoseUnits(dose.units)) {
                ++result.refusedDoses;
                continue;
            }
            if (!doses_)
                doses_ = db_.openRecordset(QStringLiteral("Select * from InsulinDoses where DoseNo = -1"));
            doses_->addNew();
            doses_->setValue(QStringLiteral("DoseTime"), line.time);
            doses_->setValue(QStringLiteral("Units"), dose.units);
            doses_->setValue(QStringLiteral("DoseKind"), dose.kind);
            doses_->update();
            result.doseKeys.push_back(sqlite3_last_insert_rowid(db_.handle()));
            ++result.doses;
        }
        if (line.carbohydrate && *line.carbohydrate > 0) {
            result.mealKeys.push_back(addCarbohydrateMeal(line.time, *line.carbohydrate));
            ++result.carbohydrate;
        }
    }

  private:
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
            food_ = carbohydrateFood();
        }
        meals_->addNew();
        meals_->setValue(QStringLiteral("MealTime"), when);
        meals_->setValue(QStringLiteral("MealDescription"), mealTypeAt(when.time()));
        meals_->setValue(QStringLiteral("Insulin Dosage"), 0);
        meals_->update();
        const qint64 mealNo = sqlite3_last_insert_rowid(db_.handle());
        content_->addNew();
        content_->setValue(QStringLiteral("MealID"), mealNo);
        content_->setValue(QStringLiteral("NDB_No"), food_);
        content_->setValue(QStringLiteral("Quantity"), grams);
        content_->update();
        return mealNo;
    }

    // The logged-carbohydrate food, added below the smallest key as user foods are when missing.
    qint32 carbohydrateFood() {
        auto found = db_.openRecordset(
            QStringLiteral("Select NDB_No from NutritionalInformation where Shrt_Desc = ? order by NDB_No"),
            {LoggedCarbohydrateFood});
        if (!found->eof()) return found->value(0).toInt();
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
    std::unique_ptr<store::Recordset> doses_, meals_, content_;
    qint32 food_ = 0;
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
        return faulty(
            QStringLiteral("the time \"%1\" is not a time of day (hh:mm:ss)").arg(fields[1].mid(1, 8)));
    std::optional<double> level = plainLevel(fields[2]);
    const QString levelText = level ? QString() : fields[2].toString();
    if (!level && levelText.trimmed().isEmpty()) return faulty(QStringLiteral("the level is missing"));
    if (!level) level = values::ParseNumber(levelText);
    if (!level) return faulty(QStringLiteral("the level \"%1\" is not a number").arg(levelText));

    MeterLine reading;
    reading.kind = MeterLine::Reading;
    reading.time = values::MakeDate(*date, *time);
    reading.level = *level;
    return reading;
}

ImportRefused::ImportRefused(qint64 lineNumber, const QString& fault)
    : std::runtime_error(
          (lineNumber > 0 ? QStringLiteral("Line %1: %2").arg(lineNumber).arg(fault) : fault).toStdString()),
      line_(lineNumber), fault_(fault) {}

QString ImportRefused::message() const {
    return QString::fromStdString(what());
}

bool MeterFileExists(const QString& filePath) {
    return output::IsRegularFile(filePath);
}

ImportResult ImportMeterFile(const QString& databasePath, const QString& filePath,
                             const ImportOptions& options) {
    // A name from the command line is opened by its bytes, which Qt may not be able to spell.
    QFile file;
    if (const QString why = output::OpenForReading(file, filePath); !why.isEmpty())
        throw std::runtime_error(QStringLiteral("The file %1 cannot be read: %2").arg(filePath, why).toStdString());
    const QByteArray bytes = NormaliseMeterText(file.readAll());
    file.close();
    const std::unique_ptr<FormatReader> format = DetectMeterFormat(bytes);

    const qint64 total = lineCount(bytes);
    constexpr qint64 progressStep = 4096;
    auto goOn = [&](qint64 done) { return !options.progress || options.progress(done, total); };

    auto db = store::Database::open(databasePath);
    store::Transaction transaction(*db);
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    const int timeField = rs->fieldIndex(QStringLiteral("ReadingTime"));
    const int levelField = rs->fieldIndex(QStringLiteral("BloodSugerLevel"));
    const int typeField = rs->fieldIndex(QStringLiteral("ReadingType"));
    const int commentField = rs->fieldIndex(QStringLiteral("Comment"));
    EventWriter events(*db);
    ImportResult result;
    result.bound = options.after;
    if (format) {
        result.format = format->name();
        result.notes = format->notes;
    }
    if (!goOn(0)) return Cancelled();
    qint64 lineNumber = 0;
    qint64 datedLines = 0;      // of the meter's own layout
    qint64 foreignDateLine = 0; // the first line with a date in another layout
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        qsizetype length = end - start;
        const char* chars = bytes.constData() + start;
        if (length > 0 && chars[length - 1] == '\r') --length;
        ++lineNumber;
        start = end + 1;

        const QString text = QString::fromLatin1(chars, length);
        const MeterLine line = format ? format->read(text, lineNumber) : ParseMeterLine(text);
        if (line.kind == MeterLine::Faulty) throw ImportRefused(lineNumber, line.fault);
        if (!format && !datedLines) {
            if (line.kind == MeterLine::Reading)
                ++datedLines;
            else if (!foreignDateLine && HoldsForeignDate(text))
                foreignDateLine = lineNumber;
        }
        if (line.kind == MeterLine::Events && (!options.after || *options.after < line.time))
            events.write(line, result);
        if (line.kind == MeterLine::Reading && (!options.after || *options.after < line.time)) {
            rs->addNew();
            rs->setValue(timeField, line.time);
            rs->setValue(levelField, line.level);
            rs->setValue(typeField, 0);
            if (!line.comment.isNull()) rs->setValue(commentField, line.comment);
            rs->update();
            result.keys.push_back(sqlite3_last_insert_rowid(db->handle()));
            ++result.added;
        } else if (line.kind == MeterLine::Reading) {
            ++result.atOrBefore;
        }
        if (lineNumber % progressStep == 0 && !goOn(lineNumber)) return Cancelled();
    }
    if (!format && !datedLines && foreignDateLine) throw ImportRefused(0, UnrecognisedFileMessage());
    if (!goOn(total)) return Cancelled();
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

QString ImportReport(const ImportResult& result, const QString& lineEnd, const QString& liftBound) {
    QString count = result.doses || result.refusedDoses
                        ? ReadingsAndDosesAddedMessage(result.added, result.doses)
                        : ReadingsAddedMessage(result.added);
    if (result.added == 0 && result.doses == 0 && result.atOrBefore > 0 && result.bound) {
        const QString pattern = result.bound->time().second() != 0 ? QStringLiteral("dd/mm/yyyy hh:mm:ss")
                                                                   : QStringLiteral("dd/mm/yyyy hh:mm");
        count += QStringLiteral(": every reading in the file is at or before ") +
                 values::Format(*result.bound, pattern) + QStringLiteral(" (") + liftBound + QLatin1Char(')');
    }
    QStringList lines{count};
    if (!result.format.isEmpty()) lines << QStringLiteral("Read as a %1.").arg(result.format);
    lines << result.notes;
    if (result.carbohydrate)
        lines << QStringLiteral("%1 carbohydrate entries added as meals of logged carbohydrate.")
                     .arg(result.carbohydrate);
    if (result.refusedDoses)
        lines << QStringLiteral("%1 doses left out: a dose is 0.5 to 100 units in steps of 0.5.")
                     .arg(result.refusedDoses);
    return lines.join(lineEnd);
}

} // namespace meterimport
