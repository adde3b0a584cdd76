// A diary made before the dose log: the first open adds the log and changes nothing else.
#include "store/Database.h"
#include "support/CliRun.h"
#include "support/FaultVfs.h"
#include "support/TableDump.h"
#include "support/TestDb.h"
#include "support/Unwritable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using store::Database;

namespace {

// Names both the test data file and, without its extension, the folder that holds the expected
// reports.
const QString OldDiary = QStringLiteral("diary_without_dose_log.mdb");

// The file is opened without text mode, so line ends are compared as they are stored. If it cannot
// be opened the test is marked as failed and carries on with an empty array.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    return f.readAll();
}

// Every schema object and every row, as text, read with the plain engine.
QStringList Dump(const QString& path, const QString& skipTable = {}) {
    sqlite3* db = nullptr;
    // Read-only and without Database::open, which would add the dose log to the very file being
    // examined.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    // Each row becomes one string with its fields joined by "|", and every field is followed by
    // ":" and SQLite's type number. A text field reads like "table:3", which the loop further down
    // depends on.
    auto rows = [&](const QString& sql) {
        QStringList out;
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &s, nullptr), SQLITE_OK)
            << qPrintable(sql);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList fields;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                fields << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))) +
                              QLatin1Char(':') + QString::number(sqlite3_column_type(s, c));
            out << fields.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
        return out;
    };
    QStringList out;
    // Filtering on tbl_name drops a skipped table together with its indexes. Names beginning with
    // sqlite_ belong to the engine and are left out. Sorting by name keeps two dumps comparable
    // whatever order the objects were created in.
    const QStringList objects =
        rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema WHERE tbl_name <> '%1' "
                            "AND name NOT LIKE 'sqlite_%' ORDER BY name")
                 .arg(skipTable));
    out << objects;
    for (const QString& o : objects)
        if (o.startsWith(QLatin1String("table:"))) {
            // Takes the second field of the schema row and cuts off its type number, so
            // "table:3|Meals:3|..." gives Meals.
            const QString name = o.section(QLatin1Char('|'), 1, 1).section(QLatin1Char(':'), 0, 0);
            out << rows(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(name));
        }
    // Each statement was finalized in the lambda; sqlite3_close refuses to close a connection that
    // still has open statements.
    sqlite3_close(db);
    return out;
}

class OldDiaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test works on its own copy, since opening a diary changes it and the test data
        // must stay as it was.
        path = dir.filePath(QStringLiteral("Nutrition.mdb"));
        ASSERT_TRUE(QFile::copy(testDataPath(OldDiary), path));
        // QFile::copy carries the permissions over, so a copy of write-protected test data could
        // not be upgraded without this.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    QTemporaryDir dir;
    QString path;
};

} // namespace

TEST_F(OldDiaryTest, FirstOpenAddsTheDoseLogAndKeepsEveryRow) {
    const QByteArray before = DumpSeedRows(path);
    {
        // The inner block lets go of the database before the file is dumped again.
        auto db = Database::open(path);
        EXPECT_TRUE(db->hasTable(QStringLiteral("InsulinDoses")));
        const std::vector<QString> columns = db->tableColumns(QStringLiteral("InsulinDoses"));
        // The order of the columns is checked too, not just their names.
        EXPECT_EQ(columns, (std::vector<QString>{"DoseNo", "DoseTime", "Units", "DoseKind", "InsulinName",
                                                 "Comment", "RecordId", "ChangedAt", "UtcOffset"}));
    }
    // The whole difference is the heading of a table without rows; a changed, lost or added row
    // elsewhere would break the equality.
    EXPECT_EQ(DumpSeedRows(path), before + "InsulinDoses\n");
    // Opened again, it is left as it is.
    const QByteArray upgraded = Dump(path).join(QLatin1Char('\n')).toUtf8();
    // The second open finds the log in place. The full dump, schema included, must not differ, so
    // the upgrade may not run twice.
    Database::open(path);
    EXPECT_EQ(Dump(path).join(QLatin1Char('\n')).toUtf8(), upgraded);
}

