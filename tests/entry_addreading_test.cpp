// The add-reading dialog: defaults, the field checks, and the rows Save to DB and OK write.
#include "base/Clock.h"
#include "base/Values.h"
#include "entry/frmAddBloodSugar.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Row {
    double level;
    QDateTime time;
    int type;
    QString comment;
};

// Reads the table directly, in the order of BloodSugerNo and not of time, so the tests can match
// the rows to the order of saving. The column names must keep the spelling they have in the
// database.
std::vector<Row> rows(const QString& dbPath) {
    auto db = store::Database::open(dbPath);
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels order by BloodSugerNo"));
    std::vector<Row> out;
    for (; !rs->eof(); rs->moveNext())
        out.push_back({rs->value("BloodSugerLevel").toDouble(), rs->value("ReadingTime").toDateTime(),
                       rs->value("ReadingType").toInt(), rs->value("Comment").toString()});
    return out;
}

class AddReading : public ::testing::Test {
  protected:
    // Fixes the present at 5 March 2005, 14:30. The default date, time and type, and the check for
    // readings far ahead, all follow from it.
    void SetUp() override { Clock::setNow(values::MakeDate(2005, 3, 5, 14, 30, 0)); }
    // The clock is shared by the whole program, so a time left set would leak into the tests that
    // run next.
    void TearDown() override { Clock::setNow(std::nullopt); }

    // Shown and active, so focus moves as it does for the user.
    std::unique_ptr<frmAddBloodSugar> open() {
        auto dialog = std::make_unique<frmAddBloodSugar>(db.path());
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        // Key and focus events reach the boxes reliably only once the window is active, so the
        // tests wait for that before typing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }

    // Sends real key presses to the box, so its input limits and edit signals act as they do for a
    // user. The focus stays in the box afterwards; leaving it is up to the caller.
    static void retype(QLineEdit* box, const QString& text) {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
    }

    TestDb db;
    // Collects the messages and questions the dialogs raise and answers from yesNo, so no box
    // waits for a click. Tests that look at more than one attempt clear it in between.
    FakePrompt prompt;
};

} // namespace

TEST_F(AddReading, OpensWithTodayNowAndDisabledButtons) {
    auto d = open();
    // The title is compared exactly, with its spelling and the space at its end.
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Add Blood Suger reading "));
    EXPECT_EQ(d->findChild<QLineEdit*>("txtBloodSugar")->text(), QStringLiteral("0.0"));
    EXPECT_EQ(d->findChild<QLineEdit*>("txtDate")->text(), QStringLiteral("05/Mar/2005"));
    EXPECT_EQ(d->findChild<QLineEdit*>("txtTime")->text(), QStringLiteral("14:30"));
    EXPECT_EQ(d->findChild<QLineEdit*>("txtComment")->text(), QString());
    // OK and Save wait for a change, and the defaults do not count as one. Cancel is available
    // from the start.
    EXPECT_FALSE(d->findChild<QPushButton*>("cmdOK")->isEnabled());
    EXPECT_FALSE(d->findChild<QPushButton*>("cmdSave")->isEnabled());
    EXPECT_TRUE(d->findChild<QPushButton*>("cmdCancel")->isEnabled());
    QComboBox* type = d->findChild<QComboBox*>("cboType");
    ASSERT_EQ(type->count(), 8);
    EXPECT_EQ(type->itemText(7), QStringLiteral("Other"));
    // The item data is the stored type, one more than the index here: index 2 holds 3. The save
    // test relies on the same step, where index 4 is stored as 5.
    EXPECT_EQ(type->itemData(2).toInt(), 3);

    // Tab order from the level box round the dialog.
    const char* order[] = {"txtBloodSugar", "txtDate", "txtTime",   "cboType",
                           "txtComment",    "cmdOK",   "cmdCancel", "cmdSave"};
    // The walk starts at the level box and follows the focus chain, checking one name per stop.
    QWidget* w = d->txtBloodSugar;
    for (const char* name : order) {
        EXPECT_EQ(w->objectName(), QString::fromLatin1(name));
        w = w->nextInFocusChain();
        // The chain also contains widgets that take no focus, such as labels, and these are passed
        // over.
        while (w->focusPolicy() == Qt::NoFocus)
            w = w->nextInFocusChain();
    }

    // Enter does nothing while OK is disabled.
    QTest::keyClick(d->txtBloodSugar, Qt::Key_Return);
    // Return on the untouched dialog must neither close it nor write a row.
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(rows(db.path()).empty());
}

