// xDrip+: its CSV export (DAY;TIME;UDT_CGMS;BG_LEVEL;CH_GR;BOLUS;REMARK, local times, mg/dL) and
// its database export, a SQLite file opened read-only and never written.
#include "base/Csv.h"
#include "base/OutputFile.h"
#include "base/Values.h"
#include "exchange/MeterText.h"
#include "exchange/formats/Formats.h"
#include "store/TypeNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <sqlite3.h>

namespace meterimport::formats {
namespace {

// The first match wins where a name occurs twice; -1 stands for a column the export does not have.
int columnNamed(const QStringList& header, const char* name) {
    for (int i = 0; i < header.size(); ++i)
        if (header[i].trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// A column of -1 and a row too short for its column both give an empty view, so callers need no
// checks. The view points into the fields, which must outlive it.
QStringView cell(const QStringList& fields, int column) {
    return column >= 0 && column < fields.size() ? QStringView(fields[column]).trimmed() : QStringView();
}

// XDripCsv fills in the members from the header before any line is read. The reader overrides
// readLine, not just read, because read can return only one record for a line.
class XDripCsvReader : public FormatReader {
  public:
    // Counted from 1 like the line numbers readLine gets, so the header and whatever stands above
    // it are passed over.
    qint64 headerLine = 0;
    int day = -1, time = -1, sensor = -1, strip = -1, carbs = -1, bolus = -1;

    QString name() const override { return QStringLiteral("xDrip+ CSV export"); }
    MeterLine read(QStringView, qint64) override { return {}; }

    // A row may hold a sensor value, a strip value and a treatment at once.
    void readLine(QStringView line, qint64 number, const RecordSink& sink) override {
        if (number <= headerLine || line.trimmed().isEmpty()) return;
        const QString unit = QStringLiteral("Line");
        // The remark is the last column: a ';' in it makes more fields, all of them its own.
        const QStringList fields = csv::SplitLine(line, u';');
        values::DateRules rules;
        rules.separators = u".";
        rules.timeRequired = true;
        // Day and time are separate columns, joined with one space so that a single parse checks
        // both.
        const QString stamp = cell(fields, day).toString() + QLatin1Char(' ') + cell(fields, time).toString();
        const std::optional<QDateTime> when = values::ParseDate(stamp, rules);
        if (!when)
            return sink(
                records::Faulty(
                    QStringLiteral("\"%1\" is not a date (dd.mm.yyyy) and time (hh:mm)").arg(Excerpt(stamp))),
                number, unit);
        QString fault;
        // The four amounts share one fault, tested before anything is sent on. A bad bolus
        // therefore holds back the whole row, its good sensor value too, and no row is imported in
        // part.
        const auto sensorMgDl = records::Amount(cell(fields, sensor), QStringLiteral("sensor value"), fault);
        const auto stripMgDl =
            records::Amount(cell(fields, strip), QStringLiteral("blood glucose level"), fault);
        const auto grams = records::Amount(cell(fields, carbs), QStringLiteral("carbohydrate"), fault);
        const auto units = records::Amount(cell(fields, bolus), QStringLiteral("bolus"), fault);
        if (!fault.isEmpty()) return sink(records::Faulty(fault), number, unit);
        bool any = false;
        if (sensorMgDl) {
            sink(records::Reading(*when, *sensorMgDl, true, types::SensorHistory), number, unit);
            any = true;
        }
        if (stripMgDl) {
            sink(records::Reading(*when, *stripMgDl, true, types::MeterStrip), number, unit);
            any = true;
        }
        std::vector<ImportedDose> doses;
        // The columns read here hold no insulin name, so a bolus is taken as rapid. A bolus of 0
        // makes no dose.
        if (units.value_or(0) > 0) doses.push_back({*units, types::Rapid});
        // Insulin and carbs of a row stay together in one record. A row with sensor 120, strip
        // 118, 4 units and 30 g thus reaches the sink three times under the same line number: two
        // readings and one treatment.
        const MeterLine treatment =
            records::Events(*when, std::move(doses), grams.value_or(0) > 0 ? grams : std::nullopt);
        if (treatment.kind == MeterLine::Events) {
            sink(treatment, number, unit);
            any = true;
        }
        if (!any)
            sink(records::Skipped(QStringLiteral("a remark alone: remarks are not kept")), number, unit);
    }
};

// The database, opened read-only and immutable: nothing is written, not even a journal. The path
// is percent-encoded, so nothing in it can add a parameter to the URI.
struct Database {
    explicit Database(const QString& path) {
        // The slash is left unencoded to keep the path's folders, while a '?' becomes %3F.
        // SQLITE_OPEN_URI is needed for the two parameters to be understood. With immutable,
        // SQLite neither locks the file nor looks for changes, so it must stay unchanged while
        // open.
        const QByteArray uri =
            "file:" + output::NativeName(path).toPercentEncoding("/") + "?mode=ro&immutable=1";
        if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) !=
            SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails, and that one has to be closed
            // as well. Null afterwards marks the database as not open, and closing null in the
            // destructor does nothing.
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Database() { sqlite3_close(db); }
    // The object owns its handle; a copy would close it a second time.
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A database that did not open answers false, so XDripDatabase can ask without testing the
    // opening first.
    bool hasTable(const char* name) const {
        sqlite3_stmt* st = nullptr;
        if (!db || sqlite3_prepare_v2(
                       db, "select 1 from sqlite_master where type = 'table' and name = ? collate nocase", -1,
                       &st, nullptr) != SQLITE_OK)
            return false;
        // SQLITE_STATIC makes SQLite use the name without copying it, which holds because the
        // statement is finalized before this call returns.
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
        const bool found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        return found;
    }

    // Each row of a fixed query, its columns as text (none for Null).
    template <typename Row> void each(const char* sql, Row row) const {
        sqlite3_stmt* st = nullptr;
        // A table or column the query names but the file lacks fails here, before any row of this
        // query is handed on.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw ImportRefused(0,
                                NotMeterExportMessage(QStringLiteral("its tables cannot be read as an xDrip+ "
                                                                     "export's: %1.")
                                                          .arg(QString::fromUtf8(sqlite3_errmsg(db)))));
        // One vector serves all rows and is overwritten at the next step, so a callback must copy
        // what it wants to keep.
        std::vector<std::optional<QString>> columns(size_t(sqlite3_column_count(st)));
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // The type has to be asked before the text: fetching the text may convert the value,
            // after which its type is no longer defined.
            for (int i = 0; i < int(columns.size()); ++i)
                columns[size_t(i)] = sqlite3_column_type(st, i) == SQLITE_NULL
                                         ? std::nullopt
                                         : std::optional<QString>(QString::fromUtf8(
                                               reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
            // The key is column 0 as an integer, which is why each query selects rowid first.
            row(sqlite3_column_int64(st, 0), columns);
        }
        // Finalized ahead of the test, so the statement is released on the throwing path too. The
        // loop also ends on a read error, and anything but SQLITE_DONE must not pass for the end
        // of the table; rows before it have already reached the sink.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(QStringLiteral("The xDrip+ export cannot be read: %1")
                                         .arg(QString::fromUtf8(sqlite3_errmsg(db)))
                                         .toStdString());
    }

    sqlite3* db = nullptr;
};

class XDripDatabaseReader : public FormatReader {
  public:
    QString name() const override { return QStringLiteral("xDrip+ database export"); }
    MeterLine read(QStringView, qint64) override { return {}; }
    bool readsWholeFile() const override { return true; }

    void readFile(const QString& path, const RecordSink& sink) override {
        const Database db(path);
        using Row = std::vector<std::optional<QString>>;
        // Column 0 is the row's key, the number a refusal names; 1 the time in ms since 1970 UTC.
        const auto at = [](const Row& row, QString& fault) -> std::optional<qint64> {
            // Stays false for a Null timestamp too, so that becomes a fault with an empty
            // quotation instead of the year 1970.
            bool ok = false;
            const qint64 ms = row[1] ? row[1]->toLongLong(&ok) : 0;
            if (!ok)
                fault = QStringLiteral("the timestamp \"%1\" is not a time")
                            .arg(Excerpt(row[1].value_or(QString())));
            return ok ? std::optional<qint64>(ms) : std::nullopt;
        };
        // BgReadings and BloodTest have the same shape, so one function reads both; the source
        // alone tells sensor from strip.
        const auto glucose = [&](const char* sql, const QString& unit, int source) {
            db.each(sql, [&](qint64 key, const Row& row) {
                QString fault;
                const std::optional<qint64> ms = at(row, fault);
                const auto mgdl =
                    records::Amount(row[2].value_or(QString()), QStringLiteral("glucose value"), fault);
                // This test also guards *ms below: a missing time always comes with a fault.
                if (!fault.isEmpty()) return sink(records::Faulty(fault), key, unit);
                // xDrip+ keeps a reading it could not calculate as 0.
                if (!mgdl || *mgdl == 0)
                    return sink(records::Skipped(QStringLiteral("no glucose value")), key, unit);
                MeterLine line = records::Reading({}, *mgdl, true, source);
                SetInstant(line, *ms, std::nullopt);
                sink(line, key, unit);
            });
        };
        // Read without asking for the table, as XDripDatabase accepts no file that lacks it. The
        // other two tables are optional.
        glucose("select rowid, timestamp, calculated_value from BgReadings order by timestamp",
                QStringLiteral("BgReadings row"), types::SensorHistory);
        if (db.hasTable("BloodTest"))
            glucose("select rowid, timestamp, mgdl from BloodTest order by timestamp",
                    QStringLiteral("BloodTest row"), types::MeterStrip);
        if (!db.hasTable("Treatments")) return;
        const QString unit = QStringLiteral("Treatments row");
        db.each("select rowid, timestamp, carbs, insulin, insulinJSON from Treatments order by timestamp",
                [&](qint64 key, const Row& row) {
                    QString fault;
                    const std::optional<qint64> ms = at(row, fault);
                    const auto grams =
                        records::Amount(row[2].value_or(QString()), QStringLiteral("carbs"), fault);
                    const auto units =
                        records::Amount(row[3].value_or(QString()), QStringLiteral("insulin"), fault);
                    std::vector<ImportedDose> doses;
                    // One object per injection, each of its insulin; the total alone without them.
                    const QJsonArray injections =
                        QJsonDocument::fromJson(row[4].value_or(QString()).toUtf8()).array();
                    // Injections of 6 and 10 units become two doses, each with the kind of its own
                    // insulin, and a total of 16 beside them is not added again. Entries without a
                    // positive number are passed over.
                    for (const QJsonValue& injection : injections) {
                        const double n = injection[QLatin1String("units")].toDouble();
                        if (n > 0)
                            doses.push_back(
                                {n, records::KindOfInsulin(injection[QLatin1String("insulin")].toString())});
                    }
                    // Used only when no injection gave a dose, or the insulin would count twice.
                    // The total names no insulin, so it is taken as rapid.
                    if (doses.empty() && units.value_or(0) > 0) doses.push_back({*units, types::Rapid});
                    // Must come before *ms is read further down; nothing of the row has been sent
                    // on by then.
                    if (!fault.isEmpty()) return sink(records::Faulty(fault), key, unit);
                    MeterLine line =
                        records::Events({}, std::move(doses), grams.value_or(0) > 0 ? grams : std::nullopt);
                    if (line.kind != MeterLine::Events)
                        return sink(records::Skipped(QStringLiteral("a treatment without insulin or carbs")),
                                    key, unit);
                    SetInstant(line, *ms, std::nullopt);
                    sink(line, key, unit);
                });
    }
};

} // namespace

std::unique_ptr<FormatReader> XDripCsv(const QStringList& firstLines) {
    for (qsizetype i = 0; i < firstLines.size(); ++i) {
        // Lines ahead of the header are passed over. Only DAY and TIME must come first; the
        // remaining columns are found by name, in any order.
        if (!firstLines[i].startsWith(u"DAY;TIME;", Qt::CaseInsensitive)) continue;
        const QStringList header = csv::SplitLine(firstLines[i], u';');
        auto r = std::make_unique<XDripCsvReader>();
        r->headerLine = i + 1;
        r->day = columnNamed(header, "DAY");
        r->time = columnNamed(header, "TIME");
        r->sensor = columnNamed(header, "UDT_CGMS");
        r->strip = columnNamed(header, "BG_LEVEL");
        r->carbs = columnNamed(header, "CH_GR");
        r->bolus = columnNamed(header, "BOLUS");
        // One glucose column is enough. Carbs and bolus may both be absent, since a column of -1
        // reads as empty cells.
        if (r->sensor < 0 && r->strip < 0) return nullptr;
        return r;
    }
    return nullptr;
}

std::unique_ptr<FormatReader> XDripDatabase(const FileHead& head) {
    // The signature is 15 characters and a closing zero byte; the length of 16 is given so that
    // the zero is compared too.
    if (!head.bytes.startsWith(QByteArrayView("SQLite format 3\0", 16))) return nullptr;
    // This Database is a temporary, closed again at the end of the condition; the reader opens the
    // file anew in readFile. A file that cannot be opened is declined here like one without the
    // table.
    if (!Database(head.path).hasTable("BgReadings")) return nullptr;
    return std::make_unique<XDripDatabaseReader>();
}

} // namespace meterimport::formats
