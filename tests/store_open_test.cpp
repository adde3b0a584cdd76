// Opening, creating and refusing database files; transactions.
#include "store/Database.h"
#include "store/Schema.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using store::Database;
using store::DbError;

namespace {

// Runs the store against real files on disk: what open does with a missing, foreign or empty file,
// what creation leaves behind when it fails, and what a transaction keeps. The refusal tests share
// one path: write known bytes, let the call fail, then read the bytes back or list the folder to
// show that nothing changed. The helpers carry those steps and also count or add readings through
// recordsets. A connection is closed before its folder is listed or its file is opened again.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Replaces any earlier content. The bytes are on disk on return, because the QFile closes as it
// leaves scope. ASSERT_TRUE leaves only this helper, so after a failed open the calling test still
// runs on.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An empty result means the file was opened, so a caller's contains() check fails in that case
// too. Only DbError is caught; another exception would escape and fail the test.
QString OpenError(const QString& path) {
    try {
        Database::open(path);
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

// moveLast comes first because recordCount covers only the rows read so far. An empty table gives
// 0.
int Count(Database& db, const QString& table) {
    auto rs = db.openRecordset(table);
    rs->moveLast();
    return rs->recordCount();
}

// No stored row has key -1, so the select yields an empty set that serves only for adding. The
// time is passed as text and parsed by the store, which lets a caller provoke a failure with a bad
// date.
void AddReading(Database& db, double mmol, const QString& when) {
    auto rs = db.openRecordset("Select * from BloodSugarLevels where BloodSugerNo = -1");
    rs->addNew();
    rs->setValue("BloodSugerLevel", mmol);
    rs->setValue("ReadingTime", when);
    rs->setValue("ReadingType", 1);
    rs->update();
}

} // namespace

TEST(StoreOpen, MissingFileIsCreatedWithFolderTypesAndFoods) {
    QTemporaryDir dir;
    // Neither sub nor folder exists yet, so open has to make the whole path.
    const QString path = dir.filePath("sub/folder/Nutrition.mdb");
    {
        // The block closes the connection before the folder is listed: in WAL mode SQLite keeps
        // companion files beside an open database.
        auto db = Database::open(path);
        EXPECT_EQ(Count(*db, "BloodSugarReadingTypes"), 9);
        EXPECT_GT(Count(*db, "NutritionalInformation"), 1000); // the shipped food table
        EXPECT_EQ(Count(*db, "BloodSugarLevels"), 0);
    }
    EXPECT_TRUE(QFile::exists(path));
    // Nothing but the database (and no leftover temporary file) in the folder once closed.
    const QStringList files = QDir(dir.filePath("sub/folder")).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList{"Nutrition.mdb"});
}

// Programs started at once on a missing diary: one makes it, the others open that very file, and
// every reading each of them reported added is there.
TEST(StoreOpen, FirstRunsAtOnceShareOneDiaryAndLoseNoReading) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Nutrition.mdb");
    // 6 programs with 40 rows each must end as 240 readings.
    constexpr int programs = 6, each = 40;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int p = 0; p < programs; ++p) {
        QByteArray text = "\"Date\",\"Time\",\"mmol/L\"\n";
        // The first date field differs for each program and the minute for each row, so no two
        // readings share a time. For p = 2 and i = 7 the row is "03/01/2010","00:07:00",5.7.
        for (int i = 0; i < each; ++i)
            text += QStringLiteral("\"%1/01/2010\",\"%2:%3:00\",5.%4\n")
                        .arg(p + 1, 2, 10, QChar('0'))
                        .arg(i / 60, 2, 10, QChar('0'))
                        .arg(i % 60, 2, 10, QChar('0'))
                        .arg(i % 10)
                        .toLatin1();
        const QString file = dir.filePath(QStringLiteral("meter%1.csv").arg(p));
        Write(file, text);
        running.push_back(std::make_unique<QProcess>());
        // start() does not wait for the program to end, so the imports overlap and compete to
        // create the file. The waiting is left to a second loop.
        running.back()->start(QStringLiteral(GLYMORA_CLI_PATH), {"--db", path, "import", file, "--all"});
    }
    for (auto& process : running) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
    }
    auto db = Database::open(path);
    EXPECT_EQ(Count(*db, "BloodSugarLevels"), programs * each);
    EXPECT_GT(Count(*db, "NutritionalInformation"), 1000);
}

