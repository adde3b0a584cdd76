// Deleting readings from the basic listing and Edit > Undo in the main window, as a user does it.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Preferences.h"
#include "base/Values.h"
#include "entry/frmImportBldResults.h"
#include "support/CliRun.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/TableDump.h"
#include "support/TestDb.h"
#include "ui/widgets/TabListView.h"

#include <QApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using values::MakeDate;

// Holds a diary of four readings and a main window that already lists them. The tests act through
// the window's own actions and keys, then check the database, the lines left and what the user was
// asked or told.
class RecordsWindow : public ::testing::Test {
  protected:
    // The order matters: the readings are stored before the window opens, and the filter is
    // applied before the listing runs, because applying a filter empties the list. The clock is
    // fixed at 14/03/2005, the day of the last readings.
    void SetUp() override {
        Clock::setNow(MakeDate(2005, 3, 14, 10, 0));
        AddReadings(db.path(), {{MakeDate(2005, 3, 12, 8, 0), 55.0, Meal, "typo"},
                                {MakeDate(2005, 3, 13, 8, 0), 5.5, Meal, {}},
                                {MakeDate(2005, 3, 14, 8, 0), 6.5, GettingUp, {}},
                                {MakeDate(2005, 3, 14, 9, 0), 7.5, Unclassified, {}}});
        window = std::make_unique<frmMain>(db.path());
        window->txtFrom->setText("11/03/2005");
        window->txtTo->setText("15/03/2005");
        window->cmdApply->click();
        window->show();
        QApplication::setActiveWindow(window.get());
        // Key presses and shortcuts such as Ctrl+Z reach the list only in an active window, so a
        // test can't go on without one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->mnuBasicBloodSugar->trigger();
        ASSERT_EQ(model().count(), 6);
    }
    // The clock is shared by the whole process, so the fixed time must be taken off again for the
    // tests that follow.
    void TearDown() override { Clock::setNow(std::nullopt); }

    LineListModel& model() { return *window->model(); }
    // Replaces the selection with the given lines; an empty list leaves nothing selected.
    void select(std::initializer_list<int> lines) {
        window->lstView->clearSelection();
        for (int line : lines)
            window->lstView->selectLine(line);
    }
    // Gives the level column of each listed reading, skipping the two heading lines. Levels appear
    // as the listing pads them, so 5.5 reads "05.5".
    QStringList readingLines() {
        QStringList out;
        for (int i = 2; i < model().count(); ++i)
            out << model().text(i).section('\t', 0, 0);
        return out;
    }

    TestDb db;
    FakePrompt prompt;
    // Declared last so that it is destroyed first, while the database file and the prompt it works
    // with still exist.
    std::unique_ptr<frmMain> window;
};

