// The files of other tools: xDrip+ (CSV, zipped CSV, database), Nightscout entries and
// treatments, Tidepool, Dexcom Clarity's tab-delimited text, LibreView in German, mySugr.
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "diary/ReadingStore.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/PrintQString.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace meterimport;
using values::MakeDate;

namespace {

// Imports files of other diabetes tools into new test diaries and compares what is stored, and the
// messages, with tables of expected values. Each file goes in through ImportMeterFile, and Stored
// and Doses then read the diary back, so the check covers storing as well as parsing. Sample files
// come from the test data, while the database export and the malformed files are written into a
// temporary folder first. Where an Expected has no offset, LocalOffset supplies the machine's own,
// so those cases follow the zone the tests run in.
struct Expected {
    QDateTime time; // the wall clock the person saw
    double mmol;
    int source;
    std::optional<int> offset; // minutes east of UTC, where the file tells it
};

// The tests compare the result by index, so they count on the readings coming earliest first; the
// range from 1990 to 2100 takes in the dates the tables expect.
std::vector<diary::Reading> Stored(const QString& path) {
    auto db = store::Database::open(path);
    return diary::ReadingStore(*db).between(QDate(1990, 1, 1), QDate(2100, 1, 1));
}

QStringList Doses(const QString& path) {
    QStringList out;
    // In the pattern mm is the month after dd/ and the minutes after hh:, so 5 March at 07:30
    // becomes "05/03 07:30".
    for (const doselog::LoggedDose& d : diary::InsulinLog(path).doses())
        out << values::Format(d.when, "dd/mm hh:mm") + " " + doselog::UnitsText(d.units) + " " +
                   types::DoseKindName(d.kind);
    return out;
}

// The local offset of this machine at a wall-clock time, for files that give none.
int LocalOffset(const QDateTime& wall) {
    // Only the date and the clock of wall are used and read anew as local time, which gives the
    // offset in force on that day, summer time included. Qt counts it in seconds and the diary in
    // minutes: one hour east is 3600 / 60 = 60.
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime).offsetFromUtc() / 60;
}

