// The meal dialog driven through its widgets: search, adding and editing foods, the ratio
// label and goal seek, checking, saving and printing.
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Printer.h"
#include "base/Values.h"
#include "meal/frmAddMeal.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "support/FakePrompt.h"
#include "support/PrintQString.h"
#include "support/RecordingPrinter.h"
#include "support/TestDb.h"
#include "ui/widgets/QtPrinter.h"
#include "ui/widgets/TabListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Nutrient values are per 100 g of food, so 60 g of a food with carb 50 counts as 30 g of
// carbohydrate. The defaults of 1.0 for fat and protein keep those columns easy to predict: 60 g
// gives 0.6 in each. Nothing is written until update() closes the record that addNew() began.
void AddFood(store::Recordset& rs, qint32 ndb, const QString& desc, QVariant carb, QVariant fat = 1.0,
             QVariant protein = 1.0, QVariant kcal = 100.0) {
    rs.addNew();
    rs.setValue("NDB_No", ndb);
    rs.setValue("Shrt_Desc", desc);
    rs.setValue("Carbohydrt", carb);
    rs.setValue("Tot_Lipid", fat);
    rs.setValue("Protein", protein);
    rs.setValue("Energ_Kcal", kcal);
    rs.update();
}

// Each test gets its own database with four known foods and a visible, active dialog on it, and
// works the dialog mostly through key presses and mouse clicks as a user would. Messages and
// questions end up in the prompt, and requests for a date in dateBoxes, so no real box blocks the
// run.
class MealDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clock::setNow(values::MakeDate(2004, 3, 5, 14, 30));
        {
            // The inner block closes the recordset and then the database before the dialog opens
            // the same file.
            auto d = store::Database::open(db.path());
            // The recordset serves only to add rows, so the query need not return any food.
            auto rs = d->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
            AddFood(*rs, 990201, "QQFOOD,HALF CARB", 50.0);
            AddFood(*rs, 990202, "QQFOOD,TWENTY CARB", 20.0);
            AddFood(*rs, 990203, "QQFOOD,NO CARB", 0.0);
            AddFood(*rs, 990204, "QQFOOD,O'BRIEN'S", 10.0);
        }
        // The callback stands where the calendar would open and merely records which box asked for
        // a date.
        dialog =
            std::make_unique<frmAddMeal>(db.path(), [this](QLineEdit* box) { dateBoxes.push_back(box); });
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        // Several tests check hasFocus() or rely on what happens when a box loses focus, and Qt
        // gives keyboard focus only within an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    void TearDown() override {
        // The dialog goes first, while the clock is still pinned and the database and prompt still
        // exist.
        dialog.reset();
        Clock::setNow(std::nullopt);
    }
    // Finds a widget by its object name, so it also proves that the name is set. A failed lookup
    // is recorded but does not stop the test, and null is returned, so check the result before
    // using it.
    template <class W> W* child(const char* name) const {
        W* w = dialog->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QStringList searchLines() const {
        QStringList out;
        for (int i = 0; i < dialog->searchModel()->count(); ++i)
            out << dialog->searchModel()->text(i);
        return out;
    }
    QString mealLine(int i) const { return dialog->mealModel()->text(i); }
    int mealCount() const { return dialog->mealModel()->count(); }
    void search(const QString& text) {
        auto* box = child<QLineEdit>("txtSearch");
        // keyClicks inserts at the cursor, so text from an earlier search has to go first. Typing
        // key by key also runs the box's change handling for each character, as real input does.
        box->clear();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void clickLine(TabListView* list, int row, Qt::MouseButton button = Qt::LeftButton) {
        // visualRect gives viewport coordinates, which is why the click goes to the viewport and
        // not to the list itself.
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), button, {}, r.center());
    }
    // Finds the food by search, clicks it, types the grams and presses Enter.
    void addFood(const QString& searchText, const QString& grams) {
        search(searchText);
        // The first result is taken, so the search text must rank the wanted food at the top.
        // Afterwards the last meal line is selected and the search box has the focus.
        clickLine(dialog->lstSearch, 0);
        QTest::keyClicks(dialog->txtQuantity, grams); // the click selected the whole text
        QTest::keyClick(dialog->txtQuantity, Qt::Key_Return);
    }
    void selectMealLine(int row) { frmAddMeal::SelectLine(dialog->lstMeal, row); }

    TestDb db;
    FakePrompt prompt;
    std::unique_ptr<frmAddMeal> dialog;
    std::vector<QLineEdit*> dateBoxes;
};