TEST_F(RecordsWindow, SelectedLinesGoWithTheDeleteKeyAfterOneQuestionAndComeBackWithCtrlZ) {
    // Taken before the deletion so that the undo can be compared row by row, not just by the
    // number of readings.
    const QByteArray before = DumpDiaryRows(db.path());
    select({2, 3, 4, 0}); // the heading line is not a reading
    window->lstView->setFocus();
    // The answers are set before each key press because the question is asked and answered while
    // the key is handled.
    prompt.yesNo = {false};
    QTest::keyClick(window->lstView, Qt::Key_Delete); // No: nothing changes
    EXPECT_EQ(StoredReadingCount(db.path()), 4);
    prompt.yesNo = {true};
    // The selection is not made again after the No, so this press also shows that a refusal leaves
    // the lines selected.
    QTest::keyClick(window->lstView, Qt::Key_Delete);
    // Four lines are selected but the question speaks of three readings, as the heading is left
    // out. It is asked once per key press, not once per reading.
    EXPECT_EQ(prompt.questions, QStringList({"Delete 3 readings from 12/03/2005 to 14/03/2005?",
                                             "Delete 3 readings from 12/03/2005 to 14/03/2005?"}));
    EXPECT_EQ(StoredReadingCount(db.path()), 1);
    EXPECT_EQ(readingLines(), QStringList{"07.5"}); // the listing shows what is left

    QTest::keyClick(window->lstView, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(DumpDiaryRows(db.path()), before);
    EXPECT_EQ(readingLines(), QStringList({"55.0", "05.5", "06.5", "07.5"}));
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join('\n').toStdString();
}

TEST_F(RecordsWindow, EditMenuDeletesOneLineAndUndoSaysWhatItTakesBack) {
    select({2});
    prompt.yesNo = {true};
    window->mnuDeleteReadings->trigger();
    EXPECT_EQ(prompt.questions, QStringList{"Delete the reading of 12/03/2005 08:00?"});
    EXPECT_EQ(readingLines(), QStringList({"05.5", "06.5", "07.5"}));
    auto* edit = window->findChild<QMenu*>("mnuEdit");
    ASSERT_NE(edit, nullptr);
    // The menu is never opened here, so the signal is sent by hand: the undo text is brought up to
    // date when the menu is about to show.
    emit edit->aboutToShow();
    EXPECT_EQ(window->mnuUndo->text(), "Undo Delete 1 reading");
    window->mnuUndo->trigger();
    emit edit->aboutToShow();
    EXPECT_EQ(window->mnuUndo->text(), "Undo");
    // With the journal empty the action can still be triggered, and it answers with a message
    // instead of doing nothing silently.
    window->mnuUndo->trigger();
    EXPECT_EQ(prompt.messages(), QStringList{"There is nothing to undo."});
}

// The listing names its readings by key; another program may delete them and store others that
// get the same keys. Those others are never deleted for them.
TEST_F(RecordsWindow, LinesWhoseReadingsWereReplacedElsewhereAreNotDeleted) {
    ASSERT_EQ(
        RunCli({"--db", db.path(), "delete", "readings", "--from", "14/03/2005", "--to", "15/03/2005"}).code,
        0);
    const QTemporaryDir files;
    const QString theirs = WriteTestFile(
        files, "theirs.csv", "\"14/03/2005\",\"11:00:00\",9.1\n\"14/03/2005\",\"12:00:00\",9.2\n");
    // Two readings on the same day take the place of the two deleted ones, so a check by key or by
    // number alone would not notice the change.
    ASSERT_EQ(RunCli({"--db", db.path(), "import", theirs, "--all"}).code, 0);
    const QByteArray before = DumpDiaryRows(db.path());
    select({4, 5});
    prompt.yesNo = {true};
    window->mnuDeleteReadings->trigger();
    // Comparing the whole dump shows that the other program's two readings are untouched, as is
    // everything else in the diary.
    EXPECT_EQ(DumpDiaryRows(db.path()), before);
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(
        prompt.messages()[0].startsWith("2 of the 2 readings selected were changed or deleted elsewhere"))
        << qPrintable(prompt.messages()[0]);
}

TEST_F(RecordsWindow, WithoutListedReadingsSelectedItSaysWhatToDo) {
    // First case: the listing is there but no line is selected.
    select({});
    window->mnuDeleteReadings->trigger();
    window->mnuStats->trigger(); // the listing's lines stay, but another report appended
    window->cmdApply->click();   // a new filter empties the list
    select({0});
    window->mnuDeleteReadings->trigger();
    EXPECT_EQ(prompt.messages().size(), 2);
    // value(0) gives an empty string if there was no message, so the test fails here rather than
    // reading past the end.
    EXPECT_TRUE(prompt.messages().value(0).startsWith("Select the readings to delete"));
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(StoredReadingCount(db.path()), 4);
}

// The keys an import was given go to another program's readings once it deleted the imported ones;
// the undo must take none of those, and say why it takes nothing.
TEST_F(RecordsWindow, UndoImportRefusesWhenItsReadingsChangedElsewhereAndTakesOnlyItsOwn) {
    // Moved past the latest date in either file, 26/03/2005; the fixture's clock stands at
    // 14/03/2005, before all of them.
    Clock::setNow(MakeDate(2005, 4, 1, 10, 0));
    QTemporaryDir files;
    const QString mine = WriteTestFile(files, "mine.csv",
                                       "\"20/03/2005\",\"08:00:00\",6.1\n\"20/03/2005\",\"12:00:00\",7.2\n"
                                       "\"21/03/2005\",\"08:00:00\",5.3\n");
    const QString theirs = WriteTestFile(files, "theirs.csv",
                                         "\"25/03/2005\",\"08:00:00\",9.1\n\"25/03/2005\",\"12:00:00\",9.2\n"
                                         "\"26/03/2005\",\"08:00:00\",9.3\n");
    // Runs the import dialog without showing it, by calling its OK handler. The dialog writes to
    // the window's journal, which outlives it, so the window's Undo can take the import back after
    // the dialog is gone.
    auto importInWindow = [&] {
        frmImportBldResults d(db.path(), mine);
        d.undoJournal = &window->undoJournal();
        d.chkResults->setChecked(true);
        d.cmdOK_Click();
    };
    importInWindow();
    // The fixture's four readings and the three imported.
    ASSERT_EQ(StoredReadingCount(db.path()), 7);
    ASSERT_EQ(
        RunCli({"--db", db.path(), "delete", "readings", "--from", "20/03/2005", "--to", "22/03/2005"}).code,
        0);
    ASSERT_EQ(RunCli({"--db", db.path(), "import", theirs, "--all"}).code, 0);
    const QByteArray before = DumpDiaryRows(db.path());
    // Forgets earlier prompts, so the messages checked below are those of the undo alone.
    prompt.calls.clear();
    window->mnuUndo->trigger();
    EXPECT_EQ(DumpDiaryRows(db.path()), before);
    EXPECT_EQ(prompt.messages(),
              QStringList{"3 of the 3 imported readings were changed or deleted since; nothing was undone."});

    // One of its own readings gone: still nothing is undone.
    importInWindow();
    // The first import was deleted from outside, so its three rows count as new again: four of the
    // fixture, three of the other program, three of this import.
    ASSERT_EQ(StoredReadingCount(db.path()), 10);
    ASSERT_EQ(
        RunCli({"--db", db.path(), "delete", "readings", "--from", "21/03/2005", "--to", "22/03/2005"}).code,
        0);
    prompt.calls.clear();
    window->mnuUndo->trigger();
    EXPECT_EQ(prompt.messages(),
              QStringList{"1 of the 3 imported readings was changed or deleted since; nothing was undone."});
    // Ten less the one deleted from outside. The two imported readings that are still intact stay
    // as well: the undo takes all of an import or none of it.
    EXPECT_EQ(StoredReadingCount(db.path()), 9);
}

} // namespace

