// Picking a stored meal: the list newest first, and loading the meal into the meal dialog.
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/Meals.h"
#include "diary/Undo.h"
#include "meal/frmAddMeal.h"
#include "meal/frmSelectMeal.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/TableDump.h"
#include "support/TestDb.h"
#include "ui/widgets/ShowCentred.h"
#include "ui/widgets/TabListView.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using values::MakeDate;

// Stores foods and meals, picks one in the stored-meal dialog and looks at what arrives in the
// meal dialog it was given. Each list line carries its meal number as item data, and loading
// passes on the type, dose, date, time and foods. OldMealNo in the meal dialog decides what Save
// does next: 0 adds a meal, a stored meal's number replaces that one. The later tests open the
// picker through the meal dialog's own buttons, where it runs modally, so the choice has to be
// queued before the button's slot is called.
struct StoredMeal {
    QDateTime time;
    int code;
    int dose;
    std::vector<std::pair<qint32, double>> foods;
};

// Nutrient values are per 100 g: 150 g of a food with carb 50 later counts as 75 g. Fat and
// protein are fixed, so the foods differ in name and carbohydrate alone.
void AddFood(store::Database& db, qint32 ndb, const QString& desc, double carb) {
    auto rs = db.openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
    rs->addNew();
    rs->setValue("NDB_No", ndb);
    rs->setValue("Shrt_Desc", desc);
    rs->setValue("Carbohydrt", carb);
    rs->setValue("Tot_Lipid", 1.0);
    rs->setValue("Protein", 2.0);
    rs->update();
}

// The meal row has to come first, because the content rows need the number the store gives it.
// That number is read back after update, when moveFirst lands on the one row of a recordset that
// began empty. An empty foods list leaves a meal without content.
qint32 AddMeal(store::Database& db, const StoredMeal& meal) {
    auto rs = db.openRecordset("Select * from Meals where MealNo = -999999");
    rs->addNew();
    rs->setValue("MealTime", meal.time);
    rs->setValue("MealDescription", meal.code);
    rs->setValue("Insulin Dosage", meal.dose);
    rs->update();
    rs->moveFirst();
    const qint32 mealNo = rs->value("MealNo").toInt();
    auto content = db.openRecordset("Select * from MealContent where MealID = -999999");
    for (const auto& [ndb, grams] : meal.foods) {
        content->addNew();
        content->setValue("NDB_No", ndb);
        content->setValue("Quantity", grams);
        content->setValue("MealID", mealNo);
        content->update();
    }
    return mealNo;
}

class SelectMealTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto store = store::Database::open(db.path());
        AddFood(*store, 990001, "TEST OATS", 50.0);
        AddFood(*store, 990002, "TEST MILK", 10.0);
        // 150 g of oats at 50 per 100 g give 75 and 50 g of milk at 10 give 5, hence the 80.0 g in
        // the list. The meals go in oldest first, so a list showing them newest first cannot owe
        // its order to insertion.
        breakfast = AddMeal(*store, {MakeDate(2004, 3, 1, 8, 5), 1, 4, {{990001, 150}, {990002, 50}}});
        lunch = AddMeal(*store, {MakeDate(2004, 3, 2, 12, 30), 2, 6, {{990002, 200}}});
        dinner = AddMeal(*store, {MakeDate(2004, 3, 3, 19, 0), 3, 8, {}}); // all its foods were 0 g
    }
    QStringList lines(const LineListModel& model) const {
        QStringList out;
        for (int i = 0; i < model.count(); ++i)
            out << model.text(i);
        return out;
    }
    // Picks the list line and presses OK.
    void load(frmSelectMeal& select, int line) {
        select.show();
        // Line numbers count from the newest meal: 0 is the dinner, 1 the lunch and 2 the
        // breakfast, unless a test adds meals or filters the list. ClearAndSelect drops an earlier
        // choice, so a single line is selected when OK is pressed.
        select.lstMeals->selectionModel()->select(select.mealsModel()->index(line),
                                                  QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(select.cmdOK, Qt::LeftButton);
    }

    TestDb db;
    FakePrompt prompt;
    // Declared after db because it is built from db's path, and members are initialised in the
    // order of their declaration. The empty second argument is a callback that these tests do
    // without.
    frmAddMeal meal{db.path(), {}};
    qint32 breakfast = 0, lunch = 0, dinner = 0;
};