TEST_F(MealDialogTest, OpensWithItsControlsAndNow) {
    EXPECT_EQ(dialog->windowTitle(), "Add Meal");
    const std::pair<const char*, const char*> buttons[] = {
        {"cmdOK", "OK"},
        {"cmdCancel", "Cancel"},
        {"cmdSave", "Save to DB"},
        {"cmdAdd", "Add to Meal"},
        {"cmdPrintMeal", "Print Meal"},
        {"cmdSearch", "Search"},
        {"cmdGetOldMeal", "Base on Old Meal"},
        {"cmdModifyOldMeal", "Modify Old Meal"},
        {"cmdSaveMealAsIngredient", "Save Meal as Ingredient"},
        {"cmdAddIngredient", "Add Ingredient"},
        {"cmdOptimise", ".."},
        {"cmdDate", ".."}};
    for (const auto& [name, caption] : buttons) {
        auto* b = child<QPushButton>(name);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), caption);
        // In a QDialog, Enter in a line edit presses a default or auto-default button. Here Enter
        // has its own meaning in the search and quantity boxes, so no button may claim it.
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << name;
    }
    for (const char* name : {"lstMeal", "lstSearch"})
        child<TabListView>(name);
    for (const char* name : {"lblQuantity", "lblMealType", "lblInsulinDosage", "lblDate", "lblTime"})
        child<QLabel>(name);
    EXPECT_EQ(child<QLineEdit>("txtDate")->text(), "05/03/2004");
    EXPECT_EQ(child<QLineEdit>("txtTime")->text(), "14:30");
    EXPECT_EQ(child<QLineEdit>("txtQuantity")->text(), "100");
    EXPECT_EQ(child<QLineEdit>("txtInsulinDosage")->text(), "");
    auto* types = child<QComboBox>("cboMealType");
    EXPECT_EQ(types->currentIndex(), -1);
    ASSERT_EQ(types->count(), 4);
    const char* names[] = {"Breakfast", "Lunch", "Dinner", "Snack"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(types->itemText(i), names[i]);
        // The item data is the index plus one, and this is the number that gets stored: Breakfast
        // at index 0 is saved as 1.
        EXPECT_EQ(types->itemData(i).toInt(), i + 1);
    }
    EXPECT_EQ(child<QMenu>("mnuPopUp")->actions().value(0)->text(), "Carb Goal Seek");
    // An empty worksheet has three lines. The first food takes it to six: food lines start at row
    // 2, followed by a spacer row, the total grams and one last line. Each further food adds one
    // row, so two foods give seven lines with the total grams at row 5.
    EXPECT_EQ(mealCount(), 3);
    EXPECT_EQ(mealLine(2), "Total\t\t00.0\t00.0\t00.0");
}

TEST_F(MealDialogTest, SearchFindsEveryWordInAnyOrderBestFirst) {
    search("carb  QQFOOD");
    // The expected order runs from the shortest description to the longest, which is neither
    // alphabetical nor by food number. The doubled space and the swapped words in the search text
    // make no difference.
    EXPECT_EQ(searchLines(), (QStringList{"Qqfood,no carb", "Qqfood,half carb", "Qqfood,twenty carb"}));
    EXPECT_EQ(dialog->searchModel()->itemData(1), 990201);
    EXPECT_EQ(frmAddMeal::SelectedLine(dialog->lstSearch), -1);
}

TEST_F(MealDialogTest, SearchWithoutMatchShowsOneNoResultsLine) {
    search("zz no such food");
    EXPECT_EQ(searchLines(), QStringList{"No Results for - zz no such food"});
    // A food number of 0 marks the line as no food, and that is how adding it can be refused.
    EXPECT_EQ(dialog->searchModel()->itemData(0), 0);
    // Adding that line adds nothing, and neither does adding with nothing selected; each says why.
    clickLine(dialog->lstSearch, 0);
    QTest::keyClick(dialog->txtQuantity, Qt::Key_Return);
    dialog->lstSearch->selectionModel()->clear();
    QTest::mouseClick(dialog->cmdAdd, Qt::LeftButton);
    EXPECT_EQ(mealCount(), 3);
    EXPECT_EQ(prompt.messages(),
              QStringList(2, "Choose a food from the search results first, then Add to Meal."));
}

TEST_F(MealDialogTest, EnterAfterEditingALineInPlaceAddsNothingAndSaysNothing) {
    addFood("qqfood,half carb", "60");
    // Without a selected search result, Enter would normally bring up the request to choose a
    // food. Here the quantity has just been applied to the selected meal line, so Enter has to
    // stay silent.
    dialog->lstSearch->selectionModel()->clear();
    selectMealLine(2);
    dialog->txtQuantity->setFocus();
    dialog->txtQuantity->selectAll();
    QTest::keyClicks(dialog->txtQuantity, "80");
    QTest::keyClick(dialog->txtQuantity, Qt::Key_Return);
    EXPECT_EQ(mealCount(), 6);
    // A line shows the quantity as typed when it is added, here 60, but with one decimal once it
    // is edited, here 80.0.
    EXPECT_EQ(mealLine(2).section('\t', 0, 0), "80.0");
    EXPECT_TRUE(prompt.messages().isEmpty());
}

