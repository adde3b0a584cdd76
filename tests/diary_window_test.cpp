// The diary commands of the main window's Reports menu: the list, the title and print positions
// kept for printing, the hourglass, and an engine error shown without ending the program.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Triggers the diary commands of a real main window over a test database holding one added meal
// with one food, and reads the results from the window's list, title and tab positions. The clock
// is fixed and prompts go to a fake, so dates and messages can be compared exactly. One test runs
// the diaries one after another, the other points the window at a file that is no database.
class DiaryWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        Clock::setNow(values::MakeDate(2004, 3, 8, 9, 0));
        auto db = store::Database::open(tdb.path());
        // The condition is meant to match no meal: the recordset is opened only to add a row.
        auto meals = db->openRecordset("Select * from Meals where MealNo = -999999");
        meals->addNew();
        meals->setValue("MealTime", values::MakeDate(2004, 3, 5, 8, 0));
        meals->setValue("MealDescription", 1);
        meals->setValue("Insulin Dosage", 3);
        meals->update();
        // Moves to the row just written so that its MealNo can be read for the food line below.
        meals->moveLast();
        auto food = db->openRecordset("Select * from NutritionalInformation");
        auto content = db->openRecordset("Select * from MealContent where MealID = -999999");
        content->addNew();
        content->setValue("MealID", meals->value("MealNo"));
        // Takes whichever food the recordset stands on when opened; the tests do not depend on
        // which it is.
        content->setValue("NDB_No", food->value("NDB_No"));
        content->setValue("Quantity", 100.0);
        content->update();
    }
    // The clock is shared by the whole process, so a fixed time left set would reach later tests.
    void TearDown() override { Clock::setNow(std::nullopt); }

    TestDb tdb;
    FakePrompt prompt;
};

} // namespace

TEST_F(DiaryWindow, MenuItemsAppendTheDiariesAndKeepTheirPrintTitle) {
    frmMain w(tdb.path());
    w.FilterClause = {};
    // Triggering a disabled action does nothing, so this tells a greyed item from an empty diary.
    ASSERT_TRUE(w.mnuDairy->isEnabled());
    w.mnuDairy->trigger();
    const int full = w.model()->count();
    ASSERT_GT(full, 0);
    EXPECT_TRUE(w.model()->text(0).startsWith("Breakfast\tFriday 05 March 2004 08:00"));
    EXPECT_TRUE(w.ReportTitle.startsWith("Meal Diary\r\n" + tdb.path() + "\r\n"));
    EXPECT_TRUE(w.ReportTitle.contains("\r\nPrinted - Monday 08 March 2004"));
    // Printing has its own seven positions, separate from the six tab stops of the list on screen.
    EXPECT_EQ(w.PrintTabs, (std::vector<double>{500, 2000, 6000, 7000, 8000, 9000, 10000}));
    EXPECT_EQ(w.model()->tabStops(), (std::vector<int>{40, 210, 240, 270, 300, 330}));

    w.mnuDairySummary->trigger();
    // The list is not cleared between commands, so the summary's length is the growth since the
    // first diary.
    const int summary = w.model()->count() - full;
    EXPECT_EQ(summary, full - 2); // one food line and the empty line above the totals
    EXPECT_TRUE(w.model()->text(full).startsWith("Breakfast\t"));

    w.mnuInsulinDiary->trigger();
    // No override cursor may be left once the commands have returned.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.ReportTitle.startsWith("Insulin Diary\r\n"));
    // The insulin diary starts at full + summary, so this is its third line; the 3 units are the
    // dosage stored in SetUp.
    EXPECT_TRUE(w.model()->text(full + summary + 2).startsWith("***\tInsulin (I) = 3 units"));
    EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(DiaryWindow, EngineErrorIsShownAndTheListKept) {
    const QString notADatabase = tdb.dir() + "/other.mdb";
    QFile file(notADatabase);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a diary database at all\n");
    // Closing writes out the buffered text before the window opens the file.
    file.close();
    frmMain w(notADatabase);
    // This line stands for an earlier report; the count of 1 below shows that it survived and that
    // nothing was appended.
    w.model()->addLine("earlier");
    w.mnuInsulinDiary->trigger();
    // The hourglass must also be gone when the command ends in an error.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
    EXPECT_EQ(w.model()->count(), 1);
    // The failed command must not leave a title for a report that was never listed.
    EXPECT_TRUE(w.ReportTitle.isEmpty());
}
