// Editing meal times: browsing the Meals table, the type names, and writing an edited time back.
#include "base/Values.h"
#include "meal/frmEditMealTime.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/TestDb.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using values::MakeDate;

// Stores five meals, works the edit dialog with simulated clicks and keystrokes, and compares what
// its boxes show with what the Meals table then holds. AddMeals fills the table before a dialog is
// built and hands back the new meal numbers; StoredTime later looks one of them up through its own
// database handle, so a check on it sees what was written and not what the dialog remembers. An
// edited time reaches the table when the test moves to another meal or closes the dialog.
struct Meal {
    QDateTime time;
    QVariant code;
};

// The query matches no row and serves just to get an empty recordset to add to. MealNo is not set
// here, so it is read back after update. Each meal gets a recordset of its own: with a shared one,
// moveFirst would go back to the first meal added and repeat its number.
std::vector<qint32> AddMeals(const QString& path, std::initializer_list<Meal> meals) {
    auto db = store::Database::open(path);
    std::vector<qint32> numbers;
    for (const Meal& m : meals) {
        auto rs = db->openRecordset("Select * from Meals where MealNo = -999999");
        rs->addNew();
        rs->setValue("MealTime", m.time);
        rs->setValue("MealDescription", m.code);
        rs->setValue("Insulin Dosage", 4);
        rs->update();
        rs->moveFirst();
        numbers.push_back(rs->value("MealNo").toInt());
    }
    return numbers;
}

// There is no eof test before the read, so mealNo must belong to a stored meal.
QDateTime StoredTime(const QString& path, qint32 mealNo) {
    auto db = store::Database::open(path);
    return db->openRecordset("Select * from Meals where MealNo = ?", {mealNo})
        ->value("MealTime")
        .toDateTime();
}

class EditMealTimeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Insertion order is also time order, so meals[0] is the earliest and meals[4] the latest.
        // Codes 1 to 4 have names; 7 is there as a code without one.
        meals = AddMeals(db.path(), {{MakeDate(2004, 3, 1, 8, 5), 1},
                                     {MakeDate(2004, 3, 1, 12, 30), 2},
                                     {MakeDate(2004, 3, 1, 19, 0), 3},
                                     {MakeDate(2004, 3, 1, 21, 0), 4},
                                     {MakeDate(2004, 3, 2, 10, 0), 7}});
    }
    // Goes through key events because QLineEdit emits textEdited and sets its modified flag for
    // typing, while setText does neither. The test still has to move or close before the text is
    // stored.
    void type(frmEditMealTime& dlg, const QString& text) {
        dlg.txtMealTime->selectAll();
        QTest::keyClick(dlg.txtMealTime, Qt::Key_Delete);
        QTest::keyClicks(dlg.txtMealTime, text);
    }
    TestDb db;
    FakePrompt prompt;
    std::vector<qint32> meals;
};

TEST_F(EditMealTimeTest, OpensOnTheFirstMealWithItsTimeAndTypeName) {
    frmEditMealTime dlg(db.path());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Edit Meal Time");
    EXPECT_EQ(dlg.Data1->caption(), "Meal Time");
    EXPECT_EQ(dlg.txtMealTime->text(), "01/03/2004 08:05:00");
    EXPECT_EQ(dlg.Label2->text(), "1");
    EXPECT_EQ(dlg.lblMealDesc->text(), "Breakfast");
}