// The listing drawn again in mg/dL keeps the keys of its lines: a selected line still deletes
// its own reading, and what is left is listed in mg/dL.
TEST(RecordsWindowUnits, ListingRedrawnInMgPerDlStillDeletesTheSelectedReading) {
    // The settings live in a temporary folder, so the change of units never touches the user's own
    // file.
    QTemporaryDir config;
    Preferences preferences(config.filePath("Glymora.conf"));
    Preferences::setInstance(&preferences);
    TestDb db;
    FakePrompt prompt;
    AddReadings(db.path(), {{MakeDate(2005, 3, 13, 8, 0), 5.5, Meal, {}},
                            {MakeDate(2005, 3, 14, 8, 0), 6.5, GettingUp, {}}});
    {
        // The window has a block of its own so that it is gone before the preferences are
        // withdrawn at the end of the test.
        frmMain window(db.path());
        window.cmdClear_Click();
        window.mnuBasicBloodSugar->trigger();
        // An empty answer means that the setting was saved. The list is redrawn by the change
        // itself; no report is run again by the test.
        ASSERT_EQ(preferences.set("Units", "mg/dL"), "");
        ASSERT_EQ(window.model()->count(), 4);
        EXPECT_EQ(window.model()->text(0).section('\t', 0, 0), "mg/dL");
        EXPECT_EQ(window.model()->text(2).section('\t', 0, 0), "99");
        window.lstView->selectLine(2);
        prompt.yesNo = {true};
        window.mnuDeleteReadings->trigger();
        EXPECT_EQ(prompt.questions, QStringList{"Delete the reading of 13/03/2005 08:00?"});
        ASSERT_EQ(window.model()->count(), 3);
        // The reading left is 6.5 mmol/L, about 117 mg/dL: the listing drawn after the deletion
        // keeps the new unit.
        EXPECT_EQ(window.model()->text(2).section('\t', 0, 0), "117");
    }
    // Withdrawn before the local object is destroyed, or the global pointer would be left pointing
    // at it.
    Preferences::setInstance(nullptr);
}
