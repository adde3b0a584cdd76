// Add > Insulin Dose, the list of logged doses with Modify and Delete, and Reports > Daily Insulin.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "entry/frmAddInsulinDose.h"
#include "entry/frmEditInsulinDoses.h"
#include "meal/frmAddMeal.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/FakePrompt.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using values::MakeDate;

namespace {

// Drives the insulin and meal dialogs and the main window as a user would, by key presses and
// clicks, against a temporary diary and a clock fixed at 5 March 2024 21:40. Messages and yes/no
// questions go to the fake prompt, which records them and gives the answers a test has queued.
// What a dialog stored is read back through a separate InsulinLog, not from the dialog's own
// widgets. Focus checks need an active window, so tests that make them call showActive first.
class DoseDialog : public ::testing::Test {
  protected:
    void SetUp() override { Clock::setNow(MakeDate(2024, 3, 5, 21, 40)); }
    // The fixed time is static state and would outlast the fixture, so it is taken off again for
    // the tests that follow.
    void TearDown() override { Clock::setNow(std::nullopt); }

    // A widget reports hasFocus only while its window is the active one, so this waits for the
    // activation before a test looks at the focus.
    template <class Dialog> static void showActive(Dialog& dialog) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Typing sends real key events, so the box reacts as it does to a user; setText would bypass
    // its validator and the textEdited signal. An empty text just leaves the box cleared.
    static void retype(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
    }
    // The picture a test can look at, in the build's folder for them.
    static void grab(QWidget& w, const QString& name) {
        // The folder is relative to the working directory. mkpath also succeeds when it exists
        // already, and save would fail without it.
        QDir().mkpath(QStringLiteral("screenshots"));
        EXPECT_TRUE(w.grab().save(QStringLiteral("screenshots/") + name));
    }
    // A new log is built for each call, so the list is what the file holds at that moment.
    std::vector<doselog::LoggedDose> doses() const { return diary::InsulinLog(db.path()).doses(); }

    TestDb db;
    FakePrompt prompt;
};

} // namespace

