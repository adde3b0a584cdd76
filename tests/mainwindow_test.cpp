// The main window: start-up dates and filter range, Apply and Clear, centring, resize layout.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Settings.h"
#include "calendar/frmCalender.h"
#include "report/Report.h"
#include "support/FakePrompt.h"
#include "ui/widgets/ShowCentred.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/Twips.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Every test in this fixture runs with the clock pinned to 1 March 2004, 10:00 UTC, because the
// window takes its starting dates and the calendar its opening month from the present day.
// TearDown passes nullopt so that the pinned time does not carry over into another test. The
// prompt is a member, so it exists before a test builds its window and outlives it.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { Clock::setNow(QDateTime(QDate(2004, 3, 1), QTime(10, 0), Qt::UTC)); }
    void TearDown() override { Clock::setNow(std::nullopt); }
    FakePrompt prompt;
};
} // namespace

TEST_F(MainWindowTest, StartUpSetsDefaultRangeAndClause) {
    frmMain w("/tmp/none.mdb");
    EXPECT_EQ(w.windowTitle(), "Glymora");
    // The range starts two days before the pinned day and ends one day after it. 2004 is a leap
    // year, so two days back from 1 March is 28 February, not the 29th.
    EXPECT_EQ(w.txtFrom->text(), "28/02/2004");
    EXPECT_EQ(w.txtTo->text(), "02/03/2004");
    EXPECT_EQ(w.FilterClause, DateRange(QDate(2004, 2, 28), QDate(2004, 3, 2)));
    EXPECT_FALSE(w.cboType->isEnabled());
    EXPECT_FALSE(w.txtFrom->isEnabled());
    EXPECT_TRUE(w.ReportTitle.isEmpty());
    EXPECT_TRUE(w.PrintTabs.empty());
    EXPECT_EQ(w.DatabasePath, "/tmp/none.mdb");
}

TEST_F(MainWindowTest, ApplyWithAnEmptyBoxKeepsClauseAndClearsList) {
    frmMain w("/tmp/none.mdb");
    const DateRange before = w.FilterClause;
    // The placeholder line gives Apply something to clear; without it a count of 0 would prove
    // nothing.
    w.model()->addLine("x");
    w.txtTo->clear();
    w.cmdApply->click();
    EXPECT_EQ(w.FilterClause, before);
    EXPECT_EQ(w.model()->count(), 0);

    // Filling the box again shows that the refused Apply left the window usable. The text is read
    // day first, so 05/03 gives 5 March, while the start stays at 28 February.
    w.txtTo->setText("05/03/2004");
    w.cmdApply->click();
    EXPECT_EQ(w.FilterClause, DateRange(QDate(2004, 2, 28), QDate(2004, 3, 5)));
}

TEST_F(MainWindowTest, ClearThenApplyLeavesNoFilter) {
    frmMain w("/tmp/none.mdb");
    w.model()->addLine("x");
    w.cmdClear->click();
    EXPECT_TRUE(w.FilterClause.all());
    EXPECT_TRUE(w.txtFrom->text().isEmpty());
    EXPECT_TRUE(w.txtTo->text().isEmpty());
    EXPECT_EQ(w.model()->count(), 0);
    // Both boxes are empty now, and Apply keeps the clause when a box is empty, so the unfiltered
    // state that Clear set has to survive.
    w.cmdApply->click();
    EXPECT_TRUE(w.FilterClause.all());
}

// The comparison is exact: a subfolder or a different letter case falls back to the developer
// path, even though Windows itself would treat the two spellings as one folder.
TEST(DatabasePathRule, OnlyTheExactInstallFolderUsesIt) {
    EXPECT_EQ(settings::DatabasePathFor("C:\\Glymora"), "C:\\Glymora\\Nutrition.mdb");
    EXPECT_EQ(settings::DatabasePathFor("C:\\Glymora\\bin"), settings::DeveloperDatabasePath());
    EXPECT_EQ(settings::DatabasePathFor("c:\\glymora"), settings::DeveloperDatabasePath());
}

TEST(ShowCentredPlace, CentresLeftInSinglePrecisionAndTopHalvesToEven) {
    // The left edge is the parent's left plus half of the spare width: 1000 + (9000 - 4000) / 2 =
    // 3500.
    EXPECT_FLOAT_EQ(CentredPosition(1000, 0, 9000, 0, 4000, 0).left, 3500.0f);
    EXPECT_EQ(CentredPosition(0, 100, 0, 3001, 0, 2000).top, 600); // 600.5 -> 600
    EXPECT_EQ(CentredPosition(0, 100, 0, 3003, 0, 2000).top, 602); // 601.5 -> 602
    // A child taller than its parent moves up by half of the excess: 1000 + (2000 - 4000) / 2 = 0.
    EXPECT_EQ(CentredPosition(0, 1000, 0, 2000, 0, 4000).top, 0);
}