TEST(StoreOpen, CreationNeverReplacesAFileThatAppeared) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Nutrition.mdb");
    Write(path, "someone else's file");
    // For a file already there, this call answers false and CreateDatabase below throws; neither
    // may touch the content.
    EXPECT_FALSE(store::CreateDatabaseIfMissing(path, testDataPath("foods_small.csv")));
    EXPECT_EQ(ReadAll(path), "someone else's file");
    EXPECT_THROW(store::CreateDatabase(path, testDataPath("foods_small.csv")), DbError);
}

TEST(StoreOpen, FailedCreationLeavesNoFile) {
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.csv");
    // The first row is usable and the second has text in a number column, so the import fails
    // partway through the data.
    Write(bad, "NDB_No,Shrt_Desc,Energ_Kcal\n1,\"A\",12\n2,\"B\",lots\n");
    const QString path = dir.filePath("Nutrition.mdb");
    EXPECT_THROW(store::CreateDatabase(path, bad), DbError);
    // Comparing the whole listing also catches a half-built file left under another name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"bad.csv"});
}

TEST(StoreOpen, AccessFileIsRefusedAndLeftUnchanged) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Nutrition.mdb");
    // The length is given because the text holds zero bytes and would otherwise end at the first
    // one: 4 bytes, 15 letters and spaces, and a closing zero make 20.
    QByteArray jet("\0\x01\0\0Standard Jet DB\0", 20);
    jet += QByteArray(2048 - jet.size(), '\x5a');
    Write(path, jet);
    const QString message = OpenError(path);
    EXPECT_TRUE(message.contains("Microsoft Access (Jet) database")) << message.toStdString();
    EXPECT_TRUE(message.contains("not a Glymora database")) << message.toStdString();
    EXPECT_TRUE(message.contains("it was not changed")) << message.toStdString();
    EXPECT_EQ(ReadAll(path), jet);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Nutrition.mdb"});
}

TEST(StoreOpen, TextAndEmptyFilesAreRefused) {
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.mdb");
    Write(text, "Dear diary,\nnot a database at all.\n");
    const QString message = OpenError(text);
    EXPECT_TRUE(message.contains("is not a SQLite database, not a Glymora database"))
        << message.toStdString();
    EXPECT_EQ(ReadAll(text), QByteArray("Dear diary,\nnot a database at all.\n"));

    // SQLite itself accepts a zero-length file as a new database, so the store has to refuse this
    // case on its own.
    const QString empty = dir.filePath("empty.mdb");
    Write(empty, "");
    EXPECT_TRUE(OpenError(empty).contains("empty file"));
    EXPECT_EQ(ReadAll(empty), QByteArray());
}

TEST(StoreOpen, OtherSqliteFileIsRefusedAndLeftUnchanged) {
    QTemporaryDir dir;
    const QString path = dir.filePath("other.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // Meals is also the name of a table in the store's own schema, so one matching name must not
    // be enough; the message has to mention BloodSugarLevels.
    sqlite3_exec(db, "CREATE TABLE Meals(x); INSERT INTO Meals VALUES(1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Read after the close, when SQLite has finished writing. Switching the file to WAL would
    // change its header, so the comparison also shows that the refusal comes before that.
    const QByteArray before = ReadAll(path);
    const QString message = OpenError(path);
    EXPECT_TRUE(message.contains("not a Glymora database")) << message.toStdString();
    EXPECT_TRUE(message.contains("BloodSugarLevels")) << message.toStdString();
    EXPECT_EQ(ReadAll(path), before);
}

TEST(StoreOpen, ConnectionHasForeignKeysWalAndFullSync) {
    TestDb t;
    auto db = Database::open(t.path());
    // Asks through the store's own handle, because foreign_keys, synchronous and busy_timeout
    // belong to a connection and a second one would report its own settings. The text is copied
    // before finalize, which ends the life of SQLite's pointer.
    auto pragma = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db->handle(), sql, -1, &s, nullptr);
        sqlite3_step(s);
        const QString v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return v;
    };
    EXPECT_EQ(pragma("PRAGMA foreign_keys"), "1");
    EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
    // SQLite reports FULL as 2.
    EXPECT_EQ(pragma("PRAGMA synchronous"), "2");
    EXPECT_EQ(pragma("PRAGMA busy_timeout"), "5000");
}

