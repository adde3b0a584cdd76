// The import dialog: the proposed bound, the file check, "All results", refusals and cancelling.
#include "app/frmMain.h"
#include "diary/Undo.h"
#include "entry/frmImportBldResults.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/TableDump.h"
#include "support/TestDb.h"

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
    EXPECT_EQ(d.txtDate->text(), QString());

    const char* order[] = {"txtPath", "cmdPath", "cmdOK", "cmdCancel", "chkResults", "txtDate"};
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
    QTest::mouseClick(d.chkResults, Qt::LeftButton);
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    ASSERT_EQ(prompt.messages().size(), 1);
    const QStringList message = prompt.messages()[0].split("\r\n");
    EXPECT_EQ(message[0], "0 readings and 0 doses added, 1 readings and 5 doses already stored");
    EXPECT_TRUE(
        message.contains("0 carbohydrate entries added as meals of logged carbohydrate, 2 already stored."))
        << qPrintable(prompt.messages()[0]);
}

TEST_F(ImportDialog, NothingAfterTheBoundSaysWhyAndStaysOpenForAllResults) {
    meterimport::ImportMeterFile(db.path(), testDataPath("meter_crlf_bom.csv"), {});
    frmImportBldResults d(db.path(), testDataPath("meter_basic.csv"));
    d.show();
    d.cmdOK_Click();
    EXPECT_EQ(prompt.messages(), QStringList{"0 readings added: every reading in the file is at or before "
                                             "01/04/2006 12:05 (tick All results to import them)"});
    EXPECT_TRUE(d.isVisible());
    QTest::mouseClick(d.chkResults, Qt::LeftButton);
    d.cmdOK_Click();
    EXPECT_EQ(prompt.messages().last(), "4 readings added");
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(ImportDialog, AllResultsAndAnEmptyBoundLiftTheBound) {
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
    EXPECT_EQ(prompt.messages(),
              (QStringList{"File specified does not exist!", "File specified does not exist!"}));
    EXPECT_TRUE(d.isVisible());

    d.txtPath->setText(testDataPath("meter_basic.csv"));
    d.txtDate->setText("sometime");
    d.cmdOK_Click();
    ASSERT_EQ(prompt.calls.size(), 3u);
    EXPECT_TRUE(prompt.calls[2].text.contains("\"sometime\" is not a date and time"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
}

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
    for (int i = 0; i < 30000; ++i)
        f.write(QStringLiteral("\"%1/01/2011\",\"%2:%3:00\",6.0\n")
                    .arg(1 + i / 1440, 2, 10, QChar('0'))
                    .arg(i / 60 % 24, 2, 10, QChar('0'))
                    .arg(i % 60, 2, 10, QChar('0'))
                    .toLatin1());
    f.close();

    frmImportBldResults d(db.path(), path);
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
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
}

TEST_F(ImportDialog, MainWindowMenuOpensEachEntryDialogOnItsDatabase) {
    frmMain window(db.path());
    meterimport::ImportMeterFile(db.path(), testDataPath("meter_basic.csv"), {});
    const std::pair<QAction*, const char*> items[] = {{window.mnuBloodSugar, "frmAddBloodSugar"},
                                                      {window.mnuImportBlood, "frmImportBldResults"},
                                                      {window.mnuEditBloodSugar, "frmEditBldSugar"}};
    for (const auto& [action, name] : items) {
        ASSERT_TRUE(action->isEnabled()) << name;
        QString opened, shownBound;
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
            EXPECT_EQ(shownBound, QStringLiteral("12/03/2005 08:15"));
        }
    }
    EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(ImportDialog, SensorExportIsReadByItsHeaderAndTheLayoutIsNamed) {
    frmImportBldResults d(db.path(), testDataPath("dexcom_mgdl.csv"));
    d.cmdOK_Click();
    EXPECT_EQ(prompt.messages(),
              QStringList{"5 readings and 1 doses added\r\nRead as a Dexcom Clarity export."});
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(StoredReadingCount(db.path()), 5);
}
