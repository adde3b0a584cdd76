// The import dialog: the proposed bound, the file check, "All results", refusals and cancelling.
#include "app/frmMain.h"
#include "base/Values.h"
#include "diary/Undo.h"
#include "entry/frmImportBldResults.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/PrintQString.h"
#include "support/Readings.h"
#include "support/TableDump.h"
#include "support/TestDb.h"
#include "support/Unwritable.h"

#include <QApplication>
#include <QFile>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class ImportDialog : public ::testing::Test {
  protected:
    TestDb db;
    FakePrompt prompt;
};

} // namespace

TEST_F(ImportDialog, ShowsItsControlsAndProposesNoBoundOnAnEmptyTable) {
    frmImportBldResults d(db.path(), testDataPath("meter_basic.csv"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Import blood results from file "));
    EXPECT_EQ(d.findChild<QLineEdit*>("txtPath")->text(), testDataPath("meter_basic.csv"));
    EXPECT_EQ(d.findChild<QPushButton*>("cmdPath")->text(), QStringLiteral("..."));
    EXPECT_EQ(d.findChild<QGroupBox*>("fraResults")->title(), QStringLiteral("Results from ..."));
    EXPECT_EQ(d.findChild<QCheckBox*>("chkResults")->text(), QStringLiteral("All results"));
    EXPECT_FALSE(d.chkResults->isChecked());
    EXPECT_TRUE(d.cmdOK->isDefault());
    // The bound is proposed from the latest stored reading; with none stored, the box stays empty.
    EXPECT_EQ(d.txtDate->text(), QString());

    const char* order[] = {"txtPath", "cmdPath", "cmdOK", "cmdCancel", "chkResults", "txtDate"};
    // Walks the focus chain from the path box and compares it with the expected tab order. The
    // inner loop steps over widgets that take no focus, such as labels, which sit in the chain as
    // well; without it the names would not line up.
    QWidget* w = d.txtPath;
    for (const char* name : order) {
        EXPECT_EQ(w->objectName(), QString::fromLatin1(name));
        do
            w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus);
    }
}

TEST_F(ImportDialog, OkImportsReadingsLaterThanTheProposedBoundAndCloses) {
    meterimport::ImportOptions all;
    meterimport::ImportMeterFile(db.path(), testDataPath("meter_crlf_bom.csv"),
                                 all); // up to 01/04/2006 12:05:10
    QTemporaryDir dir;
    const QString path = dir.filePath("meter.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four lines around the stored reading of 12:05:10. The proposed bound has no seconds:
    // 12:05:00 is not later than it and is left out uncounted, 12:05:10 is later but already
    // stored, and the two of 02/04 are new. That makes 2 added and 1 already stored, and 4
    // readings in all with the 2 from before.
    f.write("\"01/04/2006\",\"12:05:00\",6.0\n\"01/04/2006\",\"12:05:10\",9.25\n\"02/04/"
            "2006\",\"07:00:00\",5.1\n\"02/04/2006\",\"08:00:00\",5.6\n");
    f.close();

    frmImportBldResults d(db.path(), path);
    diary::UndoJournal journal;
    d.undoJournal = &journal;
    const QByteArray before = DumpDiaryRows(db.path());
    EXPECT_EQ(d.txtDate->text(), QStringLiteral("01/04/2006 12:05"));
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral("2 readings added, 1 already stored")});
    EXPECT_EQ(prompt.calls[0].title, QStringLiteral("Glymora"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(StoredReadingCount(db.path()), 4);
    // Edit > Undo takes the import back, and only the import.
    EXPECT_EQ(journal.undo(), QStringLiteral("Import of 2 readings"));
    EXPECT_EQ(DumpDiaryRows(db.path()), before);
}

TEST_F(ImportDialog, ASensorExportImportedAgainSaysItsDosesAndCarbohydrateAreStored) {
    meterimport::ImportMeterFile(db.path(), testDataPath("libre_insulin.csv"), {});
    frmImportBldResults d(db.path(), testDataPath("libre_insulin.csv"));
    // Without the tick, the proposed bound, taken from what this same file has stored, could leave
    // readings out before they are counted as already stored.
    QTest::mouseClick(d.chkResults, Qt::LeftButton);
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    ASSERT_EQ(prompt.messages().size(), 1);
    const QStringList message = prompt.messages()[0].split("\r\n");
    EXPECT_EQ(message[0],
              "0 readings and 0 doses added, 1 readings and 5 doses already stored; 1 line skipped "
              "(line 11: record type 6 (note): notes are not kept)");
    EXPECT_TRUE(
        message.contains("0 carbohydrate entries added as meals of logged carbohydrate, 2 already stored."))
        << qPrintable(prompt.messages()[0]);
}

// The same dialog is used twice. Nothing lies after the proposed bound, so the first OK adds
// nothing, names the way out and leaves the dialog open; the tick then lets the same file in, and
// the dialog ends as accepted.
TEST_F(ImportDialog, NothingAfterTheBoundSaysWhyAndStaysOpenForAllResults) {
    meterimport::ImportMeterFile(db.path(), testDataPath("meter_crlf_bom.csv"), {});
    frmImportBldResults d(db.path(), testDataPath("meter_basic.csv"));
    d.show();
    d.cmdOK_Click();
    EXPECT_EQ(prompt.messages(),
              QStringList{"0 readings added; 1 line skipped (line 6: no dd/mm/yyyy date): "
                          "every reading in the file is at or before 01/04/2006 12:05 (tick "
                          "All results to import them)"});
    EXPECT_TRUE(d.isVisible());
    QTest::mouseClick(d.chkResults, Qt::LeftButton);
    d.cmdOK_Click();
    EXPECT_EQ(prompt.messages().last(), "4 readings added; 1 line skipped (line 6: no dd/mm/yyyy date)");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ImportDialog, AllResultsAndAnEmptyBoundLiftTheBound) {
    // Each pass lifts the bound in one way, by the tick or by emptying the box, on a diary of its
    // own.
    for (bool tick : {true, false}) {
        TestDb fresh;
        meterimport::ImportMeterFile(fresh.path(), testDataPath("meter_crlf_bom.csv"), {});
        frmImportBldResults d(fresh.path(), testDataPath("meter_basic.csv"));
        ASSERT_EQ(d.txtDate->text(), QStringLiteral("01/04/2006 12:05")); // later than every line
        if (tick)
            QTest::mouseClick(d.chkResults, Qt::LeftButton);
        else
            d.txtDate->clear();
        EXPECT_EQ(d.txtDate->isEnabled(), !tick);
        d.cmdOK_Click();
        EXPECT_EQ(StoredReadingCount(fresh.path()), 2 + 4) << (tick ? "ticked" : "empty box");
    }
}

TEST_F(ImportDialog, MissingFileOrBadBoundKeepsTheDialogOpen) {
    frmImportBldResults d(db.path(), db.dir() + "/absent.csv");
    d.show();
    d.cmdOK_Click();
    d.txtPath->clear();
    d.cmdOK_Click();
    // The seed's words, then the file asked for on a line of its own.
    EXPECT_EQ(prompt.messages(), (QStringList{"File specified does not exist!\r\n" + db.dir() + "/absent.csv",
                                              "File specified does not exist!"}));
    EXPECT_TRUE(d.isVisible());

    d.txtPath->setText(testDataPath("meter_basic.csv"));
    // The path is good now, so only the bound can stop the import, and it must do so before a
    // reading is stored.
    d.txtDate->setText("sometime");
    d.cmdOK_Click();
    ASSERT_EQ(prompt.calls.size(), 3u);
    EXPECT_TRUE(prompt.calls[2].text.contains("\"sometime\" is not a date and time"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
}

// Opening the diary and closing it at once creates the file, so that there is something to make
// read-only. The junk -shm file has to be written next, before Unwritable takes write access away.
TEST_F(ImportDialog, AReadOnlyDiaryWithAStaleShmSaysWhatAndWhere) {
    { store::Database::open(db.path()); }
    {
        // Left behind by a program that was stopped while it held the diary.
        QFile shm(db.path() + "-shm");
        ASSERT_TRUE(shm.open(QIODevice::WriteOnly));
        shm.write(QByteArray(32768, '\x5a'));
    }
    Unwritable readOnly(db.path());
    // Some accounts can write to a file whatever its permissions say, so there the test is skipped
    // and not failed.
    if (!readOnly.ok()) GTEST_SKIP() << "the diary cannot be made unwritable here";
    frmImportBldResults d(db.path(), testDataPath("meter_basic.csv"));
    d.chkResults->setChecked(true);
    d.show();
    d.cmdOK_Click();
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_EQ(prompt.messages()[0],
              db.path() + " cannot be changed: the file is read-only. Nothing was stored.");
    EXPECT_TRUE(d.isVisible());
}

// One unreadable level refuses the whole file: the import does not keep the lines it could read.
TEST_F(ImportDialog, RefusedFileNamesTheLineAndStoresNothing) {
    frmImportBldResults d(db.path(), testDataPath("meter_bad_level.csv"));
    d.show();
    d.cmdOK_Click();
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_TRUE(prompt.calls[0].text.contains("Line 4: the level \"HI\" is not a number"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
}

TEST_F(ImportDialog, DotsButtonPutsTheChosenFileInThePathBox) {
    frmImportBldResults d(db.path(), "old.csv");
    QString offered;
    // ChooseFile stands where the file chooser would open. It is handed the present path and
    // returns the chosen one, or an empty text when cancelled, which must leave the box as it is.
    d.ChooseFile = [&](const QString& current) {
        offered = current;
        return testDataPath("meter_basic.csv");
    };
    QTest::mouseClick(d.cmdPath, Qt::LeftButton);
    EXPECT_EQ(offered, QStringLiteral("old.csv"));
    EXPECT_EQ(d.txtPath->text(), testDataPath("meter_basic.csv"));
    d.ChooseFile = [](const QString&) { return QString(); }; // the chooser was cancelled
    QTest::mouseClick(d.cmdPath, Qt::LeftButton);
    EXPECT_EQ(d.txtPath->text(), testDataPath("meter_basic.csv"));
}

TEST_F(ImportDialog, CancellingTheProgressStoresNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sensor.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One reading a minute: i / 1440 gives the day, i / 60 % 24 the hour and i % 60 the minute.
    // The last, i = 29999, is 21/01/2011 19:59, so no time occurs twice and the dates stay within
    // January. There are so many of them to keep the import running until the cancel comes.
    for (int i = 0; i < 30000; ++i)
        f.write(QStringLiteral("\"%1/01/2011\",\"%2:%3:00\",6.0\n")
                    .arg(1 + i / 1440, 2, 10, QChar('0'))
                    .arg(i / 60 % 24, 2, 10, QChar('0'))
                    .arg(i % 60, 2, 10, QChar('0'))
                    .toLatin1());
    f.close();

    frmImportBldResults d(db.path(), path);
    // Without a delay the progress dialog shows at the start; with one, a fast import could end
    // before it appeared.
    d.ProgressDelayMs = 0;
    d.show();
    bool sawProgress = false;
    // Runs once the progress dialog shows and lets events through.
    QTimer::singleShot(0, &d, [&] {
        if (auto* progress = d.findChild<QProgressDialog*>("progress")) {
            sawProgress = true;
            progress->cancel();
        }
    });
    d.cmdOK_Click();
    EXPECT_TRUE(sawProgress);
    EXPECT_EQ(prompt.messages(), QStringList{"The import was cancelled; no readings were added."});
    EXPECT_TRUE(d.isVisible());
    // Readings taken in before the cancel must be gone too: the import is all or nothing.
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
}

TEST_F(ImportDialog, MainWindowMenuOpensEachEntryDialogOnItsDatabase) {
    frmMain window(db.path());
    // Imported after the window was made, so the import dialog has to work out its bound when it
    // opens.
    meterimport::ImportMeterFile(db.path(), testDataPath("meter_basic.csv"), {});
    const std::pair<QAction*, const char*> items[] = {{window.mnuBloodSugar, "frmAddBloodSugar"},
                                                      {window.mnuImportBlood, "frmImportBldResults"},
                                                      {window.mnuEditBloodSugar, "frmEditBldSugar"}};
    for (const auto& [action, name] : items) {
        ASSERT_TRUE(action->isEnabled()) << name;
        QString opened, shownBound;
        // trigger() does not return while the modal dialog is open, so the look at it is queued
        // beforehand and runs in the dialog's own event loop. reject() then closes the dialog and
        // lets trigger() return. If no dialog is up, opened stays empty and the name check fails.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            opened = modal->objectName();
            if (auto* import = qobject_cast<frmImportBldResults*>(modal))
                shownBound = import->txtDate->text();
            static_cast<QDialog*>(modal)->reject();
        });
        action->trigger();
        EXPECT_EQ(opened, QString::fromLatin1(name));
        if (opened == "frmImportBldResults") {
            // This is the latest reading by time, from 12/03, and not the last row, which is of
            // 11/03. The seconds are dropped.
            EXPECT_EQ(shownBound, QStringLiteral("12/03/2005 08:15"));
        }
    }
    EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(ImportDialog, SensorExportIsReadByItsHeaderAndTheLayoutIsNamed) {
    frmImportBldResults d(db.path(), testDataPath("dexcom_mgdl.csv"));
    d.cmdOK_Click();
    EXPECT_EQ(prompt.messages(),
              QStringList{"5 readings and 1 dose added\r\nRead as a Dexcom Clarity export."});
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(StoredReadingCount(db.path()), 5);
}

// A file that leaves the order of day and month open is asked about, and read as answered; no
// answer imports nothing.
TEST_F(ImportDialog, DatesThatCouldBeEitherOrderAreAskedAbout) {
    // The answers serve two questions, day-month first and then month-day. Yes to the first reads
    // the first date as 4 March, No and then Yes reads it as 3 April, and No to both leaves the
    // order open and stores nothing.
    const struct {
        std::deque<bool> answers;
        int stored;
        QDateTime first;
    } cases[] = {
        {{true}, 2, values::MakeDate(2024, 3, 4, 22, 0)},
        {{false, true}, 2, values::MakeDate(2024, 4, 3, 22, 0)},
        {{false, false}, 0, {}},
    };
    for (const auto& c : cases) {
        TestDb fresh;
        // Made after the fixture's prompt, so that this one gets the questions, with the answers
        // of its case.
        FakePrompt answers;
        answers.yesNo = c.answers;
        frmImportBldResults d(fresh.path(), testDataPath("libre_utf16.csv"));
        d.cmdOK_Click();
        ASSERT_GE(answers.questions.size(), 1);
        EXPECT_TRUE(
            answers.questions[0].contains("(line 3: \"05-03-2024 08:00\")") &&
            answers.questions[0].endsWith("Read them day-month, \"05-03-2024 08:00\" as 05 Mar 2024 08:00?"))
            << qPrintable(answers.questions[0]);
        const auto rows = StoredReadings(fresh.path());
        ASSERT_EQ(int(rows.size()), c.stored) << qPrintable(answers.messages().join("|"));
        if (c.stored) {
            EXPECT_EQ(rows[0].time, c.first);
        }
        // A dialog that has not finished has the result Rejected as well, so in the last case this
        // says only that OK was not accepted.
        EXPECT_EQ(d.result(), c.stored ? QDialog::Accepted : QDialog::Rejected);
    }
}

// The dialog tells what the file is read as from its content, whatever its name says.
TEST_F(ImportDialog, TheFileIsRecognisedByItsContent) {
    QTemporaryDir dir;
    const QString renamed = dir.filePath("export.dat");
    ASSERT_TRUE(QFile::copy(testDataPath("xdrip.zip"), renamed));
    frmImportBldResults d(db.path(), testDataPath("meter_basic.csv"));
    EXPECT_EQ(d.lblLayout->text(), QStringLiteral("Read as the meter's own export."));
    // Setting the path is enough to have the new file looked at; no button is pressed.
    d.txtPath->setText(renamed);
    EXPECT_EQ(d.lblLayout->text(), QStringLiteral("Read as an xDrip+ CSV export, zipped."));
    d.txtPath->setText(testDataPath("nightscout_treatments.json"));
    EXPECT_EQ(d.lblLayout->text(), QStringLiteral("Read as a Nightscout entries / treatments file."));
    d.txtPath->setText(
        WriteTestFile(dir, "de.csv",
                      "Gerät,Seriennummer,Gerätezeitstempel,Aufzeichnungstyp,Glukosewert-Verlauf mmol/L\n"
                      "FreeStyle LibreLink,1,13-03-2024 07:58,0,5.4\n"));
    // The German headings are known well enough to say what the file seems to be, but not to read
    // it. The 5 counts the headings in the first line, which has four commas.
    EXPECT_EQ(
        d.lblLayout->text(),
        QStringLiteral("The file is not a meter export: it looks like a LibreView export in a language or "
                       "version not read yet (its header has 5 columns), which cannot be imported."));
    d.txtPath->setText(dir.filePath("absent.csv"));
    EXPECT_EQ(d.lblLayout->text(), QString());
    d.txtPath->setText(renamed);
    d.cmdOK_Click();
    // OK goes by the content too: the three readings come out of the archive in spite of its .dat
    // name.
    EXPECT_EQ(StoredReadingCount(db.path()), 3);
}
