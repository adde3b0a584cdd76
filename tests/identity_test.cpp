// Records known by an id of their own rather than a reused row key; a diary made before the ids
// gains them on first open with every output unchanged; and one process's second look at the
// file leaves the locks of its open connections alone.
#include "diary/Readings.h"
#include "store/Database.h"
#include "support/CliRun.h"
#include "support/FaultVfs.h"
#include "support/TableDump.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using store::Database;

namespace {

// These tests pin down how diary records carry an identity apart from their row key: an id, a
// change stamp and a UTC offset. The helpers write readings through diary::Readings and read the
// identity columns back by plain SQL, so the checks rest on what the file holds. One fixture works
// on a private copy of a diary without those columns, and each of its tests has the upgrade run as
// a side effect of Database::open. The last test keeps a cursor open while other connections to
// the same file come and go.
const QDateTime Morning(QDate(2024, 6, 3), QTime(7, 30));

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    return f.readAll();
}

struct Identity {
    QString id;
    qint64 changedAt = 0;
    QVariant offset;
};

// The table and key names are pasted into the SQL as bracketed identifiers, while the row number
// is bound. With no such row the result is an empty id and a stamp of 0, so a missing record fails
// the id checks instead of stopping the test.
Identity IdentityOf(Database& db, const QString& table, const QString& key, qint64 row) {
    auto rs = db.openRecordset(
        QStringLiteral("Select RecordId, ChangedAt, UtcOffset from [%1] where [%2] = ?").arg(table, key),
        {row});
    if (rs->eof()) return {};
    return {rs->value(0).toString(), rs->value(1).toLongLong(), rs->value(2)};
}

// The highest key is that of the row just inserted only because nothing else writes to the table
// in between.
qint64 LastKey(Database& db, const QString& table, const QString& key) {
    auto rs = db.openRecordset(QStringLiteral("Select max([%1]) from [%2]").arg(key, table));
    return rs->value(0).toLongLong();
}

void AddReading(const QString& path, double mmol, const QDateTime& when, const QString& comment = {}) {
    diary::Readings(path).add({mmol, when, 0, comment});
}

} // namespace

// Both diaries are new, so each first reading gets row key 1; only the id can tell the two apart.
TEST(RecordIdentity, EveryNewRecordHasAnIdOfItsOwnEvenWhereRowKeysCollide) {
    TestDb one, two;
    AddReading(one.path(), 5.4, Morning);
    AddReading(two.path(), 5.4, Morning);
    auto a = Database::open(one.path());
    auto b = Database::open(two.path());
    const Identity first = IdentityOf(*a, "BloodSugarLevels", "BloodSugerNo", 1);
    const Identity second = IdentityOf(*b, "BloodSugarLevels", "BloodSugerNo", 1);
    // The pattern is a random (version 4) UUID in lower case: the third group starts with 4 and
    // the fourth with 8, 9, a or b. With its 32 digits and 4 hyphens it has the 36 characters
    // checked for meals and doses below.
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(first.id).hasMatch()) << qPrintable(first.id);
    EXPECT_NE(first.id, second.id);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(std::abs(now - first.changedAt), 60000);
    // The offset is stored in minutes while Qt gives seconds, so two hours ahead of UTC is 7200 /
    // 60 = 120. It is the offset at the time of the reading, which summer time can make differ
    // from today's.
    EXPECT_EQ(first.offset.toInt(), Morning.offsetFromUtc() / 60);

    // Meals and doses as well, whoever writes them.
    a->execute(
        QStringLiteral("INSERT INTO Meals(MealTime, MealDescription, [Insulin Dosage]) VALUES(?, 1, 4)"),
        {Morning});
    // Neither INSERT names an identity column, so the id has to come from the store and not from
    // the code that writes the row.
    a->execute(QStringLiteral("INSERT INTO InsulinDoses(DoseTime, Units, DoseKind) VALUES(?, 2.5, 1)"),
               {Morning});
    EXPECT_EQ(IdentityOf(*a, "Meals", "MealNo", LastKey(*a, "Meals", "MealNo")).id.size(), 36);
    EXPECT_EQ(IdentityOf(*a, "InsulinDoses", "DoseNo", LastKey(*a, "InsulinDoses", "DoseNo")).id.size(), 36);
}

