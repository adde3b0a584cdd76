// Report lines from recordsets, tab stops, Find and Find Next, and a long list filling fast.
#include "app/frmMain.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "report/Report.h"
#include "report/ReportLines.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/TestDb.h"
#include "ui/widgets/TabListView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks the path from a recordset to a tabbed line of text, the list model that holds such lines,
// the search through that list and the view that draws it. The first tests store readings in a new
// database and compare RecordLine's text with the expected line, while the later ones put lines
// straight into a LineListModel or a main window. Search tests load FakePrompt's answers before
// they trigger a menu action, because the prompt is asked during the trigger. Drawing tests show
// the widget and process events before they look at positions or pixels, since layout and painting
// happen there.
QString LineOf(const QString& dbPath, const QString& select) {
    auto db = store::Database::open(dbPath);
    auto rs = db->openRecordset(select);
    return RecordLine(*rs);
}

} // namespace

// A double is padded to two whole digits and one decimal, so 5.4 becomes "05.4". The reading has
// no comment, yet the line still ends with a tab: an empty column keeps its place, so columns to
// its right would not shift.
TEST(ReportLines, DoubleFieldsAreFormattedAndNullIsEmpty) {
    TestDb db;
    const QDateTime when = values::MakeDate(2004, 3, 5, 14, 30);
    AddReadings(db.path(), {{when, 5.4, Meal, {}}});
    EXPECT_EQ(LineOf(db.path(), "Select BloodSugerLevel, ReadingTime, Comment from BloodSugarLevels"),
              "05.4\t" + values::GeneralDate(when) + "\t");
}

// Dates print in the general form, whichever way the line is made: the date alone at midnight,
// the time alone on day zero, and early years.
TEST(ReportLines, DatesPrintInTheGeneralForm) {
    TestDb db;
    // Day zero at midnight, the fourth entry, meets both special cases at once. The expected text
    // comes from values::GeneralDate, so the test holds RecordLine and that function to the same
    // form instead of fixing the form itself.
    const std::vector<QDateTime> times = {
        values::MakeDate(2004, 3, 5, 14, 30, 7), values::MakeDate(2004, 3, 5),
        values::MakeDate(1899, 12, 30, 8, 15),   values::MakeDate(1899, 12, 30),
        values::MakeDate(999, 7, 1, 6, 0),       values::MakeDate(9999, 12, 31, 23, 59)};
    for (const QDateTime& when : times)
        AddReadings(db.path(), {{when, 5.0, Meal, {}}});
    auto store = store::Database::open(db.path());
    // The times are deliberately not in time order, so the rows are sorted by their key to come
    // back in the order they were added. The forward-only cursor allows the single pass made
    // below.
    auto rs = store->openRecordset("Select ReadingTime from BloodSugarLevels order by BloodSugerNo",
                                   store::Cursor::ForwardOnly);
    for (const QDateTime& when : times) {
        // Stops the test if a row is missing, before RecordLine would read past the end.
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(RecordLine(*rs), values::GeneralDate(when)) << when.toString(Qt::ISODate).toStdString();
        rs->moveNext();
    }
}

TEST(ReportLines, DoubleFormatRoundsAndKeepsExtraWholeDigits) {
    // 12.25 is exact in binary, so "12.3" shows that a half goes up here and not to the even
    // digit, unlike the tab stops further down. "123.5" shows that two whole digits are a minimum
    // width, not a limit.
    const std::vector<std::pair<double, QString>> cases = {
        {5.4, "05.4"}, {12.25, "12.3"}, {123.45, "123.5"}, {0, "00.0"}};
    for (const auto& [value, text] : cases) {
        // A new database for each case, because LineOf returns just the first record and its
        // select names no order.
        TestDb db;
        AddReadings(db.path(), {{values::MakeDate(2004, 3, 5, 8, 0), value, Meal, {}}});
        EXPECT_EQ(LineOf(db.path(), "Select BloodSugerLevel from BloodSugarLevels"), text) << value;
    }
}

// The double format must not reach integer columns: the type prints as "6", not "06.0". Text
// passes through unchanged.
TEST(ReportLines, WholeNumbersAndTextsArePlain) {
    TestDb db;
    AddReadings(db.path(), {{values::MakeDate(2004, 3, 5, 8, 0), 6.0, Calibration, "after run"}});
    EXPECT_EQ(LineOf(db.path(), "Select ReadingType, Comment from BloodSugarLevels"), "6\tafter run");
}