TEST_F(MealDialogTest, SearchTextWithAQuoteIsData) {
    // A quote ends a string literal in SQL, so it must reach the query as part of the text. The
    // match and the absence of any prompt show that it does.
    search("o'brien");
    EXPECT_EQ(searchLines(), QStringList{"Qqfood,o'brien's"});
    EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(MealDialogTest, OneCharacterDisablesSearchButEnterStillSearches) {
    EXPECT_TRUE(dialog->cmdSearch->isEnabled());
    QTest::keyClicks(dialog->txtSearch, "'");
    EXPECT_FALSE(dialog->cmdSearch->isEnabled());
    QTest::keyClick(dialog->txtSearch, Qt::Key_Return);
    EXPECT_TRUE(searchLines().contains("Qqfood,o'brien's"));
    // The database may hold other foods with a quote in their names, so the results are checked by
    // property and not against a fixed list.
    for (const QString& line : searchLines())
        EXPECT_TRUE(line.contains('\'')) << line.toStdString();
    // The b joins the quote to make two characters, which is enough to enable the button again.
    QTest::keyClicks(dialog->txtSearch, "b");
    EXPECT_TRUE(dialog->cmdSearch->isEnabled());
}

TEST_F(MealDialogTest, ClickEnterAndFocusAddAFoodAndReturnToTheSearch) {
    search("qqfood,half carb");
    clickLine(dialog->lstSearch, 0);
    EXPECT_TRUE(dialog->txtQuantity->hasFocus());
    EXPECT_EQ(dialog->txtQuantity->selectedText(), "100");
    QTest::keyClicks(dialog->txtQuantity, "60");
    QTest::keyClick(dialog->txtQuantity, Qt::Key_Return);
    ASSERT_EQ(mealCount(), 6);
    // 60 g at 50 per 100 g gives 30.0 of carbohydrate, and at 1 per 100 g gives 0.6 of fat and of
    // protein.
    EXPECT_EQ(mealLine(2), "60\tQqfood,half carb\t30.0\t0.6\t0.6");
    EXPECT_EQ(dialog->mealModel()->itemData(2), 990201);
    // The food number is item data, never drawn as a bold or coloured style.
    EXPECT_EQ(dialog->mealModel()->style(2), LineStyles());
    EXPECT_EQ(dialog->searchModel()->style(0), LineStyles());
    EXPECT_TRUE(dialog->txtSearch->hasFocus());
    EXPECT_EQ(dialog->txtSearch->selectedText(), "qqfood,half carb");
    // Leaving the quantity box selected the last line, so later typing touches no food line.
    EXPECT_EQ(frmAddMeal::SelectedLine(dialog->lstMeal), 5);
    addFood("qqfood,twenty", "100");
    EXPECT_EQ(mealCount(), 7);
    // The total adds both foods: 30 + 20 = 50.0 of carbohydrate, and 0.6 + 1.0 = 1.6 in the other
    // two columns.
    EXPECT_EQ(mealLine(5), "Total grams\t50.0\t1.6\t1.6");
}

TEST_F(MealDialogTest, LetterInQuantityTurnsTheSelectedLineToZero) {
    addFood("qqfood,half carb", "150");
    selectMealLine(2);
    dialog->txtQuantity->setFocus();
    // End moves the cursor behind the digits, so the x is appended to the number and does not
    // replace it. Text that is not a number counts as 0, but the line stays in the meal and stays
    // selected, so a new number can still be typed for it.
    QTest::keyClick(dialog->txtQuantity, Qt::Key_End);
    QTest::keyClicks(dialog->txtQuantity, "x");
    EXPECT_EQ(dialog->txtQuantity->text(), "0");
    EXPECT_EQ(mealLine(2), "0.0\tQqfood,half carb\t0.0\t0.0\t0.0");
    EXPECT_EQ(frmAddMeal::SelectedLine(dialog->lstMeal), 2);
    EXPECT_EQ(mealCount(), 6);
}

TEST_F(MealDialogTest, TypingAQuantityFollowsEveryKeystroke) {
    addFood("qqfood,half carb", "150");
    selectMealLine(2);
    dialog->txtQuantity->setFocus();
    dialog->txtQuantity->selectAll();
    QTest::keyClick(dialog->txtQuantity, Qt::Key_5);
    // The first keystroke already counts as 5 g: 2.5 of carbohydrate, and 0.05 of fat, shown
    // rounded up as 0.1. The line must remain selected while it is rewritten, or the next digit
    // would not reach it.
    EXPECT_EQ(mealLine(2), "5.0\tQqfood,half carb\t2.5\t0.1\t0.1");
    QTest::keyClick(dialog->txtQuantity, Qt::Key_0);
    EXPECT_EQ(mealLine(2), "50.0\tQqfood,half carb\t25.0\t0.5\t0.5");
    EXPECT_EQ(mealLine(4), "Total grams\t25.0\t0.5\t0.5");
    // A negative weight is no quantity either.
    dialog->txtQuantity->setText("-5");
    EXPECT_EQ(dialog->txtQuantity->text(), "0");
    EXPECT_EQ(mealLine(2).section('\t', 0, 0), "0.0");
}

TEST_F(MealDialogTest, QuantityTypedOnAHeadingOrTotalLineChangesNoLine) {
    addFood("qqfood,half carb", "150");
    const QStringList before = [&] {
        QStringList l;
        for (int i = 0; i < mealCount(); ++i)
            l << mealLine(i);
        return l;
    }();
    for (int row : {0, 1, 3, 4, 5}) {
        selectMealLine(row);
        // Each row gets a different number because setText with unchanged text emits no change
        // signal, and the row would then pass untested.
        dialog->txtQuantity->setText(QString::number(10 + row));
        for (int i = 0; i < mealCount(); ++i)
            EXPECT_EQ(mealLine(i), before[i]) << row;
    }
}

TEST_F(MealDialogTest, DoubleClickCopiesTheQuantityOfAFoodLineOnly) {
    addFood("qqfood,half carb", "75");
    // Adding the food left the last line selected, so this changes the box without touching the
    // food line. Box and line now differ, which makes the copy visible.
    dialog->txtQuantity->setText("100");
    selectMealLine(3);
    const QRect blank = dialog->lstMeal->visualRect(dialog->lstMeal->model()->index(0, 0));
    QTest::mouseDClick(dialog->lstMeal->viewport(), Qt::LeftButton, {}, blank.center());
    EXPECT_EQ(dialog->txtQuantity->text(), "100");
    const QRect food = dialog->lstMeal->visualRect(dialog->lstMeal->model()->index(2, 0));
    // As with a real double click, a plain click comes first and selects the line.
    QTest::mousePress(dialog->lstMeal->viewport(), Qt::LeftButton, {}, food.center());
    QTest::mouseRelease(dialog->lstMeal->viewport(), Qt::LeftButton, {}, food.center());
    QTest::mouseDClick(dialog->lstMeal->viewport(), Qt::LeftButton, {}, food.center());
    EXPECT_EQ(dialog->txtQuantity->text(), "75");
    // Copying 75 into the box counts as an edit of the selected line, so its quantity now reads
    // 75.0. The fat is 0.75, shown as 0.8.
    EXPECT_EQ(mealLine(2), "75.0\tQqfood,half carb\t37.5\t0.8\t0.8");
}

TEST_F(MealDialogTest, RightClickShowsTheMenuOnAFoodLineOnly) {
    addFood("qqfood,half carb", "75");
    selectMealLine(5);
    // What decides is the selected line, not the one under the mouse: with row 5 selected, a right
    // click on the food shows no menu, while with the food selected a right click on row 4 does.
    clickLine(dialog->lstMeal, 2, Qt::RightButton);
    EXPECT_FALSE(dialog->mnuPopUp->isVisible());
    EXPECT_EQ(frmAddMeal::SelectedLine(dialog->lstMeal), 5); // a right click does not select
    selectMealLine(2);
    clickLine(dialog->lstMeal, 4, Qt::RightButton);
    EXPECT_TRUE(dialog->mnuPopUp->isVisible());
    dialog->mnuPopUp->hide();
}

// Starts from a meal with 50 g of carbohydrate: foods at rows 2 and 3, the total grams at row 5
// and the last line at row 6. The ratio is this total divided by the dose.
class RatioTest : public MealDialogTest {
  protected:
    void SetUp() override {
        MealDialogTest::SetUp();
        addFood("qqfood,half carb", "60"); // 30 g of carbohydrate
        addFood("qqfood,twenty", "100");   // 20 g
    }
    int width(const QString& text) const {
        return QFontMetrics(dialog->lblInsulinDosage->font()).horizontalAdvance(text);
    }
};

TEST_F(RatioTest, LabelShowsGramsPerUnitWithADotLeader) {
    dialog->cboMealType->setCurrentIndex(2); // Dinner
    const QString before = dialog->lblInsulinDosage->text();
    QTest::keyClicks(dialog->txtInsulinDosage, "4");
    const QString caption = dialog->lblInsulinDosage->text();
    // 50 g over 4 units gives 12.50.
    EXPECT_TRUE(caption.startsWith("Insulin 12.50 gms/unit.")) << caption.toStdString();
    // The text up to and including "unit." has 23 characters, so from index 22 on there may be
    // nothing but dots.
    EXPECT_EQ(caption.mid(22).count('.'), caption.size() - 22);
    EXPECT_GE(width(caption), width(before));
    // The dots fill the caption until it is at least as wide as before. With 23 characters the
    // only dot belongs to the text itself, and no filler is there to take away.
    if (caption.size() > 23) {
        EXPECT_LT(width(caption.chopped(1)), width(before)) << "no more dots than needed";
    }
}

TEST_F(RatioTest, NoRatioFallsBackToInsulinAndDots) {
    QTest::keyClicks(dialog->txtInsulinDosage, "4"); // no meal type chosen
    QString caption = dialog->lblInsulinDosage->text();
    EXPECT_TRUE(caption.startsWith("Insulin .")) << caption.toStdString();
    // "Insulin " takes eight characters and the rest must be dots.
    EXPECT_EQ(caption.count('.'), caption.size() - 8);
    dialog->cboMealType->setCurrentIndex(0);
    // A dose of 0 gives no ratio, since the grams can't be divided by it, so the caption falls
    // back just as it does without a meal type.
    dialog->txtInsulinDosage->setText("0");
    EXPECT_EQ(dialog->lblInsulinDosage->text().left(9), "Insulin .");
    const QString last = dialog->lblInsulinDosage->text();
    dialog->txtInsulinDosage->setText("abc"); // not a number: the caption stays
    EXPECT_EQ(dialog->lblInsulinDosage->text(), last);
}

TEST_F(RatioTest, SnackAddsOneDotPerKeystroke) {
    dialog->cboMealType->setCurrentIndex(3);
    const QString before = dialog->lblInsulinDosage->text();
    // The keys are typed singly because each change of the text adds a dot; one setText would
    // count as a single change.
    QTest::keyClicks(dialog->txtInsulinDosage, "123");
    EXPECT_EQ(dialog->lblInsulinDosage->text(), before + "...");
}

TEST_F(RatioTest, GoalSeekSetsTheLineForTheTargetRatio) {
    dialog->cboMealType->setCurrentIndex(2);
    dialog->txtInsulinDosage->setText("4");
    const QString label = dialog->lblInsulinDosage->text();
    selectMealLine(2);
    // The answer has to be in place before the trigger, because the input box is answered during
    // that call.
    prompt.answers = {"10"};
    dialog->mnuCarbGoalSeek->trigger();
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_TRUE(prompt.calls[0].isInput);
    EXPECT_EQ(prompt.calls[0].text, "Please enter target ratio to adjust this quantity for?");
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
    EXPECT_EQ(prompt.calls[0].defaultText, "11.55");
    // A ratio of 10 at 4 units allows 40 g of carbohydrate, and the meal has 50. The 10 g too many
    // are 20 g of a food with 50 per 100 g, so the line drops from 60 to 40 g.
    EXPECT_EQ(mealLine(2), "40.0\tQqfood,half carb\t20.0\t0.4\t0.4");
    EXPECT_EQ(frmAddMeal::SelectedLine(dialog->lstMeal), 2);
    EXPECT_EQ(mealLine(5), "Total grams\t40.0\t1.4\t1.4");
    EXPECT_NEAR(dialog->worksheet().mealCarbohydrate(), 40.0, 1e-9);
    // The label follows the meal to the ratio reached, without another dose change.
    EXPECT_NE(label, dialog->lblInsulinDosage->text());
    EXPECT_TRUE(dialog->lblInsulinDosage->text().startsWith("Insulin 10.00 gms/unit."));
}

TEST_F(RatioTest, GoalSeekNeverGoesBelowNoFood) {
    dialog->txtInsulinDosage->setText("4");
    selectMealLine(2);
    // Only 4 g of carbohydrate would be allowed, so 46 g must go, which is 92 g of this food. The
    // other food alone brings 20 g, so no ratio below 20 / 4 = 5 can be reached by changing this
    // line. The goal seek needs the dose but no meal type, and none is chosen here.
    prompt.answers = {"1"}; // would need 92 g taken off a 60 g line
    QTest::mouseClick(dialog->cmdOptimise, Qt::LeftButton);
    ASSERT_EQ(prompt.calls.size(), 2u);
    EXPECT_EQ(prompt.calls[1].title, "Glymora - Carb/Insulin Optimise");
    EXPECT_TRUE(prompt.calls[1].text.contains("can not be reached")) << prompt.calls[1].text.toStdString();
    EXPECT_EQ(mealLine(2), "60\tQqfood,half carb\t30.0\t0.6\t0.6");
}

TEST_F(RatioTest, GoalSeekRefusalsChangeNothing) {
    addFood("qqfood,no carb", "50");
    dialog->txtInsulinDosage->setText("4");
    // With three foods, row 4 holds the one without carbohydrate. No quantity of it moves the
    // total, so no target can be worked out from it.
    selectMealLine(4);
    prompt.answers = {"10"};
    dialog->mnuCarbGoalSeek->trigger();
    ASSERT_EQ(prompt.messages(), QStringList{"Ingredients with no carbohydrate can not be used"});
    EXPECT_EQ(prompt.calls.back().title, "Glymora - Carb/Insulin Optimise");
    EXPECT_EQ(mealLine(4).section('\t', 0, 0), "50");

    prompt.calls.clear();
    selectMealLine(2);
    // The first trigger used up the answer 10, so the prompt has none left and behaves as if
    // cancelled.
    dialog->mnuCarbGoalSeek->trigger(); // the input box cancelled: quietly nothing
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_TRUE(prompt.calls[0].isInput);
    prompt.answers = {"ten"};
    dialog->mnuCarbGoalSeek->trigger();
    EXPECT_EQ(prompt.messages(), QStringList{"Ratio must be numeric"});
    EXPECT_EQ(prompt.calls.back().title, "Glymora");
    EXPECT_EQ(mealLine(2).section('\t', 0, 0), "60");
}

TEST_F(RatioTest, GoalSeekSaysWhatIsMissing) {
    const QString noLine = "Select the food line whose quantity the goal seek may change first.";
    const QString noDose =
        "Type the insulin dose first: the goal seek works out grams of carbohydrate per unit of it.";
    dialog->txtInsulinDosage->setText("4");
    for (int row : {0, 1, 5, 6}) {
        selectMealLine(row);
        dialog->cmdOptimise_Click();
    }
    EXPECT_EQ(prompt.messages(), QStringList(4, noLine));
    // An empty box, a zero and a letter all count as no dose. The food line is selected again
    // after each change so that only the dose can be the cause of the refusal.
    for (const char* dose : {"", "0", "x"}) {
        prompt.calls.clear();
        dialog->txtInsulinDosage->setText(dose);
        selectMealLine(2);
        dialog->cmdOptimise_Click();
        EXPECT_EQ(prompt.messages(), QStringList{noDose}) << dose;
        EXPECT_EQ(prompt.calls.back().title, "Glymora - Carb/Insulin Optimise");
    }
    EXPECT_EQ(mealLine(2).section('\t', 0, 0), "60");
}

class SaveDialogTest : public MealDialogTest {
  protected:
    // Reads through a connection of its own, so it counts what has reached the database file and
    // not what the dialog holds in memory.
    int storedMeals() {
        auto d = store::Database::open(db.path());
        int n = 0;
        for (auto rs = d->openRecordset("Select * from Meals"); !rs->eof(); rs->moveNext())
            ++n;
        return n;
    }
};

// The checks run in a fixed order: meal type, numeric dose, zero dose, foods, date. Each step
// repairs just what was refused before, so the next click has to stop at the following check. The
// messages pile up, which is why only the last one is read.
TEST_F(SaveDialogTest, OkShowsEachRefusalUnderValidationError) {
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(prompt.messages(), QStringList{"Must select meal type"});
    EXPECT_EQ(prompt.calls.back().title, "Validation Error");
    EXPECT_TRUE(dialog->cboMealType->hasFocus());

    dialog->cboMealType->setCurrentIndex(2);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(prompt.messages().back(), "Insulin dose must be a number");
    EXPECT_TRUE(dialog->txtInsulinDosage->hasFocus());

    dialog->txtInsulinDosage->setText("0");
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(prompt.messages().back(), "Zero Insulin only valid with Snacks");

    dialog->cboMealType->setCurrentIndex(3);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(prompt.messages().back(), "Meal must contain food");

    addFood("qqfood,half carb", "100");
    dialog->txtDate->clear(); // as after a calendar closed without a pick
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(prompt.messages().back(), "Meal date must be a date");
    EXPECT_EQ(prompt.calls.back().title, "Validation Error");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(storedMeals(), 0);
}

TEST_F(SaveDialogTest, SaveToDbKeepsTheDialogOpenAndOkCloses) {
    addFood("qqfood,half carb", "100");
    // A food of 0 g remains on the worksheet and does not block saving.
    addFood("qqfood,twenty", "0");
    dialog->cboMealType->setCurrentIndex(0);
    dialog->txtInsulinDosage->setText("5.5");
    QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
    EXPECT_EQ(prompt.messages(), QStringList{"Meal Saved"});
    EXPECT_EQ(prompt.calls.back().title, "Glymora");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(mealCount(), 7);
    // The spy is created after the save, so it counts only the close caused by OK.
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(storedMeals(), 1); // OK after the save only closes
    auto d = store::Database::open(db.path());
    auto rs = d->openRecordset("Select * from Meals");
    // The dose is stored as a whole number, so 5.5 becomes 6.
    EXPECT_EQ(rs->value("Insulin Dosage").toInt(), 6);
    EXPECT_EQ(rs->value("MealDescription").toInt(), 1);
    EXPECT_EQ(rs->value("MealTime").toDateTime(), values::MakeDate(2004, 3, 5, 14, 30));
}

// Whether a meal has changed is judged by what would be stored, not by what the boxes show. A dose
// of 6 after 5.5 is stored as the same number, and a food of 0 g makes no difference, so neither
// leads to a second meal. The steps build on one another, so their order matters.
TEST_F(SaveDialogTest, AMealUnchangedSinceItsSaveIsNotStoredAgain) {
    const QString again = "This meal is stored already, so it was not stored again.";
    addFood("qqfood,half carb", "100");
    dialog->cboMealType->setCurrentIndex(1);
    dialog->txtInsulinDosage->setText("5.5");
    const struct {
        const char* change; // what is done before the next Save to DB
        std::function<void()> step;
        QString message;
        int meals;
    } steps[] = {
        {"first save", [] {}, "Meal Saved", 1},
        {"nothing", [] {}, again, 1},
        {"a dose stored alike", [&] { dialog->txtInsulinDosage->setText("6"); }, again, 1},
        {"a food of 0 g", [&] { addFood("qqfood,twenty", "0"); }, again, 1},
        {"another food", [&] { addFood("qqfood,no carb", "30"); }, "Meal Saved", 2},
        {"another time", [&] { dialog->txtTime->setText("18:00"); }, "Meal Saved", 3},
        {"nothing again", [] {}, again, 3},
    };
    for (const auto& s : steps) {
        prompt.calls.clear();
        s.step();
        QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        EXPECT_EQ(prompt.messages(), QStringList{s.message}) << s.change;
        EXPECT_EQ(storedMeals(), s.meals) << s.change;
    }
    prompt.calls.clear();
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.calls.empty());
    EXPECT_EQ(storedMeals(), 3);
}

