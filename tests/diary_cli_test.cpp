// glymora-cli report and print of the meal diaries, through the same code as the window.
#include "base/Values.h"
#include "store/Database.h"
#include "support/CliRun.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QProcess>
#include <gtest/gtest.h>

using values::MakeDate;

namespace {

// One food, a breakfast on each of two days, and readings around them.
class DiaryCli : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            // The database and its recordsets close at the end of this inner block, before
            // AddReadings and the command line open the same path.
            auto db = store::Database::open(tdb.path());
            // The condition matches no food, so the recordset starts empty and is used only to
            // add.
            auto food = db->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
            food->addNew();
            food->setValue("NDB_No", 900001);
            // Stored in capitals; the report is expected to show it as "Bread,white".
            food->setValue("Shrt_Desc", "BREAD,WHITE");
            food->setValue("Energ_Kcal", 200.0);
            food->setValue("Carbohydrt", 20.0);
            food->setValue("Tot_Lipid", 2.0);
            food->setValue("Protein", 6.0);
            food->update();
            auto meals = db->openRecordset("Select * from Meals where MealNo = -999999");
            auto content = db->openRecordset("Select * from MealContent where MealID = -999999");
            for (const QDateTime& when : {MakeDate(2004, 3, 5, 8, 0), MakeDate(2004, 3, 6, 8, 0)}) {
                meals->addNew();
                meals->setValue("MealTime", when);
                meals->setValue("MealDescription", 1);
                meals->setValue("Insulin Dosage", 4);
                meals->update();
                // Moves to the row just added, so that the MealNo the database gave it can be read
                // for the food line below.
                meals->moveLast();
                content->addNew();
                content->setValue("MealID", meals->value("MealNo"));
                content->setValue("NDB_No", 900001);
                // Food values are per 100 g, so 150 g of this bread counts one and a half times:
                // 300 kcal, 30 g carbohydrate, 3 g fat and 9 g protein.
                content->setValue("Quantity", 150.0);
                content->update();
            }
        }
        AddReadings(tdb.path(), {{MakeDate(2004, 3, 5, 7, 50), 6.0, Meal, {}},
                                 {MakeDate(2004, 3, 5, 10, 0), 9.0, Meal2, "walk"},
                                 {MakeDate(2004, 3, 6, 7, 55), 5.5, GettingUp, {}}});
    }
    TestDb tdb;
};

} // namespace

TEST_F(DiaryCli, ReportShowsTheDiaryLinesWithTheirStyles) {
    // The end date is exclusive, so only the breakfast of 5 March is reported and the one on the
    // 6th is left out.
    const CliRun run = RunCli(
        {"--db", tdb.path(), "report", "diary", "--from", "04/03/2004", "--to", "06/03/2004", "--styles"});
    ASSERT_EQ(run.code, 0) << qPrintable(run.err);
    // With --styles each line starts with its style number and a tab. The calculated total takes 4
    // kcal per gram of carbohydrate and protein and 9 per gram of fat: 120 + 27 + 36 = 183. The
    // shares are rounded one by one, so 66, 15 and 20 add up to 101. C/I is 30 g over 4 units. The
    // empty last entry comes from the newline that ends the output.
    const QStringList expected = {
        "1\tBreakfast\tFriday 05 March 2004 08:00\tkCal\tCarb\tFat\tProt\tGrams",
        "0\t",
        "0\t\tBread,white\t300.0\t30.0\t3.0\t9.0\t150.0",
        "0\t",
        "0\t\tTotal\t300.0\t30.0\t3.0\t9.0",
        "0\t\tCalc Total kCal/kCal/kCal/kCal\t183.0\t120.0\t27.0\t36.0",
        "1\t\tTotal %\t183.0\t66%\t15%\t20%",
        "0\t",
        "0\t***\tInsulin (I) = 4 units, Carbs (C) = 30.0 g, C/I = 7.50",
        "0\t\t\tTime\tMmol\tDrop\tReading Type",
        "16\t05 Mar 07:50\t pre meal by\t0:10\t6.0\t0.0\tMeal\t",
        "4\t05 Mar 10:00\t\t2:00\t9.0\t3.0\tMeal + 2\twalk",
        "0\t",
        "0\t",
        "1\t\tDay Total kCal/gms/gms/gms\t300.0\t30.0\t3.0\t9.0",
        "1\t\tCalc Total kCal/kCal/kCal/kCal\t183.0\t120.0\t27.0\t36.0",
        "1\t\tDay Total %\t183.0\t66%\t15%\t20%",
        "0\t",
        "0\t=========================================================",
        "0\t",
        "",
    };
    EXPECT_EQ(run.out.split('\n'), expected);
}

TEST_F(DiaryCli, InsulinReportWithoutDatesCoversEveryMeal) {
    const CliRun run = RunCli({"--db", tdb.path(), "report", "insulin"});
    ASSERT_EQ(run.code, 0) << qPrintable(run.err);
    // Both breakfasts have the same food and dose, so the same line appears once for each.
    EXPECT_EQ(run.out.count("Insulin (I) = 4 units, Carbs (C) = 30.0 g, C/I = 7.50"), 2);
    // The insulin report leaves out meal and day totals.
    EXPECT_FALSE(run.out.contains("Total"));
    EXPECT_TRUE(run.out.contains("06 Mar 07:55\t pre meal by\t0:05\t5.5\t0.0\tGetting Up\t"));
}

TEST_F(DiaryCli, PrintedDiaryKeepsShortDaysOnOnePageUnderTheTitle) {
    const QString pdf = tdb.dir() + "/diary.pdf";
    const CliRun run = RunCli({"--db", tdb.path(), "print", "summary", "--pdf", pdf});
    ASSERT_EQ(run.code, 0) << qPrintable(run.err);
    QProcess text;
    // Needs the pdftotext program on the machine; "-" sends the text to standard output.
    text.start("pdftotext", {pdf, "-"});
    // False if the program could not start or takes over 30 seconds, which ends the test before
    // the output is read.
    ASSERT_TRUE(text.waitForFinished(30000));
    const QStringList pages = QString::fromUtf8(text.readAllStandardOutput()).split('\f');
    ASSERT_EQ(pages.size(), 2); // both days fit on one page; pdftotext ends with \f
    EXPECT_TRUE(pages[0].contains("Meal Diary"));
    EXPECT_TRUE(pages[0].contains("All dates"));
    EXPECT_TRUE(pages[0].contains("Printed - "));
    EXPECT_TRUE(pages[0].contains("Friday 05 March 2004 08:00"));
    EXPECT_TRUE(pages[0].contains("Saturday 06 March 2004 08:00"));
    EXPECT_TRUE(pages[0].contains("Page 1 of 1"));
    // The ruled line that closes a day in the report is not printed.
    EXPECT_FALSE(pages[0].contains("=========="));
}