// No reading is added, so the names have to come from the recordset's fields without a current
// record.
TEST(ReportLines, FieldNamesInFieldOrder) {
    TestDb db;
    auto database = store::Database::open(db.path());
    auto rs = database->openRecordset("Select BloodSugerLevel, ReadingTime, Comment from BloodSugarLevels");
    EXPECT_EQ(FieldNamesLine(*rs), "BloodSugerLevel\tReadingTime\tComment");
}

// 30.5 goes down to 30 and 31.5 up to 32, both to the even neighbour. Rounding halves up would
// give 31 for the first and move that column by a unit.
TEST(ReportLines, TabStopsRoundHalvesToEven) {
    LineListModel list;
    list.addLine("a\tb");
    SetTabStops(list, {30, 30.5, 31.5, 110.4});
    EXPECT_EQ(list.tabStops(), (std::vector<int>{30, 30, 32, 110}));
}

// FindLine returns the first match at or after the start line, and the number of lines, 5 here,
// when there is none. Callers can therefore tell a failure by comparing the result with the count.
TEST(ReportLines, FindLineIsCaseInsensitiveAndSkipsEmptyLines) {
    LineListModel list;
    list.addLines({{"Date / Time"}, {""}, {"Meal + 2"}, {""}, {"meal"}});
    struct Case {
        QString text;
        int start;
        int found;
    };
    const std::vector<Case> cases = {
        {"MEAL", 0, 2},   {"MEAL", 3, 4}, {"", 1, 2},     {"", 0, 0},
        {"absent", 0, 5}, {"meal", 5, 5}, {"meal", 9, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindLine(list, c.text, c.start), c.found) << qPrintable(c.text) << c.start;
}

class FindInWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<ReportLine> lines;
        for (int i = 0; i < 200; ++i)
            lines.push_back({QStringLiteral("line %1").arg(i)});
        lines[4].text = "Getting Up early";
        lines[25].text = "Meal + 2 at noon";
        lines[26].text = "Meal + 3 later";
        window.model()->addLines(lines);
        // The window needs a real size and a finished layout before topIndex means anything, so it
        // is shown and its events are processed before a test starts.
        window.resize(800, 600);
        window.show();
        QApplication::processEvents();
    }
    // Declared before the window, so it is in place when the window is built and is destroyed
    // after it.
    FakePrompt prompt;
    frmMain window{QStringLiteral("/tmp/none.mdb")};
};

TEST_F(FindInWindow, MatchScrollsTenLinesAboveAndSelects) {
    prompt.answers = {"MEAL"};
    window.mnuFind->trigger();
    ASSERT_EQ(prompt.calls.size(), 1u);
    EXPECT_EQ(prompt.calls[0].text, "Find what?");
    EXPECT_EQ(prompt.calls[0].title, "Glymora");
    EXPECT_EQ(window.FindPosition, 25);
    EXPECT_EQ(window.lstView->currentLine(), 25);
    EXPECT_EQ(window.lstView->topIndex(), 15);
    EXPECT_TRUE(window.model()->isSelected(25));

    // Find Next keeps the earlier match selected.
    window.mnuFindNext->trigger();
    EXPECT_EQ(window.FindPosition, 26);
    EXPECT_TRUE(window.model()->isSelected(25));
    EXPECT_TRUE(window.model()->isSelected(26));
}

TEST_F(FindInWindow, MatchNearTheTopScrollsToTheTop) {
    window.lstView->setTopIndex(100);
    prompt.answers = {"getting up"};
    window.mnuFind->trigger();
    EXPECT_EQ(window.FindPosition, 4);
    EXPECT_EQ(window.lstView->topIndex(), 0);
}

// A failed search leaves FindPosition at the line count, 200, so the next Find Next starts beyond
// the end and has nothing to look through.
TEST_F(FindInWindow, FindNextAfterAFailedSearchFindsNothing) {
    prompt.answers = {"nowhere"};
    window.mnuFind->trigger();
    EXPECT_EQ(window.FindPosition, 200);
    EXPECT_EQ(window.lstView->selectedCount(), 0);
    EXPECT_EQ(prompt.messages(), QStringList{"\"nowhere\" not found"});
    // "line" occurs in nearly every row, so finding nothing proves that the position stops the
    // search, not the text. The message count stays at 1: this Find Next fails silently.
    window.FindText = "line";
    window.mnuFindNext->trigger();
    EXPECT_EQ(window.lstView->selectedCount(), 0);
    EXPECT_EQ(prompt.messages().size(), 1);

    // A new Find starts from the first line again, proposing the last text.
    prompt.answers = {"line 1"};
    window.mnuFind->trigger();
    EXPECT_EQ(prompt.calls.back().defaultText, "line");
    EXPECT_EQ(window.FindPosition, 1);
}