TEST_F(MainWindowTest, MenusCarryTheirNamesCaptionsAndShortcuts) {
    frmMain w("/tmp/none.mdb");
    QStringList titles;
    for (QAction* a : w.menuBar()->actions())
        titles << a->text().remove('&');
    EXPECT_EQ(titles, QStringList({"File", "Add", "Edit", "Reports", "Print Reports", "View", "Help"}));
    EXPECT_EQ(w.mnuFind->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(w.mnuFindNext->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(w.mnuPreferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(w.mnuDairy->text(), "Overall Diary - Inc Meal");
    EXPECT_EQ(w.mnuSelCurr->text(), "Selected Part of Current Report");
    EXPECT_NE(w.findChild<QAction*>("mnuPrintCurrent"), nullptr);
}

TEST_F(MainWindowTest, ResizeGivesTheListTheRestAndNeverANegativeHeight) {
    frmMain w("/tmp/none.mdb");
    w.show();
    w.resize(600, 400);
    // Layout follows from resize events, so they must be delivered before any geometry is read.
    QApplication::processEvents();
    const QWidget* inner = w.centralWidget();
    EXPECT_EQ(w.fraToolBar->width(), inner->width());
    EXPECT_EQ(w.lstView->y(), w.fraToolBar->height());
    EXPECT_EQ(w.lstView->height(), inner->height() - w.fraToolBar->height());
    // This leaves about 480 twips under the menu bar, so little that subtracting the toolbar's
    // height could give a negative rest.
    w.resize(600, w.menuBar()->height() + twips::toPixels(480));
    QApplication::processEvents();
    EXPECT_GE(w.lstView->height(), 0);
}

namespace {
// Runs the action on the calendar once ChangeDate has shown it.
void onCalendar(const std::function<void(frmCalender*)>& action) {
    // Call this before the click that opens the calendar: the click blocks in the modal loop, and
    // that loop runs the queued timer. The action is copied into the lambda because the timer
    // fires after this function has returned. The action must also hide or close the calendar, or
    // the click never returns.
    QTimer::singleShot(0, [action] {
        auto* calendar = qobject_cast<frmCalender*>(QApplication::activeModalWidget());
        ASSERT_NE(calendar, nullptr);
        action(calendar);
    });
}
} // namespace

TEST_F(MainWindowTest, ChangeDateWritesThePickedDayDayFirst) {
    frmMain w("/tmp/none.mdb");
    QString caption;
    qint16 month = 0;
    onCalendar([&](frmCalender* c) {
        caption = c->windowTitle();
        month = c->ShownMonth;
        // The picked text has unpadded numbers and spaces after the slashes; the box must end up
        // with the padded form 05/03/2005.
        c->PickedDate = "5/ 3/ 2005";
        c->hide();
    });
    w.cmdFrom->click();
    EXPECT_EQ(caption, "Double click to select date");
    EXPECT_EQ(month, 2); // the box's 28/02/2004
    EXPECT_EQ(w.txtFrom->text(), "05/03/2005");
}

TEST_F(MainWindowTest, ClosingTheCalendarWithoutAPickKeepsTheDateInTheBox) {
    frmMain w("/tmp/none.mdb");
    const QString before = w.txtTo->text();
    // With an empty box the comparisons below would pass even if closing the calendar wiped the
    // text.
    ASSERT_FALSE(before.isEmpty());
    onCalendar([](frmCalender* c) { QTest::keyClick(c, Qt::Key_Escape); });
    w.cmdTo->click();
    EXPECT_EQ(w.txtTo->text(), before);
    onCalendar([](frmCalender* c) { c->close(); });
    w.cmdTo->click();
    EXPECT_EQ(w.txtTo->text(), before);
}

TEST_F(MainWindowTest, AnEmptyBoxOpensTheCalendarOnThePresentMonth) {
    frmMain w("/tmp/none.mdb");
    w.cmdClear->click();
    qint16 month = 0, year = 0;
    onCalendar([&](frmCalender* c) {
        month = c->ShownMonth;
        year = c->ShownYear;
        c->close();
    });
    w.cmdFrom->click();
    // With no date in the box the month and year come from the pinned clock, and months count from
    // 1.
    EXPECT_EQ(month, 3);
    EXPECT_EQ(year, 2004);
}