TEST_F(SelectMealTest, ListsStoredMealsNewestFirstByDayAndType) {
    frmSelectMeal select(db.path(), &meal);
    EXPECT_EQ(select.windowTitle(), "Select Meal");
    EXPECT_EQ(lines(*select.mealsModel()),
              QStringList({"Wednesday 03 March 2004\t19:00\tDinner\t8 units\t0.0 g carb",
                           "Tuesday 02 March 2004\t12:30\tLunch\t6 units\t20.0 g carb",
                           "Monday 01 March 2004\t08:05\tBreakfast\t4 units\t80.0 g carb"}));
    EXPECT_EQ(select.mealsModel()->itemData(0), dinner);
    EXPECT_EQ(select.mealsModel()->itemData(2), breakfast);
    // These run parallel to the list lines, so index 2 belongs to the breakfast on the third line.
    EXPECT_EQ(select.StoredDose, (std::vector<qint16>{8, 6, 4}));
    EXPECT_EQ(select.StoredTime[2], MakeDate(2004, 3, 1, 8, 5));
}

TEST_F(SelectMealTest, LoadingABreakfastFillsTheMealDialog) {
    frmSelectMeal select(db.path(), &meal);
    load(select, 2);
    EXPECT_EQ(select.result(), QDialog::Accepted);

    EXPECT_EQ(meal.OldMealNo, breakfast);
    EXPECT_EQ(meal.cboMealType->currentText(), "Breakfast");
    EXPECT_EQ(meal.txtInsulinDosage->text(), "4");
    EXPECT_EQ(meal.txtDate->text(), "01/03/2004");
    EXPECT_EQ(meal.txtTime->text(), "08:05");
    const QStringList sheet = lines(*meal.mealModel());
    // Food lines begin at index 2, below the heading and the blank line. A shorter sheet stops the
    // test here, before indexes 2 and 3 are read.
    ASSERT_GE(sheet.size(), 4);
    EXPECT_EQ(sheet[0], "Qty gms\tFood Description\tCarb\tFat\tProtein");
    EXPECT_TRUE(sheet[2].startsWith("150\tTest oats\t")) << sheet[2].toStdString();
    EXPECT_TRUE(sheet[3].startsWith("50\tTest milk\t")) << sheet[3].toStdString();
    EXPECT_EQ(meal.mealModel()->itemData(2), 990001);
    EXPECT_DOUBLE_EQ(meal.worksheet().mealCarbohydrate(), 75.0 + 5.0);
}

TEST_F(SelectMealTest, LoadingALunchSelectsLunchAndReplacesTheFoodsAlreadyThere) {
    // 300 g of oats are 150 g of carbohydrate. If loading added to the sheet instead of replacing
    // it, the total below would be 170 and not 20.
    meal.AddIngredient("300", 990001);
    meal.OldMealNo = 0;
    frmSelectMeal select(db.path(), &meal);
    load(select, 1);

    EXPECT_EQ(meal.cboMealType->currentText(), "Lunch");
    EXPECT_EQ(meal.OldMealNo, lunch);
    // IsFoodLine gives true or false, so a food line adds 1 and the heading, blank and total lines
    // add 0.
    int foodLines = 0;
    for (const QString& line : lines(*meal.mealModel()))
        foodLines += diary::MealWorksheet::IsFoodLine(line);
    EXPECT_EQ(foodLines, 1);
    EXPECT_DOUBLE_EQ(meal.worksheet().mealCarbohydrate(), 20.0); // 200 g of milk only
}

TEST_F(SelectMealTest, MealWithoutContentLoadsOntoTheThreeInitialLines) {
    // Puts a food on the sheet first, so that finding the three initial lines proves the load
    // cleared it. Type, dose, date and time are still taken over from a meal without foods.
    meal.AddIngredient("300", 990001);
    frmSelectMeal select(db.path(), &meal);
    load(select, 0);
    EXPECT_EQ(lines(*meal.mealModel()), QStringList({"Qty gms\tFood Description\tCarb\tFat\tProtein", "",
                                                     "Total\t\t00.0\t00.0\t00.0"}));
    EXPECT_EQ(meal.cboMealType->currentText(), "Dinner");
    EXPECT_EQ(meal.txtInsulinDosage->text(), "8");
    EXPECT_EQ(meal.txtDate->text(), "03/03/2004");
    EXPECT_EQ(meal.txtTime->text(), "19:00");
    EXPECT_EQ(meal.OldMealNo, dinner);
}

