// What a person sees of the reports: every drawn column at its line's stop and clear of the
// next, the report just run at the top of the list. With GLYMORA_SCREENSHOTS set to a folder,
// the windows are saved there as PNG files to look at.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Preferences.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "meal/frmAddMeal.h"
#include "report/DiaryLines.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/TestDb.h"
#include "ui/widgets/TabListView.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// A key for the food the fixture adds, whose name is too long for the column of the meal
// worksheet.
constexpr qint32 LongFood = 990001;
const QString LongName =
    QStringLiteral("CHICKEN,BROILERS OR FRYERS,BREAST,MEAT AND SKIN,COOKED,ROTISSERIE,ORIGINAL SEASONING");

// Does nothing unless the variable is set. The result of saving is not checked, so a folder that
// can't be written doesn't fail a layout test.
void Screenshot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("GLYMORA_SCREENSHOTS");
    if (!folder.isEmpty()) widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Every column drawn starts at its line's stop and ends before the line's next column starts.
void ExpectColumnsAtTheirStops(const TabListView& view, const std::vector<TabListView::DrawnText>& drawn) {
    // Without this an empty recording would pass, as the loop would have nothing to check. The
    // ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_FALSE(drawn.empty());
    const double unit = view.dialogUnit();
    for (const auto& d : drawn) {
        const ReportLine& line = view.lineModel()->line(d.row);
        // A line may have no stops of its own; columnStart is then given an empty list.
        const std::vector<int> stops = line.stops ? line.stops->list : std::vector<int>{};
        // The small allowance keeps a rounding difference in the position from counting as text
        // drawn too far left.
        EXPECT_GE(d.x + 0.01, TabListView::columnStart(d.column, stops, unit))
            << "line " << d.row << " column " << d.column << ": " << qPrintable(d.text);
        // The last column has no neighbour to run into, so only its start is checked. A line with
        // two tabs has columns 0 to 2: column 1 is held against the start of column 2, column 2
        // against nothing.
        if (d.column + 1 < int(line.text.count(QLatin1Char('\t'))) + 1) {
            EXPECT_LE(d.x + d.width, TabListView::columnStart(d.column + 1, stops, unit))
                << "line " << d.row << " column " << d.column << ": " << qPrintable(d.text);
        }
    }
}

// Stores one breakfast of two foods, one with a very long name, and four readings around it on
// 05/03/2004. The reports in the tests below are all drawn from this one day.
class ReportLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        Clock::setNow(values::MakeDate(2004, 3, 8, 9, 0));
        auto db = store::Database::open(tdb.path());
        // The condition is meant to match no row: the recordset is opened only to add to the
        // table, without loading what it holds.
        auto food = db->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
        food->addNew();
        food->setValue("NDB_No", LongFood);
        food->setValue("Shrt_Desc", LongName);
        food->setValue("Carbohydrt", 11.0);
        food->setValue("Tot_Lipid", 8.1);
        food->setValue("Protein", 28.0);
        food->setValue("Energ_Kcal", 230.0);
        food->update();
        auto meals = db->openRecordset("Select * from Meals where MealNo = -999999");
        meals->addNew();
        meals->setValue("MealTime", values::MakeDate(2004, 3, 5, 8, 0));
        meals->setValue("MealDescription", 1);
        meals->setValue("Insulin Dosage", 3);
        meals->update();
        // Goes to the row just added so that its MealNo can be read below; the meal's contents are
        // tied to it by that number.
        meals->moveLast();
        auto content = db->openRecordset("Select * from MealContent where MealID = -999999");
        for (qint32 ndb : {LongFood, 18069}) {
            content->addNew();
            content->setValue("MealID", meals->value("MealNo"));
            content->setValue("NDB_No", ndb);
            content->setValue("Quantity", 100.0);
            content->update();
        }
        // The figures checked later come from these: 12.2 at 10:00 is two hours after the 08:00
        // meal and 6.7 above the 5.5 before it.
        AddReadings(tdb.path(), {{values::MakeDate(2004, 3, 5, 7, 49), 5.5, GettingUp, {}},
                                 {values::MakeDate(2004, 3, 5, 10, 0), 12.2, Meal2, "after a long walk"},
                                 {values::MakeDate(2004, 3, 5, 11, 5), 10.8, Meal3, {}},
                                 {values::MakeDate(2004, 3, 5, 22, 30), 6.1, PreBed, {}}});
    }
    void TearDown() override { Clock::setNow(std::nullopt); }

    TestDb tdb;
    FakePrompt prompt;
};

} // namespace

