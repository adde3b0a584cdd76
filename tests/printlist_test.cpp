// Printing a list of report lines: pages, feet, titles, headings, days kept together, cut
// columns, styles and the selection.
#include "report/PrintList.h"
#include "report/ReportLines.h"
#include "support/RecordingPrinter.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// A list with a selection the test sets.
class TestList : public LineStore {
  public:
    // Indexes count from 0, so {1, 3} selects the lines made as L2 and L4 by Numbered.
    bool isSelected(int i) const override { return selected.count(i) > 0; }
    std::set<int> selected;
};

TestList Numbered(int n, int from = 1) {
    TestList list;
    for (int i = from; i < from + n; ++i)
        list.addLine(QStringLiteral("L%1").arg(i));
    return list;
}

const QString Title = QStringLiteral("Report\r\nC:\\db\\Nutrition.mdb\r\nFrom 01/03/2004 to 05/03/2004\r\n"
                                     "Printed - now\r\n\r\n");
// Six parts: four lines of text and two empty ones from the CR LF pairs at the end. Constants in
// one file are initialised in the order they stand, so this has to stay below Title.
const QStringList TitleParts = Title.split(QStringLiteral("\r\n"));
const std::vector<double> Tabs = {1000, 2000, 4000};

// The texts of a page without its title block and foot.
QStringList Body(const RecordingPrinter& printer, int page) {
    // The title is removed only when all its parts match, and at most one foot is removed. A
    // repeated column heading stays in the result, which the heading test relies on.
    QStringList texts = printer.textsOnPage(page);
    if (texts.mid(0, int(TitleParts.size())) == TitleParts) texts = texts.mid(int(TitleParts.size()));
    if (!texts.isEmpty() && texts.last().startsWith(QStringLiteral("Page "))) texts.removeLast();
    return texts;
}

int Pages(const RecordingPrinter& printer) {
    // The highest page number with any text on it, so 0 when nothing was printed.
    int pages = 0;
    for (const PrintedText& p : printer.printed)
        pages = std::max(pages, p.page);
    return pages;
}

} // namespace

struct PageCase {
    // The heights sit on both sides of a boundary. 14880 holds exactly 62 lines of 240 and so 54
    // of body; 14870 is just short of the last one and gives 53. 2400 holds 10 lines, which leaves
    // 2.
    double height;
    int bodyLines; // lines that fit under the six title lines, above a blank line and the foot
};

class PrintListPages : public ::testing::TestWithParam<PageCase> {};

TEST_P(PrintListPages, EveryPageHasTheTitleAFullBodyAndPageNOfM) {
    const PageCase c = GetParam();
    RecordingPrinter printer(c.height, 240);
    TestList list = Numbered(200);
    EXPECT_EQ(PrintListBox(printer, list, Tabs, Title, false, false), PrintJob::Sent);
    // Rounds up: 200 lines at 54 a page give 253 / 54 = 4 pages, and at 2 a page 201 / 2 = 100.
    const int pages = (200 + c.bodyLines - 1) / c.bodyLines;
    ASSERT_EQ(Pages(printer), pages);
    // The number of the line that should open the next page. It grows by what each page really
    // held, so a line lost or printed twice shows at the following page or in the final 201.
    int next = 1;
    for (int p = 1; p <= pages; ++p) {
        const QStringList texts = printer.textsOnPage(p);
        EXPECT_EQ(texts.mid(0, int(TitleParts.size())), TitleParts) << p;
        EXPECT_EQ(texts.last(), QStringLiteral("Page %1 of %2").arg(p).arg(pages));
        const QStringList body = Body(printer, p);
        EXPECT_EQ(body.first(), QStringLiteral("L%1").arg(next)) << p;
        // The last page holds just the rest: with 54 a page, three pages take 162 lines and the
        // fourth 38.
        if (p < pages) {
            EXPECT_EQ(body.size(), c.bodyLines) << p;
        }
        next += int(body.size());
    }
    EXPECT_EQ(next, 201);
    // y is the top of a text, so its height is added to check that it ends on the paper.
    for (const PrintedText& p : printer.printed)
        EXPECT_LE(p.y + 240, c.height) << qPrintable(p.text);
    const PrintedText& foot = printer.printed.back();
    // The foot is measured from the bottom edge and not placed after the last line, so it stands
    // at the same height on a short page.
    EXPECT_DOUBLE_EQ(foot.y, c.height - 240);
    EXPECT_EQ(printer.jobs, 1);
}

