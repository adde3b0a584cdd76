// A diary file that cannot be written, or that is deleted while the program has it open: reading
// goes on where the engine can, every write fails with a readable error, nothing crashes, and
// the file is left as it was.
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "diary/MealSave.h"
#include "diary/NewFood.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/CliRun.h"
#include "support/FaultVfs.h"
#include "support/TestDb.h"
#include "support/Unwritable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using faultvfs::CountOf;
using faultvfs::IntegrityCheck;

// Prepare stores the food row under this number and SaveAMeal puts the same number on its meal
// line, so the saved meal refers to a food that exists.
constexpr qint32 kFood = 990401;

// Runs the command and turns its outcome into text, where an empty string means success. DbError
// is caught ahead of std::exception so that its own message is kept. Anything else thrown from the
// standard hierarchy gets a prefix that none of the expected messages has.
QString ErrorOf(const std::function<void()>& command) {
    try {
        command();
    } catch (const store::DbError& e) {
        // A DbError with an empty message gets a placeholder here, because callers would otherwise
        // take the empty text for success.
        return e.message().isEmpty() ? QStringLiteral("(a DbError without text)") : e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("not a DbError: ") + e.what();
    }
    return {};
}

// Builds the sheet as a heading, a blank line, one food, a blank line and two total lines, then
// saves it. Errors are left to the caller, which wraps the call in ErrorOf.
void SaveAMeal(const QString& db) {
    LineListModel sheet;
    sheet.addLine("Qty gms\tFood Description\tCarb\tFat\tProtein");
    sheet.addLine("");
    sheet.addItem("100\tFile test\t10.0\t1.0\t1.0", kFood);
    sheet.addLine("");
    sheet.addLine("Total grams\t10.0\t1.0\t1.0");
    sheet.addLine("Total kCal 50.0 Cholestrol - 0.0\t10%\t10%\t10%");
    diary::SaveMealRows(db, 0, diary::MealEntry{2, "3", "17/12/2002", "12:30", sheet.count()}, sheet);
}

// The name matters to the checks: "FILE TEST FOOD" matches the pattern 'FILE TEST F%', while the
// "FILE TEST" row from Prepare is too short to match it.
void AddAFood(const QString& db) {
    auto d = store::Database::open(db);
    diary::AddFood(*d,
                   diary::NewFood{QStringLiteral("FILE TEST FOOD"), {{QStringLiteral("Carbohydrt"), 5.0}}});
}

// The database with one food and 300 readings, closed, in the WAL mode the store leaves it in.
void Prepare(const QString& path) {
    auto d = store::Database::open(path);
    store::Transaction t(*d);
    // This recordset serves only to add a row, so its filter asks for a number other than kFood
    // instead of loading the food table.
    auto food = d->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
    food->addNew();
    food->setValue("NDB_No", kFood);
    food->setValue("Shrt_Desc", QStringLiteral("FILE TEST"));
    food->setValue("Carbohydrt", 10.0);
    food->update();
    auto rs = d->openRecordset("Select * from BloodSugarLevels where BloodSugerNo = -1");
    for (int i = 0; i < 300; ++i) {
        rs->addNew();
        // Readings lie five minutes apart, so each time is distinct and ordering by ReadingTime is
        // unambiguous. The last one, i = 299, falls 89,700 seconds after the start, at 00:55 on 2
        // January.
        rs->setValue("ReadingTime", values::MakeDate(2010, 1, 1, 0, 0).addSecs(300 * i));
        rs->setValue("BloodSugerLevel", 5.5);
        rs->setValue("ReadingType", 0);
        rs->update();
    }
    // Both recordsets are released before the commit. The connection was declared first and so is
    // destroyed last, after the transaction that refers to it.
    rs.reset();
    food.reset();
    t.commit();
}

