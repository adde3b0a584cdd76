// Printing a list of report lines: page breaks, feet, titles, styles and the selection.
#include "report/PrintList.h"
#include "support/RecordingPrinter.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// A list with a selection the test sets.
class TestList : public ReportList {
  public:
    void clear() override { lines.clear(); }
    void addLine(const QString& text, LineStyles style = {}) override { lines.push_back({text, style}); }
    void addLines(std::vector<ReportLine> more) override {
        lines.insert(lines.end(), more.begin(), more.end());
    }
    int count() const override { return int(lines.size()); }
    QString text(int i) const override { return lines.at(size_t(i)).text; }
    LineStyles style(int i) const override { return lines.at(size_t(i)).style; }
    qint32 itemData(int i) const override { return lines.at(size_t(i)).itemData; }
    void setTabStops(const std::vector<int>&) override {}
    bool isSelected(int i) const override { return selected.count(i) > 0; }

    std::vector<ReportLine> lines;
    std::set<int> selected;
};

TestList Numbered(int n) {
    TestList list;
    for (int i = 1; i <= n; ++i)
        list.addLine(QStringLiteral("L%1").arg(i));
    return list;
}

const QString Title = QStringLiteral("Report\r\nC:\\db\\Nutrition.mdb\r\nPrinted - now\r\n\r\n");
const std::vector<double> Tabs = {1000, 2000, 4000};

int LinesBeforeFoot(const RecordingPrinter& printer, int page) {
    QStringList texts = printer.textsOnPage(page);
    return int(texts.indexOf(QStringLiteral("Page - %1").arg(page)));
}

} // namespace

struct PageCase {
    double height;
    int linesOnFirstPage; // lines per page + 2
};

class PrintListPages : public ::testing::TestWithParam<PageCase> {};

// 15000 / 240 - 3 = 59.5 rounds to 60 (even); 14760 / 240 - 3 = 58.5 rounds to 58.
TEST_P(PrintListPages, PageBreaksAfterLinesPerPagePlusTwoLines) {
    RecordingPrinter printer(GetParam().height, 240);
    TestList list = Numbered(200);
    PrintListBox(printer, list, Tabs, Title, false, false);
    EXPECT_EQ(LinesBeforeFoot(printer, 1), GetParam().linesOnFirstPage);
    EXPECT_EQ(printer.textsOnPage(1).last(), QStringLiteral("Page - 1"));
    EXPECT_EQ(printer.textsOnPage(2).first(), QStringLiteral("Report"));
    EXPECT_EQ(printer.textsOnPage(2).at(5), QStringLiteral("L%1").arg(GetParam().linesOnFirstPage + 1));
}

INSTANTIATE_TEST_SUITE_P(Heights, PrintListPages,
                         ::testing::Values(PageCase{15000, 62}, PageCase{14760, 60}, PageCase{14880, 61}));

TEST(PrintList, PageFootSitsOneLineAboveTheBottom) {
    RecordingPrinter printer(15000, 240);
    TestList list = Numbered(3);
    PrintListBox(printer, list, Tabs, Title, false, false);
    const PrintedText& foot = printer.printed.back();
    EXPECT_EQ(foot.text, QStringLiteral("Page - 1"));
    EXPECT_DOUBLE_EQ(foot.y, 15000 - 240);
    EXPECT_EQ(printer.jobs, 1);
}

TEST(PrintList, TitleBlockOnlyAfterABreakWithPrintedLineUnderlined) {
    RecordingPrinter printer(15000, 240);
    TestList list = Numbered(70);
    PrintListBox(printer, list, Tabs, Title, false, false);
    EXPECT_EQ(printer.textsOnPage(1).first(), QStringLiteral("L1"));
    const QStringList page2 = printer.textsOnPage(2);
    ASSERT_GE(page2.size(), 6);
    EXPECT_EQ(page2.mid(0, 5), (QStringList{"Report", "C:\\db\\Nutrition.mdb", "Printed - now", "", ""}));
    std::vector<bool> underlined;
    for (const PrintedText& p : printer.printed)
        if (p.page == 2 && underlined.size() < 5) underlined.push_back(p.underline);
    EXPECT_EQ(underlined, (std::vector<bool>{false, false, true, false, false}));
}

// Five title lines and 62 counted lines would not fit: the page breaks when no line fits.
TEST(PrintList, PagesAfterATitleBreakWhenFullAndNothingRunsPastTheBottom) {
    RecordingPrinter printer(15000, 240);
    TestList list = Numbered(200);
    PrintListBox(printer, list, Tabs, Title, false, false);
    EXPECT_EQ(LinesBeforeFoot(printer, 2), 5 + 57);
    EXPECT_EQ(printer.textsOnPage(2).last(), QStringLiteral("Page - 2"));
    EXPECT_EQ(printer.textsOnPage(3).at(5), QStringLiteral("L%1").arg(62 + 57 + 1));
    for (const PrintedText& p : printer.printed)
        EXPECT_LE(p.y + 240, 15000) << qPrintable(p.text);
}

TEST(PrintList, TitleWithoutLineBreaksHasNoUnderline) {
    RecordingPrinter printer;
    PrintTitle(printer, QStringLiteral("Meal Compiled - Monday"));
    ASSERT_EQ(printer.printed.size(), 1u);
    EXPECT_FALSE(printer.printed[0].underline);
}

TEST(PrintList, RuleLineBreaksThePageAndIsNotPrinted) {
    RecordingPrinter printer;
    TestList list;
    list.addLine("day one");
    list.addLine(RuleLine);
    list.addLine("day two");
    PrintListBox(printer, list, Tabs, Title, false, false);
    EXPECT_EQ(printer.textsOnPage(1), (QStringList{"day one", "Page - 1"}));
    EXPECT_EQ(printer.textsOnPage(2), (QStringList{"Report", "C:\\db\\Nutrition.mdb", "Printed - now", "", "",
                                                   "day two", "Page - 2"}));
    EXPECT_FALSE(printer.texts().contains(RuleLine));
}

