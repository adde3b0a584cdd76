// The modify dialog: the legend, the navigator over BloodSugarLevels, and what is written back.
#include "diary/Undo.h"
#include "entry/frmEditBldSugar.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "support/CliRun.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/TableDump.h"
#include "support/TestDb.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// One row as it is read back from the table. The comment stays a QVariant, so that a Null comment
// can be told apart from an empty text.
struct Stored {
    int type;
    QVariant comment;
};

// Opens the diary on its own, apart from the dialog under test, so a value seen here has reached
// the database and is not just held in a text box. The index counts from 0 in BloodSugerNo order
// and must be below the number of rows.
Stored reading(const QString& dbPath, int index) {
    auto db = store::Database::open(dbPath);
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels order by BloodSugerNo"));
    for (int i = 0; i < index; ++i)
        rs->moveNext();
    return {rs->value("ReadingType").toInt(), rs->value("Comment")};
}

// The rows stand in key order, which is not time order: the first three are of 12/03/2005, and the
// last, of 11/03/2005 22:10, is the earliest. A test that goes by date therefore expects another
// row than one that goes by position.
class EditReadings : public ::testing::Test {
  protected:
    // Four imported readings, type 0 and no comment, in file order.
    void SetUp() override { meterimport::ImportMeterFile(db.path(), testDataPath("meter_basic.csv"), {}); }

    // Leaving a reading is what makes the dialog store its pending edits, so the tests use this
    // both to move and to save.
    static void next(frmEditBldSugar& d) { QTest::mouseClick(d.Data1->nextButton, Qt::LeftButton); }
    // Selecting first makes the keys replace the old text. An empty text sends no keys and leaves
    // the box as it was, so a test that wants an empty box has to clear it itself.
    static void retype(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
    }

    TestDb db;
    QTemporaryDir files;
    // Receives the messages and questions meant for the user and records them, so no test waits
    // for a click. Answers to yes/no questions are queued in yesNo.
    FakePrompt prompt;
};

} // namespace

TEST_F(EditReadings, ShowsTheLegendAndTheFirstReading) {
    frmEditBldSugar d(db.path());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Modify Blood Sugar Readings"));
    EXPECT_EQ(d.findChild<RecordNavigator*>("Data1")->caption(), QStringLiteral("Blood Sugar"));
    // Nine lines, one for each type from 0 to 8, and each ended by a line break, the last one too.
    EXPECT_EQ(d.LegendText.count("\r\n"), 9);
    EXPECT_TRUE(d.LegendText.endsWith("\r\n"));
    EXPECT_TRUE(d.LegendText.contains("1 - Getting Up\r\n"));
    EXPECT_TRUE(d.LegendText.contains("0 - Unclassified\r\n"));
    EXPECT_TRUE(d.findChild<QLabel*>("lblDesc")->text().contains("8 - Other"));

    EXPECT_EQ(d.findChild<QLineEdit*>("txtMmol")->text(), QStringLiteral("5.4"));
    EXPECT_EQ(d.findChild<QLineEdit*>("txtTime")->text(), QStringLiteral("12/03/2005 08:15:00"));
    EXPECT_EQ(d.findChild<QLineEdit*>("txtType")->text(), QStringLiteral("0"));
    EXPECT_EQ(d.findChild<QLineEdit*>("txtComments")->text(), QString());
    // Level and time are shown only.
    EXPECT_FALSE(d.txtMmol->isEnabled());
    EXPECT_FALSE(d.txtTime->isEnabled());
    EXPECT_TRUE(d.txtType->isEnabled());
    EXPECT_EQ(d.txtComments->maxLength(), 50);
}

// In mg/dL the level is shown as the reports show it, 5.4 and 7.2 mmol/L as 97 and 130.
TEST_F(EditReadings, InMgPerDlTheLevelIsAWholeNumberUnderItsUnit) {
    // At about 18.02 mg/dL to the mmol/L, 5.4 gives 97.3 and 7.2 gives 129.7; both are then
    // rounded to a whole number.
    frmEditBldSugar d(db.path(), nullptr, GlucoseUnit::MgPerDl);
    EXPECT_TRUE(d.lblMmol->text().startsWith("mg/dL "));
    EXPECT_EQ(d.txtMmol->text(), QStringLiteral("97"));
    next(d);
    next(d);
    EXPECT_EQ(d.txtMmol->text(), QStringLiteral("130"));
}