TEST_F(FindInWindow, FailedFindClearsTheLastMatchesHighlight) {
    prompt.answers = {"meal"};
    window.mnuFind->trigger();
    window.mnuFindNext->trigger();
    // Without two selected lines at this point, the zero below would prove nothing.
    ASSERT_EQ(window.lstView->selectedCount(), 2);
    prompt.answers = {"supper"};
    window.mnuFind->trigger();
    EXPECT_EQ(window.lstView->selectedCount(), 0);
    EXPECT_EQ(prompt.messages(), QStringList{"\"supper\" not found"});
    EXPECT_EQ(prompt.calls.back().title, "Glymora");
}

TEST_F(FindInWindow, CancelMatchesTheFirstNonEmptyLine) {
    window.model()->insertItem(0, "", 0);
    window.FindText = "old";
    window.mnuFind->trigger(); // no answer: Cancel
    EXPECT_EQ(window.FindText, "");
    EXPECT_EQ(window.FindPosition, 1);
}

TEST_F(FindInWindow, FindNextBeforeAnyFindStartsAtLineOne) {
    window.mnuFindNext->trigger();
    EXPECT_EQ(window.FindPosition, 1);
}

// 39000 is above 32767, the largest signed 16-bit number, so a position kept in such a type would
// overflow here.
TEST(FindLongList, FindsLinesPastTheSixteenBitLimit) {
    FakePrompt prompt;
    frmMain window(QStringLiteral("/tmp/none.mdb"));
    std::vector<ReportLine> lines(40000, ReportLine{"x"});
    lines[39000].text = "needle";
    window.model()->addLines(std::move(lines));
    prompt.answers = {"needle"};
    window.mnuFind->trigger();
    EXPECT_EQ(window.FindPosition, 39000);
    EXPECT_TRUE(window.model()->isSelected(39000));
}

// The list keeps a line compactly; what comes back is what was put in, whatever the text.
TEST(LineListModelLines, GiveBackEachLineAsItWasAdded) {
    LineListModel model;
    // Stops of its own for one line, compared further down with what the model returns for it. The
    // other lines take the stops that are set on the model.
    const SharedStops own = MakeStops({62, 110}, {500, 2000}, "heading");
    // Set before the lines are added, because a line without stops of its own takes those in force
    // at that moment.
    model.setTabStops({30, 110});
    // Three kinds of line: plain characters with a style and the keep-with-next flag, text beyond
    // Latin-1 including a character that needs two UTF-16 units, and a line left at its defaults.
    model.addLines(
        {{"plain\tline", LineStyle::Bold, 0, {}, true},
         {QString::fromUtf8("Cr\u00e8me br\u00fbl\u00e9e \u2264 5 g\t\U0001F600"), LineStyle::Red, 7, own},
         {}});
    // After the next four calls the order is edited, inserted, accented, empty. "item" starts at
    // index 3, is pushed to 4 by the insertion and is then removed by removeLine(4).
    model.addItem("item", -3);
    model.insertItem(1, "inserted", 42);
    model.setText(0, QString::fromUtf8("\u00e9dited"));
    model.removeLine(4);

    ASSERT_EQ(model.count(), 4);
    EXPECT_EQ(model.text(0), QString::fromUtf8("\u00e9dited"));
    // setText replaced plain characters with an accented text, and the style, flag and stops of
    // the line have to survive that.
    EXPECT_EQ(model.style(0), LineStyle::Bold);
    EXPECT_TRUE(model.keepWithNext(0));
    EXPECT_EQ(model.stopsOf(0)->list, (std::vector<int>{30, 110}));
    EXPECT_EQ(model.text(1), "inserted");
    EXPECT_EQ(model.itemData(1), 42);
    EXPECT_EQ(model.text(2), QString::fromUtf8("Cr\u00e8me br\u00fbl\u00e9e \u2264 5 g\t\U0001F600"));
    EXPECT_EQ(model.itemData(2), 7);
    EXPECT_EQ(model.stops(2), own);
    EXPECT_FALSE(model.keepWithNext(2));
    EXPECT_EQ(model.text(3), "");
    // The role hands out the style as its number, so the numeric value of LineStyle::Red matters
    // to whatever reads the role.
    EXPECT_EQ(model.data(model.index(2), LineListModel::StyleRole).toInt(), 4);

    model.clear();
    EXPECT_EQ(model.count(), 0);
    model.addLine("after");
    EXPECT_EQ(model.text(0), "after");
    // clear() removes the lines but not the tab stops in force, so a line added afterwards still
    // gets {30, 110}.
    EXPECT_EQ(model.stopsOf(0)->list, (std::vector<int>{30, 110}));
}