TEST_F(ReportLayout, DiaryAndTheStatsAfterItDrawEveryColumnUnderItsHeading) {
    frmMain window(tdb.path());
    window.resize(1100, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Empties the date boxes, so the reports are not limited to a range.
    window.cmdClear_Click();
    std::vector<TabListView::DrawnText> drawn;
    // From here on each text painted is added to the vector, with its row, column, position and
    // width. It only grows, so it has to be cleared before a new drawing is checked.
    window.lstView->recordDrawing(&drawn);

    window.mnuDairy->trigger();
    QApplication::processEvents();
    // repaint() paints at once instead of queueing it, so the recording is filled by the time it
    // is checked. The events are handled first so that the layout is settled.
    window.lstView->viewport()->repaint();
    ExpectColumnsAtTheirStops(*window.lstView, drawn);
    EXPECT_EQ(window.lstView->topIndex(), 0);
    // The readings stand under their own heading.
    const auto xOf = [&](const QString& text) {
        // Finds the first drawn text that matches exactly; -1 means that it was not drawn.
        for (const auto& d : drawn)
            if (d.text == text) return d.x;
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(xOf("12.2"), xOf("Mmol"));
    // 6.7 is the change from 5.5 to 12.2, the two readings around breakfast.
    EXPECT_DOUBLE_EQ(xOf("6.7"), xOf("Drop"));
    EXPECT_DOUBLE_EQ(xOf("Meal + 2"), xOf("Reading Type"));
    Screenshot(window, "diary");

    // A list too short for both: the stats' first line comes into sight.
    window.resize(1100, 350);
    QApplication::processEvents();
    // Back to the top of the diary, so the stats begin out of sight and the report itself has to
    // scroll to them.
    window.lstView->setTopIndex(0);
    // The stats are added below the diary, so the number of lines before they run is the index of
    // their first line.
    const int statsFirst = window.model()->count();
    window.mnuStats->trigger();
    QApplication::processEvents();
    const QRect first = window.lstView->visualRect(window.model()->index(statsFirst));
    EXPECT_TRUE(window.lstView->viewport()->rect().contains(first)) << first.top();
    // Drops what was recorded at the old window size and scroll position.
    drawn.clear();
    // Leaves the last twenty lines of the diary above the stats, so lines of two reports with
    // different stops are drawn and checked together.
    window.lstView->setTopIndex(statsFirst - 20);
    QApplication::processEvents();
    window.lstView->viewport()->repaint();
    ExpectColumnsAtTheirStops(*window.lstView, drawn);
    Screenshot(window, "stats-after-diary");
}

// A logged dose in the diaries and Daily Insulin's headings are drawn whole, not cut short.
TEST_F(ReportLayout, LoggedDosesAndDailyInsulinHeadingsAreDrawnWhole) {
    // Logged before the window opens. The type, the insulin's name and the note together make a
    // long line, the kind that would be cut if its columns were too narrow.
    diary::InsulinLog(tdb.path())
        .add({values::MakeDate(2004, 3, 5, 22, 15), 16, types::LongActing,
              QStringLiteral("NovoRapid Penfill"), QStringLiteral("before a long walk")});
    frmMain window(tdb.path());
    window.resize(1100, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.cmdClear_Click();
    std::vector<TabListView::DrawnText> drawn;
    window.lstView->recordDrawing(&drawn);
    // Compares each drawn column of the lines holding the given words with the same tab field in
    // the model. A text that was shortened to fit differs from its field. The count makes sure
    // that such a line was drawn at all, since otherwise nothing would be compared.
    const auto expectWhole = [&](const QString& lineHolding) {
        int seen = 0;
        for (const auto& d : drawn) {
            const QString text = window.model()->text(d.row);
            if (!text.contains(lineHolding)) continue;
            ++seen;
            EXPECT_EQ(d.text, text.split(QLatin1Char('\t')).value(d.column)) << qPrintable(text);
        }
        EXPECT_GT(seen, 0) << qPrintable(lineHolding);
    };
    // The dose must read the same in all three diaries, so each is run and checked in turn, with
    // the recording cleared in between.
    for (QAction* report : {window.mnuDairy, window.mnuDairySummary, window.mnuInsulinDiary}) {
        drawn.clear();
        report->trigger();
        QApplication::processEvents();
        window.lstView->viewport()->repaint();
        expectWhole(QStringLiteral("Long-acting 16 U"));
    }
    Screenshot(window, "insulin-diary-dose");
    drawn.clear();
    window.mnuDailyInsulin->trigger();
    QApplication::processEvents();
    window.lstView->viewport()->repaint();
    // These words occur in the heading, so it is the heading line that is compared column by
    // column.
    expectWhole(QStringLiteral("Long-acting %"));
    Screenshot(window, "daily-insulin");
}

TEST_F(ReportLayout, DailyAnalysisAndBasicListingDrawEveryColumnUnderItsHeading) {
    frmMain window(tdb.path());
    window.resize(1100, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.cmdClear_Click();
    std::vector<TabListView::DrawnText> drawn;
    window.lstView->recordDrawing(&drawn);
    // The recording is cleared for each report, so the second is not judged by texts left from the
    // first.
    for (QAction* report : {window.mnuDailyAnalysis, window.mnuBasicBloodSugar}) {
        drawn.clear();
        report->trigger();
        QApplication::processEvents();
        window.lstView->viewport()->repaint();
        ExpectColumnsAtTheirStops(*window.lstView, drawn);
        // Nothing of the heading is cut.
        for (const auto& d : drawn) {
            // Only the first line, the heading, has to be whole; the lines below it may be
            // shortened, which shows as an ellipsis at the end.
            if (d.row != 0) continue;
            EXPECT_FALSE(d.text.endsWith(QStringLiteral("\u2026"))) << qPrintable(d.text);
        }
        // The action's object name serves as the file name, so the two reports don't overwrite
        // each other's picture.
        Screenshot(window, report->objectName());
    }
}

// A change of units redraws the reports the list shows, each over its own range: the diary and
// the stats below it come back in mg/dL, every column under its heading, and back in mmol/L
// line for line as they were.
TEST_F(ReportLayout, ChangeOfUnitsRedrawsTheReportsShownInMgPerDl) {
    QTemporaryDir config;
    Preferences preferences(config.filePath("Glymora.conf"));
    // In place before the window is made and taken away only after it is gone, as the window
    // follows this object's changes of units.
    Preferences::setInstance(&preferences);
    {
        frmMain window(tdb.path());
        window.resize(1100, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.cmdClear_Click();
        window.mnuDairy->trigger();
        window.mnuStats->trigger();
        // Kept as the standard for the way back: after the return to mmol/L the list must equal it
        // line by line.
        QStringList before;
        for (int i = 0; i < window.model()->count(); ++i)
            before << window.model()->text(i);
        // The boxes as they stood when the reports ran stay theirs.
        window.txtFrom->setText("06/03/2004");

        // The From box now holds 06/03/2004, a day after all the readings. A redraw that used the
        // box instead of the reports' own range would lose every one of them.
        ASSERT_EQ(preferences.set("Units", "mg/dL"), "");
        QApplication::processEvents();
        QStringList after;
        for (int i = 0; i < window.model()->count(); ++i)
            after << window.model()->text(i);
        // The units change the text of the lines but not their number.
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(after.contains("\t\tTime\tmg/dL\tDrop\tReading Type"));
        // 12.2 mmol/L is about 220 mg/dL and the rise of 6.7 about 121. The time column still says
        // 2:00 after the meal.
        EXPECT_TRUE(after.contains("05 Mar 10:00\t\t2:00\t220\t121\tMeal + 2\tafter a long walk"))
            << qPrintable(after.join('\n'));
        // Both dates are blank, as the boxes were when the stats ran; the later entry in the From
        // box has not reached them.
        EXPECT_TRUE(after.contains("Statistics for  to "));
        // The four readings add up to 34.6, so the mean is 8.65 mmol/L, about 156 mg/dL.
        EXPECT_TRUE(after.contains("Average Blood Sugar Level = 156 mg/dL"));

        std::vector<TabListView::DrawnText> drawn;
        window.lstView->recordDrawing(&drawn);
        window.lstView->setTopIndex(0);
        window.lstView->viewport()->repaint();
        ExpectColumnsAtTheirStops(*window.lstView, drawn);
        const auto xOf = [&](const QString& text) {
            for (const auto& d : drawn)
                if (d.text == text) return d.x;
            return -1.0;
        };
        // Rules out -1 first: had neither text been drawn, the next comparison would find two
        // equal values of -1 and pass.
        EXPECT_GE(xOf("mg/dL"), 0);
        EXPECT_DOUBLE_EQ(xOf("220"), xOf("mg/dL"));
        EXPECT_DOUBLE_EQ(xOf("121"), xOf("Drop"));
        const QImage shot = window.grab().toImage();
        // Saved in the temporary folder on every run, so taking and writing a picture of the
        // window is tested even when no screenshot folder is set.
        const QString file = config.filePath("diary-mgdl.png");
        ASSERT_TRUE(shot.save(file));
        EXPECT_GE(shot.width(), 1000);
        Screenshot(window, "diary-mgdl");

        // An empty value takes the setting back to the default, mmol/L.
        ASSERT_EQ(preferences.set("Units", ""), "");
        QApplication::processEvents();
        QStringList back;
        for (int i = 0; i < window.model()->count(); ++i)
            back << window.model()->text(i);
        EXPECT_EQ(back, before);
    }
    Preferences::setInstance(nullptr);
}

// Over a column cut short, the tooltip gives its whole text.
TEST_F(ReportLayout, TooltipOverACutColumnShowsItsWholeText) {
    // The worksheet needs a callback for a line edit; nothing here depends on it, so it does
    // nothing.
    frmAddMeal dialog(tdb.path(), [](QLineEdit*) {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.AddIngredient("100", LongFood);
    QApplication::processEvents();
    TabListView* list = dialog.lstMeal;
    const QModelIndex food = list->lineModel()->index(2);
    const QRect line = list->visualRect(food);
    // A point 20 pixels inside the name column. The stops are repeated by hand and have to agree
    // with those of the worksheet, or the point would fall over another column.
    const int x = int(TabListView::columnStart(1, {30, 200, 230, 260}, list->dialogUnit())) + 20;
    // Made by hand and passed straight to the delegate, so the test need not move the mouse or
    // wait for a tooltip to appear.
    QHelpEvent help(QEvent::ToolTip, QPoint(x, line.center().y()),
                    list->viewport()->mapToGlobal(QPoint(x, line.center().y())));
    QStyleOptionViewItem option;
    option.initFrom(list);
    // The delegate is given the line's own rectangle, as it would be when the view asks it, so the
    // point can be matched to a column.
    option.rect = line;
    ASSERT_TRUE(list->itemDelegate()->helpEvent(&help, list, option, food));
    // The tooltip holds the name as the program words it for display, not the raw name in the
    // table.
    EXPECT_EQ(QToolTip::text(), diary::FoodDescription(LongName));
}

TEST_F(ReportLayout, MealWorksheetCutsALongFoodNameAtItsColumn) {
    frmAddMeal dialog(tdb.path(), [](QLineEdit*) {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    std::vector<TabListView::DrawnText> drawn;
    // Recording starts before the ingredients are added, so their first painting is caught as
    // well.
    dialog.lstMeal->recordDrawing(&drawn);
    dialog.AddIngredient("100", LongFood);
    dialog.AddIngredient("50", 18069);
    QApplication::processEvents();
    dialog.lstMeal->viewport()->repaint();
    ExpectColumnsAtTheirStops(*dialog.lstMeal, drawn);
    bool cut = false;
    for (const auto& d : drawn)
        cut = cut || (d.row == 2 && d.column == 1 && d.text.endsWith(QStringLiteral("\u2026")));
    EXPECT_TRUE(cut);
    Screenshot(dialog, "meal-worksheet");
}