TEST_F(DoseDialog, ProposesNowAndEnterSavesTheTypedDose) {
    // This earlier dose gives the name box something to propose. It also sorts before the new one,
    // which is why the checks below look at index 1.
    diary::InsulinLog(db.path()).add({MakeDate(2024, 3, 4, 22, 0), 14, types::LongActing, "Basal pen", {}});
    frmAddInsulinDose d(db.path());
    showActive(d);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Add Insulin Dose"));
    EXPECT_EQ(d.txtDate->text(), QStringLiteral("05/Mar/2024"));
    EXPECT_EQ(d.txtTime->text(), QStringLiteral("21:40"));
    EXPECT_EQ(d.cboKind->currentText(), QStringLiteral("Rapid"));
    EXPECT_EQ(d.cboName->currentText(), QStringLiteral("Basal pen")); // the names used before
    EXPECT_FALSE(d.cmdOK->isEnabled());
    EXPECT_FALSE(d.cmdSave->isEnabled());
    EXPECT_TRUE(d.txtUnits->hasFocus());

    QTest::keyClicks(d.txtUnits, "2.5");
    // The entry is found by its stored kind and not by position, so the order of the list may
    // change without breaking the test.
    d.cboKind->setCurrentIndex(d.cboKind->findData(int(types::Correction)));
    QTest::keyClicks(d.txtComment, "high after dinner");
    grab(d, QStringLiteral("add-insulin-dose.png"));
    QTest::keyClick(d.txtComment, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    const auto stored = doses();
    // The size is asserted because the lines below index into the vector.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].when, MakeDate(2024, 3, 5, 21, 40));
    EXPECT_EQ(stored[1].units, 2.5);
    EXPECT_EQ(stored[1].kind, int(types::Correction));
    EXPECT_EQ(stored[1].name, QStringLiteral("Basal pen"));
    EXPECT_EQ(stored[1].comment, QStringLiteral("high after dinner"));
}

TEST_F(DoseDialog, UnitsOffTheHalfUnitStepsSayWhyAndStoreNothing) {
    frmAddInsulinDose d(db.path());
    showActive(d);
    const QString why = "A dose is 0.5 to 100 units, in steps of 0.5.";
    // 0 and 100.5 lie outside the range, 4.3 and 0.25 miss the half-unit steps, and the last two
    // are no numbers at all.
    for (const char* bad : {"0", "4.3", "0.25", "100.5", "", "abc"}) {
        prompt.calls.clear();
        retype(d.txtUnits, bad);
        QTest::keyClick(d.txtUnits, Qt::Key_Tab);
        // Tab may leave the box with a bad value: the reason then stands in the label, and the
        // focus is not held back. Save does bring the focus back to Units.
        EXPECT_TRUE(d.txtDate->hasFocus()) << bad;
        EXPECT_EQ(d.lblProblem->text(), why) << bad;
        d.cmdSave->click();
        EXPECT_TRUE(d.txtUnits->hasFocus()) << bad;
        QTest::keyClick(d.txtUnits, Qt::Key_Return);
        // The recorded calls are emptied at the start of each round, so exactly two messages with
        // the same reason must come from that round alone.
        EXPECT_EQ(prompt.messages(), QStringList({why, why})) << bad;
        EXPECT_TRUE(d.isVisible()) << bad;
    }
    grab(d, QStringLiteral("add-insulin-dose-refused.png"));
    // While Units is empty, a click into the Insulin box types there.
    retype(d.txtUnits, "");
    QTest::mouseClick(d.cboName->lineEdit(), Qt::LeftButton);
    // Lets queued events run before the typing. If the focus were pulled back to the empty Units
    // box, the letters would land there and the checks below would show it.
    QTest::qWait(20);
    QTest::keyClicks(d.cboName->lineEdit(), "Basal");
    EXPECT_EQ(d.cboName->currentText(), QStringLiteral("Basal"));
    EXPECT_EQ(d.txtUnits->text(), QString());
    EXPECT_TRUE(doses().empty());
    prompt.calls.clear();

    retype(d.txtUnits, "0.5");
    QTest::keyClick(d.txtUnits, Qt::Key_Tab);
    EXPECT_TRUE(d.txtDate->hasFocus());
    // Units holds a valid 0.5 by now, so the single message and the empty log are due to the date
    // alone.
    retype(d.txtDate, "14:30"); // a time in the date box
    d.cmdSave->click();
    EXPECT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(doses().empty());

    // Save to DB stores and keeps the dialog for the next dose; the comment is emptied.
    retype(d.txtDate, "05/03/2024");
    QTest::keyClicks(d.txtComment, "x");
    d.cmdSave->click();
    EXPECT_EQ(doses().size(), 1u);
    EXPECT_TRUE(d.txtComment->text().isEmpty());
    // With the button disabled after a save, a second click cannot store the same dose twice.
    EXPECT_FALSE(d.cmdSave->isEnabled());
    // The boxes stop at the same 50 characters that the dose check allows, so a typed text cannot
    // be refused for its length.
    EXPECT_EQ(d.txtComment->maxLength(), 50);
    EXPECT_EQ(d.cboName->lineEdit()->maxLength(), 50);
}

TEST_F(DoseDialog, DosesAreListedModifiedAndDeletedOnceConfirmed) {
    diary::InsulinLog log(db.path());
    log.add({MakeDate(2024, 3, 4, 8, 0), 4, types::Rapid, "Fiasp", {}});
    log.add({MakeDate(2024, 3, 4, 22, 0), 14, types::LongActing, "Tresiba", "thigh"});
    frmEditInsulinDoses d(db.path());
    showActive(d);
    ASSERT_EQ(d.lstDoses->lineModel()->count(), 2);
    // Lines are in time order with tabs between time, kind, units, name and comment; index 1 is
    // the later dose.
    EXPECT_EQ(d.lstDoses->lineModel()->text(1),
              QStringLiteral("04/03/2024 22:00\tLong-acting\t14\tTresiba\tthigh"));
    EXPECT_EQ(d.chosenDose()->units, 14); // the latest is chosen
    grab(d, QStringLiteral("insulin-doses.png"));

    // Modify opens the dose dialog on the chosen dose; its OK stores the change.
    QTimer::singleShot(0, [] {
        // This runs inside the event loop of the modal dialog. It has to be queued before Modify
        // is clicked, because that click does not return until the dialog is closed.
        auto* edit = qobject_cast<frmAddInsulinDose*>(QApplication::activeModalWidget());
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->windowTitle(), QStringLiteral("Modify Insulin Dose"));
        EXPECT_EQ(edit->txtUnits->text(), QStringLiteral("14"));
        // Save to DB, which keeps the dialog open for another dose, is not offered when one
        // existing dose is being changed.
        EXPECT_FALSE(edit->cmdSave->isVisible());
        edit->txtUnits->setText(QStringLiteral("15"));
        edit->cmdOK->click();
    });
    d.cmdModify->click();
    EXPECT_EQ(doses()[1].units, 15);
    EXPECT_EQ(d.lstDoses->lineModel()->text(1),
              QStringLiteral("04/03/2024 22:00\tLong-acting\t15\tTresiba\tthigh"));

    // Delete asks first: No keeps the dose, Yes deletes it.
    prompt.yesNo = {false};
    d.cmdDelete->click();
    // The question names 15 units, so the list had taken in the change before the delete was asked
    // for.
    EXPECT_EQ(prompt.questions.value(0),
              QStringLiteral("Delete the dose of 15 units of long-acting insulin at 04/03/2024 22:00?"));
    EXPECT_EQ(doses().size(), 2u);
    diary::UndoJournal journal;
    // The journal is handed over only for the confirmed delete, so that is the one step it can
    // hold.
    d.undoJournal = &journal;
    prompt.yesNo = {true};
    d.cmdDelete->click();
    ASSERT_EQ(doses().size(), 1u);
    EXPECT_EQ(doses()[0].name, QStringLiteral("Fiasp"));
    EXPECT_EQ(d.lstDoses->lineModel()->count(), 1);
    // undo returns the title of the step it took back, and the dose count returns from 1 to 2.
    EXPECT_EQ(journal.undo(), QStringLiteral("Delete Insulin Dose"));
    EXPECT_EQ(doses().size(), 2u);
}