// A long report's first lines are on screen, at the top, while the report is still making the rest.
TEST(ReportListSpeed, FirstLinesAreDrawnBeforeTheReportEnds) {
    frmMain window(QStringLiteral("/tmp/none.mdb"));
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    // The earlier lines make the new report begin at index 300, which a list that simply stayed at
    // its top could not be mistaken for.
    window.model()->addLines(std::vector<ReportLine>(300, ReportLine{"an earlier report"}));
    // Both start at -1, so the checks fail if the report function is never run.
    int topWhileRunning = -1, currentWhileRunning = -1;
    // A report that appends below the lines there (as the statistics do).
    window.runReport([&](const ReportContext&, ReportList& list) {
        // The positions are read straight after this call, with no event processing in between, so
        // adding the first block must itself move the list.
        list.addLines(std::vector<ReportLine>(50, ReportLine{"first block"}));
        topWhileRunning = window.lstView->topIndex();
        currentWhileRunning = window.lstView->currentLine();
        list.addLines(std::vector<ReportLine>(50, ReportLine{"second block"}));
        return ReportOutput{};
    });
    EXPECT_EQ(topWhileRunning, 300);
    EXPECT_EQ(currentWhileRunning, 300);
    EXPECT_EQ(window.model()->count(), 400);
    // The second block must not pull the view down: the report's first line, at index 300, stays
    // at the top.
    EXPECT_EQ(window.lstView->topIndex(), 300);
}

// The view is shown before the fill, so the time includes what the view does in answer to the new
// lines, not just the work of the model.
TEST(ReportListSpeed, ThreeHundredThousandLinesFillAShownListQuickly) {
    LineListModel model;
    TabListView view;
    view.setLineModel(&model);
    model.setTabStops({30, 110, 160});
    view.resize(800, 600);
    view.show();
    QApplication::processEvents();

    std::vector<ReportLine> lines;
    lines.reserve(300000);
    for (int i = 0; i < 300000; ++i)
        lines.push_back(
            {QStringLiteral("%1\t05/03/2004 14:30:00\tMeal + 2\tcomment").arg(i), LineStyle::Blue});
    // Started after the lines are built, so making 300000 strings isn't counted.
    QElapsedTimer timer;
    timer.start();
    model.addLines(std::move(lines));
    // Going near the end makes the view place and paint the last lines within the measured time. A
    // layout put off until later would otherwise go unnoticed.
    view.setTopIndex(299990);
    QApplication::processEvents();
    const qint64 ms = timer.elapsed();
    EXPECT_EQ(model.count(), 300000);
    EXPECT_LT(ms, 2000) << ms << " ms";
    // Puts the time into the gtest report even when the test passes, so a slow drift can be seen
    // before the limit is reached.
    RecordProperty("fill_ms", int(ms));
}

namespace {

// The leftmost dark pixel in the band of the given line, or -1.
int LeftmostInk(TabListView& view, int row) {
    const QImage image = view.viewport()->grab().toImage();
    const QRect band = view.visualRect(view.lineModel()->index(row));
    // Goes column by column over the full height of the band, so the first dark pixel met is the
    // leftmost one. The check on the image height covers a row that is partly below the viewport.
    for (int x = 0; x < image.width(); ++x)
        for (int y = band.top(); y <= band.bottom() && y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 100) return x;
    return -1;
}

} // namespace