// Flips bytes of a leaf page in the middle of the food table.
void FlipPageOfTheFoodTable(const QString& path, QByteArray& bytes) {
    // SQLite's dbstat table lists the pages of each b-tree, and the offset of half the count picks
    // the middle leaf: with 9 leaves it skips 4 and takes the fifth. The query needs the file at
    // path still intact; only the caller's buffer is changed here.
    const qint64 page =
        faultvfs::CountOf(path, "SELECT pageno FROM dbstat WHERE name = 'NutritionalInformation' "
                                "AND pagetype = 'leaf' ORDER BY pageno LIMIT 1 OFFSET "
                                "(SELECT count(*) / 2 FROM dbstat WHERE name = "
                                "'NutritionalInformation' AND pagetype = 'leaf')");
    // Page 1 holds the database header, and damage there would test an unrecognisable file instead
    // of a damaged table. A failed check returns before a byte is changed.
    ASSERT_GT(page, 1);
    // SQLite numbers pages from 1, so with 4096-byte pages page 5 starts at offset 16384.
    const qsizetype start = qsizetype(page - 1) * 4096;
    // Inverting a byte is sure to change it. The first one is the page type: 0x0D, a table leaf,
    // becomes 0xF2, which is no valid type. The second bound keeps the loop inside the buffer if
    // the page lies beyond what was read.
    for (qsizetype i = start; i < start + 4096 && i < bytes.size(); i += 7)
        bytes[i] = char(~bytes[i]);
}

class ReadOnlyTest : public ::testing::Test {
  protected:
    void SetUp() override { Prepare(db.path()); }
    // The caller must hold the lock and have written meter.csv beforehand. Each command opens the
    // database for itself and its error is caught separately, so one refusal does not hide the
    // next. A write that gets through yields an empty text and fails the check.
    void expectEveryWriteRefused() {
        for (const auto& [name, command] : std::vector<std::pair<const char*, std::function<void()>>>{
                 {"meal save", [&] { SaveAMeal(db.path()); }},
                 {"meter import",
                  [&] { meterimport::ImportMeterFile(db.path(), db.dir() + "/meter.csv", {}); }},
                 {"new food", [&] { AddAFood(db.path()); }},
             }) {
            const QString error = ErrorOf(command);
            EXPECT_TRUE(error.contains("cannot be changed: the file is read-only"))
                << name << ": " << error.toStdString();
        }
    }
    // The numbers mirror what Prepare stored: 300 readings, no meals and no added food. Both tests
    // call it after the block holding their Unwritable objects has ended.
    void expectUnchanged() {
        EXPECT_EQ(IntegrityCheck(db.path()), "ok");
        EXPECT_EQ(CountOf(db.path(), "SELECT count(*) FROM BloodSugarLevels"), 300);
        EXPECT_EQ(CountOf(db.path(), "SELECT count(*) FROM Meals"), 0);
        EXPECT_EQ(CountOf(db.path(),
                          "SELECT count(*) FROM NutritionalInformation WHERE Shrt_Desc LIKE 'FILE TEST F%'"),
                  0);
    }
    TestDb db;
};

TEST_F(ReadOnlyTest, ReadOnlyFileReadsAndRefusesEveryWriteWithAReadableError) {
    faultvfs::WriteMeterFile(db.dir() + "/meter.csv", 50);
    {
        Unwritable lock(db.path());
        // Skipping returns from the test body, so the lock object is still destroyed on the way
        // out.
        if (!lock.ok())
            GTEST_SKIP() << "the file cannot be made unwritable here (chattr needs root on ext2-4)";
        QString readings;
        const QString error = ErrorOf([&] {
            auto d = store::Database::open(db.path());
            auto rs = d->openRecordset("Select * from BloodSugarLevels");
            rs->moveLast();
            readings = QString::number(rs->recordCount());
        });
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(readings, "300");
        expectEveryWriteRefused();
    }
    expectUnchanged();
}

