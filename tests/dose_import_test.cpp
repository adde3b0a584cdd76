// Doses and carbohydrate from LibreView and Dexcom Clarity exports.
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "diary/Readings.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/CliRun.h"
#include "support/PrintQString.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using namespace meterimport;
using values::MakeDate;

namespace {

// The log is opened afresh on every call, so the list shows what the import left in the file. The
// order is the one doses() returns, and the tests compare whole lists, so a change of order fails
// them just as a changed value does.
QStringList Doses(const QString& path) {
    QStringList out;
    for (const doselog::LoggedDose& d : diary::InsulinLog(path).doses())
        out << values::Format(d.when, "dd/mm hh:mm") + " " + doselog::UnitsText(d.units) + " " +
                   types::DoseKindName(d.kind);
    return out;
}

// Each meal as its time, type, dose and food lines.
QStringList Meals(const QString& path) {
    // Each record of MealDetails becomes one string, so the size of the list is the number of
    // records and an import that added no meals gives an empty list.
    auto db = store::Database::open(path);
    auto rs = db->openRecordset(QStringLiteral("MealDetails"));
    QStringList out;
    for (; !rs->eof(); rs->moveNext())
        out << values::Format(rs->value("When"), "dd/mm hh:mm") + " " + rs->value("MealType").toString() +
                   " " + rs->value("InsulinDosage").toString() + " " + rs->value("Desc").toString() + " " +
                   rs->value("Quantity").toString() + " g, " + rs->value("Carb").toString() + " per 100 g";
    return out;
}

int LoggedCarbohydrateFoods(const QString& path) {
    auto db = store::Database::open(path);
    // The food name is bound to the ? and not pasted into the SQL. A count(*) query returns one
    // row even when nothing matches, so value(0) can be read without an eof() check.
    auto rs =
        db->openRecordset(QStringLiteral("Select count(*) from NutritionalInformation where Shrt_Desc = ?"),
                          {LoggedCarbohydrateFood});
    return rs->value(0).toInt();
}

} // namespace

TEST(DoseImport, LibreViewInsulinColumnsAndCarbohydrate) {
    TestDb db;
    const ImportResult r = ImportMeterFile(db.path(), testDataPath("libre_insulin.csv"), {});
    EXPECT_EQ(r.added, 1);
    // These are the five doses listed further down. The dose of 1.3 units is no multiple of 0.5,
    // so it is counted as refused and the rest of the file is still imported.
    EXPECT_EQ(r.doses, 5);
    EXPECT_EQ(r.carbohydrate, 2);
    EXPECT_EQ(r.refusedDoses, 1); // 1.3 units
    // A rapid-acting total stands for its meal and correction parts; without it the parts are
    // the doses; a total given only as correction is a correction.
    EXPECT_EQ(Doses(db.path()),
              (QStringList{"13/03 08:10 5.5 Rapid", "13/03 12:30 3 Rapid", "13/03 12:30 1.5 Correction",
                           "13/03 15:00 2 Correction", "13/03 22:00 14 Long-acting"}));
    // Carbohydrate is kept as a food with 100 g per 100 g, so the quantity equals the grams
    // logged: 45 g of it holds 45 g. The meal's own dosage stays 0, and the day's insulin stands
    // in the dose log alone. The meal type follows the time: 08:05 gives Breakfast, 19:00 gives
    // Dinner.
    EXPECT_EQ(Meals(db.path()),
              (QStringList{"13/03 08:05 Breakfast 0 Logged carbohydrate 45 g, 100 per 100 g",
                           "13/03 19:00 Dinner 0 Logged carbohydrate 60 g, 100 per 100 g"}));
    EXPECT_EQ(
        ImportReport(r),
        QStringLiteral("1 readings and 5 doses added; 1 line skipped (line 11: record type 6 (note): notes "
                       "are not kept)\r\n"
                       "Read as a FreeStyle Libre / LibreView export.\r\n"
                       "2 carbohydrate entries added as meals of logged carbohydrate.\r\n"
                       "1 dose left out: a dose is 0.5 to 100 units in steps of 0.5."));
    // Meal carbohydrate and logged doses meet in the daily totals.
    LineListModel list;
    diary::DisplayDailyInsulin({db.path(), {}, {}, {}}, list);
    // Rapid and correction doses together are 5.5 + 3 + 1.5 + 2 = 12.0 and the long-acting dose is
    // 14.0, which makes 26.0 with 14 / 26 = 54% long-acting. The carbohydrate is 45 + 60 = 105.0.
    // A dose counted both as a total and as its parts would show up here.
    EXPECT_EQ(list.text(1), QStringLiteral("Wed 13/03/2024\t12.0\t14.0\t26.0\t54%\t105.0\t5.4"));
}

