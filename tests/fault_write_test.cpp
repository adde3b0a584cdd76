// A write or sync that fails part way through a command: each of the commands that store rows
// is broken at every write (then every sync) it makes in turn, once and for good, and afterwards
// the file is sound and holds all of the command's rows or none of them.
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/MealSave.h"
#include "diary/NewFood.h"
#include "diary/RecipeFromMeal.h"
#include "exchange/MeterImport.h"
#include "meal/frmAddMeal.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/FaultVfs.h"
#include "support/PrintQString.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using faultvfs::CountOf;
using faultvfs::IntegrityCheck;

// The verdict on the tables after a run. None and All are the two outcomes a command may leave
// behind; whatever matches neither is Partial, which no test accepts.
enum class Rows { None, All, Partial };
const char* Name(Rows r) {
    return r == Rows::None ? "none" : r == Rows::All ? "all" : "partial";
}

// SetUp stores both foods under these keys. The meal number is written out again as 12 in the SQL
// of ModifiedMealRows, so the two must change together.
constexpr qint32 kFoodA = 990101, kFoodB = 990102, kOldMeal = 12;
// SetUp writes this many readings to the meter file, the import must report the same number as
// added, and ImportRows expects it in the table.
constexpr int kImportReadings = 3000;

// A worksheet of two food lines as the meal dialog builds it.
void FillWorksheet(LineListModel& sheet) {
    sheet.addLine("Qty gms\tFood Description\tCarb\tFat\tProtein");
    sheet.addLine("");
    // Only the two food lines carry a key as item data; the headings, blanks and totals do not.
    // That is why the row checks expect exactly two MealContent rows from a sheet of seven lines.
    // The quantities 100 and 40 are the ones ModifiedMealRows looks for.
    sheet.addItem("100\tFault test A\t10.0\t1.0\t1.0", kFoodA);
    sheet.addItem("40\tFault test B\t4.0\t0.4\t0.4", kFoodB);
    sheet.addLine("");
    sheet.addLine("Total grams\t14.0\t1.4\t1.4");
    sheet.addLine("Total kCal 70.0 Cholestrol - 0.0\t10%\t10%\t10%");
}

// Takes the sheet's line count, so the sheet must be filled first. The 1 and the "4" come back in
// NewMealRows as MealDescription = 1 and Insulin Dosage = 4.
diary::MealEntry Breakfast(const LineListModel& sheet) {
    return diary::MealEntry{1, QStringLiteral("4"), QStringLiteral("17/12/2002"), QStringLiteral("08:30"),
                            sheet.count()};
}

// One command under test with its own judge. The run part reports failure by throwing; a normal
// return counts as success. The rows part is called after the fault is lifted and looks only at
// what the file holds.
struct Command {
    const char* name;
    std::function<void(const QString& db, const QString& dir)> run;
    std::function<Rows(const QString& db)> rows;
    // Makes freshCopy store meal 12 in the copy before the fault is armed, so those writes are not
    // among the ones counted and broken.
    bool needsOldMeal = false;
};

// Anything that fits neither description is Partial. One meal with a single content row, for
// example, is neither 0 and 0 nor 1 and 2.
Rows Judge(bool none, bool all) {
    return none ? Rows::None : all ? Rows::All : Rows::Partial;
}

Rows NewMealRows(const QString& db) {
    const qint64 meals = CountOf(db, "SELECT count(*) FROM Meals");
    const qint64 content = CountOf(db, "SELECT count(*) FROM MealContent");
    // The join gives one row per content line that belongs to a meal with the right header, so a
    // complete meal counts 2. Plain table counts would also accept content rows that point at no
    // meal, or a header with wrong values.
    const qint64 whole = CountOf(db, "SELECT count(*) FROM Meals m JOIN MealContent c ON c.MealID = m.MealNo "
                                     "WHERE m.MealDescription = 1 AND m.\"Insulin Dosage\" = 4");
    return Judge(meals == 0 && content == 0, meals == 1 && content == 2 && whole == 2);
}