TEST_F(SaveDialogTest, CancelAndEscWithFoodsAskOnceAndCloseWithoutSavingOnlyOnYes) {
    addFood("qqfood,half carb", "100");
    dialog->cboMealType->setCurrentIndex(3);
    dialog->txtInsulinDosage->setText("0");
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    const QString question = "Discard this meal? Its foods have not been saved.";
    for (bool viaEscape : {false, true}) {
        dialog->show();
        prompt.questions.clear();
        // One refusal and one consent per round, used in that order by the two presses.
        prompt.yesNo = {false, true};
        // The spy keeps counting across both rounds, so each round compares with its own starting
        // value.
        const int before = int(rejected.count());
        auto press = [&] {
            if (viaEscape)
                QTest::keyClick(dialog->txtSearch, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        };
        press(); // No: the meal stays
        EXPECT_EQ(rejected.count(), before);
        EXPECT_TRUE(dialog->isVisible());
        press(); // Yes: discarded
        EXPECT_EQ(rejected.count(), before + 1);
        EXPECT_EQ(prompt.questions, QStringList({question, question}));
    }
    EXPECT_EQ(storedMeals(), 0);
}

TEST_F(SaveDialogTest, CancelAsksNothingWhenTheWorksheetIsEmptyOrSaved) {
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    dialog->show();
    QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);

    addFood("qqfood,half carb", "100");
    dialog->cboMealType->setCurrentIndex(3);
    // A snack is the type that may be saved with a zero dose, so this meal passes every check.
    dialog->txtInsulinDosage->setText("0");
    dialog->show();
    QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
    // Once saved, the meal has nothing left to lose, so Escape closes without a question.
    QTest::keyClick(dialog->txtSearch, Qt::Key_Escape);
    EXPECT_EQ(rejected.count(), 2);
    EXPECT_TRUE(prompt.questions.isEmpty());
    EXPECT_EQ(storedMeals(), 1);
}