TEST_F(ReadOnlyTest, ReadOnlyFolderAndFileGiveAReadableErrorAndNoCrash) {
    // The meter file has to be written before the folder is locked, since no new file can be
    // created there afterwards.
    faultvfs::WriteMeterFile(db.dir() + "/meter.csv", 50);
    {
        Unwritable file(db.path());
        Unwritable folder(db.dir());
        if (!file.ok() || !folder.ok()) GTEST_SKIP() << "the folder cannot be made unwritable here";
        // The reports still work; every write names the read-only folder.
        int readings = 0;
        // SQLite keeps the -wal and -shm files of a WAL database beside it, and this folder
        // accepts no new files. That makes this read a harder case than the one with only the file
        // locked.
        const QString error = ErrorOf([&] {
            auto d = store::Database::open(db.path());
            auto rs = d->openRecordset("Select * from BloodSugarLevels");
            rs->moveLast();
            readings = rs->recordCount();
        });
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_EQ(readings, 300);
        // The commands are listed again instead of calling expectEveryWriteRefused, because the
        // expected message here names the folder and not the file.
        for (const auto& command : std::vector<std::function<void()>>{
                 [&] { SaveAMeal(db.path()); },
                 [&] { meterimport::ImportMeterFile(db.path(), db.dir() + "/meter.csv", {}); },
                 [&] { AddAFood(db.path()); }}) {
            const QString writeError = ErrorOf(command);
            EXPECT_TRUE(writeError.contains("the folder " + db.dir() + " is read-only"))
                << writeError.toStdString();
        }
    }
    expectUnchanged();
}

// Bytes flipped in the middle of the food table: the reports say which file is damaged, and no
// command writes into it.
TEST(DamagedFileTest, WritesAreRefusedNamingTheFileAndItStaysAsItWas) {
    TestDb db;
    Prepare(db.path());
    faultvfs::WriteMeterFile(db.dir() + "/meter.csv", 50);
    QFile file(db.path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Only the buffer is damaged by this call. It is then written back whole and kept as the exact
    // image the file must still match at the end.
    FlipPageOfTheFoodTable(db.path(), bytes);
    // Reading everything left the position at the end of the file; without the seek the damaged
    // copy would be appended after the intact one.
    file.seek(0);
    file.write(bytes);
    file.close();

    const QString reportError = ErrorOf([&] {
        auto d = store::Database::open(db.path());
        for (const char* table : {"BloodSugarLevels", "NutritionalInformation", "Meals"})
            d->openRecordset(table)->moveLast();
        // The food search walks the food table's indexes, where the flipped bytes may lie.
        for (const char* order : {"Shrt_Desc", "NDB_No"})
            d->openRecordset(
                 QStringLiteral("Select NDB_No from NutritionalInformation order by %1").arg(order))
                ->moveLast();
    });
    // A report that succeeds is accepted too. Only when a read does run into the damage must its
    // message name the file and the remedy.
    if (!reportError.isEmpty()) {
        EXPECT_TRUE(reportError.contains(db.path())) << reportError.toStdString();
        EXPECT_TRUE(reportError.contains("restore a copy")) << reportError.toStdString();
    }
    // The three commands write to different tables, yet all must be refused although only the food
    // table is damaged. A check limited to the table being written would let the meter import
    // through.
    for (const auto& [name, command] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"meal save", [&] { SaveAMeal(db.path()); }},
             {"meter import", [&] { meterimport::ImportMeterFile(db.path(), db.dir() + "/meter.csv", {}); }},
             {"new food", [&] { AddAFood(db.path()); }},
         }) {
        const QString error = ErrorOf(command);
        EXPECT_TRUE(error.contains("The database file " + db.path() + " is damaged"))
            << name << ": " << error.toStdString();
        EXPECT_TRUE(error.contains("restore a copy of it from a backup"))
            << name << ": " << error.toStdString();
    }
    QFile after(db.path());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == bytes);
}

// The window writes on: the check that passed at its first write must not vouch for a file that
// was damaged since.
TEST(DamagedFileTest, DamageDuringTheSessionIsFoundBeforeTheNextWrite) {
    TestDb db;
    Prepare(db.path());
    const diary::InsulinLog log(db.path());
    const QDateTime morning(QDate(2024, 3, 1), QTime(8, 0));
    // This write must succeed and is therefore not wrapped in ErrorOf: an exception here fails the
    // test. The same log object makes the second write, after the damage.
    log.add({morning, 4, types::Rapid, {}, {}});
    QFile file(db.path());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The image is taken after the first dose was added, so the final comparison is with the file
    // as it stood when it was damaged, not as Prepare left it.
    QByteArray bytes = file.readAll();
    FlipPageOfTheFoodTable(db.path(), bytes);
    file.seek(0);
    file.write(bytes);
    file.close();

    const QString error = ErrorOf([&] { log.add({morning.addSecs(3600), 2, types::Rapid, {}, {}}); });
    EXPECT_TRUE(error.contains("The database file " + db.path() + " is damaged")) << error.toStdString();
    QFile after(db.path());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_TRUE(after.readAll() == bytes);
}