// None here means that the old meal still stands untouched, and All that it has been replaced
// under another number. Both states have one meal and two content rows, so only the meal number
// and the quantities (75 against 100 and 40) tell them apart.
Rows ModifiedMealRows(const QString& db) {
    const qint64 meals = CountOf(db, "SELECT count(*) FROM Meals");
    const qint64 content = CountOf(db, "SELECT count(*) FROM MealContent");
    const qint64 oldMeal = CountOf(db, "SELECT count(*) FROM Meals WHERE MealNo = 12");
    const qint64 oldContent =
        CountOf(db, "SELECT count(*) FROM MealContent WHERE MealID = 12 AND Quantity = 75");
    const qint64 newContent =
        CountOf(db, "SELECT count(*) FROM Meals m JOIN MealContent c ON c.MealID = m.MealNo "
                    "WHERE m.MealNo <> 12 AND m.MealDescription = 1 AND c.Quantity IN (100, 40)");
    // Old and new meal side by side give two meals and so count as Partial, as does an old meal
    // that has lost a content row.
    return Judge(meals == 1 && oldMeal == 1 && content == 2 && oldContent == 2,
                 meals == 1 && oldMeal == 0 && content == 2 && newContent == 2);
}

// Relies on the prepared file holding no readings. Any count from 1 to 2999 is Partial.
Rows ImportRows(const QString& db) {
    const qint64 n = CountOf(db, "SELECT count(*) FROM BloodSugarLevels");
    return Judge(n == 0, n == kImportReadings);
}

// Set anew by SetUp for each test. The command list is built once and shared, so its judges read
// this value when they run instead of keeping a copy.
qint64 foodsBefore = 0; // in the prepared file

Rows FoodRows(const QString& db, const char* description) {
    const qint64 foods = CountOf(db, "SELECT count(*) FROM NutritionalInformation");
    // The description is pasted into the SQL between single quotes, so it must not contain one.
    // The row must also hold carbohydrate and the smallest key in the table, because a new food is
    // stored below all the others.
    const QByteArray sql = QByteArray("SELECT count(*) FROM NutritionalInformation WHERE Shrt_Desc = '") +
                           description +
                           "' AND Carbohydrt > 0 AND NDB_No = (SELECT min(NDB_No) FROM "
                           "NutritionalInformation)";
    const qint64 stored = CountOf(db, sql.constData());
    return Judge(foods == foodsBefore, foods == foodsBefore + 1 && stored == 1);
}

// Built on first use and kept, so both sweeping tests walk the same five commands in the same
// order.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"new meal",
         [](const QString& db, const QString&) {
             LineListModel sheet;
             FillWorksheet(sheet);
             // The 0 asks for a new meal; the next command passes the number of an existing meal
             // to replace it.
             diary::SaveMealRows(db, 0, Breakfast(sheet), sheet);
         },
         NewMealRows},
        {"modified meal",
         [](const QString& db, const QString&) {
             LineListModel sheet;
             FillWorksheet(sheet);
             diary::SaveMealRows(db, kOldMeal, Breakfast(sheet), sheet);
         },
         ModifiedMealRows, true},
        {"meter import",
         [](const QString& db, const QString& dir) {
             const auto result = meterimport::ImportMeterFile(db, dir + "/meter.csv", {});
             // This is no DbError, so a wrong count reaches breakAtEveryCall as a failure whose
             // text lacks "disk I/O error", and the message check there turns it into a test
             // failure.
             if (result.added != kImportReadings) throw std::runtime_error("import added a wrong count");
         },
         ImportRows},
        {"new food",
         [](const QString& db, const QString&) {
             // AddFood takes an open database where the other commands take a path. Opening it
             // inside the command puts the open under the armed fault as well.
             auto d = store::Database::open(db);
             diary::NewFood food;
             food.description = QStringLiteral("FAULT TEST FOOD");
             food.nutrients = {{QStringLiteral("Carbohydrt"), 12.5}, {QStringLiteral("Protein"), 3.0}};
             food.ingredient = true;
             diary::AddFood(*d, food);
         },
         [](const QString& db) { return FoodRows(db, "FAULT TEST FOOD"); }},
        {"recipe from meal",
         [](const QString& db, const QString&) {
             // Both foods have 10 g of carbohydrate per 100 g, so the recipe gets (100 x 10 + 40 x
             // 10) / 140 = 10, which meets the Carbohydrt > 0 test in FoodRows.
             diary::StoreRecipe(db, QStringLiteral("FAULT TEST RECIPE"), {{kFoodA, 100}, {kFoodB, 40}});
         },
         [](const QString& db) { return FoodRows(db, "FAULT TEST RECIPE"); }},
    };
    return commands;
}

class WriteFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Opened once by the store, so the copies start as the program leaves a file: in WAL mode.
        auto d = store::Database::open(db.path());
        // The condition is meant to match no row: the recordset serves only to add new ones.
        auto food = d->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
        for (qint32 ndb : {kFoodA, kFoodB}) {
            food->addNew();
            food->setValue("NDB_No", ndb);
            food->setValue("Shrt_Desc", QStringLiteral("FAULT TEST %1").arg(ndb));
            food->setValue("Carbohydrt", 10.0);
            food->setValue("Protein", 1.0);
            food->update();
        }
        // The recordset goes before the database it came from. Once the last connection is closed,
        // SQLite has folded the WAL back into the main file, which matters because freshCopy
        // copies the main file alone.
        food.reset();
        d.reset();
        // Counted after the two test foods are in, so they belong to the baseline and one stored
        // food makes exactly one more.
        foodsBefore = CountOf(db.path(), "SELECT count(*) FROM NutritionalInformation");
        faultvfs::WriteMeterFile(db.dir() + "/meter.csv", kImportReadings);
    }
    // The clock override is global and would carry over into later tests if the dialog test left
    // it set.
    void TearDown() override { Clock::setNow(std::nullopt); }

    // A copy of the prepared file, with the old meal when the command modifies one.
    QString freshCopy(const Command& command, int n) {
        const QString path = db.dir() + QStringLiteral("/run-%1.mdb").arg(n);
        // The numbering starts at 1 again for every command and mode, so files from an earlier
        // sweep can be in the way. QFile::copy does not overwrite, and a stale WAL must not be
        // left beside a fresh copy.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + suffix);
        EXPECT_TRUE(QFile::copy(db.path(), path));
        if (command.needsOldMeal) addOldMeal(path);
        return path;
    }
    static void addOldMeal(const QString& path) {
        auto d = store::Database::open(path);
        // Declared after the database and before the recordsets, so if anything throws the
        // recordsets go first, then the transaction, then the connection.
        store::Transaction t(*d);
        auto m = d->openRecordset("Select * from Meals where MealNo = -999999");
        m->addNew();
        m->setValue("MealNo", kOldMeal);
        m->setValue("MealTime", values::MakeDate(2002, 12, 17, 8, 0));
        // Type 2, dosage 6 and quantity 75 all differ from what the worksheet stores, so the old
        // rows cannot pass for the new ones.
        m->setValue("MealDescription", 2);
        m->setValue("Insulin Dosage", 6);
        m->update();
        auto c = d->openRecordset("Select * from MealContent where MealID = -999999");
        for (qint32 ndb : {kFoodA, kFoodB}) {
            c->addNew();
            c->setValue("MealID", kOldMeal);
            c->setValue("NDB_No", ndb);
            c->setValue("Quantity", 75.0);
            c->update();
        }
        c.reset();
        m.reset();
        t.commit();
    }

    // Breaks the command at the 1st, 2nd, ... call of op until it runs past the last one.
    void breakAtEveryCall(const Command& command, faultvfs::Op op, bool sticky) {
        const char* opName = op == faultvfs::Op::Write ? "write" : "sync";
        int failures = 0;
        for (int n = 1;; ++n) {
            // Ends a sweep in which every run still hits its fault. A fatal assertion leaves only
            // this function, so the calling test goes on with its next command.
            ASSERT_LT(n, 2000) << command.name << ": the fault never got past the command";
            const QString path = freshCopy(command, n);
            bool threw = false, fired = false;
            QString message;
            {
                // The fault lives only in this block. The checks below open the file again and
                // must find a working disk, even after a sticky fault.
                faultvfs::DefaultScope scope;
                faultvfs::Arm(op, n, sticky);
                try {
                    command.run(path, db.dir());
                } catch (const store::DbError& e) {
                    threw = true;
                    message = e.message();
                } catch (const std::exception& e) {
                    threw = true;
                    message = QStringLiteral("not a DbError: ") + e.what();
                }
                fired = faultvfs::Fired();
            }
            const std::string where = std::string(command.name) + ", " + opName + " " + std::to_string(n) +
                                      (sticky ? " and after" : " only");
            // Checked before the rows are counted, since counts from a damaged file would mean
            // nothing.
            ASSERT_EQ(IntegrityCheck(path), "ok") << where;
            const Rows rows = command.rows(path);
            if (threw) {
                ++failures;
                EXPECT_EQ(rows, Rows::None) << where << ": failed with \"" << message.toStdString()
                                            << "\" but left " << Name(rows) << " rows";
                EXPECT_TRUE(message.contains("disk I/O error")) << where << ": " << message.toStdString();
            } else {
                // A fault may fire without the command failing. The claim of success must then be
                // true, with every row in the file.
                EXPECT_EQ(rows, Rows::All) << where << ": reported success with " << Name(rows) << " rows";
            }
            // No fault means that the command made fewer than n calls, so each of them has been
            // broken once. With 7 writes, runs 1 to 7 hit the fault and run 8 ends the loop; that
            // last run must succeed.
            if (!fired) {
                EXPECT_FALSE(threw) << where << ": failed without a fault: " << message.toStdString();
                break;
            }
        }
        // Without this a fault that never reached the command would let the whole sweep pass.
        EXPECT_GT(failures, 0) << command.name << ": no " << opName << " fault ever broke the command";
    }

    TestDb db;
};