TEST_F(SaveDialogTest, PrintMealPrintsEveryLineUnderItsTitle) {
    addFood("qqfood,half carb", "100");
    QStringList printed;
    dialog->printerFactory = [&]() -> std::unique_ptr<Printer> {
        // Three lines to a page, so the title block shows after the break.
        auto p = std::make_unique<RecordingPrinter>(1440);
        // The dialog owns the printer and may destroy it once the job is over, so the texts are
        // copied out when it is released.
        p->onRelease = [&](const RecordingPrinter& r) { printed = r.texts(); };
        return p;
    };
    QTest::mouseClick(dialog->cmdPrintMeal, Qt::LeftButton);
    EXPECT_TRUE(printed.contains("Meal Compiled - Friday 05 March 2004 14:30"))
        << printed.join("|").toStdString();
    for (const char* text : {"Qty gms", "Qqfood,half carb", "Total grams"})
        EXPECT_TRUE(printed.contains(text)) << text << " in " << printed.join("|").toStdString();
    EXPECT_TRUE(prompt.calls.empty());
}

TEST_F(SaveDialogTest, PrintToPdfSaysWhere) {
    dialog->printerFactory = []() -> std::unique_ptr<Printer> {
        auto p = std::make_unique<RecordingPrinter>();
        // A printer that names a place for its output leads to a message with that path. The test
        // before leaves it unset and expects no message.
        p->where = "/tmp/docs/Glymora meal.pdf";
        return p;
    };
    QTest::mouseClick(dialog->cmdPrintMeal, Qt::LeftButton);
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages()[0].contains("/tmp/docs/Glymora meal.pdf"));
}