// 15000 / 240 = 62.5 lines: 62 less the six title lines, the blank line and the foot.
INSTANTIATE_TEST_SUITE_P(Heights, PrintListPages,
                         ::testing::Values(PageCase{15000, 54}, PageCase{14880, 54}, PageCase{14870, 53},
                                           PageCase{2400, 2}));

TEST(PrintList, TitleUnderlinesItsPrintedLineAndAOneLineTitleHasNone) {
    RecordingPrinter printer;
    TestList list = Numbered(1);
    PrintListBox(printer, list, Tabs, Title, false, false);
    // Empty title lines are recorded as texts too, so the first six entries match the six parts
    // one to one. The fourth, "Printed - now", is the underlined one.
    std::vector<bool> underlined;
    for (qsizetype i = 0; i < TitleParts.size(); ++i)
        underlined.push_back(printer.printed[size_t(i)].underline);
    EXPECT_EQ(underlined, (std::vector<bool>{false, false, false, true, false, false}));

    RecordingPrinter meal;
    PrintTitle(meal, QStringLiteral("Meal Compiled - Monday"));
    ASSERT_EQ(meal.printed.size(), 1u);
    EXPECT_FALSE(meal.printed[0].underline);
}

// The column heading of a listing goes over its own columns on every page, once on the first.
TEST(PrintList, EveryPageRepeatsTheColumnHeadingAtTheLinesPositions) {
    RecordingPrinter printer(15000, 240);
    TestList list;
    const QString heading = QStringLiteral("Mmol\tWhen\tType");
    // The positions apply to lines added from here on, so this has to come before the heading and
    // the readings. The {500} given to PrintListBox must not win over them.
    SetTabStops(list, {30, 110}, {1000, 2000, 4000}, heading);
    // The heading is also a line of the list itself. On page 1 the two must not both be printed,
    // hence the count of exactly one.
    list.addLine(heading, LineStyle::Bold);
    list.addLine({});
    for (int i = 1; i <= 120; ++i)
        list.addLine(QStringLiteral("05.%1\t01/03/2004 08:00\tMeal").arg(i % 10));
    PrintListBox(printer, list, {500}, Title, false, true);
    // 122 lines of list at 54 a page need three pages, with or without the space that the repeated
    // heading takes.
    ASSERT_EQ(Pages(printer), 3);
    for (int p = 1; p <= 3; ++p) {
        const QStringList body = Body(printer, p);
        EXPECT_EQ(body.mid(0, 3), (QStringList{"Mmol", "When", "Type"})) << p;
        EXPECT_EQ(body.count(QStringLiteral("Mmol")), 1) << p;
    }
    for (const PrintedText& t : printer.printed) {
        if (t.text == QStringLiteral("Mmol")) {
            EXPECT_DOUBLE_EQ(t.x, 1000);
            // Checked for every copy of the heading, so a repeated one has to be as bold as the
            // first.
            EXPECT_TRUE(t.bold);
        }
        if (t.text == QStringLiteral("When")) {
            EXPECT_DOUBLE_EQ(t.x, 2000);
        }
        if (t.text == QStringLiteral("Meal")) {
            EXPECT_DOUBLE_EQ(t.x, 4000);
        }
    }
}

// Days of 20 lines and a page body of 54: two days fit, the third starts the next page.
TEST(PrintList, ADayThatFitsOnAPageIsNeverSplitAndTheRuleIsNotPrinted) {
    RecordingPrinter printer(15000, 240);
    TestList list;
    for (int day = 0; day < 5; ++day) {
        for (int i = 0; i < 20; ++i)
            list.addLine(QStringLiteral("D%1 L%2").arg(day).arg(i));
        // The rule ends a day and is where a page may break. The blank line after it separates two
        // days that share a page.
        list.addLine(RuleLine);
        list.addLine({});
    }
    PrintListBox(printer, list, Tabs, Title, false, false);
    EXPECT_FALSE(printer.texts().contains(RuleLine));
    ASSERT_EQ(Pages(printer), 3);
    // Two days take 41 lines. A third would need a blank line and 20 more, 62 in all against 54,
    // so it moves whole to page 2. Five days therefore fill pages of two, two and one.
    EXPECT_EQ(Body(printer, 1).size(), 20 + 1 + 20);              // a blank line between the days
    EXPECT_EQ(Body(printer, 2).first(), QStringLiteral("D2 L0")); // no blank line opens a page
    EXPECT_EQ(Body(printer, 3).first(), QStringLiteral("D4 L0"));
}