TEST(DoseImport, ClarityInsulinAndCarbEvents) {
    TestDb db;
    const ImportResult r = ImportMeterFile(db.path(), testDataPath("dexcom_insulin.csv"), {});
    // With a single entry the sentence changes to "1 carbohydrate entry added as a meal"; the
    // LibreView test covers the plural. No line about doses left out appears, because none was
    // refused.
    EXPECT_EQ(ImportReport(r),
              QStringLiteral("1 readings and 2 doses added; 1 line skipped (line 7: event type \"Exercise\", "
                             "which is not read)\r\n"
                             "Read as a Dexcom Clarity export.\r\n"
                             "1 carbohydrate entry added as a meal of logged carbohydrate."));
    // Fast-acting insulin in the Clarity file comes out as the same Rapid kind that the LibreView
    // import uses.
    EXPECT_EQ(Doses(db.path()), (QStringList{"05/03 07:31 4.5 Rapid", "05/03 22:00 16 Long-acting"}));
    EXPECT_EQ(Meals(db.path()),
              QStringList{"05/03 07:30 Breakfast 0 Logged carbohydrate 40 g, 100 per 100 g"});
    // Its undo takes back the doses and the meal with the readings.
    diary::ApplyUndo(diary::ImportUndoStep(db.path(), r.readings, r.doseRecords, r.mealRecords));
    // The undo step is built from the readings, dose records and meal records that the import
    // returned, so an import that failed to list a record would leave it behind and fail one of
    // these three checks.
    EXPECT_TRUE(Doses(db.path()).isEmpty());
    EXPECT_TRUE(Meals(db.path()).isEmpty());
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
}

// Imported again, the file's doses and carbohydrate are stored already: the day keeps its 26 units.
TEST(DoseImport, AFileImportedAgainAddsNoDoseOrCarbohydrateTwice) {
    TestDb db;
    ImportMeterFile(db.path(), testDataPath("libre_insulin.csv"), {});
    // Taken after the first import, these lists are the state that both later imports, through the
    // function and through the command line, must leave untouched.
    const QStringList doses = Doses(db.path()), meals = Meals(db.path());
    const ImportResult again = ImportMeterFile(db.path(), testDataPath("libre_insulin.csv"), {});
    // Nothing is added the second time, and the five doses and two carbohydrate entries move to
    // the "stored" counts. The reading is recognised in the same way, as the report below shows.
    EXPECT_EQ(again.doses, 0);
    EXPECT_EQ(again.dosesStored, 5);
    EXPECT_EQ(again.carbohydrate, 0);
    EXPECT_EQ(again.carbohydrateStored, 2);
    // With nothing added there must be no keys either; a key here would point to a record that an
    // earlier import made.
    EXPECT_TRUE(again.doseKeys.empty() && again.mealKeys.empty());
    EXPECT_EQ(Doses(db.path()), doses);
    EXPECT_EQ(Meals(db.path()), meals);
    // The dose of 1.3 units is reported again, since a refused dose was not stored and cannot be
    // found as a duplicate.
    EXPECT_EQ(
        ImportReport(again),
        QStringLiteral("0 readings and 0 doses added, 1 readings and 5 doses already stored; 1 line skipped "
                       "(line 11: record type 6 (note): notes are not kept)\r\n"
                       "Read as a FreeStyle Libre / LibreView export.\r\n"
                       "0 carbohydrate entries added as meals of logged carbohydrate, 2 already stored.\r\n"
                       "1 dose left out: a dose is 0.5 to 100 units in steps of 0.5."));
    LineListModel list;
    diary::DisplayDailyInsulin({db.path(), {}, {}, {}}, list);
    EXPECT_EQ(list.text(1), QStringLiteral("Wed 13/03/2024\t12.0\t14.0\t26.0\t54%\t105.0\t5.4"));

    // The command line says the same.
    const CliRun cli = RunCli({"--db", db.path(), "import", testDataPath("libre_insulin.csv"), "--all"});
    EXPECT_EQ(cli.code, 0) << qPrintable(cli.err);
    // Only the start is compared, and with "\n" where ImportReport has "\r\n": the command line
    // prints the same words with plain line ends.
    EXPECT_TRUE(
        cli.out.startsWith("0 readings and 0 doses added, 1 readings and 5 doses already stored; 1 line "
                           "skipped (line 11: record type 6 (note): notes are not kept)\n"))
        << qPrintable(cli.out);
    EXPECT_EQ(Doses(db.path()), doses);
}