TEST_F(SelectMealTest, TwoMealsAlikeOnOneDayEachLoadTheirOwn) {
    {
        // Scoped so that both meals are stored and this handle is released before the picker
        // builds its list.
        auto store = store::Database::open(db.path());
        AddMeal(*store, {MakeDate(2004, 3, 4, 7, 0), 4, 0, {{990001, 10}}});
        AddMeal(*store, {MakeDate(2004, 3, 4, 16, 45), 4, 1, {{990002, 30}}});
    }
    frmSelectMeal later(db.path(), &meal);
    // Two snacks of one day are told apart by their time, dose and carbohydrate.
    EXPECT_EQ(later.mealsModel()->text(0), "Thursday 04 March 2004\t16:45\tSnack\t1 unit\t3.0 g carb");
    EXPECT_EQ(later.mealsModel()->text(1), "Thursday 04 March 2004\t07:00\tSnack\t0 units\t5.0 g carb");
    load(later, 0);
    EXPECT_EQ(meal.txtTime->text(), "16:45");
    EXPECT_EQ(meal.txtInsulinDosage->text(), "1");
    EXPECT_DOUBLE_EQ(meal.worksheet().mealCarbohydrate(), 3.0);

    // Loads into the same meal dialog, so a value left over from the later snack would show.
    frmSelectMeal earlier(db.path(), &meal);
    load(earlier, 1);
    EXPECT_EQ(meal.txtTime->text(), "07:00");
    EXPECT_EQ(meal.txtInsulinDosage->text(), "0");
    EXPECT_DOUBLE_EQ(meal.worksheet().mealCarbohydrate(), 5.0);
}

