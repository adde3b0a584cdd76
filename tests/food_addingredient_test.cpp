// The add-food dialog: rows built from the table's columns and placed by column, the value check
// on leaving a box, and saving foods under keys that count down.
#include "app/frmMain.h"
#include "diary/NewFood.h"
#include "food/frmAddIngredient.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/TestDb.h"
#include "ui/widgets/Twips.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// Runs a statement on the raw SQLite handle through a connection of its own, which is closed on
// return. A failed assertion leaves only this helper, so the calling test carries on.
void Sql(const QString& path, const char* sql) {
    auto db = store::Database::open(path);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db->handle(), sql, nullptr, nullptr, &error), SQLITE_OK) << error;
}

// Goes to the last row before asking for the count. The early return keeps that move away from an
// empty table, which StoreFailureIsReportedAndTheDialogStaysOpen does count.
int FoodCount(const QString& path) {
    auto db = store::Database::open(path);
    auto rs = db->openRecordset("NutritionalInformation");
    if (rs->eof()) return 0;
    rs->moveLast();
    return rs->recordCount();
}

// The dialog's places are given in twips and widget geometry in pixels; expected places pass
// through here before the two are compared.
QRect Pixels(const QRectF& twips) {
    return twips::toPixels(twips.x(), twips.y(), twips.width(), twips.height());
}

// Each test starts from a table whose smallest key is known, so the key of the next saved food can
// be written down: 1000 for the first and 999 for the second.
class AddIngredientTest : public ::testing::Test {
  protected:
    // The smallest key is 1001.
    void SetUp() override {
        // Together the two statements pin the smallest key: the first removes all keys below 1001,
        // and the second adds 1001 only if the table lacks it.
        Sql(db.path(), "DELETE FROM NutritionalInformation WHERE NDB_No < 1001");
        Sql(db.path(),
            "INSERT OR IGNORE INTO NutritionalInformation (NDB_No, Shrt_Desc) VALUES (1001, 'BUTTER')");
    }
    // Looks the box up by object name, such as txtNutrientValue_3, and returns null if the dialog
    // has no such row.
    QLineEdit* box(frmAddIngredient& dlg, int i) {
        return dlg.findChild<QLineEdit*>(QStringLiteral("txtNutrientValue_%1").arg(i));
    }
    // Waits until the window is active, because keyboard focus, which several tests check, belongs
    // to the active window.
    void show(frmAddIngredient& dlg) {
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    }
    TestDb db;
    // Collects the messages in its calls list, so a test can count them and read their title and
    // text.
    FakePrompt prompt;
};

TEST_F(AddIngredientTest, TwentyNutrientColumnsFillFifteenRowsLeftAndFiveRight) {
    frmAddIngredient dlg(db.path());
    EXPECT_EQ(dlg.windowTitle(), " Add Ingredient / Food");
    std::vector<QString> nutrients;
    {
        // The store is open only for this block; the column names are copied out and outlive it.
        auto store = store::Database::open(db.path());
        nutrients = diary::NutrientColumns(*store);
    }
    ASSERT_EQ(nutrients.size(), 20u);
    ASSERT_EQ(dlg.txtNutrientValue.size(), 20u);

    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const bool left = i < 15;
        // Tops in twips: row 0 is at 765, row 14 at 765 + 14 x 292.5 = 4860, row 15 starts the
        // right column at 405 and row 19 is at 405 + 4 x 292.5 = 1575. In both columns the box
        // starts 1920 to the right of its label.
        const double top = left ? 765 + i * 292.5 : 405 + (i - 15) * 292.5;
        EXPECT_EQ(frmAddIngredient::NutrientLabelPlace(i), QRectF(left ? 120 : 3600, top, 1875, 195));
        EXPECT_EQ(frmAddIngredient::NutrientValuePlace(i), QRectF(left ? 2040 : 5520, top, 1335, 285));

        auto* label = dlg.findChild<QLabel*>(QStringLiteral("lblNutrient_%1").arg(i));
        ASSERT_TRUE(label);
        // The label shows a caption but keeps the database name of its column in a property. Tests
        // that need the row of a certain nutrient search by this property, not by the text.
        EXPECT_EQ(label->property("column").toString(), nutrients[size_t(i)]);
        EXPECT_EQ(label->text(), diary::NutrientCaption(nutrients[size_t(i)]));
        EXPECT_EQ(label->geometry(), Pixels(frmAddIngredient::NutrientLabelPlace(i)));
        ASSERT_TRUE(box(dlg, i));
        EXPECT_EQ(box(dlg, i)->geometry(), Pixels(frmAddIngredient::NutrientValuePlace(i)));
        EXPECT_EQ(box(dlg, i)->text(), "0");
    }
    // Row 14 ends the left column; row 30 would continue the right one downward.
    EXPECT_DOUBLE_EQ(frmAddIngredient::NutrientLabelPlace(14).top(), 765 + 14 * 292.5);
    // Row 30 is 15 rows below the top of the right column, at 405 + 4387.5 = 4792.5; there is no
    // third column.
    EXPECT_DOUBLE_EQ(frmAddIngredient::NutrientLabelPlace(30).top(), 405 + 15 * 292.5);
    EXPECT_EQ(dlg.scrNutrients->widget()->height(), twips::toPixels(5235)); // nothing to scroll
    EXPECT_EQ(dlg.size(), QSize(twips::toPixels(8505), twips::toPixels(5235)));
}