// The same time with another kind, units or grams is another dose or entry; a repeated line is
// not, and is counted as repeated, not as stored before.
TEST(DoseImport, OnlyTheSameTimeKindAndUnitsOrGramsCountAsStored) {
    TestDb db;
    QTemporaryDir dir;
    const QString file = WriteTestFile(dir, "clarity.csv",
                                       "Index,Timestamp (YYYY-MM-DDThh:mm:ss),Event Type,Event Subtype,"
                                       "Glucose Value (mmol/L),Insulin Value (u),Carb Value (grams)\n"
                                       "1,2024-03-05T07:00:00,EGV,,6.1,,\n"
                                       "2,2024-03-05T07:30:00,Insulin,Fast-Acting,,4,\n"
                                       "3,2024-03-05T07:30:00,Insulin,Fast-Acting,,4,\n"
                                       "4,2024-03-05T07:30:00,Insulin,Long-Acting,,4,\n"
                                       "5,2024-03-05T07:30:00,Insulin,Fast-Acting,,4.5,\n"
                                       "6,2024-03-05T07:31:00,Insulin,Fast-Acting,,4,\n"
                                       "7,2024-03-05T07:30:00,Carbs,,,,40\n"
                                       "8,2024-03-05T07:30:00,Carbs,,,,40\n"
                                       "9,2024-03-05T07:30:00,Carbs,,,,45\n");
    const ImportResult r = ImportMeterFile(db.path(), file, {});
    // Five insulin lines less one repeat make four doses, and three carbohydrate lines less one
    // repeat make two entries.
    EXPECT_EQ(r.doses, 4);
    EXPECT_EQ(r.dosesRepeated, 1);
    EXPECT_EQ(r.carbohydrate, 2);
    EXPECT_EQ(r.carbohydrateRepeated, 1);
    // The diary was empty before this import, so a duplicate inside the file must not be reported
    // as one stored earlier.
    EXPECT_EQ(r.dosesStored + r.carbohydrateStored, 0);
    const QString report = ImportReport(r);
    EXPECT_TRUE(
        report.startsWith("1 readings and 4 doses added, 0 readings and 1 dose repeated in the file\r\n"))
        << qPrintable(report);
    EXPECT_TRUE(
        report.contains("2 carbohydrate entries added as meals of logged carbohydrate, 1 repeated in the "
                        "file."))
        << qPrintable(report);
    // Three doses share 07:30 and come back in the order of the file, which this exact comparison
    // relies on.
    EXPECT_EQ(Doses(db.path()), (QStringList{"05/03 07:30 4 Rapid", "05/03 07:30 4 Long-acting",
                                             "05/03 07:30 4.5 Rapid", "05/03 07:31 4 Rapid"}));
    // The entries of 40 g and 45 g have the same time yet stay two meals; they are not merged into
    // one of 85 g.
    EXPECT_EQ(Meals(db.path()).size(), 2);
}

TEST(DoseImport, EventsFollowTheLowerBoundAsReadingsDoAndTheFoodIsMadeOnce) {
    TestDb db;
    ImportOptions options;
    // An ASSERT, because without the bound the whole file would be imported and the checks below
    // would say nothing about it.
    ASSERT_TRUE(ParseLowerBound(QStringLiteral("13/03/2024 12:30"), options.after));
    const ImportResult r = ImportMeterFile(db.path(), testDataPath("libre_insulin.csv"), options);
    EXPECT_EQ(r.added, 0);
    // The bound itself is excluded: both doses at 12:30 are left out along with the one at 08:10,
    // and the doses at 15:00 and 22:00 remain.
    EXPECT_EQ(Doses(db.path()), (QStringList{"13/03 15:00 2 Correction", "13/03 22:00 14 Long-acting"}));
    // Of the two entries, 08:05 lies before the bound and 19:00 after it.
    EXPECT_EQ(r.carbohydrate, 1);
    // This import has no bound and comes from the other format, so it adds its own meal. It must
    // find the food that the first import made and not create a second one, which gives two meals
    // sharing one food.
    ImportMeterFile(db.path(), testDataPath("dexcom_insulin.csv"), {});
    EXPECT_EQ(LoggedCarbohydrateFoods(db.path()), 1);
    EXPECT_EQ(Meals(db.path()).size(), 2);
}

TEST(DoseImport, AnInsulinValueThatIsNotANumberRefusesTheFile) {
    TestDb db;
    QTemporaryDir dir;
    const QString file = WriteTestFile(dir, "clarity.csv",
                                       "Index,Timestamp (YYYY-MM-DDThh:mm:ss),Event Type,Event "
                                       "Subtype,Glucose Value (mmol/L),Insulin Value (u)\n"
                                       "1,2024-03-05T07:00:00,EGV,,6.1,\n"
                                       "2,2024-03-05T07:31:00,Insulin,Fast-Acting,,four\n");
    // FAIL is reached if the import returns normally. An exception of another type is not caught
    // here and fails the test through the framework.
    try {
        ImportMeterFile(db.path(), file, {});
        FAIL() << "imported";
    } catch (const ImportRefused& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Line 3: the insulin value \"four\" is not a number"));
    }
    EXPECT_TRUE(Doses(db.path()).isEmpty());
}