TEST_F(AddReading, TypeIsPreselectedByTheHour) {
    // Each pair of neighbouring times straddles a border: 8:59 is still Getting Up and 9:00 is
    // Meal, 21:59 is still Meal and 22:00 is Pre Bed. Midnight and 23:59 cover the ends of the
    // day.
    const struct {
        int hour, minute;
        const char* type;
    } cases[] = {{0, 0, "Getting Up"}, {8, 59, "Getting Up"}, {9, 0, "Meal"},
                 {21, 59, "Meal"},     {22, 0, "Pre Bed"},    {23, 59, "Pre Bed"}};
    for (const auto& c : cases) {
        // The clock is set before the dialog is built, because the type is chosen during
        // construction.
        Clock::setNow(values::MakeDate(2005, 3, 5, c.hour, c.minute, 0));
        frmAddBloodSugar d(db.path());
        EXPECT_EQ(d.cboType->currentText(), QString::fromLatin1(c.type)) << c.hour << ":" << c.minute;
        // The choice made by the hour is not an edit, so saving stays disabled.
        EXPECT_FALSE(d.cmdOK->isEnabled());
    }
}

TEST_F(AddReading, ChoosingAnotherTypeAloneEnablesSaving) {
    frmAddBloodSugar d(db.path());
    // At 14:30 the type starts as Meal, so index 6 is a real change. The level is still 0.0: the
    // buttons follow edits, and whether the values are acceptable is checked when one is pressed.
    d.cboType->setCurrentIndex(6);
    EXPECT_TRUE(d.cmdOK->isEnabled());
    EXPECT_TRUE(d.cmdSave->isEnabled());
}

TEST_F(AddReading, ARefusedFieldSaysWhyBesideItAndLetsTheFocusGo) {
    auto d = open();
    // Each case holds a box, a text it must refuse, the full reason shown in lblProblem, and a
    // text that takes the reason away.
    const struct {
        QLineEdit* box;
        const char* bad;
        const char* why;
        const char* good;
    } cases[] = {
        {d->txtBloodSugar, "", "The level is empty: a blood-sugar level must be from 0.1 to 50 mmol/L.",
         "6.2"},
        {d->txtBloodSugar, "abc",
         "\"abc\" is not a number: a blood-sugar level must be from 0.1 to 50 mmol/L.", "12"},
        {d->txtDate, "31/02/2005", "\"31/02/2005\" is not a date.", "05/Mar/2005"},
        {d->txtTime, "25:61", "\"25:61\" is not a time of day.", "07:45"},
    };
    for (const auto& c : cases) {
        // The reason is given when the box is left, so the Tab after typing is what brings it up.
        // A box that held the focus until its text was right would fail the check that follows.
        retype(c.box, QString::fromLatin1(c.bad));
        QTest::keyClick(c.box, Qt::Key_Tab);
        EXPECT_FALSE(c.box->hasFocus()) << c.box->objectName().toStdString() << " kept with " << c.bad;
        EXPECT_EQ(d->lblProblem->text(), QString::fromLatin1(c.why));
        // Mending the text takes the reason away at once.
        c.box->setText(QString::fromLatin1(c.good));
        EXPECT_EQ(d->lblProblem->text(), QString()) << c.good;
    }
    // A click into another box goes there, and typing goes into that box.
    retype(d->txtBloodSugar, "abc");
    // Moving by mouse is tested apart from Tab.
    QTest::mouseClick(d->txtComment, Qt::LeftButton);
    // Lets pending events run, so that anything that pulled the focus back a moment later would be
    // noticed.
    QTest::qWait(20);
    EXPECT_TRUE(d->txtComment->hasFocus());
    QTest::keyClicks(d->txtComment, "x");
    EXPECT_EQ(d->txtComment->text(), QStringLiteral("x"));
    // The refused text stays as typed, and its reason stays visible while the user works in
    // another box.
    EXPECT_EQ(d->txtBloodSugar->text(), QStringLiteral("abc"));
    EXPECT_TRUE(d->lblProblem->text().startsWith("\"abc\" is not a number"));
    EXPECT_TRUE(d->lblProblem->isVisible());
    EXPECT_TRUE(prompt.calls.empty()); // said beside the boxes, not in a message
}