TEST_F(AddIngredientTest, AddedColumnsShowUpAsRowsAndMoreThanThirtyScroll) {
    // SQLite adds one column per ALTER TABLE, hence the loop. It has to run before the dialog is
    // built, as the rows are made from the columns found then. The temporary byte array behind
    // constData lives until the call to Sql has returned.
    for (int n = 1; n <= 15; ++n)
        Sql(db.path(), QStringLiteral("ALTER TABLE NutritionalInformation ADD COLUMN Extra%1 DOUBLE")
                           .arg(n)
                           .toUtf8()
                           .constData());
    frmAddIngredient dlg(db.path());
    ASSERT_EQ(dlg.txtNutrientValue.size(), 35u);
    // A column the program does not know is shown under its own name.
    EXPECT_EQ(dlg.lblNutrient[34]->text(), "Extra15");
    EXPECT_EQ(dlg.txtNutrientValue[34]->geometry(), Pixels(frmAddIngredient::NutrientValuePlace(34)));
    // Row 34 starts at 405 + 19 x 292.5 = 5962.5 twips, below the dialog's 5235, so the content
    // must be taller than the part in view.
    EXPECT_GT(dlg.scrNutrients->widget()->height(), dlg.scrNutrients->viewport()->height());
    // The scroll bar's range is read only after the window is up and its layout has been done.
    show(dlg);
    EXPECT_GT(dlg.scrNutrients->verticalScrollBar()->maximum(), 0);
    // The scroll bar sits beside the boxes, not over them.
    EXPECT_GE(dlg.scrNutrients->viewport()->width(), dlg.txtNutrientValue[34]->geometry().right());
    EXPECT_GE(dlg.cmdOK->geometry().left(), dlg.scrNutrients->geometry().right());
}

TEST_F(AddIngredientTest, SaveToDbTwiceAddsTwoFoodsCountingDownFromTheSmallestKey) {
    frmAddIngredient dlg(db.path());
    show(dlg);
    QTest::keyClicks(dlg.txtDesc, "HOME MADE JAM");
    // Finds the row by its column name, so the test does not depend on the order of columns. If
    // nothing matches, the result is the number of labels, 20, which the next assertion catches.
    const int carb = int(std::find_if(dlg.lblNutrient.begin(), dlg.lblNutrient.end(),
                                      [](QLabel* l) { return l->property("column") == "Carbohydrt"; }) -
                         dlg.lblNutrient.begin());
    ASSERT_LT(carb, 20);
    dlg.txtNutrientValue[size_t(carb)]->setText("62.5");
    dlg.chkRecipe->setChecked(true);

    QTest::mouseClick(dlg.cmdSave, Qt::LeftButton);
    // The dialog keeps its contents after a save, so the second click stores the same food again
    // under the next key down.
    QTest::mouseClick(dlg.cmdSave, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.cmdSave->isEnabled() && dlg.cmdOK->isEnabled() && dlg.cmdCancel->isEnabled());
    EXPECT_TRUE(prompt.calls.empty());

    auto store = store::Database::open(db.path());
    // The smallest key was 1001, so the first save takes 1000 and the second 999. Both rows must
    // hold the same values.
    for (qint32 key : {1000, 999}) {
        SCOPED_TRACE(key);
        auto row = store->openRecordset("Select * from NutritionalInformation where NDB_No = ?", {key});
        ASSERT_FALSE(row->eof());
        EXPECT_EQ(row->value("Shrt_Desc").toString(), "HOME MADE JAM");
        EXPECT_DOUBLE_EQ(row->value("Carbohydrt").toDouble(), 62.5);
        // This box was never touched; its initial "0" is stored as a number.
        EXPECT_DOUBLE_EQ(row->value("Protein").toDouble(), 0.0);
        EXPECT_EQ(row->value("Recipe").toInt(), 1);
        EXPECT_EQ(row->value("Ingredient").toInt(), 0);
    }
}