TEST(NoDiaryFile, APipeOrADeviceIsRefusedAtOnce) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("f.mdb");
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so an
    // open that did not look at the file type first could hang the test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/null")}) {
        const QString error = ErrorOf([&] { store::Database::open(path); });
        EXPECT_TRUE(error.contains(path + (path == fifo ? " is a named pipe (FIFO)" : " is a device")))
            << error.toStdString();
    }
    const CliRun run = RunCli({"--db", fifo, "report", "stats"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("named pipe")) << run.err.toStdString();
}

class DeletedFileTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { Prepare(db.path()); }
    TestDb db;
};

// With and without the WAL and shared-memory files removed along with the database.
TEST_P(DeletedFileTest, FileDeletedUnderAnOpenRecordsetGivesAReadableErrorAndNoCrash) {
    const bool alsoWal = GetParam();
    auto d = store::Database::open(db.path());
    auto rs = d->openRecordset("Select * from BloodSugarLevels order by ReadingTime");
    ASSERT_FALSE(rs->eof());
    rs->moveNext();
    // On a POSIX system this removes only the name; the data stays reachable through descriptors
    // that are already open, which is why reading may go on.
    ASSERT_TRUE(QFile::remove(db.path()));
    if (alsoWal) {
        QFile::remove(db.path() + "-wal");
        QFile::remove(db.path() + "-shm");
    }

    // The open file stays readable to the end, or the engine says why not.
    int read = 1;
    const QString readError = ErrorOf([&] {
        // The value is compared as well as the row counted, so a row read back wrongly lowers the
        // total. 5.5 has an exact binary form, which makes the equality test reliable.
        for (; !rs->eof(); rs->moveNext())
            if (rs->value("BloodSugerLevel").toDouble() == 5.5) ++read;
    });
    if (readError.isEmpty())
        EXPECT_EQ(read, 300);
    else
        EXPECT_FALSE(readError.startsWith("not a DbError")) << readError.toStdString();

    // Writing through the open connection is refused, not stored in the orphaned log as if it were.
    const QString writeError = ErrorOf([&] {
        // The whole transaction sits inside the command because the refusal may come at any step
        // up to the commit. The connection is declared outside and outlives the transaction when
        // an exception unwinds it.
        store::Transaction t(*d);
        auto add = d->openRecordset("Select * from BloodSugarLevels where BloodSugerNo = -1");
        add->addNew();
        add->setValue("ReadingTime", values::MakeDate(2011, 1, 1, 8, 0));
        add->setValue("BloodSugerLevel", 6.0);
        add->setValue("ReadingType", 0);
        add->update();
        add.reset();
        t.commit();
    });
    const QString moved = "was deleted or moved while it was open; the change was not stored.";
    EXPECT_TRUE(writeError.contains(moved)) << writeError.toStdString();
    // A single statement outside a transaction too.
    const QString deleteError = ErrorOf([&] { d->execute("Delete * from BloodSugarLevels"); });
    EXPECT_TRUE(deleteError.contains(moved)) << deleteError.toStdString();
    // The old recordset and connection are closed, in that order, before a new database is made
    // under the same path.
    rs.reset();
    d.reset();

    // The next command finds no diary and starts a new one, sound, untouched by the old log.
    EXPECT_TRUE(ErrorOf([&] { AddAFood(db.path()); }).isEmpty());
    EXPECT_EQ(IntegrityCheck(db.path()), "ok");
    // Zero shows that none of the 300 readings from Prepare came back into the new file.
    EXPECT_EQ(CountOf(db.path(), "SELECT count(*) FROM BloodSugarLevels"), 0);
    EXPECT_EQ(
        CountOf(db.path(), "SELECT count(*) FROM NutritionalInformation WHERE Shrt_Desc = 'FILE TEST FOOD'"),
        1);
}

// Bool() runs the test with false and then true, and the lambda gives each run a readable name;
// GoogleTest requires these names to be unique.
INSTANTIATE_TEST_SUITE_P(Files, DeletedFileTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithWal" : "DatabaseOnly"; });

} // namespace