TEST_F(SaveDialogTest, DateButtonGoesThroughChangeDate) {
    QTest::mouseClick(dialog->cmdDate, Qt::LeftButton);
    EXPECT_EQ(dateBoxes, std::vector<QLineEdit*>{dialog->txtDate});
}

TEST_F(SaveDialogTest, StoredMealSurfaceReplacesTheWorksheet) {
    addFood("qqfood,half carb", "100");
    dialog->resetWorksheet();
    dialog->AddIngredient("20", 990202);
    // Any number other than 0 will do: it shows below that basing a meal on an old one resets it,
    // even when the dialog is closed without a choice.
    dialog->OldMealNo = 7;
    EXPECT_EQ(mealCount(), 6);
    // 20 g at 20 per 100 g gives 4.0. Six lines and this total show that resetWorksheet dropped
    // the first food.
    EXPECT_EQ(mealLine(4), "Total grams\t4.0\t0.2\t0.2");
    // Each button opens the stored-meal dialog; close it without a choice.
    QStringList shown;
    auto closeSelectMeal = [&shown] {
        // The timer is queued before the button's handler is called, because that call blocks
        // until the modal dialog closes. If no dialog opens, no title is noted and the comparison
        // of titles fails.
        QTimer::singleShot(0, [&shown] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                shown << w->windowTitle();
                w->close();
            }
        });
    };
    closeSelectMeal();
    dialog->cmdGetOldMeal_Click();
    EXPECT_EQ(dialog->OldMealNo, 0);
    closeSelectMeal();
    dialog->cmdModifyOldMeal_Click();
    EXPECT_EQ(shown, QStringList({"Select Meal", "Select Meal"}));
    for (QWidget* w :
         std::initializer_list<QWidget*>{dialog->txtDate, dialog->txtTime, dialog->lblDate, dialog->lblTime})
        EXPECT_FALSE(w->isEnabled());
}

} // namespace