TEST_F(DoseDialog, MainWindowOffersTheDoseCommandsAndDailyInsulin) {
    diary::InsulinLog(db.path()).add({MakeDate(2024, 3, 4, 22, 0), 14, types::LongActing, {}, {}});
    frmMain w(db.path());
    for (QAction* a : {w.mnuAddInsulinDose, w.mnuEditInsulinDoses, w.mnuDailyInsulin})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_EQ(w.mnuAddInsulinDose->text(), QStringLiteral("Insulin Dose"));
    EXPECT_EQ(w.mnuDailyInsulin->text(), QStringLiteral("Daily Insulin"));
    w.mnuDailyInsulin->trigger();
    // The four lines are the headings, the one day with a dose, a blank line and the average.
    ASSERT_EQ(w.model()->count(), 4);
    // All 14 units are long-acting, hence 100%. The last column stays empty because the day has no
    // reading.
    EXPECT_EQ(w.model()->text(1), QStringLiteral("Mon 04/03/2024\t0.0\t14.0\t14.0\t100%\t0.0\t"));
    EXPECT_TRUE(w.ReportTitle.startsWith(QStringLiteral("Daily Insulin\r\n")));
}

namespace {

// A food of 50 g carbohydrate per 100 g, a reading of 9.0 ten minutes before 12:00, and a rapid
// dose of 1 unit an hour before.
void AddLunchFixture(const QString& path) {
    auto db = store::Database::open(path);
    db->execute(
        QStringLiteral("INSERT INTO NutritionalInformation(NDB_No, Shrt_Desc, Energ_Kcal, Carbohydrt, "
                       "Tot_Lipid, Protein) VALUES(990001, 'TEST CARB', 200, 50, 0, 0)"));
    db->execute(QStringLiteral("INSERT INTO BloodSugarLevels(BloodSugerLevel, ReadingTime, ReadingType) "
                               "VALUES(9.0, ?, 2)"),
                {MakeDate(2024, 3, 5, 11, 50)});
    diary::InsulinLog(path).add({MakeDate(2024, 3, 5, 11, 0), 1, types::Rapid, {}, {}});
}

} // namespace