TEST_F(AddReading, FocusSelectsTheWholeText) {
    auto d = open();
    d->txtBloodSugar->setFocus();
    QTest::keyClick(d->txtBloodSugar, Qt::Key_Tab);
    // An ASSERT, since the selection and typing below mean nothing if Tab went elsewhere.
    ASSERT_TRUE(d->txtDate->hasFocus());
    EXPECT_EQ(d->txtDate->selectedText(), QStringLiteral("05/Mar/2005"));
    // Typing replaces the selected text. Without the selection the new date would be added to the
    // old one.
    QTest::keyClicks(d->txtDate, "06/03/2005");
    EXPECT_EQ(d->txtDate->text(), QStringLiteral("06/03/2005"));
}

TEST_F(AddReading, SaveToDbTwiceGivesTwoRowsAndEmptiesOnlyTheComment) {
    auto d = open();
    retype(d->txtBloodSugar, "6.4");
    retype(d->txtTime, "23:59");
    // Index 4 is Pre Bed, stored as type 5.
    d->cboType->setCurrentIndex(4);
    retype(d->txtComment, "after supper");
    QTest::mouseClick(d->cmdSave, Qt::LeftButton);

    // A save empties the comment, while level and type remain for the next entry.
    EXPECT_EQ(d->txtComment->text(), QString());
    EXPECT_EQ(d->txtBloodSugar->text(), QStringLiteral("6.4"));
    EXPECT_EQ(d->cboType->currentText(), QStringLiteral("Pre Bed"));
    // Both buttons go back to disabled, so a second click cannot store the same reading again
    // without an edit.
    EXPECT_FALSE(d->cmdOK->isEnabled());
    EXPECT_FALSE(d->cmdSave->isEnabled());
    EXPECT_TRUE(d->isVisible());

    // The same 6.4 is typed again: an edit counts as a change even if the text ends up equal.
    retype(d->txtBloodSugar, "6.4");
    ASSERT_TRUE(d->cmdSave->isEnabled());
    // The second reading is earlier in the day than the first, yet comes second in rows(), which
    // sorts by number.
    retype(d->txtTime, "00:00");
    QTest::mouseClick(d->cmdSave, Qt::LeftButton);

    // Cancel keeps what was saved.
    QTest::mouseClick(d->cmdCancel, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    const auto saved = rows(db.path());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_DOUBLE_EQ(saved[0].level, 6.4);
    EXPECT_EQ(saved[0].time, values::MakeDate(2005, 3, 5, 23, 59, 0));
    EXPECT_EQ(saved[0].type, 5);
    EXPECT_EQ(saved[0].comment, QStringLiteral("after supper"));
    // 00:00 is a real time and belongs to the date in the box, 5 March; it is neither the next day
    // nor a missing time.
    EXPECT_EQ(saved[1].time, values::MakeDate(2005, 3, 5, 0, 0, 0));
    EXPECT_EQ(saved[1].comment, QString());
}

TEST_F(AddReading, OkSaveOrEnterWithAnUnacceptableValueSaysWhyAndWritesNothing) {
    auto d = open();
    const QString notANumber = "\"abc\" is not a number: a blood-sugar level must be from 0.1 to 50 mmol/L.";
    retype(d->txtBloodSugar, "abc");
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    QTest::mouseClick(d->cmdSave, Qt::LeftButton);
    QTest::keyClick(d->txtBloodSugar, Qt::Key_Return);
    // OK, Save and the Return key go through the same check, and each attempt gives one message.
    EXPECT_EQ(prompt.messages(), QStringList({notANumber, notANumber, notANumber}));
    EXPECT_TRUE(d->isVisible());
    // The focus goes back to the box at fault, although two of the attempts clicked a button.
    EXPECT_TRUE(d->txtBloodSugar->hasFocus());
    EXPECT_TRUE(rows(db.path()).empty());

    // Cleared so that the next comparison sees the messages of the next attempt alone.
    prompt.calls.clear();
    retype(d->txtBloodSugar, "7");
    d->txtDate->setText(QStringLiteral("not a date")); // set without passing through the box
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    EXPECT_EQ(prompt.messages(), QStringList{"\"not a date\" is not a date."});
    EXPECT_TRUE(d->isVisible());
    // The level is right now, so the date is the box that gets the focus.
    EXPECT_TRUE(d->txtDate->hasFocus());
    EXPECT_TRUE(rows(db.path()).empty());

    prompt.calls.clear();
    // A numeric date is accepted as well as the form with the month's name. The time was not
    // touched and is still 14:30 from the fixed clock.
    retype(d->txtDate, "05/03/2005");
    QTest::mouseClick(d->cmdOK, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const auto saved = rows(db.path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].time, values::MakeDate(2005, 3, 5, 14, 30, 0));
    EXPECT_EQ(saved[0].type, 2); // Meal at 14:30
    EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(AddReading, CommentTakesFiftyCharacters) {
    auto d = open();
    d->txtComment->setFocus();
    // The 51st character is dropped as it is typed, without a message.
    QTest::keyClicks(d->txtComment, QString(51, QChar('c')));
    EXPECT_EQ(d->txtComment->text(), QString(50, QChar('c')));
}

TEST_F(AddReading, EngineErrorKeepsTheDialogOpenWithItsValues) {
    // A file that is not a diary database is never written to: the open fails.
    const QString notADiary = db.dir() + "/notes.mdb";
    QFile file(notADiary);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Standard Jet DB, or anything else");
    // Closing writes the bytes out before the dialog tries to open the file.
    file.close();
    // Building the dialog on such a file succeeds; the error comes when a save opens it.
    frmAddBloodSugar d(notADiary);
    d.txtBloodSugar->setText("5.0");
    d.txtComment->setText("kept");
    // Called directly, so the dialog need not be shown or active.
    d.cmdSave_Click();
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_EQ(prompt.calls[0].title, QStringLiteral("Glymora"));
    // A successful save would empty the comment and disable the button. After an error both stay
    // as they were, so the user can try again.
    EXPECT_EQ(d.txtComment->text(), QStringLiteral("kept"));
    EXPECT_TRUE(d.cmdSave->isEnabled());
}

// Values that convert but cannot be a reading are refused with a reason, and nothing is stored.
TEST_F(AddReading, ImpossibleValuesAreRefusedWithAReason) {
    struct Case {
        QString level, date, time;
        QString message; // its start
    };
    // Each level here converts to a number and fails on the range: 1e308 is still finite, and
    // 1e-320 is above zero but far below 0.1. The other rows put a time in the date box, a date in
    // the time box, or a year outside 1900 to 2100.
    const Case cases[] = {
        {"0.0", "05/Mar/2005", "14:30",
         "A blood-sugar level must be from 0.1 to 50"}, // only the type changed
        {"-5", "05/Mar/2005", "14:30", "A blood-sugar level must be from 0.1 to 50"},
        {"9999", "05/Mar/2005", "14:30", "A blood-sugar level must be from 0.1 to 50 mmol/L"},
        {"1e308", "05/Mar/2005", "14:30", "A blood-sugar level must be from 0.1 to 50"},
        {"1e-320", "05/Mar/2005", "14:30", "A blood-sugar level must be from 0.1 to 50"},
        {"5.5", "14:30", "14:30", "\"14:30\" is a time, not a date"},
        {"5.5", "05/Mar/2005", "05/Mar/2005", "\"05/Mar/2005\" is a date, not a time of day"},
        {"5.5", "05/Mar/1850", "14:30", "Dates before 1900 or after 2100 are not stored"},
        {"5.5", "05/Mar/2150", "14:30", "Dates before 1900 or after 2100 are not stored"},
    };
    for (const Case& c : cases) {
        prompt.calls.clear();
        auto d = open();
        // At 14:30 the type starts at index 1, so this is a change that enables OK whatever is
        // typed afterwards.
        d->findChild<QComboBox*>("cboType")->setCurrentIndex(3);
        retype(d->txtBloodSugar, c.level);
        retype(d->findChild<QLineEdit*>("txtDate"), c.date);
        retype(d->findChild<QLineEdit*>("txtTime"), c.time);
        QTest::mouseClick(d->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        // Exactly one message: checking stops at the first value refused.
        ASSERT_EQ(prompt.messages().size(), 1) << c.level.toStdString() << " " << c.date.toStdString();
        EXPECT_TRUE(prompt.messages().front().startsWith(c.message))
            << prompt.messages().front().toStdString();
        EXPECT_TRUE(d->isVisible());
    }
    // Checked once after the loop, since a row written by one of the cases would still be there.
    EXPECT_TRUE(rows(db.path()).empty());
}

TEST_F(AddReading, AReadingMoreThanADayAheadIsStoredOnlyWhenConfirmed) {
    // The refusal comes first, so the count goes from 0 to 1 in the same database and shows which
    // answer stored the row.
    for (const bool yes : {false, true}) {
        auto d = open();
        retype(d->txtBloodSugar, "6.1");
        // 7 March 08:00 is 41.5 hours after the fixed 5 March 14:30, well over a day.
        retype(d->findChild<QLineEdit*>("txtDate"), "07/Mar/2005");
        retype(d->findChild<QLineEdit*>("txtTime"), "08:00");
        // The answer must be in place before the click, because the question is asked during it.
        prompt.yesNo = {yes};
        QTest::mouseClick(d->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        ASSERT_EQ(prompt.questions.size(), 1);
        EXPECT_TRUE(prompt.questions.front().contains("more than a day from now"));
        prompt.questions.clear();
        EXPECT_EQ(rows(db.path()).size(), yes ? 1u : 0u);
    }
    // Within a day needs no question.
    auto d = open();
    retype(d->txtBloodSugar, "6.1");
    // 23:30 on the same day is nine hours ahead. It is stored at once and joins the confirmed
    // reading as the second row.
    retype(d->findChild<QLineEdit*>("txtTime"), "23:30");
    QTest::mouseClick(d->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(rows(db.path()).size(), 2u);
}

// In mg/dL the dialog opens on "0", refuses a fraction with the reason, and stores a whole number
// as mmol/L at full precision.
TEST_F(AddReading, InMgPerDlTakesAWholeNumberAndStoresItInMmol) {
    frmAddBloodSugar d(db.path(), nullptr, GlucoseUnit::MgPerDl);
    // The dialog is a local object here, so the steps of open() are repeated to make typing work.
    d.show();
    QApplication::setActiveWindow(&d);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    EXPECT_EQ(d.txtBloodSugar->text(), QStringLiteral("0"));
    // The decimal point can be typed; the fraction is refused with a message when OK is pressed.
    retype(d.txtBloodSugar, "126.5");
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages().front().startsWith("126.5 is not a whole number"));
    EXPECT_TRUE(rows(db.path()).empty());

    retype(d.txtBloodSugar, "126");
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    const auto saved = rows(db.path());
    ASSERT_EQ(saved.size(), 1u);
    // 126 / 18.016 is about 6.9938. A value rounded to 7.0 before storing would fail this
    // comparison.
    EXPECT_DOUBLE_EQ(saved[0].level, 126 / 18.016);
}
