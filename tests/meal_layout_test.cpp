// The meal dialog's face: every control at its place and in tab order, a worksheet whose last
// column fits the list, and a printed meal whose columns do not run into each other.
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Printer.h"
#include "base/Values.h"
#include "meal/frmAddMeal.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/RecordingPrinter.h"
#include "support/TestDb.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/Twips.h"

#include <QFontMetricsF>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MealLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Clock::setNow(values::MakeDate(2004, 3, 5, 14, 30));
        auto d = store::Database::open(db.path());
        auto rs = d->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
        rs->addNew();
        rs->setValue("NDB_No", 990301);
        rs->setValue("Shrt_Desc", "QQBREAD,WHITE");
        rs->setValue("Carbohydrt", 50.0);
        rs->setValue("Tot_Lipid", 2.0);
        rs->setValue("Protein", 8.0);
        rs->setValue("Energ_Kcal", 250.0);
        rs->update();
    }
    void TearDown() override { Clock::setNow(std::nullopt); }

    TestDb db;
    FakePrompt prompt;
};

TEST_F(MealLayoutTest, ControlsSitAtTheirPlacesInTabOrder) {
    frmAddMeal dialog(db.path(), [](QLineEdit*) {});
    struct Place {
        const char* name;
        double left, top, width, height;
    };
    // The table's places; the ratio label alone reaches on to just short of the dose box (1620
    // wide, not 1485), so that its grams-per-unit caption shows whole.
    const Place places[] = {
        {"lstMeal", 120, 120, 6615, 2595},
        {"cmdOK", 6840, 120, 1455, 495},
        {"cmdCancel", 6840, 720, 1455, 495},
        {"cmdSave", 6840, 1320, 1455, 495},
        {"cmdSaveMealAsIngredient", 6840, 1920, 1455, 495},
        {"cmdAddIngredient", 6840, 2520, 1455, 495},
        {"cmdAdd", 120, 2760, 1455, 255},
        {"cmdPrintMeal", 1680, 2760, 1455, 255},
        {"cmdGetOldMeal", 120, 3120, 1455, 255},
        {"cmdModifyOldMeal", 1680, 3120, 1455, 255},
        {"txtSearch", 3240, 2760, 2535, 285},
        {"cmdSearch", 5880, 2760, 855, 285},
        {"lstSearch", 3240, 3120, 5055, 2595},
        {"lblQuantity", 120, 3525, 1485, 195},
        {"txtQuantity", 1800, 3480, 1335, 285},
        {"lblMealType", 120, 4020, 1515, 195},
        {"cboMealType", 1800, 3960, 1335, 315},
        {"lblInsulinDosage", 120, 4500, 1620, 195},
        {"txtInsulinDosage", 1800, 4440, 1080, 285},
        {"cmdOptimise", 2895, 4470, 225, 240},
        {"lblDate", 120, 4980, 1560, 195},
        {"txtDate", 1800, 4920, 1065, 285},
        {"cmdDate", 2895, 4950, 225, 240},
        {"lblTime", 120, 5460, 1560, 195},
        {"txtTime", 1800, 5400, 1335, 285},
    };
    QStringList tabOrder;
    for (const Place& p : places) {
        auto* w = dialog.findChild<QWidget*>(QString::fromLatin1(p.name));
        ASSERT_TRUE(w) << p.name;
        EXPECT_EQ(w->geometry(), twips::toPixels(p.left, p.top, p.width, p.height)) << p.name;
        EXPECT_LE(w->geometry().right(), dialog.width()) << p.name;
        EXPECT_LE(w->geometry().bottom(), dialog.height()) << p.name;
        if (w->focusPolicy() & Qt::TabFocus) tabOrder << p.name;
    }
    // Tab walks the controls in the table's order.
    QStringList walked;
    QWidget* w = dialog.lstMeal;
    do {
        if (tabOrder.contains(w->objectName()) && !walked.contains(w->objectName()))
            walked << w->objectName();
        w = w->nextInFocusChain();
    } while (w != dialog.lstMeal);
    EXPECT_EQ(walked, tabOrder);
    EXPECT_EQ(tabOrder.size(), 20);
}

TEST_F(MealLayoutTest, WorksheetShowsItsLastColumnWithoutScrolling) {
    frmAddMeal dialog(db.path(), [](QLineEdit*) {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The heading's "Protein" starts at the last stop, 260 dialog units in.
    const double end = 260 * dialog.lstMeal->dialogUnit() +
                       QFontMetricsF(dialog.lstMeal->font()).horizontalAdvance("Protein") + 4;
    EXPECT_LE(end, dialog.lstMeal->viewport()->width());
}

TEST_F(MealLayoutTest, PrintedMealKeepsItsPositionsAndItsTotalsUnderTheirColumns) {
    frmAddMeal dialog(db.path(), [](QLineEdit*) {});
    dialog.AddIngredient("100", 990301);
    // 100 twips to a character.
    RecordingPrinter paper;
    dialog.printerFactory = [&paper]() -> std::unique_ptr<Printer> {
        auto p = std::make_unique<RecordingPrinter>();
        p->onRelease = [&paper](const RecordingPrinter& r) { paper.printed = r.printed; };
        return p;
    };
    dialog.cmdPrintMeal_Click();
    const auto placed = [&paper](const QString& text) { return paper.xOf(text); };
    // A food line at the meal's positions 1000, 2000, 4000, 5500 and 6500.
    EXPECT_EQ(placed("Qty gms"), 1000);
    EXPECT_EQ(placed("Food Description"), 2000);
    EXPECT_EQ(placed("Qqbread,white"), 2000);
    EXPECT_EQ(placed("50.0"), 4000);
    EXPECT_EQ(placed("2.0"), 5500);
    EXPECT_EQ(placed("8.0"), 6500);
    // The totals stand under the carbohydrate, fat and protein columns; the energy caption, 3300
    // twips wide, is cut before the first of them.
    EXPECT_EQ(placed("Total grams"), 1000);
    EXPECT_EQ(placed("Total kCal 250.0 Cholestrol…"), 1000);
    EXPECT_EQ(placed("80%"), 4000);
    EXPECT_EQ(placed("7%"), 5500);
    EXPECT_EQ(placed("13%"), 6500);
    // The title and the meal's own date and time head the page.
    EXPECT_TRUE(paper.printed.at(0).text.startsWith("Meal Compiled - "));
    EXPECT_TRUE(paper.printed.at(1).text.startsWith("Meal of "));
}

} // namespace