TEST_F(EditMealTimeTest, EachCodeShowsItsNameAndOthersShowError) {
    frmEditMealTime dlg(db.path());
    dlg.show();
    const std::vector<std::pair<QString, QString>> expected{
        {"1", "Breakfast"}, {"2", "Lunch"}, {"3", "Dinner"}, {"4", "Snack"}, {"7", "Error"}};
    // Five meals and five clicks on Next, so the last click is made while the fifth meal is
    // already showing.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dlg.Label2->text(), expected[i].first);
        EXPECT_EQ(dlg.lblMealDesc->text(), expected[i].second);
        QTest::mouseClick(dlg.Data1->nextButton, Qt::LeftButton);
    }
    // Next on the last meal stays there; first, last and previous move as named.
    EXPECT_EQ(dlg.Label2->text(), "7");
    QTest::mouseClick(dlg.Data1->firstButton, Qt::LeftButton);
    EXPECT_EQ(dlg.Label2->text(), "1");
    QTest::mouseClick(dlg.Data1->previousButton, Qt::LeftButton);
    EXPECT_EQ(dlg.Label2->text(), "1");
    // From the last meal, code 7, one step back is code 4, the snack.
    QTest::mouseClick(dlg.Data1->lastButton, Qt::LeftButton);
    QTest::mouseClick(dlg.Data1->previousButton, Qt::LeftButton);
    EXPECT_EQ(dlg.lblMealDesc->text(), "Snack");
    EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(EditMealTimeTest, EditedTimeIsStoredWhenMovingAndWhenClosing) {
    {
        frmEditMealTime dlg(db.path());
        dlg.show();
        type(dlg, "05/03/2004 09:30");
        QTest::mouseClick(dlg.Data1->nextButton, Qt::LeftButton);
        // The first meal is now dated 5 March, later than the other four, yet Next still leads to
        // the lunch: the edit does not reorder the meals being browsed.
        EXPECT_EQ(dlg.lblMealDesc->text(), "Lunch");
        // Read while the dialog is still open, which shows that the move itself wrote the time.
        EXPECT_EQ(StoredTime(db.path(), meals[0]), MakeDate(2004, 3, 5, 9, 30));
        QTest::mouseClick(dlg.Data1->previousButton, Qt::LeftButton);
        EXPECT_EQ(dlg.txtMealTime->text(), "05/03/2004 09:30:00");
        QTest::mouseClick(dlg.Data1->nextButton, Qt::LeftButton);

        type(dlg, "01/03/2004 13:15");
        dlg.reject(); // the close box and Esc end here
    }
    EXPECT_EQ(StoredTime(db.path(), meals[1]), MakeDate(2004, 3, 1, 13, 15));
    EXPECT_EQ(StoredTime(db.path(), meals[2]), MakeDate(2004, 3, 1, 19, 0));
    EXPECT_TRUE(prompt.calls.empty());

    // The stored meals now run in the new order of their times.
    auto store = store::Database::open(db.path());
    auto ordered = store->openRecordset("Select * from ExistingMeals order by MTime");
    ordered->moveLast();
    // 5 March 09:30 comes after the 2 March 10:00 of meals[4], so the meal entered first is now
    // last.
    EXPECT_EQ(ordered->value("MealNo").toInt(), meals[0]);
}

TEST_F(EditMealTimeTest, MovingWithoutAnEditLeavesTheTimeAlone) {
    frmEditMealTime dlg(db.path());
    dlg.show();
    QTest::mouseClick(dlg.Data1->nextButton, Qt::LeftButton);
    dlg.reject();
    EXPECT_EQ(StoredTime(db.path(), meals[0]), MakeDate(2004, 3, 1, 8, 5));
    EXPECT_EQ(StoredTime(db.path(), meals[1]), MakeDate(2004, 3, 1, 12, 30));
}

TEST_F(EditMealTimeTest, TimeTypedAloneKeepsTheMealsDay) {
    frmEditMealTime dlg(db.path());
    dlg.show();
    // The typed text has no day, so the day is taken from the meal: 14:30 becomes 1 March 14:30.
    type(dlg, "14:30");
    QTest::mouseClick(dlg.Data1->nextButton, Qt::LeftButton);
    EXPECT_EQ(StoredTime(db.path(), meals[0]), MakeDate(2004, 3, 1, 14, 30));
}

TEST_F(EditMealTimeTest, TextThatIsNoDateIsRefusedAndTheMealKeepsItsTime) {
    frmEditMealTime dlg(db.path());
    dlg.show();
    // The text has the right shape, but February has no day 31.
    type(dlg, "31/02/2004 08:00");
    QTest::mouseClick(dlg.Data1->nextButton, Qt::LeftButton);
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages()[0].contains("\"31/02/2004 08:00\" is not a date and time"));
    EXPECT_EQ(dlg.Label2->text(), "1"); // stays on the meal so the text can be put right
    EXPECT_EQ(dlg.txtMealTime->text(), "31/02/2004 08:00");

    // Closing with the bad text still in the box brings a second message and stores nothing.
    dlg.reject();
    EXPECT_EQ(prompt.messages().size(), 2);
    EXPECT_EQ(StoredTime(db.path(), meals[0]), MakeDate(2004, 3, 1, 8, 5));
}

// Runs without the fixture, so no meal is added. With no current meal the code is blank, which
// gets the name Error just as an unknown code does, and the move buttons and closing must pass
// without a prompt.
TEST(EditMealTimeEmptyTest, NoMealShowsNoCodeAndError) {
    TestDb db;
    FakePrompt prompt;
    frmEditMealTime dlg(db.path());
    dlg.show();
    EXPECT_EQ(dlg.Label2->text(), "");
    EXPECT_EQ(dlg.lblMealDesc->text(), "Error");
    EXPECT_EQ(dlg.txtMealTime->text(), "");
    EXPECT_FALSE(dlg.txtMealTime->isEnabled());
    QTest::mouseClick(dlg.Data1->nextButton, Qt::LeftButton);
    QTest::mouseClick(dlg.Data1->lastButton, Qt::LeftButton);
    dlg.reject();
    EXPECT_TRUE(prompt.calls.empty());
}

} // namespace