TEST(StoreOpen, RolledBackTransactionStoresNothing) {
    TestDb t;
    auto db = Database::open(t.path());
    {
        store::Transaction tx(*db);
        AddReading(*db, 5.5, "01/03/2004 08:00");
        AddReading(*db, 6.5, "01/03/2004 12:00");
        // left without commit
    }
    EXPECT_EQ(Count(*db, "BloodSugarLevels"), 0);
    // The same rollback again, this time by explicit calls instead of the end of a Transaction's
    // scope.
    db->beginTransaction();
    AddReading(*db, 7.5, "02/03/2004 08:00");
    db->rollback();
    EXPECT_EQ(Count(*db, "BloodSugarLevels"), 0);
    {
        store::Transaction tx(*db);
        AddReading(*db, 8.5, "03/03/2004 08:00");
        tx.commit();
    }
    // Closing and reopening shows that the committed reading is in the file, not just visible to
    // the connection that wrote it.
    db.reset();
    auto again = Database::open(t.path());
    EXPECT_EQ(Count(*again, "BloodSugarLevels"), 1);
}

TEST(StoreOpen, FailedStatementInsideTransactionRollsBackEverything) {
    TestDb t;
    auto db = Database::open(t.path());
    // The second reading throws before commit is reached. Leaving the block then destroys tx,
    // which takes the valid first reading back as well.
    EXPECT_THROW(
        {
            store::Transaction tx(*db);
            AddReading(*db, 5.5, "01/03/2004 08:00");
            AddReading(*db, 5.5, "not a date");
            tx.commit();
        },
        DbError);
    EXPECT_EQ(Count(*db, "BloodSugarLevels"), 0);
    EXPECT_THROW(db->commit(), DbError); // no transaction is open any more
}

TEST(StoreOpen, TableColumnsInTableOrder) {
    TestDb t;
    auto db = Database::open(t.path());
    const std::vector<QString> columns = db->tableColumns("NutritionalInformation");
    // Stops the test on a wrong size, since the checks below index up to 28.
    ASSERT_EQ(columns.size(), 29u);
    EXPECT_EQ(columns[0], "NDB_No");
    EXPECT_EQ(columns[1], "Shrt_Desc");
    EXPECT_EQ(columns[2], "Water");
    EXPECT_EQ(columns[21], "Cholestrl");
    EXPECT_EQ(columns[27], "Recipe");
    EXPECT_EQ(columns[28], "Ingredient");
    EXPECT_EQ(db->tableColumns("Meals"),
              (std::vector<QString>{"MealNo", "MealTime", "MealDescription", "Insulin Dosage", "RecordId",
                                    "ChangedAt", "UtcOffset"}));
    EXPECT_THROW(db->tableColumns("NoSuchTable"), DbError);
}

TEST(StoreOpen, ReopenSeesSchemaChangedByAnotherProgram) {
    TestDb t;
    EXPECT_EQ(Database::open(t.path())->tableColumns("Meals").size(), 7u); // read and kept
    // A plain SQLite connection changes the tables behind the store's back, as another program
    // would.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "ALTER TABLE Meals ADD COLUMN Note TEXT(50); CREATE TABLE Extra(x DOUBLE)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    auto db = Database::open(t.path());
    // ADD COLUMN appends, so a stale column list would still end in UtcOffset.
    EXPECT_EQ(db->tableColumns("Meals").back(), "Note");
    EXPECT_EQ(db->tableColumns("Extra"), std::vector<QString>{"x"});
    // Removing the table again is seen as well, not served from what was kept.
    db.reset();
    ASSERT_EQ(sqlite3_open(t.path().toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE Extra", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(raw);
    EXPECT_THROW(Database::open(t.path())->tableColumns("Extra"), DbError);
}