// A day longer than a page breaks where the page is full, but never right after a line kept
// with the next one: the totals take the last reading with them.
TEST(PrintList, ALongDayBreaksInsideButNeverLeavesItsTotalsAlone) {
    RecordingPrinter printer(15000, 240);
    TestList list = Numbered(52);
    std::vector<ReportLine> tail;
    // The true at the end keeps a line with the next one. Three such lines in a row tie all four
    // together, so the break moves back to before the first of them.
    tail.push_back({QStringLiteral("last reading"), {}, 0, {}, true});
    tail.push_back({QStringLiteral("Day Total"), {}, 0, {}, true});
    tail.push_back({QStringLiteral("Calc Total"), {}, 0, {}, true});
    tail.push_back({QStringLiteral("Day Total %")});
    list.addLines(tail);
    list.addLine(RuleLine);
    PrintListBox(printer, list, Tabs, Title, false, false);
    ASSERT_EQ(Pages(printer), 2);
    EXPECT_EQ(Body(printer, 1).last(), QStringLiteral("L52"));
    EXPECT_EQ(Body(printer, 2), (QStringList{"last reading", "Day Total", "Calc Total", "Day Total %"}));
}

TEST(PrintList, EmptyListPrintsOnePageOfOne) {
    RecordingPrinter printer;
    TestList list;
    EXPECT_EQ(PrintListBox(printer, list, Tabs, Title, false, true), PrintJob::Sent);
    EXPECT_EQ(printer.texts().last(), QStringLiteral("Page 1 of 1"));
    // The first page comes with the job and isn't counted as a new one.
    EXPECT_EQ(printer.newPages, 0);
    EXPECT_EQ(printer.jobs, 1);
}

TEST(PrintList, SelectionPrintsOnlyItsLinesAndNoSelectionStartsNoJob) {
    RecordingPrinter printer;
    TestList list = Numbered(5);
    // An empty selection differs from an empty list: the list still prints its title and foot,
    // while here the printer must not be touched at all.
    EXPECT_EQ(PrintListBox(printer, list, Tabs, Title, true, true), PrintJob::None);
    EXPECT_TRUE(printer.printed.empty());
    EXPECT_EQ(printer.jobs, 0);

    list.selected = {1, 3};
    PrintListBox(printer, list, Tabs, Title, true, true);
    EXPECT_EQ(Body(printer, 1), (QStringList{"L2", "L4"}));
}

TEST(PrintList, RefusedJobIsFailedAndACancelledOneIsGivenUp) {
    RecordingPrinter refusing;
    refusing.failJobs = true;
    TestList list = Numbered(200);
    EXPECT_EQ(PrintListBox(refusing, list, Tabs, Title, false, true), PrintJob::Failed);

    RecordingPrinter printer(15000, 240);
    std::vector<std::pair<int, int>> told;
    // Returning false at page 2 gives the job up, so page 3 is never announced. The total of 4 is
    // known from the first call, which means the pages are counted before printing begins.
    const auto job = PrintListBox(printer, list, Tabs, Title, false, true, [&](int page, int pages) {
        told.push_back({page, pages});
        return page < 2;
    });
    EXPECT_EQ(job, PrintJob::Cancelled);
    EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}}));
    EXPECT_EQ(printer.aborted, 1);
    // A job given up counts as aborted and not as one of the finished jobs.
    EXPECT_EQ(printer.jobs, 0);
}

struct StyleCase {
    // Codes combine by adding, as in 3 for bold with underline. When two colours are set, one
    // wins, as the row with code 12 shows. The colour number has red in its lowest byte, so 255 is
    // red and 16711680 blue.
    qint32 code;
    bool useStyles;
    bool bold;
    bool underline;
    int colour;
};

class PrintListStyles : public ::testing::TestWithParam<StyleCase> {};