TEST_F(AddIngredientTest, KeysKeepCountingDownBelowZero) {
    // Makes 0 the smallest key, so the next ones must be -1 and -2: zero neither stops the count
    // nor stands for a missing key.
    Sql(db.path(), "INSERT INTO NutritionalInformation (NDB_No, Shrt_Desc) VALUES (0, 'ZERO')");
    auto store = store::Database::open(db.path());
    // The last two values are the recipe and ingredient flags in that order, as the checks on row
    // -2 show. The empty list gives no nutrient values.
    EXPECT_EQ(diary::AddFood(*store, {"A", {}, false, true}), -1);
    EXPECT_EQ(diary::AddFood(*store, {"B", {}, false, true}), -2);
    auto row = store->openRecordset("Select * from NutritionalInformation where NDB_No = -2");
    EXPECT_EQ(row->value("Ingredient").toInt(), 1);
    EXPECT_EQ(row->value("Recipe").toInt(), 0);
}

TEST_F(AddIngredientTest, OkSavesAndClosesCancelClosesWithoutSaving) {
    // The count, not only the dialog's result, decides whether something was saved.
    const int before = FoodCount(db.path());
    {
        // Each dialog has its own block and is gone before the foods are counted.
        frmAddIngredient dlg(db.path());
        show(dlg);
        QTest::keyClicks(dlg.txtDesc, "KEPT");
        QTest::mouseClick(dlg.cmdCancel, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_EQ(FoodCount(db.path()), before);
    {
        frmAddIngredient dlg(db.path());
        show(dlg);
        QTest::keyClicks(dlg.txtDesc, "SAVED");
        QTest::mouseClick(dlg.cmdOK, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(FoodCount(db.path()), before + 1);
}

TEST_F(AddIngredientTest, EmptyBoxIsWrittenAsZero) {
    frmAddIngredient dlg(db.path());
    dlg.txtDesc->setText("EMPTY BOX");
    dlg.txtNutrientValue[0]->clear();
    // Calling the handler directly skips the check made on leaving a box, so the save itself has
    // to deal with the empty one. It puts "0" in the box as well as in the row.
    dlg.cmdSave_Click();
    EXPECT_EQ(dlg.txtNutrientValue[0]->text(), "0");
    auto store = store::Database::open(db.path());
    // The first key below 1001.
    auto row = store->openRecordset("Select * from NutritionalInformation where NDB_No = 1000");
    ASSERT_FALSE(row->eof());
    EXPECT_DOUBLE_EQ(row->value(dlg.lblNutrient[0]->property("column").toString()).toDouble(), 0.0);
}

// Three refusals in a row on one dialog: no description, only blanks, and letters in a number box.
// Each must give exactly one message.
TEST_F(AddIngredientTest, RefusedSavesStoreNothing) {
    const int before = FoodCount(db.path());
    frmAddIngredient dlg(db.path());
    dlg.cmdSave_Click(); // no description
    dlg.txtDesc->setText("   ");
    dlg.cmdSave_Click();
    dlg.txtDesc->setText("LETTERS");
    dlg.txtNutrientValue[3]->setText("abc"); // Enter saves without leaving the box
    dlg.cmdOK_Click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.messages().size(), 3);
    EXPECT_TRUE(prompt.messages()[0].contains("description"));
    // The message names the nutrient by its caption, so the user can find the row.
    EXPECT_EQ(prompt.messages()[2], dlg.lblNutrient[3]->text() + " must be a number.");
    EXPECT_EQ(FoodCount(db.path()), before);
}

TEST_F(AddIngredientTest, ImpossibleNutrientsAreRefusedAndNothingIsStored) {
    const int before = FoodCount(db.path());
    // Finds the box that belongs to a database column. For an unknown column it records a failure
    // and hands back the first box, so the caller still has a valid pointer.
    auto boxOf = [](frmAddIngredient& dlg, const char* column) {
        for (size_t k = 0; k < dlg.lblNutrient.size(); ++k)
            if (dlg.lblNutrient[k]->property("column") == QLatin1String(column))
                return dlg.txtNutrientValue[k];
        ADD_FAILURE() << column;
        return dlg.txtNutrientValue[0];
    };
    // Each case pairs the values to enter with the start of the expected message. In the last one
    // every value is possible by itself, but 60 + 30 + 20 = 110 g does not fit into 100 g.
    const std::vector<std::pair<std::vector<std::pair<const char*, const char*>>, const char*>> cases = {
        {{{"Sodium", "-1"}}, "Sodium per 100 g cannot be negative"},
        {{{"Energ_Kcal", "950"}}, "Energy must be at most 900 kcal per 100 g"},
        {{{"Carbohydrt", "60"}, {"Tot_Lipid", "30"}, {"Protein", "20"}},
         "Carbohydrate, fat and protein together must be at most 100 g"},
    };
    for (const auto& [values, message] : cases) {
        // Cleared for every case, so that exactly one message can be demanded below. The new
        // dialog likewise keeps values of the previous case out.
        prompt.calls.clear();
        frmAddIngredient dlg(db.path());
        dlg.txtDesc->setText("IMPOSSIBLE");
        for (const auto& [column, value] : values)
            boxOf(dlg, column)->setText(value);
        dlg.cmdOK_Click();
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        ASSERT_EQ(prompt.messages().size(), 1);
        EXPECT_TRUE(prompt.messages()[0].startsWith(message)) << prompt.messages()[0].toStdString();
    }
    EXPECT_EQ(FoodCount(db.path()), before);
}

TEST_F(AddIngredientTest, StoreFailureIsReportedAndTheDialogStaysOpen) {
    frmAddIngredient dlg(db.path());
    // Emptied after the dialog is built, so the failure comes when the save looks for the smallest
    // key to count down from.
    Sql(db.path(), "DELETE FROM NutritionalInformation"); // Min(NDB) has no value
    dlg.txtDesc->setText("NO KEY");
    dlg.cmdOK_Click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
    EXPECT_EQ(FoodCount(db.path()), 0);
}

TEST_F(AddIngredientTest, BoxWithoutANumberCannotBeLeftAndTabRunsInRowOrder) {
    frmAddIngredient dlg(db.path());
    show(dlg);
    QLineEdit* second = box(dlg, 2);
    second->setFocus();
    // Lets the pending focus events be delivered before the test asks who has the focus.
    QApplication::processEvents();
    ASSERT_TRUE(second->hasFocus());
    // An empty box cannot be left with Tab, although a save turns it into 0. "5,4" is refused
    // because the comma does not count as a decimal point.
    for (const char* bad : {"", "abc", "5,4"}) {
        second->setText(bad);
        QTest::keyClick(second, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_TRUE(second->hasFocus()) << bad;
    }
    // The refusal is silent: the focus stays, but no message appears.
    EXPECT_TRUE(prompt.calls.empty());

    second->setText("1.5");
    QTest::keyClick(second, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(box(dlg, 3)->hasFocus());

    box(dlg, 14)->setFocus();
    QTest::keyClick(box(dlg, 14), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(box(dlg, 15)->hasFocus()); // from the foot of the left column to the top of the right
}

} // namespace

namespace {

// The main window's commands open the dialogs over it; a store failure is a message, not an end.
TEST(FoodMenuTest, MenuItemsOpenTheirDialogsAndReportStoreErrors) {
    TestDb db;
    FakePrompt prompt;
    frmMain w(db.path());
    ASSERT_TRUE(w.mnuAddIngredient->isEnabled());
    ASSERT_TRUE(w.mnuEditMealTime->isEnabled());

    for (QAction* item : {w.mnuAddIngredient, w.mnuEditMealTime}) {
        QString shown;
        // The dialogs are modal, so trigger does not return until they close. The timer is set
        // beforehand and fires inside the dialog's own event loop, where it notes the name and
        // closes the window. If no dialog opens, the name stays empty and the check below fails.
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shown = modal->objectName();
                modal->close();
            }
        });
        item->trigger();
        EXPECT_EQ(shown, item == w.mnuAddIngredient ? "frmAddIngredient" : "frmEditMealTime");
    }
    EXPECT_TRUE(prompt.calls.empty());

    QFile notADiary(db.dir() + "/other.mdb");
    ASSERT_TRUE(notADiary.open(QIODevice::WriteOnly));
    // Text without a SQLite header, so the store cannot read the file as a database.
    notADiary.write("Standard Jet DB, not a SQLite file at all");
    notADiary.close();
    // The open window picks up the new path at the next command; it need not be built again.
    w.DatabasePath = notADiary.fileName();
    // No timer closes a dialog this time. Both commands must fail with a message and return by
    // themselves, and the count below expects one message from each.
    w.mnuAddIngredient->trigger();
    w.mnuEditMealTime->trigger();
    ASSERT_EQ(prompt.calls.size(), 2u);
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
}

} // namespace