namespace {
TEST(MealSearchFullTable, EmptySearchListsEveryFoodWithoutDelay) {
    // Uses the full food table, unlike the fixture, because the time taken matters only with
    // thousands of rows.
    TestDb full(store::DefaultFoodsCsv());
    FakePrompt prompt;
    frmAddMeal dialog(full.path(), {});
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(dialog.txtSearch, Qt::Key_Return);
    // The search runs inside the key press, so the time is taken here, before the second
    // connection adds its own work.
    const qint64 ms = timer.elapsed();
    auto db = store::Database::open(full.path());
    auto rs = db->openRecordset("NutritionalInformation");
    // Moving to the last row first makes sure that the count covers the whole table.
    rs->moveLast();
    EXPECT_EQ(dialog.searchModel()->count(), rs->recordCount());
    EXPECT_GT(rs->recordCount(), 8000);
    // About a tenth of a second in a debug build; far more means rows are fetched one by one.
    EXPECT_LT(ms, 2000);
    EXPECT_TRUE(prompt.calls.empty());
}
} // namespace

TEST_F(SaveDialogTest, APrintoutThatFailedSaysSoAndWhy) {
    // A printer that fails the job, and a PDF in place of a printer that cannot be written.
    QTemporaryDir dir;
    const QString fifo = dir.filePath("meal.pdf");
    // A named pipe exists under the PDF's name but is not a regular file, and opening one for
    // writing can block until something reads from it. The printer has to notice this and report
    // it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::vector<std::pair<std::function<std::unique_ptr<Printer>()>, QString>> cases = {
        {[] {
             auto p = std::make_unique<RecordingPrinter>();
             p->where = "/tmp/docs/Glymora meal.pdf";
             p->failJobs = true;
             return std::unique_ptr<Printer>(std::move(p));
         },
         "The printout could not be sent to /tmp/docs/Glymora meal.pdf."},
        {[fifo] { return std::unique_ptr<Printer>(CreatePdfPrinter(fifo)); },
         "The PDF was not written: " + fifo + " is not a regular file."},
    };
    for (const auto& [factory, says] : cases) {
        prompt.calls.clear();
        dialog->printerFactory = factory;
        QTest::mouseClick(dialog->cmdPrintMeal, Qt::LeftButton);
        // Joining all messages also proves that the failure is the only thing said, with no notice
        // of success beside it.
        EXPECT_EQ(prompt.messages().join('\n').toStdString(), says.toStdString());
    }
}