TEST(RecordIdentity, AChangeIsStampedAndADeleteLeavesATombstoneThatAnUndoTakesBack) {
    TestDb t;
    AddReading(t.path(), 5.4, Morning);
    auto db = Database::open(t.path());
    const Identity before = IdentityOf(*db, "BloodSugarLevels", "BloodSugerNo", 1);
    // A stamp of 1 lies far below any current time in milliseconds, so the check that the next
    // update raised it does not depend on the clock having moved since the insert.
    db->execute(QStringLiteral("UPDATE BloodSugarLevels SET ChangedAt = 1 WHERE BloodSugerNo = 1"));
    db->execute(QStringLiteral("UPDATE BloodSugarLevels SET Comment = 'after a run' WHERE BloodSugerNo = 1"));
    const Identity changed = IdentityOf(*db, "BloodSugarLevels", "BloodSugerNo", 1);
    EXPECT_EQ(changed.id, before.id);
    EXPECT_GT(changed.changedAt, 1);
    // Changes within one millisecond still get stamps of their own.
    qint64 last = changed.changedAt;
    // The type alternates between 0 and 1, so each pass writes another value than the pass before.
    // Twenty quick updates can share a millisecond, and the stamp must still rise strictly.
    for (int i = 0; i < 20; ++i) {
        db->execute(QStringLiteral("UPDATE BloodSugarLevels SET ReadingType = ? WHERE BloodSugerNo = 1"),
                    {i % 2});
        const qint64 now = IdentityOf(*db, "BloodSugarLevels", "BloodSugerNo", 1).changedAt;
        EXPECT_GT(now, last);
        last = now;
    }

    diary::Readings readings(t.path());
    const diary::UndoStep step = readings.remove({1});
    // Gives the table named by the tombstone, or an empty string when the record has none, so one
    // lambda serves before and after the undo.
    auto tombstone = [&] {
        auto rs = db->openRecordset(QStringLiteral("Select TableName from Tombstones where RecordId = ?"),
                                    {before.id});
        return rs->eof() ? QString() : rs->value(0).toString();
    };
    EXPECT_EQ(tombstone(), "BloodSugarLevels");
    diary::ApplyUndo(step);
    EXPECT_EQ(IdentityOf(*db, "BloodSugarLevels", "BloodSugerNo", 1).id, before.id);
    EXPECT_EQ(tombstone(), QString());
}

class DiaryBeforeIds : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.filePath(QStringLiteral("Nutrition.mdb"));
        ASSERT_TRUE(QFile::copy(testDataPath(QStringLiteral("diary_before_identity.mdb")), path));
        // QFile::copy takes over the permissions of its source, and a read-only copy could not be
        // upgraded.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(DiaryBeforeIds, FirstOpenGivesEveryRecordAnIdAndKeepsEveryRow) {
    // The rows must be dumped before the first open, because opening is what changes the file.
    const QByteArray before = DumpSeedRows(path);
    Database::open(path);
    EXPECT_EQ(DumpSeedRows(path), before);
    for (const char* table : {"BloodSugarLevels", "Meals", "InsulinDoses"}) {
        const qint64 rows =
            faultvfs::CountOf(path, qPrintable(QStringLiteral("SELECT count(*) FROM %1").arg(table)));
        EXPECT_GT(rows, 0) << table;
        // count(DISTINCT) skips nulls, so equality with the row count rules out both missing and
        // shared ids: three rows with two alike would give 2. The check above that there are rows
        // keeps an empty table from passing.
        EXPECT_EQ(
            faultvfs::CountOf(path, qPrintable(QStringLiteral("SELECT count(DISTINCT RecordId) FROM %1 WHERE "
                                                              "ChangedAt > 0 AND UtcOffset IS NOT NULL")
                                                   .arg(table))),
            rows)
            << table;
    }
    // Opened again, it is left as it is.
    const QByteArray upgraded = DumpDiaryRows(path);
    Database::open(path);
    EXPECT_EQ(DumpDiaryRows(path), upgraded);
}