TEST_P(PrintListStyles, StyleCodeSetsBoldUnderlineAndColour) {
    const StyleCase c = GetParam();
    RecordingPrinter printer;
    TestList list;
    list.addLine("styled", LineStyles::fromInt(c.code));
    list.addLine("plain");
    // The title is empty and prints nothing, so the first recorded text is the styled line itself.
    PrintListBox(printer, list, Tabs, QString(), false, c.useStyles);
    const PrintedText& styled = printer.printed.at(0);
    EXPECT_EQ(styled.bold, c.bold);
    EXPECT_EQ(styled.underline, c.underline);
    EXPECT_EQ(styled.colour, c.colour);
    // The next line and the foot must be back to plain black: a style set on the printer for one
    // line must not carry over to what follows.
    const PrintedText& plain = printer.printed.at(1);
    EXPECT_FALSE(plain.bold);
    EXPECT_FALSE(plain.underline);
    EXPECT_EQ(plain.colour, 0);
    const PrintedText& foot = printer.printed.back();
    EXPECT_FALSE(foot.bold);
    EXPECT_EQ(foot.colour, 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, PrintListStyles,
                         ::testing::Values(StyleCase{17, true, true, false, 65280},     // bold green
                                           StyleCase{12, true, false, false, 16711680}, // red then blue: blue
                                           StyleCase{4, true, false, false, 255},
                                           StyleCase{3, true, true, true, 0},
                                           StyleCase{17, false, false, false, 0})); // a meal: all black

TEST(PrintList, ColumnsGoToTheirPositionsAndAreCutBeforeTheNext) {
    // The page is 5000 wide and a character takes 100, which makes the widths below easy to work
    // out.
    RecordingPrinter printer(15000, 240, 5000, 100);
    printer.setCurrentY(480);
    // Room before the next position is its distance less a space: 9 characters, then 19.
    PrintTabbedLine(printer, QStringLiteral("a\tChicken, broilers or fryers, breast\tc\textra"),
                    {1000, 2000, 4000});
    ASSERT_EQ(printer.printed.size(), 4u);
    EXPECT_DOUBLE_EQ(printer.printed[0].x, 1000);
    EXPECT_DOUBLE_EQ(printer.printed[1].x, 2000);
    // Between 2000 and 4000, less a space, there is room for 19 characters. Eighteen and the
    // ellipsis would fit, but the eighteenth is a space and is dropped, so the text ends right
    // after "broilers".
    EXPECT_EQ(printer.printed[1].text, QStringLiteral("Chicken, broilers\u2026"));
    EXPECT_LE(2000 + printer.textWidth(printer.printed[1].text), 4000);
    EXPECT_DOUBLE_EQ(printer.printed[2].x, 4000);
    // A column beyond the last position follows the one before, a space apart.
    EXPECT_DOUBLE_EQ(printer.printed[3].x, 4000 + 100 + 100);
    for (const PrintedText& p : printer.printed)
        EXPECT_DOUBLE_EQ(p.y, 480);
    // One line of 240 further down, however many columns the line had.
    EXPECT_DOUBLE_EQ(printer.currentY(), 720);

    // The last column stops at the page's edge.
    PrintTabbedLine(printer, QStringLiteral("x\t") + QString(40, QLatin1Char('w')), {1000, 2000});
    // From 2000 to the edge at 5000 there is room for 30 characters: 29 of the text and the
    // ellipsis. No space is held back here, as no column follows.
    EXPECT_EQ(printer.printed.back().text.size(), 30);
    EXPECT_TRUE(printer.printed.back().text.endsWith(QStringLiteral("\u2026")));
}

TEST(PrintList, ALineWithPositionsOfItsOwnKeepsThemAndAnEmptyLineTakesALine) {
    RecordingPrinter printer;
    TestList list;
    list.addLine(QStringLiteral("a\tb"));
    // Affects just the lines added after it: "b" keeps the position from Tabs, while "d" gets
    // 6000.
    SetTabStops(list, {40}, {500, 6000});
    list.addLine(QStringLiteral("c\td"));
    list.addLine({});
    list.addLine(QStringLiteral("e"));
    PrintListBox(printer, list, Tabs, QString(), false, false);
    EXPECT_DOUBLE_EQ(printer.xOf("b"), 2000);
    EXPECT_DOUBLE_EQ(printer.xOf("d"), 6000);
    // The order of texts is a, b, c, d, the blank line, e. The blank one is recorded as well,
    // which is why "e" has index 5 and lies two lines below "c".
    const double yC = printer.printed[2].y;
    EXPECT_DOUBLE_EQ(printer.printed[5].y, yC + 2 * 240); // "e", after a line for the blank
}