TEST(PrintList, EmptyListPrintsOnePageWithOnlyTheFoot) {
    RecordingPrinter printer;
    TestList list;
    EXPECT_EQ(PrintListBox(printer, list, Tabs, Title, false, true), PrintJob::Sent);
    EXPECT_EQ(printer.texts(), QStringList{"Page - 1"});
    EXPECT_EQ(printer.newPages, 0);
    EXPECT_EQ(printer.jobs, 1);
}

TEST(PrintList, SelectedOnlyWithNoSelectionStartsNoJob) {
    RecordingPrinter printer;
    TestList list = Numbered(5);
    EXPECT_EQ(PrintListBox(printer, list, Tabs, Title, true, true), PrintJob::None);
    EXPECT_TRUE(printer.printed.empty());
    EXPECT_EQ(printer.jobs, 0);
    EXPECT_EQ(printer.newPages, 0);
}

TEST(PrintList, JobThePrinterRefusesIsReportedFailed) {
    RecordingPrinter printer;
    printer.failJobs = true;
    TestList list = Numbered(3);
    EXPECT_EQ(PrintListBox(printer, list, Tabs, Title, false, true), PrintJob::Failed);
    EXPECT_EQ(printer.jobs, 1);
}

TEST(PrintList, SelectedOnlyPrintsTheSelectedLines) {
    RecordingPrinter printer;
    TestList list = Numbered(5);
    list.selected = {1, 3};
    PrintListBox(printer, list, Tabs, Title, true, true);
    EXPECT_EQ(printer.texts(), (QStringList{"L2", "L4", "Page - 1"}));
}

// The count of an earlier job must not shorten the next job's first page.
TEST(PrintList, PageLineCountStartsAtZeroForEveryJob) {
    RecordingPrinter printer(15000, 240);
    TestList shortList = Numbered(30);
    PrintListBox(printer, shortList, Tabs, Title, false, false);
    TestList longList = Numbered(100);
    PrintListBox(printer, longList, Tabs, Title, false, false);
    EXPECT_EQ(LinesBeforeFoot(printer, 1), 62);
}

struct StyleCase {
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
    PrintListBox(printer, list, Tabs, Title, false, c.useStyles);
    const PrintedText& styled = printer.printed.at(0);
    EXPECT_EQ(styled.bold, c.bold);
    EXPECT_EQ(styled.underline, c.underline);
    EXPECT_EQ(styled.colour, c.colour);
    const PrintedText& plain = printer.printed.at(1);
    EXPECT_FALSE(plain.bold);
    EXPECT_FALSE(plain.underline);
    EXPECT_EQ(plain.colour, 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, PrintListStyles,
                         ::testing::Values(StyleCase{17, true, true, false, 65280},     // bold green
                                           StyleCase{12, true, false, false, 16711680}, // red then blue: blue
                                           StyleCase{4, true, false, false, 255},
                                           StyleCase{3, true, true, true, 0},
                                           StyleCase{17, false, false, false, 0})); // a meal: all black

TEST(PrintList, LineStyleStaysForItsPageFootAndTheNextTitle) {
    RecordingPrinter printer(15000, 240);
    TestList list = Numbered(61); // the 62nd line is the one that breaks the page
    list.addLine("breaks the page", LineStyle::Bold | LineStyle::Green);
    list.addLine("next");
    PrintListBox(printer, list, Tabs, Title, false, true);
    const QStringList page1 = printer.textsOnPage(1);
    ASSERT_EQ(page1.last(), QStringLiteral("Page - 1"));
    for (const PrintedText& p : printer.printed) {
        if (p.text == QStringLiteral("Page - 1") || (p.page == 2 && p.text == QStringLiteral("Report"))) {
            EXPECT_EQ(p.colour, 65280) << qPrintable(p.text);
        }
    }
}

TEST(PrintList, ColumnsGoToTheirPositionsOnOneLine) {
    RecordingPrinter printer(15000, 240, 11000, 100);
    printer.setCurrentY(480);
    PrintTabbedLine(printer, QStringLiteral("a\tbb\tc\textra"), {1000, 2000, 4000});
    ASSERT_EQ(printer.printed.size(), 4u);
    EXPECT_DOUBLE_EQ(printer.printed[0].x, 1000);
    EXPECT_DOUBLE_EQ(printer.printed[1].x, 2000);
    EXPECT_DOUBLE_EQ(printer.printed[2].x, 4000);
    // A column beyond the last position follows the one before, a space apart.
    EXPECT_DOUBLE_EQ(printer.printed[3].x, 4000 + 100 + 100);
    for (const PrintedText& p : printer.printed)
        EXPECT_DOUBLE_EQ(p.y, 480);
    EXPECT_DOUBLE_EQ(printer.currentY(), 720);
}

TEST(PrintList, EmptyTextPrintsNothingButAnEmptyReportLineTakesALine) {
    RecordingPrinter printer;
    PrintTabbedLine(printer, QString(), Tabs);
    EXPECT_TRUE(printer.printed.empty());
    EXPECT_DOUBLE_EQ(printer.currentY(), 0);

    PrintReportLine(printer, QString(), Title, Tabs, 60, {}, false);
    ASSERT_EQ(printer.printed.size(), 1u);
    EXPECT_EQ(printer.printed[0].text, QStringLiteral(" "));
    EXPECT_DOUBLE_EQ(printer.currentY(), 240);
}
