// The main window's report and print commands: list, title and positions, print jobs, errors.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "report/PrintList.h"
#include "report/PrinterChoice.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/RecordingPrinter.h"
#include "support/TestDb.h"
#include "ui/widgets/TabListView.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <functional>
#include <gtest/gtest.h>

using values::MakeDate;

namespace {

// Triggers the main window's report and print actions on a temporary database of three readings,
// then checks the list, the title, the messages and what reached the printer. The fixture fixes
// the clock, stores the readings, builds the window and installs a printer factory, in that order.
// Each printer from the factory hands its texts and counts to the fixture as a Job through its
// release callback, so tests look at the jobs after the command. A test that needs another
// destination, a failing job or a look at the window mid-print calls UsePrinter again before its
// command.
struct Job {
    QStringList texts;
    int jobs = 0;
    int pictures = 0;
};

class WindowReports : public ::testing::Test {
  protected:
    void SetUp() override {
        // The window takes its start-up date range from the clock, so the clock is fixed first: 6
        // March gives 4 to 7 March, which holds the readings of the 5th.
        Clock::setNow(MakeDate(2004, 3, 6, 10, 0));
        AddReadings(db.path(), {{MakeDate(2004, 3, 5, 8, 0), 3.5, Meal, {}},
                                {MakeDate(2004, 3, 5, 10, 0), 9.0, Meal2, {}},
                                {MakeDate(2004, 3, 5, 11, 0), 6.0, Meal3, {}}});
        window = std::make_unique<frmMain>(db.path());
        UsePrinter("HP LaserJet");
    }
    void TearDown() override {
        // The factory captures the fixture, so it is removed before the fixture is destroyed.
        SetPrinterFactory({});
        Clock::setNow(std::nullopt);
    }
    void UsePrinter(const QString& where, std::function<void()> onPicture = {}, bool fails = false) {
        SetPrinterFactory([this, where, onPicture, fails] {
            auto printer = std::make_unique<RecordingPrinter>();
            printer->where = where;
            printer->failJobs = fails;
            printer->onPicture = onPicture;
            // The command owns the printer, so what it recorded is copied out here while the
            // printer still exists.
            printer->onRelease = [this](const RecordingPrinter& p) {
                jobs.push_back({p.texts(), p.jobs, p.pictures});
            };
            return printer;
        });
    }

    // Members are destroyed in reverse order, so the window goes before the database and the
    // prompt.
    FakePrompt prompt;
    TestDb db;
    std::unique_ptr<frmMain> window;
    std::vector<Job> jobs;
};

} // namespace

TEST_F(WindowReports, BasicListingThenStatsKeepTheListingsTitleForPrinting) {
    window->mnuBasicBloodSugar->trigger();
    ASSERT_EQ(window->model()->count(), 5);
    EXPECT_TRUE(window->ReportTitle.startsWith("All Blood Sugar Readings\r\n" + db.path()));
    EXPECT_EQ(window->PrintTabs, (std::vector<double>{1000, 2000, 4000, 5500, 6500, 7500}));

    window->mnuStats->trigger();
    // The statistics go below the listing's heading, blank line and three readings, so their own
    // five lines start at index 5.
    EXPECT_EQ(window->model()->count(), 10);
    EXPECT_EQ(window->model()->text(5), "Statistics for 04/03/2004 to 07/03/2004");
    EXPECT_TRUE(window->ReportTitle.startsWith("All Blood Sugar Readings"));

    window->mnuPrintCurrent->trigger();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].jobs, 1);
    EXPECT_EQ(jobs[0].texts.last(), "Page 1 of 1");
    // (3.5 + 9.0 + 6.0) / 3 = 6.17, shown as 6.2.
    EXPECT_TRUE(jobs[0].texts.contains("Average Blood Sugar Level = 6.2 Mmol"));
    EXPECT_TRUE(prompt.messages().isEmpty());
}

TEST_F(WindowReports, SelectedPartPrintsOnlyTheSelectionAndNothingWithout) {
    window->mnuDailyAnalysis->trigger();
    window->mnuSelCurr->trigger();
    EXPECT_TRUE(jobs.empty()); // no printer is even opened
    EXPECT_EQ(prompt.messages(), QStringList{"No lines are selected. Select the lines to print first "
                                             "(Ctrl+click or Shift+click for several), then print the "
                                             "selected part."});

    window->lstView->selectLine(0);
    window->mnuSelCurr->trigger();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].texts.mid(6), (QStringList{"Date / Time", "Meal", "Meal + 2", "Meal + 3", "Delta 2",
                                                 "Delta 3", "Page 1 of 1"}));
    EXPECT_EQ(jobs[0].texts.at(2), "From 04/03/2004 to 06/03/2004"); // the last day in the range
}