TEST_F(DiaryBeforeIds, AFailedUpgradeLeavesTheDiaryAsItWas) {
    const QByteArray bytes = ReadAll(path);
    {
        // The scope closes before the checks that follow, so they and the second open run without
        // the injected fault.
        faultvfs::DefaultScope scope;
        faultvfs::Arm(faultvfs::Op::Write, 1, true);
        EXPECT_THROW(Database::open(path), store::DbError);
        EXPECT_TRUE(faultvfs::Fired());
    }
    EXPECT_EQ(faultvfs::IntegrityCheck(path), "ok");
    // A count of 0 shows that the new column is gone as well, not just the values in it.
    EXPECT_EQ(faultvfs::CountOf(path,
                                "SELECT count(*) FROM pragma_table_info('BloodSugarLevels') WHERE name = "
                                "'RecordId'"),
              0);
    Database::open(path);
    EXPECT_EQ(faultvfs::CountOf(path, "SELECT count(*) FROM BloodSugarLevels WHERE RecordId IS NULL"), 0);
}

TEST_F(DiaryBeforeIds, EveryReportAndExportIsUnchangedAfterTheUpgrade) {
    Database::open(path);
    const QString expected = testDataPath(QStringLiteral("diary_before_identity/"));
    for (const char* report :
         {"basic", "daily", "stats", "summary-metrics", "diary", "summary", "insulin", "agp", "doses"}) {
        const CliRun run = RunCli({"--db", path, "report", report, "--styles"});
        EXPECT_EQ(run.code, 0) << report << qPrintable(run.err);
        EXPECT_EQ(run.out.toUtf8(), ReadAll(expected + report + ".txt")) << report;
    }
    for (const char* what : {"readings", "meals", "doses"}) {
        const QString out = dir.filePath(QStringLiteral("export.csv"));
        // All three exports use one file name; without the removal, a run that wrote nothing would
        // be compared against the previous export.
        QFile::remove(out);
        EXPECT_EQ(RunCli({"--db", path, "export", what, out}).code, 0) << what;
        EXPECT_EQ(ReadAll(out), ReadAll(expected + "export-" + what + ".csv")) << what;
    }
}

namespace {
// The files of this process's descriptors that were deleted while open.
QStringList DeletedOpenFiles() {
    QStringList out;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Linux appends "(deleted)" to the link of a descriptor whose file was unlinked. Such a link
    // leads nowhere, and Qt lists broken links only under QDir::System.
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
        if (const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget(); target.endsWith("(deleted)"))
            out << target;
    return out;
}
} // namespace

// The correcting dialog holds the diary open; its jump to a date opens the file again. Another
// program's import and delete must not take the log from under it.
TEST(OpenDiaryLocks, ASecondOpenInTheProcessKeepsTheLocksOfTheFirst) {
    TestDb t;
    for (int i = 0; i < 5; ++i)
        AddReading(t.path(), 5.0 + i, Morning.addSecs(3600 * i));
    diary::ReadingCursor cursor(t.path());
    ASSERT_TRUE(cursor.jumpTo(Morning.date()));
    // This opens and closes the file a second time while the cursor holds it. Under POSIX locking,
    // closing any descriptor of a file drops all the locks the process has on it, including those
    // the cursor relies on.
    diary::Readings(t.path()).types(); // any command of the window opens the file too

    const QTemporaryDir files;
    const QString meter = WriteTestFile(files, "m.csv",
                                        "\"Meter\"\r\n\"Date\",\"Time\",\"mmol/L\"\r\n"
                                        "\"04/06/2024\",\"08:00:00\",6.2,\"\"\r\n");
    ASSERT_EQ(RunCli({"--db", t.path(), "import", meter}).code, 0);
    // The range covers the imported reading of 4 June, so the five of 3 June remain and the
    // cursor's last record still exists.
    ASSERT_EQ(
        RunCli({"--db", t.path(), "delete", "readings", "--from", "04/06/2024", "--to", "05/06/2024"}).code,
        0);
    // SQLite removes the write-ahead log when the last connection closes. A run that saw no lock
    // of the cursor would take itself for the last, and the cursor would go on writing to an
    // unlinked file.
    EXPECT_EQ(DeletedOpenFiles(), QStringList());

    cursor.last();
    cursor.correct(std::nullopt, QStringLiteral("seen at once"));
    // The report reads through a connection of its own, so the comment shows up only if the
    // cursor's write reached the shared diary.
    const CliRun basic = RunCli({"--db", t.path(), "report", "basic"});
    EXPECT_TRUE(basic.out.contains("seen at once")) << qPrintable(basic.out);
    EXPECT_EQ(faultvfs::IntegrityCheck(t.path()), "ok");
}