TEST_F(EditReadings, NavigatorWalksTheTableAndStaysAtItsEnds) {
    frmEditBldSugar d(db.path());
    QTest::mouseClick(d.Data1->lastButton, Qt::LeftButton);
    EXPECT_EQ(d.txtTime->text(), QStringLiteral("11/03/2005 22:10:00"));
    next(d);
    EXPECT_EQ(d.txtTime->text(), QStringLiteral("11/03/2005 22:10:00"));
    QTest::mouseClick(d.Data1->previousButton, Qt::LeftButton);
    EXPECT_EQ(d.txtMmol->text(), QStringLiteral("7.2"));
    QTest::mouseClick(d.Data1->firstButton, Qt::LeftButton);
    QTest::mouseClick(d.Data1->previousButton, Qt::LeftButton);
    EXPECT_EQ(d.txtMmol->text(), QStringLiteral("5.4"));
}

TEST_F(EditReadings, TypedTypeIsStoredWhenTheNavigatorLeavesTheReading) {
    frmEditBldSugar d(db.path());
    retype(d.txtType, "1");
    next(d);
    EXPECT_EQ(reading(db.path(), 0).type, 1);
    EXPECT_EQ(d.txtMmol->text(), QStringLiteral("6.1"));
    QTest::mouseClick(d.Data1->previousButton, Qt::LeftButton);
    EXPECT_EQ(d.txtType->text(), QStringLiteral("1"));
    EXPECT_TRUE(prompt.calls.empty());
    // Only moving is not an edit: the second reading keeps its Null comment.
    EXPECT_FALSE(reading(db.path(), 1).comment.isValid());
}

TEST_F(EditReadings, TypeThatIsNotAWholeNumberFromTheLegendIsRefused) {
    frmEditBldSugar d(db.path());
    // "x" and "2.5" are not whole numbers, "9" and "-1" lie just outside the legend's 0 to 8, and
    // the empty text is no number at all. All five go through one dialog, so each refusal must
    // leave it fit for the next.
    for (const char* bad : {"x", "2.5", "", "9", "-1"}) {
        prompt.calls.clear();
        retype(d.txtType, QString::fromLatin1(bad));
        // retype() sends no keys for the empty case, which would leave the old 0 in place.
        if (QString(bad).isEmpty()) d.txtType->clear();
        retype(d.txtComments, QStringLiteral("note ") + bad);
        next(d);
        ASSERT_EQ(prompt.calls.size(), 1u) << bad;
        EXPECT_TRUE(prompt.calls[0].text.contains("was not stored")) << prompt.calls[0].text.toStdString();
        EXPECT_EQ(prompt.calls[0].title, QStringLiteral("Glymora"));
        // The reading keeps its type, the view stays on it, and the comment edit is kept.
        EXPECT_EQ(d.txtType->text(), QStringLiteral("0")) << bad;
        EXPECT_EQ(d.txtMmol->text(), QStringLiteral("5.4"));
        const Stored first = reading(db.path(), 0);
        EXPECT_EQ(first.type, 0);
        EXPECT_EQ(first.comment.toString(), QStringLiteral("note ") + bad);
    }
    next(d); // nothing pending now: the move goes ahead
    EXPECT_EQ(d.txtMmol->text(), QStringLiteral("6.1"));
}

TEST_F(EditReadings, ClosingStoresThePendingCommentEdit) {
    {
        frmEditBldSugar d(db.path());
        d.show();
        next(d);
        d.txtComments->setFocus();
        QTest::keyClicks(d.txtComments, QString(51, QChar('k')));
        EXPECT_EQ(d.txtComments->text().size(), 50);
        d.close();
    }
    EXPECT_EQ(reading(db.path(), 1).comment.toString(), QString(50, QChar('k')));
    EXPECT_EQ(reading(db.path(), 1).type, 0);
}