TEST_F(SelectMealTest, OkWithoutASelectionOrCancelChangesNothing) {
    meal.AddIngredient("100", 990001);
    const QStringList before = lines(*meal.mealModel());
    {
        frmSelectMeal select(db.path(), &meal);
        select.show();
        // With nothing selected, OK closes the dialog as a cancel would, with Rejected and no
        // message.
        QTest::mouseClick(select.cmdOK, Qt::LeftButton);
        EXPECT_FALSE(select.isVisible());
        EXPECT_EQ(select.result(), QDialog::Rejected);
    }
    {
        frmSelectMeal select(db.path(), &meal);
        select.show();
        select.lstMeals->selectionModel()->select(select.mealsModel()->index(1),
                                                  QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(select.cmdCancel, Qt::LeftButton);
        EXPECT_FALSE(select.isVisible());
    }
    EXPECT_EQ(lines(*meal.mealModel()), before);
    EXPECT_EQ(meal.OldMealNo, 0);
    // Still no type chosen, so the lunch that was selected before Cancel did not get through.
    EXPECT_EQ(meal.cboMealType->currentIndex(), -1);
    EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(SelectMealTest, TheBoxFiltersByDateOrByTheFoodsAMealHolds) {
    frmSelectMeal select(db.path(), &meal);
    // The expected meals are in list order, newest first. Dates are read day first, with or
    // without leading zeros. The words oats and lunch together find nothing, since both must fit
    // the same meal and the lunch holds only milk, while march matches the written-out month of
    // each line.
    const struct {
        const char* filter;
        std::vector<qint32> meals;
    } cases[] = {
        {"", {dinner, lunch, breakfast}},
        {"02/03/2004", {lunch}},
        {"2/3/2004", {lunch}},
        {"05/03/2004", {}},
        {"milk", {lunch, breakfast}},
        {"MILK oats", {breakfast}}, // every word, in any order and case
        {"oats lunch", {}},
        {"lunch", {lunch}}, // the line's own words count too
        {"march", {dinner, lunch, breakfast}},
    };
    for (const auto& c : cases) {
        // Setting the text is enough to refill the list; no key or button is needed.
        select.txtFilter->setText(QString::fromLatin1(c.filter));
        std::vector<qint32> shown;
        for (int i = 0; i < select.mealsModel()->count(); ++i)
            shown.push_back(select.mealsModel()->itemData(i));
        EXPECT_EQ(shown, c.meals) << c.filter;
        // The parallel times have to shrink with the lines, or an index would point at another
        // meal.
        EXPECT_EQ(select.StoredTime.size(), c.meals.size()) << c.filter;
    }
    // A filtered line loads its own meal.
    select.txtFilter->setText("oats");
    load(select, 0);
    EXPECT_EQ(meal.OldMealNo, breakfast);
}

TEST_F(SelectMealTest, DeletingAMealAsksTakesItsFoodsAndUndoBringsItBack) {
    diary::UndoJournal journal;
    // The picker is given no journal of its own and reaches this one through the meal dialog, so
    // it is set before anything is deleted.
    meal.undoJournal = &journal;
    const QByteArray before = DumpDiaryRows(db.path());
    frmSelectMeal select(db.path(), &meal);
    select.show();
    select.lstMeals->selectLine(2);
    // The answers are used in order: the first click gets a no and the list keeps its three lines,
    // the second gets a yes and the breakfast goes.
    prompt.yesNo = {false, true};
    QTest::mouseClick(select.cmdDelete, Qt::LeftButton);
    EXPECT_EQ(select.mealsModel()->count(), 3);
    QTest::mouseClick(select.cmdDelete, Qt::LeftButton);
    EXPECT_EQ(prompt.questions, QStringList({"Delete the Breakfast of 01/03/2004 08:05 with its foods?",
                                             "Delete the Breakfast of 01/03/2004 08:05 with its foods?"}));
    EXPECT_EQ(select.mealsModel()->count(), 2);
    EXPECT_EQ(select.mealsModel()->itemData(1), lunch);
    EXPECT_TRUE(diary::Meals(db.path()).foods(breakfast).empty());
    journal.undo();
    // The rows are compared as a whole, so the undo has to restore the meal and its foods exactly.
    EXPECT_EQ(DumpDiaryRows(db.path()), before);
}

// The meal dialog's buttons show it modally over themselves; OK returns there with the meal loaded.
TEST_F(SelectMealTest, ShownOverTheMealDialogItLoadsAndReturns) {
    frmSelectMeal select(db.path(), &meal);
    // ShowCentred does not return until the dialog closes, so the selection and the key press are
    // queued beforehand and run inside its event loop. Return in the list acts as OK.
    QTimer::singleShot(0, [&] {
        select.lstMeals->selectionModel()->select(select.mealsModel()->index(1),
                                                  QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(select.lstMeals, Qt::Key_Return);
    });
    EXPECT_EQ(ShowCentred(&select, &meal), QDialog::Accepted);
    EXPECT_EQ(meal.OldMealNo, lunch);
}

TEST(SelectMealEmptyTest, NoStoredMealGivesAnEmptyListAndOkDoesNothing) {
    TestDb db;
    FakePrompt prompt;
    frmAddMeal meal(db.path(), {});
    frmSelectMeal select(db.path(), &meal);
    EXPECT_EQ(select.mealsModel()->count(), 0);
    // Called directly, without showing the dialog. The meal dialog must keep its three initial
    // lines.
    select.cmdOK_Click();
    EXPECT_EQ(meal.OldMealNo, 0);
    EXPECT_EQ(meal.mealModel()->count(), 3);
    EXPECT_TRUE(prompt.calls.empty());
}

// The meal dialog's two buttons with a meal chosen in the stored-meal dialog.
class OldMealButtonsTest : public SelectMealTest {
  protected:
    // Picks the line in the stored-meal dialog the button opens, and presses its OK.
    void pickWhenShown(int line) {
        // Has to be queued before the button's slot is called, because that slot blocks while its
        // dialog is open. The timer fires inside the modal loop, where the dialog the button
        // created is the active modal widget; load then closes it and the slot goes on.
        QTimer::singleShot(0, [this, line] {
            auto* select = qobject_cast<frmSelectMeal*>(QApplication::activeModalWidget());
            ASSERT_TRUE(select);
            load(*select, line);
        });
    }
    int count(const QString& sql, const store::Params& params = {}) {
        auto store = store::Database::open(db.path());
        int n = 0;
        for (auto rs = store->openRecordset(sql, params); !rs->eof(); rs->moveNext())
            ++n;
        return n;
    }
};

TEST_F(OldMealButtonsTest, ModifyOldMealReplacesTheStoredMealAtItsTime) {
    diary::UndoJournal journal;
    meal.undoJournal = &journal;
    const QByteArray before = DumpDiaryRows(db.path());
    meal.show();
    pickWhenShown(2); // the breakfast of 1 March, 8:05
    meal.cmdModifyOldMeal_Click();
    EXPECT_EQ(meal.OldMealNo, breakfast);
    // Date and time are locked while a stored meal is being modified, so the replacement keeps the
    // original 8:05.
    for (QWidget* w : std::initializer_list<QWidget*>{meal.lblDate, meal.lblTime, meal.txtDate, meal.txtTime,
                                                      meal.cmdDate})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    meal.txtInsulinDosage->setText("5");
    meal.cmdSave_Click();
    EXPECT_EQ(prompt.messages(), QStringList{"Meal Saved"});

    // Replacing removes the old number and stores the meal under a new one. That is why the
    // breakfast is looked up below by its type, code 1, which no other meal here has.
    EXPECT_EQ(count("Select * from Meals where MealNo = ?", {breakfast}), 0);
    EXPECT_EQ(count("Select * from MealContent where MealID = ?", {breakfast}), 0);
    auto store = store::Database::open(db.path());
    auto rs = store->openRecordset("Select * from Meals where MealDescription = 1");
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value("MealTime").toDateTime(), MakeDate(2004, 3, 1, 8, 5));
    EXPECT_EQ(rs->value("Insulin Dosage").toInt(), 5);
    EXPECT_EQ(count("Select * from MealContent where MealID = ?", {rs->value("MealNo")}), 2);
    EXPECT_EQ(count("Select * from Meals"), 3);
    // Saving again replaces the meal just stored; OK after that only closes.
    const int foods = count("Select * from MealContent");
    // No other meal here has a dose of 17, so the count below finds this save alone.
    meal.txtInsulinDosage->setText("17");
    meal.cmdSave_Click();
    meal.cmdOK_Click();
    // Two messages for two saves: the OK after them stored nothing more.
    EXPECT_EQ(prompt.messages(), QStringList({"Meal Saved", "Meal Saved"}));
    EXPECT_EQ(count("Select * from Meals"), 3);
    EXPECT_EQ(count("Select * from Meals where [Insulin Dosage] = 17"), 1);
    EXPECT_EQ(count("Select * from MealContent"), foods);
    // Each save is its own step in the journal. This undo takes back the dose of 17, and the next
    // one takes back the change from 4 to 5.
    journal.undo();
    // Undo brings the stored meal back as it was, under its own number.
    EXPECT_EQ(journal.nextText(), "Modify Meal");
    journal.undo();
    EXPECT_EQ(DumpDiaryRows(db.path()), before);
}

TEST_F(OldMealButtonsTest, BaseOnOldMealSavesACopyAndKeepsTheStoredMeal) {
    meal.show();
    pickWhenShown(1); // the lunch of 2 March
    meal.cmdGetOldMeal_Click();
    // The lunch was loaded but its number is not kept, so Save adds a meal instead of replacing
    // it. Unlike when modifying, the date can be changed.
    EXPECT_EQ(meal.OldMealNo, 0);
    EXPECT_TRUE(meal.txtDate->isEnabled());
    EXPECT_EQ(meal.txtDate->text(), "02/03/2004");
    meal.txtDate->setText("04/03/2004");
    meal.cmdSave_Click();
    EXPECT_EQ(count("Select * from MealContent where MealID = ?", {lunch}), 1);
    // Three stored meals and the copy make four, two of them lunches, and the original still has
    // its one content row.
    EXPECT_EQ(count("Select * from Meals"), 4);
    EXPECT_EQ(count("Select * from Meals where MealDescription = 2"), 2);
}

} // namespace