TEST_F(DoseDialog, MealDialogShowsOnBoardAndNoSuggestionWithoutRatios) {
    AddLunchFixture(db.path());
    frmAddMeal d(db.path(), {});
    d.txtTime->setText(QStringLiteral("12:00"));
    d.txtDate->setText(QStringLiteral("05/03/2024"));
    // The dose is 60 minutes old at 12:00 and about 0.764 of its 1 unit is still active, shown as
    // 0.8.
    EXPECT_EQ(d.lblOnBoard->text(), QStringLiteral("On board: 0.8 units"));
    d.cboMealType->setCurrentIndex(1);
    d.AddIngredient(QStringLiteral("90"), 990001);
    EXPECT_TRUE(d.lblSuggested->text().isEmpty());
    // Three hours after the dose less is left; a time that is not one shows nothing.
    d.txtTime->setText(QStringLiteral("14:00"));
    // After 180 minutes the active share is about 0.159, shown as 0.2.
    EXPECT_EQ(d.lblOnBoard->text(), QStringLiteral("On board: 0.2 units"));
    d.txtTime->setText(QStringLiteral("14:"));
    EXPECT_TRUE(d.lblOnBoard->text().isEmpty());
    EXPECT_TRUE(d.txtInsulinDosage->text().isEmpty());
}

TEST_F(DoseDialog, MealDialogSuggestsFromItsRatiosWithoutFillingTheDose) {
    AddLunchFixture(db.path());
    settings::InsulinSettings ratios;
    // The ratios are indexed by meal type, which is one more than the position in the combo box:
    // position 1 is lunch, type 2.
    ratios.carbRatio[2] = 10; // lunch
    ratios.correctionFactor = 2;
    ratios.targetLevel = 6;
    frmAddMeal d(db.path(), {}, nullptr, ratios);
    d.txtDate->setText(QStringLiteral("05/03/2024"));
    d.txtTime->setText(QStringLiteral("12:00"));
    d.AddIngredient(QStringLiteral("90"), 990001);
    EXPECT_TRUE(d.lblSuggested->text().isEmpty()); // no meal type yet
    d.cboMealType->setCurrentIndex(1);
    // 90 g of the food hold 45 g carbohydrate, and 45 / 10 = 4.5. The reading gives (9 - 6) / 2 =
    // 1.5. Less the 0.764 on board that makes 5.236, which is brought to a half-unit step as 5.0.
    EXPECT_EQ(d.lblSuggested->text(),
              QStringLiteral("Suggested: 5.0 units (carbohydrate 4.5 + correction 1.5 - on board 0.8)"));
    // The dialog is shown only for the picture; the labels above were already worked out while it
    // was hidden.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    grab(d, QStringLiteral("meal-suggestion.png"));
    // More food follows at once; breakfast has no ratio, so no suggestion.
    d.AddIngredient(QStringLiteral("20"), 990001);
    // 110 g now give 55 g carbohydrate and 5.5 units; 5.5 + 1.5 - 0.764 = 6.236 becomes 6.0.
    EXPECT_TRUE(d.lblSuggested->text().startsWith(QStringLiteral("Suggested: 6.0 units (carbohydrate 5.5 ")));
    d.cboMealType->setCurrentIndex(0);
    EXPECT_TRUE(d.lblSuggested->text().isEmpty());
    // However often the suggestion changed, the dose box is still empty: the suggestion is only
    // text, and the dose is left for the user to type.
    EXPECT_TRUE(d.txtInsulinDosage->text().isEmpty());
}