TEST_F(OldDiaryTest, AFailedUpgradeLeavesTheDiaryAsItWasAndTheNextOpenAddsTheLog) {
    const QStringList before = Dump(path);
    {
        // The scope ends with this block, so the dump and the retry below run outside the fault
        // setup.
        faultvfs::DefaultScope scope;
        faultvfs::Arm(faultvfs::Op::Write, 1, true);
        EXPECT_THROW(Database::open(path), store::DbError);
        // Shows that the error came with the injected write fault having gone off, not from some
        // other reason for the open to fail.
        EXPECT_TRUE(faultvfs::Fired());
    }
    EXPECT_EQ(Dump(path), before);
    // The failed attempt must leave nothing that makes the next open take the upgrade for done.
    EXPECT_TRUE(Database::open(path)->hasTable(QStringLiteral("InsulinDoses")));
}

TEST_F(OldDiaryTest, EveryReportAndExportIsUnchangedAfterTheUpgrade) {
    // Upgrades the file first, so every report and export below reads a diary that has the empty
    // log.
    Database::open(path);
    const QString expected = testDataPath(QStringLiteral("diary_without_dose_log/"));
    for (const char* report : {"basic", "daily", "stats", "summary-metrics", "diary", "summary", "insulin"}) {
        const CliRun run = RunCli({"--db", path, "report", report, "--styles"});
        EXPECT_EQ(run.code, 0) << report << qPrintable(run.err);
        // Compared as bytes with the stored text, so spacing and line ends count as well.
        EXPECT_EQ(run.out.toUtf8(), ReadAll(expected + report + ".txt")) << report;
    }
    for (const char* what : {"readings", "meals"}) {
        const QString out = dir.filePath(QStringLiteral("export.csv"));
        // Both rounds use the same file name. Removing it keeps the meals check from reading the
        // readings export if nothing is written.
        QFile::remove(out);
        EXPECT_EQ(RunCli({"--db", path, "export", what, out}).code, 0) << what;
        EXPECT_EQ(ReadAll(out), ReadAll(expected + "export-" + what + ".csv")) << what;
    }
}

TEST_F(OldDiaryTest, ReadOnlyDiaryIsReadWithoutTheLogAndLeftAsItIs) {
    const QByteArray bytes = ReadAll(path);
    Unwritable lock(path);
    // Where the protection does not take effect, the test would exercise an ordinary upgrade, so
    // it is skipped.
    if (!lock.ok()) GTEST_SKIP() << "the file cannot be made unwritable here";
    // The open must succeed without the table instead of throwing because the upgrade cannot be
    // written.
    EXPECT_FALSE(Database::open(path)->hasTable(QStringLiteral("InsulinDoses")));
    const CliRun run = RunCli({"--db", path, "report", "insulin", "--styles"});
    EXPECT_EQ(run.code, 0) << qPrintable(run.err);
    // The same expected text serves the upgraded diary in the test above: a missing log and an
    // empty one give the same report.
    EXPECT_EQ(run.out.toUtf8(), ReadAll(testDataPath(QStringLiteral("diary_without_dose_log/insulin.txt"))));
    EXPECT_EQ(ReadAll(path), bytes);
}

TEST(NewDiary, HasTheDoseLogWithItsChecks) {
    TestDb t;
    auto db = Database::open(t.path());
    // The rows go in by plain SQL, so what refuses them is the table itself and not a check in the
    // entry or import code. Units are a QVariant so that text can be tried too.
    auto add = [&](const QVariant& units, int kind) {
        try {
            db->execute(QStringLiteral("INSERT INTO InsulinDoses(DoseTime, Units, DoseKind) VALUES(?, ?, ?)"),
                        {QDateTime(QDate(2024, 3, 1), QTime(8, 0)), units, kind});
            return true;
        } catch (const store::DbError&) {
            return false;
        }
    };
    // Both ends of the range, 0.5 and 100, are accepted, and so is kind 4, the highest one.
    EXPECT_TRUE(add(0.5, 1));
    EXPECT_TRUE(add(100.0, 2));
    EXPECT_TRUE(add(7.5, 4));
    EXPECT_FALSE(add(0.0, 1));
    // 100.5 is a proper multiple of 0.5, so the upper limit alone refuses it; 2.3 is within the
    // range and fails on the step.
    EXPECT_FALSE(add(100.5, 1));
    EXPECT_FALSE(add(2.3, 1));
    EXPECT_FALSE(add(QStringLiteral("two"), 1));
    // Two units are acceptable, so these two rows fail on the kind, just above and just below 1 to
    // 4.
    EXPECT_FALSE(add(2.0, 5));
    EXPECT_FALSE(add(2.0, 0));
}