TEST_F(EditReadings, EmptyTableShowsNothingToEdit) {
    TestDb empty;
    frmEditBldSugar d(empty.path());
    d.show();
    EXPECT_EQ(d.txtMmol->text(), QString());
    EXPECT_FALSE(d.txtType->isEnabled());
    // With no current reading, moving and closing have nothing to store, and so no message to
    // give.
    next(d);
    d.close();
    EXPECT_TRUE(prompt.calls.empty());
}

// Another program's import while the dialog is open: the edits typed afterwards are stored.
TEST_F(EditReadings, SavesAfterAnotherProgramsCommit) {
    frmEditBldSugar d(db.path());
    d.show();
    next(d); // the cursor has read rows before the other program writes
    const QString file = WriteTestFile(files, "later.csv",
                                       "\"20/03/2005\",\"08:00:00\",6.5\n"
                                       "\"20/03/2005\",\"12:00:00\",9.1\n");
    const CliRun import = RunCli({"--db", db.path(), "import", file, "--all"});
    ASSERT_EQ(import.code, 0) << import.err.toStdString();
    ASSERT_EQ(StoredReadingCount(db.path()), 6);

    // The dialog read its rows before the import and must still be able to write them. The first
    // edit is stored by a move; the second, on the reading that move leads to, by closing.
    retype(d.txtComments, QStringLiteral("after the import"));
    next(d);
    EXPECT_EQ(reading(db.path(), 1).comment.toString(), QStringLiteral("after the import"));
    retype(d.txtComments, QStringLiteral("on closing"));
    d.close();
    EXPECT_EQ(reading(db.path(), 2).comment.toString(), QStringLiteral("on closing"));
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join('\n').toStdString();
}

// Another program deletes the reading shown and its key goes to a reading it imports: the edit
// and the delete meant for the first must not land on the second.
TEST_F(EditReadings, AReadingReplacedElsewhereUnderItsKeyIsNotWrittenOrDeleted) {
    const QString file = WriteTestFile(files, "other.csv", "\"15/03/2005\",\"09:00:00\",6.6\n");
    // Editing and deleting each need a diary in which the key has just been reused, so each pass
    // builds its own.
    for (const bool deleting : {false, true}) {
        TestDb fresh;
        meterimport::ImportMeterFile(fresh.path(), testDataPath("meter_basic.csv"), {});
        prompt.calls.clear();
        frmEditBldSugar d(fresh.path());
        d.show();
        QTest::mouseClick(d.Data1->lastButton, Qt::LeftButton); // 11/03/2005 22:10, the highest key
        ASSERT_EQ(d.txtTime->text(), QStringLiteral("11/03/2005 22:10:00"));
        // The day given to --to is not included: this deletes the reading of 11/03 only and leaves
        // the three of 12/03. Its key was the highest, so the import that follows can take it.
        ASSERT_EQ(
            RunCli({"--db", fresh.path(), "delete", "readings", "--from", "11/03/2005", "--to", "12/03/2005"})
                .code,
            0);
        ASSERT_EQ(RunCli({"--db", fresh.path(), "import", file, "--all"}).code, 0);
        ASSERT_EQ(reading(fresh.path(), 3).comment, QVariant()); // the new reading, under the freed key

        // Taken after the import, so equal rows afterwards mean that neither the edit nor the
        // delete touched the new reading.
        const QByteArray before = DumpDiaryRows(fresh.path());
        if (deleting) {
            prompt.yesNo = {true};
            d.cmdDelete->click();
        } else {
            retype(d.txtComments, QStringLiteral("meant for the old one"));
            next(d);
        }
        EXPECT_EQ(DumpDiaryRows(fresh.path()), before) << deleting;
        ASSERT_EQ(prompt.messages().size(), 1) << deleting;
        EXPECT_EQ(
            prompt.messages()[0],
            QStringLiteral("The reading was changed or deleted by another program since it was shown, so %1.")
                .arg(deleting ? "it was not deleted" : "your change was not stored"));
        EXPECT_EQ(prompt.calls.back().title, QStringLiteral("Glymora"));
        // The reading gone, the navigator stands on the one before it, and the next edit is stored.
        EXPECT_EQ(d.txtTime->text(), QStringLiteral("12/03/2005 08:15:30"));
        retype(d.txtComments, QStringLiteral("stored"));
        d.close();
        EXPECT_EQ(reading(fresh.path(), 2).comment.toString(), QStringLiteral("stored"));
    }
}