// An xDrip+ database export as the app writes it, with rows given as SQL.
QString XDripDatabase(const QTemporaryDir& dir, const char* rows) {
    const QString path = dir.filePath("export.sqlite");
    // The name is fixed, so a second call for the same folder finds the earlier export; left
    // there, its tables would make the create statements fail.
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    const QByteArray sql =
        QByteArray("create table BgReadings (_id integer primary key, timestamp integer, "
                   "calculated_value real, uuid text);"
                   "create table BloodTest (_id integer primary key, timestamp integer, mgdl real, uuid "
                   "text);"
                   "create table Treatments (_id integer primary key, timestamp integer, carbs real, "
                   "insulin real, insulinJSON text, uuid text);") +
        rows;
    char* error = nullptr;
    // EXPECT rather than ASSERT, as the fatal form returns without a value and does not compile in
    // a function that returns one. error stays null on success, hence the guard before it is
    // printed.
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

QByteArray Hash(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Labels the date and clock of utc as UTC instead of converting them, whatever zone the argument
// carries: 2024-03-05 13:30 gives 1709645400000.
qint64 Ms(const QDateTime& utc) {
    return QDateTime(utc.date(), utc.time(), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

TEST(OtherToolsImport, EachFileIsReadThroughTheOneImport) {
    const QDateTime t = MakeDate(2024, 3, 5, 7, 0);
    const QDateTime s = MakeDate(2024, 3, 5, 14, 30);
    const struct {
        const char* file;
        const char* layout;
        // Values a file gives in mg/dL are written as a division by 18.016, so 112 stands for
        // about 6.217 mmol/L and no rounded figure enters the comparison.
        std::vector<Expected> readings; // earliest first
        QStringList doses;
        qint64 carbohydrate;
        const char* skipped; // the first skipped reason, or nullptr
    } cases[] = {
        {"xdrip.csv",
         "xDrip+ CSV export",
         {{t, 112 / 18.016, types::SensorHistory, {}},
          {t.addSecs(300), 118 / 18.016, types::SensorHistory, {}},
          {t.addSecs(300), 121 / 18.016, types::MeterStrip, {}}},
         {"05/03 07:30 4.5 Rapid"},
         1,
         "1 line skipped (line 5: a remark alone: remarks are not kept)"},
        {"xdrip.zip",
         "xDrip+ CSV export",
         {{t, 112 / 18.016, types::SensorHistory, {}},
          {t.addSecs(300), 118 / 18.016, types::SensorHistory, {}},
          {t.addSecs(300), 121 / 18.016, types::MeterStrip, {}}},
         {"05/03 07:30 4.5 Rapid"},
         1,
         nullptr},
        {"nightscout_entries.json",
         "Nightscout entries / treatments file",
         {{s, 112 / 18.016, types::SensorHistory, 60},
          {s.addSecs(300), 118 / 18.016, types::SensorHistory, 60},
          {s.addSecs(600), 121 / 18.016, types::MeterStrip, 60}}, // the offset of its dateString
         {},
         0,
         "1 record skipped (entry 4: an entry of type \"cal\", which is not read)"},
        {"nightscout_treatments.json",
         "Nightscout entries / treatments file",
         {{MakeDate(2024, 3, 5, 11, 0), 6.2, types::MeterStrip, 60}},
         {"05/03 07:30 4.5 Rapid", "05/03 11:00 1.5 Correction", "05/03 22:00 14 Long-acting"},
         1,
         "1 record skipped (treatment 4: a treatment \"Note\" without insulin, carbs or a fingerstick)"},
        {"tidepool.json",
         "Tidepool export",
         {{s, 6.1, types::SensorHistory, 60}, {s.addSecs(600), 120 / 18.016, types::MeterStrip, 60}},
         {"05/03 07:30 4.5 Rapid", "05/03 22:00 14 Long-acting"},
         1,
         "1 record skipped (record 6: type \"basal\", which is not read)"},
        {"dexcom_tab_utf16.txt",
         "Dexcom Clarity export",
         {{s, 112 / 18.016, types::SensorHistory, {}},
          {s.addSecs(300), 118 / 18.016, types::SensorHistory, {}}},
         {"05/03 14:40 4.5 Rapid"},
         0,
         nullptr},
        {"libre_german.csv",
         "FreeStyle Libre / LibreView export",
         {{MakeDate(2024, 3, 13, 7, 58), 5.4, types::SensorHistory, {}},
          {MakeDate(2024, 3, 13, 8, 5), 6.1, types::SensorScan, {}},
          {MakeDate(2024, 3, 13, 8, 20), 5.9, types::MeterStrip, {}}},
         {"13/03 08:10 5.5 Rapid"},
         1,
         nullptr},
        {"mysugr.csv",
         "mySugr export",
         {{MakeDate(2017, 8, 7, 7, 30), 112 / 18.016, types::MeterStrip, {}},
          {MakeDate(2017, 8, 7, 21, 53, 24), 145 / 18.016, types::MeterStrip, {}}},
         {"07/08 07:30 5 Rapid", "07/08 22:00 14 Long-acting"},
         1,
         "1 line skipped (line 5: an entry without a reading, insulin or carbohydrate)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TestDb db;
        const ImportResult r = ImportMeterFile(db.path(), testDataPath(c.file), {});
        EXPECT_EQ(r.format, QString::fromLatin1(c.layout));
        const auto stored = Stored(db.path());
        // Fatal on a mismatch, because the loop uses one index for both lists and could run past
        // the end of the expected one.
        ASSERT_EQ(stored.size(), c.readings.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].time, c.readings[i].time) << i;
            EXPECT_DOUBLE_EQ(stored[i].mmol, c.readings[i].mmol) << i;
            EXPECT_EQ(stored[i].source, c.readings[i].source) << i;
            // An offset told by the file is expected as it is, such as 60 for the Nightscout
            // entries; otherwise the machine's offset at that reading's time counts, since it can
            // differ between the March and August samples.
            EXPECT_EQ(stored[i].utcOffset, c.readings[i].offset.value_or(LocalOffset(stored[i].time))) << i;
        }
        EXPECT_EQ(Doses(db.path()), c.doses);
        EXPECT_EQ(r.carbohydrate, c.carbohydrate);
        if (c.skipped) {
            EXPECT_TRUE(ReadingsAddedMessage(r).contains(QString::fromUtf8(c.skipped)))
                << qPrintable(ReadingsAddedMessage(r));
        }
        // Imported again, everything is stored already.
        const ImportResult again = ImportMeterFile(db.path(), testDataPath(c.file), {});
        EXPECT_EQ(again.added + again.doses + again.carbohydrate, 0);
        // Counts readings alone: for xdrip.csv it has to be 3, although the file also gave a dose
        // and a carbohydrate entry.
        EXPECT_EQ(again.alreadyStored, qint64(c.readings.size()));
    }
}

// The database export is read, never written: not a byte of it changes. Its rows are its own
// records, named by their table and key when one is refused.
TEST(OtherToolsImport, XDripDatabaseIsReadOnlyAndNamesTheRowRefused) {
    QTemporaryDir dir;
    const QDateTime utc = MakeDate(2024, 3, 5, 13, 30);
    // %3 serves twice, giving a sensor value and a strip test the same moment, and both have to be
    // kept. Of four glucose rows, BgReadings row 2 holds 0 and is skipped, which leaves the 3
    // readings of the message; the two treatments give the 2 doses.
    const QByteArray rows =
        QStringLiteral("insert into BgReadings values (1, %1, 112, 'a'), (2, %2, 0, 'b'), (3, %3, 118, 'c');"
                       "insert into BloodTest values (1, %3, 121, 'd');"
                       "insert into Treatments values (1, %1, 40, 4.5, null, 'e'),"
                       " (2, %2, null, 16, '[{\"insulin\":\"Tresiba\",\"units\":16.0}]', 'f');")
            .arg(Ms(utc))
            .arg(Ms(utc.addSecs(300)))
            .arg(Ms(utc.addSecs(600)))
            .toUtf8();
    const QString path = XDripDatabase(dir, rows.constData());
    const QByteArray before = Hash(path);
    // Makes an attempt to open the export for writing fail outright. The superuser is not bound by
    // this, so the hash comparison below is needed as well.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner));
    TestDb db;
    const ImportResult r = ImportMeterFile(db.path(), path, {});
    EXPECT_EQ(r.format, QStringLiteral("xDrip+ database export"));
    EXPECT_EQ(ReadingsAddedMessage(r),
              QStringLiteral(
                  "3 readings and 2 doses added; 1 record skipped (bgreadings row 2: no glucose value)"));
    EXPECT_EQ(Hash(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"export.sqlite"}); // no journal beside it
    const auto stored = Stored(db.path());
    ASSERT_EQ(stored.size(), 3u);
    const QDateTime wall = QDateTime(utc.date(), utc.time(), Qt::UTC).toLocalTime();
    EXPECT_EQ(stored[0].time, MakeDate(wall.date(), wall.time()));
    // Row 3 of BgReadings has the same time, so this also fixes the order: the sensor value first,
    // the strip test after it.
    EXPECT_EQ(stored[2].source, types::MeterStrip);
    EXPECT_EQ(Doses(db.path()).size(), 2);
    // The row names its insulin only in the JSON; Tresiba has to be recognised as long-acting.
    EXPECT_TRUE(Doses(db.path()).last().endsWith("16 Long-acting"));

    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // SQLite keeps text in a real column when it does not read as a number, so HIGH reaches the
    // import as text.
    const QString bad = XDripDatabase(dir, "insert into BgReadings values (7, 1709645400000, 'HIGH', 'a');");
    try {
        ImportMeterFile(db.path(), bad, {});
        ADD_FAILURE() << "imported";
    } catch (const ImportRefused& refused) {
        EXPECT_EQ(refused.message(),
                  QStringLiteral("BgReadings row 7: the glucose value \"HIGH\" is not a number"));
    }
}

// The one import path checks every layout's records alike and names the record refused.
TEST(OtherToolsImport, RecordsOutOfBoundsRefuseTheFileNamingTheRecord) {
    const struct {
        const char* name;
        QByteArray content;
        const char* refusal;
    } cases[] = {
        {"entries.json",
         "[{\"type\":\"sgv\",\"sgv\":112,\"date\":1709645400000},{\"type\":\"sgv\",\"sgv\":\"abc\",\"date\":"
         "1}]",
         "Entry 2: the sgv \"abc\" is not a number"},
        {"entries.json", "[{\"type\":\"sgv\",\"sgv\":2000,\"date\":1709645400000}]",
         "Entry 1: A blood-sugar level must be from 2 to 900 mg/dL, so 2000 is not stored"}, // as the file
                                                                                             // has it
        {"treatments.json",
         "[{\"eventType\":\"Meal Bolus\",\"created_at\":\"2024-03-05T06:30:00Z\",\"carbs\":6000}]",
         "Treatment 1: A food quantity must be above 0 and at most 5,000 g"},
        {"tidepool.json", "[{\"type\":\"cbg\",\"units\":\"mmol/L\",\"value\":6.1,\"time\":\"yesterday\"}]",
         "Record 1: the time \"yesterday\" is not a date and time"},
        {"broken.json", "[{\"type\":\"sgv\",\"sgv\":112,",
         "The file is not a meter export: its JSON cannot be read"},
        {"xdrip.csv", "DAY;TIME;UDT_CGMS;BG_LEVEL;CH_GR;BOLUS;REMARK\n05.03.2024;07:00;1x2;;;;\n",
         "Line 2: the sensor value \"1x2\" is not a number"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        TestDb db;
        try {
            ImportMeterFile(db.path(), WriteTestFile(dir, c.name, c.content), {});
            ADD_FAILURE() << "imported: " << c.content.toStdString();
        } catch (const ImportRefused& refused) {
            EXPECT_TRUE(refused.message().startsWith(QString::fromUtf8(c.refusal)))
                << qPrintable(refused.message());
        }
        // A refusal has to leave the diary without readings even when an earlier record was good:
        // in the first case entry 1 is a valid 112 and still must not be stored.
        EXPECT_TRUE(Stored(db.path()).empty());
    }
}