// Each line keeps the stops it was written with: a later report's stops move nothing above it.
TEST(TabListViewDrawing, ColumnsStartAtTheirLinesStopsAndLaterStopsMoveNothing) {
    LineListModel model;
    TabListView view;
    view.setLineModel(&model);
    view.resize(700, 120);
    model.setTabStops({80});
    model.addLines({{"\tX"}, {"IIII\tX"}});
    model.setTabStops({150});
    model.addLines({{"\tY"}});
    view.show();
    QApplication::processEvents();
    const double unit = view.dialogUnit();
    // The stop is scaled by the dialog unit, while the 2 is a fixed margin in pixels. The
    // tolerance of 2.5 allows for the space inside a glyph and for its pale edge pixels, which
    // don't count as ink.
    EXPECT_NEAR(LeftmostInk(view, 0), 2 + 80 * unit, 2.5);
    EXPECT_NEAR(LeftmostInk(view, 2), 2 + 150 * unit, 2.5);

    // A date and time fits between the listing's first two stops, so its columns line up.
    const QFontMetricsF metrics(view.font());
    // The second column runs from stop 30 to stop 110, so the text has 80 units of room in
    // whatever font the view uses.
    EXPECT_LT(30 * unit + metrics.horizontalAdvance("28/12/2004 20:30:00"), 110 * unit);
    EXPECT_LT(metrics.horizontalAdvance("28 Dec 2004 20:30"), 80 * unit);
}

// A column wider than its room is cut with an ellipsis at the next stop; the columns after it
// stay at their stops, and the tooltip over it gives the whole text.
TEST(TabListViewDrawing, AWideColumnIsCutAndNeverMovesTheNextOne) {
    LineListModel model;
    TabListView view;
    view.setLineModel(&model);
    view.resize(700, 120);
    std::vector<TabListView::DrawnText> drawn;
    // Must come before show(), so that the first painting is already recorded.
    view.recordDrawing(&drawn);
    const QString food =
        QStringLiteral("Chicken, broilers or fryers, breast, meat and skin, cooked, rotisserie");
    model.setTabStops({30, 100, 130});
    model.addLines({{"Qty\tFood\tCarb\tFat"}, {"100\t" + food + "\t11.0\t2.0"}});
    view.show();
    QApplication::processEvents();
    const double unit = view.dialogUnit();
    ASSERT_FALSE(drawn.empty());
    for (const auto& d : drawn) {
        EXPECT_NEAR(d.x, TabListView::columnStart(d.column, {30, 100, 130}, unit), 0.01)
            << d.row << " " << d.column;
        // Three stops make four columns, 0 to 3. The last one has no stop after it and so no edge
        // to stay within.
        if (d.column < 3) {
            EXPECT_LE(d.x + d.width, TabListView::columnStart(d.column + 1, {30, 100, 130}, unit))
                << d.row << " " << d.column;
        }
    }
    const auto cut =
        std::find_if(drawn.begin(), drawn.end(), [](const auto& d) { return d.row == 1 && d.column == 1; });
    ASSERT_NE(cut, drawn.end());
    EXPECT_TRUE(cut->text.endsWith(QStringLiteral("\u2026")));
    // The ellipsis is a single character, so chopping one off leaves the part that was kept, which
    // must be the start of the full name.
    EXPECT_TRUE(food.startsWith(cut->text.chopped(1)));
}

TEST(TabListViewDrawing, ScrollsSidewaysToTheEndOfAWideLine) {
    LineListModel model;
    TabListView view;
    view.setLineModel(&model);
    view.resize(150, 120);
    // The list sizes its lines by the last, which is short here.
    model.setTabStops({30, 110, 160});
    // The wide line is in the middle and a short one is last, so a width taken from the last line
    // alone would be too small.
    model.addLines({{"Mmol\tWhen", LineStyle::Bold},
                    {"05.4\t05/03/2004 14:30:00\tMeal + 2\ta comment long enough to scroll", LineStyle::Blue},
                    {"06.1\t05/03/2004 15:30:00", LineStyle::Blue}});
    view.show();
    // The last column starts at stop 160 and is not cut, so the content must reach at least that
    // start plus the width of the comment.
    const int wanted = int(160 * view.dialogUnit() +
                           QFontMetricsF(view.font()).horizontalAdvance("a comment long enough to scroll"));
    // The width grows once the wide line has been drawn, after the list has laid itself out again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return view.horizontalScrollBar()->maximum() + view.viewport()->width() >= wanted; }, 2000))
        << view.horizontalScrollBar()->maximum() << " + " << view.viewport()->width() << " < " << wanted;
}