TEST_F(EditReadings, TheGoToDateBoxLeavesYearsOfReadingsInPlainSight) {
    frmEditBldSugar d(db.path());
    d.show();
    // Years of sensor readings: five figures each side.
    d.lblPosition->setText(QStringLiteral("Reading 11947 of 21912"));
    const int needed = d.lblPosition->fontMetrics().horizontalAdvance(d.lblPosition->text());
    EXPECT_LE(needed, d.lblPosition->contentsRect().width());
    for (QWidget* w : std::initializer_list<QWidget*>{d.txtGoTo, d.cmdGoTo, d.cmdDelete, d.Data1})
        EXPECT_FALSE(d.lblPosition->geometry().intersects(w->geometry())) << w->objectName().toStdString();
    for (QWidget* w : std::initializer_list<QWidget*>{d.lblPosition, d.txtGoTo, d.cmdGoTo})
        EXPECT_TRUE(d.rect().contains(w->geometry())) << w->objectName().toStdString();
    // save() does not create folders, so the folder is made first. The path is relative to the
    // directory the tests run in.
    QDir().mkpath(QStringLiteral("screenshots"));
    EXPECT_TRUE(d.grab().save(QStringLiteral("screenshots/modify-readings.png")));
}

TEST_F(EditReadings, ShowsItsPlaceJumpsToADateAndDeletesTheReadingShown) {
    frmEditBldSugar d(db.path());
    diary::UndoJournal journal;
    // With a journal set, the dialog records its deletes there, which is what the undo at the end
    // relies on.
    d.undoJournal = &journal;
    d.show();
    EXPECT_EQ(d.lblPosition->text(), QStringLiteral("Reading 1 of 4"));
    QTest::mouseClick(d.Data1->lastButton, Qt::LeftButton);
    EXPECT_EQ(d.lblPosition->text(), QStringLiteral("Reading 4 of 4"));

    // The earliest reading on or after the day, wherever it stands in the table.
    d.txtGoTo->setText("12/03/2005");
    QTest::mouseClick(d.cmdGoTo, Qt::LeftButton);
    EXPECT_EQ(d.txtTime->text(), QStringLiteral("12/03/2005 08:15:00"));
    // The search goes by time: the row of 11/03 is too early, and of the three readings of 12/03
    // the one at 08:15:00 comes first.
    EXPECT_EQ(d.lblPosition->text(), QStringLiteral("Reading 1 of 4"));
    d.txtGoTo->setText("01/01/2006");
    // Return in the box does what the button does. With no match the view stays where it was.
    QTest::keyClick(d.txtGoTo, Qt::Key_Return);
    EXPECT_EQ(prompt.messages(), QStringList{"No reading on or after 01/01/2006."});
    EXPECT_EQ(d.txtTime->text(), QStringLiteral("12/03/2005 08:15:00"));

    const QByteArray before = DumpDiaryRows(db.path());
    next(d);
    prompt.yesNo = {false, true};
    QTest::mouseClick(d.cmdDelete, Qt::LeftButton); // No: kept
    EXPECT_EQ(StoredReadingCount(db.path()), 4);
    QTest::mouseClick(d.cmdDelete, Qt::LeftButton);
    EXPECT_EQ(prompt.questions, QStringList({"Delete the reading of 12/03/2005 08:15?",
                                             "Delete the reading of 12/03/2005 08:15?"}));
    EXPECT_EQ(StoredReadingCount(db.path()), 3);
    EXPECT_TRUE(d.DeletedReadings);
    // The place stays 2 while the count falls to 3, since the row after the deleted one moves up.
    EXPECT_EQ(d.lblPosition->text(), QStringLiteral("Reading 2 of 3"));
    EXPECT_EQ(d.txtMmol->text(), QStringLiteral("7.2")); // the one after it
    // Undo has to bring back the row with its contents, so the dumps are compared and not just the
    // count.
    journal.undo();
    EXPECT_EQ(DumpDiaryRows(db.path()), before);
}