TEST_F(WindowReports, FailedJobIsToldAndAnEmptySelectionPrintsNothing) {
    window->mnuBasicBloodSugar->trigger();
    window->mnuSelCurr->trigger();
    EXPECT_TRUE(jobs.empty());
    prompt.calls.clear(); // the empty selection's message

    UsePrinter("HP LaserJet", {}, true);
    window->mnuPrintCurrent->trigger();
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(prompt.messages()[0], "The printout could not be sent to HP LaserJet.");
}

TEST_F(WindowReports, PrintToAPdfTellsWhereItWent) {
    UsePrinter("/home/user/Documents/Glymora-20040306-100000.pdf");
    window->mnuPrntBasicBloodSugar->trigger();
    ASSERT_EQ(jobs.size(), 1u);
    // The title block, the heading's four columns, a blank line, three readings of four
    // columns and the foot.
    EXPECT_EQ(jobs[0].texts.size(), 6 + 4 + 1 + 3 * 4 + 1);
    // A successful job to a printer gave no message in the first test; one written to a PDF names
    // the file.
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages()[0].contains("/home/user/Documents/Glymora-20040306-100000.pdf"));
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
}

TEST_F(WindowReports, DailyAnalysisPictureShowsTheAnalysisAndRestoresTheWindowBeforeTelling) {
    window->show();
    window->setGeometry(120, 140, 900, 500);
    QApplication::processEvents();
    // Read back after the events are handled, as the window system may adjust the requested
    // geometry.
    const QRect geometry = window->geometry();
    // This line takes index 0 beforehand, so the callback reads the line at the top of the view,
    // not a fixed index.
    window->model()->addLine("an earlier report");
    QString firstLineWhilePrinting;
    QRect geometryWhenTold;
    // Records the geometry at the moment of the message; comparing only afterwards would not show
    // that the window was restored first.
    prompt.onMessage = [&](const QString&) { geometryWhenTold = window->geometry(); };
    UsePrinter("/home/user/Documents/Glymora-20040306-100000.pdf",
               [&] { firstLineWhilePrinting = window->model()->text(window->lstView->topIndex()); });
    window->mnuPrintDailyAnalysis->trigger();
    EXPECT_TRUE(firstLineWhilePrinting.startsWith("Date / Time\tMeal"));
    EXPECT_EQ(window->geometry(), geometry);
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(geometryWhenTold, geometry);
}

TEST_F(WindowReports, DailyAnalysisPictureHidesMenusAndRestoresThem) {
    const int height = window->height();
    QString captionWhilePrinting;
    std::vector<bool> visibleWhilePrinting;
    UsePrinter("HP LaserJet", [&] {
        captionWhilePrinting = window->windowTitle();
        for (const char* name : {"mnuFile", "mnuAdd", "mnuEdit", "mnuReports", "mnuPrntReports", "mnuView"})
            visibleWhilePrinting.push_back(window->findChild<QMenu*>(name)->menuAction()->isVisible());
    });
    window->mnuPrintDailyAnalysis->trigger();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].pictures, 1);
    EXPECT_EQ(captionWhilePrinting, "Glymora - Daily Meal Blood Sugar Change");
    // In the order of the names above: of the six, mnuEdit alone stays visible.
    EXPECT_EQ(visibleWhilePrinting, (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_EQ(window->windowTitle(), "Glymora");
    EXPECT_EQ(window->height(), height);
    for (const char* name : {"mnuFile", "mnuAdd", "mnuReports", "mnuPrntReports", "mnuView"})
        EXPECT_TRUE(window->findChild<QMenu*>(name)->menuAction()->isVisible()) << name;
}

TEST_F(WindowReports, EngineErrorShowsAMessageAndKeepsTheList) {
    const QString notADatabase = db.dir() + "/notes.mdb";
    QFile file(notADatabase);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a database at all\n");
    // Closing writes out QFile's buffer, so the command finds the text on disk.
    file.close();
    window->DatabasePath = notADatabase;
    window->model()->addLine("kept");
    window->mnuDailyAnalysis->trigger();
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
    // The earlier line is still there: a read that fails leaves the list as it was.
    EXPECT_EQ(window->model()->count(), 1);
    EXPECT_TRUE(window->ReportTitle.isEmpty());
}