// Runs ten sweeps, five commands with two modes each, and every sweep counts its calls from 1
// again.
TEST_F(WriteFaultTest, EachCommandStoresAllOrNoneWhenAWriteFails) {
    for (const Command& command : Commands())
        for (bool sticky : {false, true})
            breakAtEveryCall(command, faultvfs::Op::Write, sticky);
}

// The same sweeps with the sync calls broken in place of the writes.
TEST_F(WriteFaultTest, EachCommandStoresAllOrNoneWhenASyncFails) {
    for (const Command& command : Commands())
        for (bool sticky : {false, true})
            breakAtEveryCall(command, faultvfs::Op::Sync, sticky);
}

TEST_F(WriteFaultTest, MealDialogOkUnderAFailingDiskShowsTheErrorAndStaysOpen) {
    Clock::setNow(values::MakeDate(2004, 3, 5, 14, 30));
    FakePrompt prompt;
    frmAddMeal dialog(db.path(), {});
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.AddIngredient("100", kFoodA);
    dialog.cboMealType->setCurrentIndex(0);
    dialog.txtInsulinDosage->setText("4");
    {
        faultvfs::DefaultScope scope;
        // Armed only now, after the dialog is built and filled, so that the first write to fail is
        // one made by the OK click.
        faultvfs::Arm(faultvfs::Op::Write, 1, true);
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
        EXPECT_TRUE(faultvfs::Fired());
    }
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
    EXPECT_TRUE(prompt.calls[0].text.contains("disk I/O error")) << prompt.calls[0].text.toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(IntegrityCheck(db.path()), "ok");
    // The error message alone would not show that the failed save left no meal behind.
    EXPECT_EQ(CountOf(db.path(), "SELECT count(*) FROM Meals"), 0);

    // The disk back: the same OK stores the meal and closes the dialog.
    QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    // Still the one message from the failed attempt: the second click added none.
    EXPECT_EQ(prompt.calls.size(), 1u);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(CountOf(db.path(), "SELECT count(*) FROM Meals"), 1);
}

} // namespace
