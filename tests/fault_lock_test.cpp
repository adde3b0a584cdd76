// Another connection holding the write lock: a command waits the store's busy time, no longer,
// then fails with a message that the database is busy and stores nothing; when the lock goes during
// the wait, the command goes on and stores its rows.
#include "base/LineListModel.h"
#include "diary/MealSave.h"
#include "diary/NewFood.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "support/FaultVfs.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {

using faultvfs::CountOf;
using faultvfs::IntegrityCheck;

constexpr qint32 kFood = 990301;
constexpr int kReadings = 2000;

// A second connection of its own, as another copy of the program would have.
class OtherConnection {
  public:
    explicit OtherConnection(const QString& path) {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
    }
    ~OtherConnection() { sqlite3_close(db_); }
    void exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

  private:
    sqlite3* db_ = nullptr;
};

struct Command {
    const char* name;
    std::function<void(const QString& db, const QString& dir)> run;
    const char* countSql; // rows the command adds
};

void SaveAMeal(const QString& db, const QString&) {
    LineListModel sheet;
    sheet.addLine("Qty gms\tFood Description\tCarb\tFat\tProtein");
    sheet.addLine("");
    sheet.addItem("100\tLock test\t10.0\t1.0\t1.0", kFood);
    sheet.addLine("");
    sheet.addLine("Total grams\t10.0\t1.0\t1.0");
    sheet.addLine("Total kCal 50.0 Cholestrol - 0.0\t10%\t10%\t10%");
    diary::SaveMealRows(db, 0, diary::MealEntry{2, "3", "17/12/2002", "12:30", sheet.count()}, sheet);
}

const Command kCommands[] = {
    {"meal save", SaveAMeal, "SELECT (SELECT count(*) FROM Meals) + (SELECT count(*) FROM MealContent)"},
    {"meter import",
     [](const QString& db, const QString& dir) { meterimport::ImportMeterFile(db, dir + "/meter.csv", {}); },
     "SELECT count(*) FROM BloodSugarLevels"},
    {"new food",
     [](const QString& db, const QString&) {
         auto d = store::Database::open(db);
         diary::AddFood(
             *d, diary::NewFood{QStringLiteral("LOCK TEST FOOD"), {{QStringLiteral("Carbohydrt"), 5.0}}});
     },
     "SELECT count(*) FROM NutritionalInformation WHERE Shrt_Desc = 'LOCK TEST FOOD'"},
};

class LockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto d = store::Database::open(db.path()); // in WAL mode from here on, as the program leaves it
        auto rs = d->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
        rs->addNew();
        rs->setValue("NDB_No", kFood);
        rs->setValue("Shrt_Desc", QStringLiteral("LOCK TEST"));
        rs->setValue("Carbohydrt", 10.0);
        rs->update();
        faultvfs::WriteMeterFile(db.dir() + "/meter.csv", kReadings);
    }
    // Runs the command; the milliseconds it took and the error text, empty when it succeeded.
    std::pair<qint64, QString> timed(const Command& c) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        try {
            c.run(db.path(), db.dir());
        } catch (const store::DbError& e) {
            error = e.message();
        } catch (const std::exception& e) {
            error = QStringLiteral("not a DbError: ") + e.what();
        }
        return {timer.elapsed(), error};
    }

    TestDb db;
};

TEST_F(LockTest, CommandWaitsTheBusyTimeThenSaysTheDatabaseIsLockedAndStoresNothing) {
    OtherConnection other(db.path());
    other.exec("BEGIN IMMEDIATE");
    for (const Command& c : kCommands) {
        const auto [ms, error] = timed(c);
        EXPECT_GE(ms, 4500) << c.name << ": gave up before the busy time";
        EXPECT_LT(ms, 9000) << c.name << ": waited past the busy time";
        EXPECT_TRUE(error.contains("The database is busy")) << c.name << ": " << error.toStdString();
        EXPECT_EQ(CountOf(db.path(), c.countSql), 0) << c.name;
    }
    other.exec("ROLLBACK");
    EXPECT_EQ(IntegrityCheck(db.path()), "ok");
    for (const Command& c : kCommands) {
        const auto [ms, error] = timed(c);
        EXPECT_TRUE(error.isEmpty()) << c.name << ": " << error.toStdString();
        EXPECT_GT(CountOf(db.path(), c.countSql), 0) << c.name;
    }
    EXPECT_EQ(CountOf(db.path(), "SELECT count(*) FROM BloodSugarLevels"), kReadings);
}

TEST_F(LockTest, LockLetGoDuringTheWaitLetsTheCommandStoreItsRows) {
    OtherConnection other(db.path());
    other.exec("BEGIN IMMEDIATE");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        other.exec("COMMIT");
    });
    const auto [ms, error] = timed(kCommands[1]);
    release.join();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_GE(ms, 700);
    EXPECT_EQ(CountOf(db.path(), "SELECT count(*) FROM BloodSugarLevels"), kReadings);
}

// A file the program has never opened is still in the rollback-journal mode it was made in.
// Turning it to WAL under another writer cannot wait (the engine sees the two would wait on each
// other), so the open fails at once with the busy text; once the other writer is done it opens.
TEST(LockOnNewFile, FirstOpenUnderAnotherWriterFailsAtOnceSayingTheDatabaseIsLocked) {
    TestDb db;
    OtherConnection other(db.path());
    other.exec("BEGIN IMMEDIATE");
    const diary::NewFood food{QStringLiteral("LOCK TEST FOOD"), {{QStringLiteral("Carbohydrt"), 5.0}}};
    QElapsedTimer timer;
    timer.start();
    QString error;
    try {
        auto d = store::Database::open(db.path());
        diary::AddFood(*d, food);
    } catch (const store::DbError& e) {
        error = e.message();
    }
    EXPECT_LT(timer.elapsed(), 9000);
    EXPECT_TRUE(error.contains("The database is busy")) << error.toStdString();
    other.exec("ROLLBACK");
    EXPECT_EQ(IntegrityCheck(db.path()), "ok");
    const char* stored = "SELECT count(*) FROM NutritionalInformation WHERE Shrt_Desc = 'LOCK TEST FOOD'";
    EXPECT_EQ(CountOf(db.path(), stored), 0);
    auto d = store::Database::open(db.path());
    diary::AddFood(*d, food);
    d.reset();
    EXPECT_EQ(CountOf(db.path(), stored), 1);
}

} // namespace
