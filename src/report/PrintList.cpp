#include "report/PrintList.h"

#include "ui/core/Values.h"

#include <QStringList>
#include <cmath>
#include <limits>

namespace {

// Lines printed on the current page; it outlives a job but each job resets it (see PrintListBox).
int pageLineCount = 0;

constexpr int Red = 255;
constexpr int Green = 65280;
constexpr int Blue = 16711680;

void PrintPageFoot(Printer& printer) {
    printer.setCurrentY(printer.scaleHeight() - printer.textHeight(QStringLiteral("I")));
    printer.print(QStringLiteral("Page - ") + QString::number(printer.page()));
}

void BreakPage(Printer& printer, const QString& title) {
    pageLineCount = 0;
    PrintPageFoot(printer);
    printer.newPage();
    PrintTitle(printer, title);
}

int LinesPerPage(const Printer& printer) {
    const double lineHeight = printer.textHeight(QStringLiteral("I"));
    if (!(lineHeight > 0)) return std::numeric_limits<int>::max() - 1;
    const double lines = values::RoundHalfEven((printer.scaleHeight() - printer.currentY()) / lineHeight - 3);
    if (lines >= double(std::numeric_limits<int>::max() - 1)) return std::numeric_limits<int>::max() - 1;
    if (lines <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return int(lines);
}

} // namespace

PrintJob PrintListBox(Printer& printer, const ReportList& list, const std::vector<double>& printTabs,
                      const QString& title, bool selectedOnly, bool useStyles) {
    const int linesPerPage = LinesPerPage(printer);
    const int count = list.count();
    if (selectedOnly) {
        bool any = false;
        for (int i = 0; i < count && !any; ++i)
            any = list.isSelected(i);
        if (!any) return PrintJob::None;
    }
    // A job's first page must not depend on where an earlier job stopped.
    pageLineCount = 0;
    for (int i = 0; i < count; ++i) {
        if (selectedOnly && !list.isSelected(i)) continue;
        PrintReportLine(printer, list.text(i), title, printTabs, linesPerPage, list.style(i), useStyles);
    }
    PrintPageFoot(printer);
    return printer.endDoc() ? PrintJob::Sent : PrintJob::Failed;
}

void PrintReportLine(Printer& printer, const QString& line, const QString& title,
                     const std::vector<double>& printTabs, int linesPerPage, LineStyles style,
                     bool useStyles) {
    if (useStyles) {
        if (style.testFlag(LineStyle::Bold)) printer.setBold(true);
        if (style.testFlag(LineStyle::Underline)) printer.setUnderline(true);
        if (style.testFlag(LineStyle::Red)) printer.setForeColor(Red);
        if (style.testFlag(LineStyle::Blue)) printer.setForeColor(Blue);
        if (style.testFlag(LineStyle::Green)) printer.setForeColor(Green);
    }
    if (line == RuleLine) {
        BreakPage(printer, title);
    } else {
        PrintTabbedLine(printer, line.isEmpty() ? QStringLiteral(" ") : line, printTabs);
        // The title lines after a break are not counted, so a page could run past its bottom:
        // a page that has no room for another line breaks as a full count does.
        const bool full =
            printer.currentY() + printer.textHeight(QStringLiteral("I")) > printer.scaleHeight() + 0.5;
        if (pageLineCount <= linesPerPage && !full)
            ++pageLineCount;
        else
            BreakPage(printer, title);
    }
    printer.setBold(false);
    printer.setUnderline(false);
    printer.setForeColor(0);
}

void PrintTabbedLine(Printer& printer, const QString& line, const std::vector<double>& printTabs) {
    if (line.isEmpty()) return;
    double y = values::RoundHalfEven(printer.currentY());
    const QStringList columns = line.split(QLatin1Char('\t'));
    double nextFree = 0; // where a column beyond the last position goes: after the one before
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const double x = size_t(i) < printTabs.size() ? printTabs[size_t(i)] : nextFree;
        printer.setCurrentX(x);
        printer.setCurrentY(y);
        const int page = printer.page();
        printer.print(columns[i]);
        // A printer that moved the column to a new page by itself keeps the rest of the line with it.
        if (printer.page() != page) y = printer.currentY() - printer.textHeight(columns[i]);
        nextFree = x + printer.textWidth(columns[i]) + printer.textWidth(QStringLiteral(" "));
    }
}

void PrintTitle(Printer& printer, const QString& title) {
    if (title.isEmpty()) return;
    const QStringList parts = title.split(QStringLiteral("\r\n"));
    const qsizetype n = parts.size();
    for (qsizetype k = 1; k <= n; ++k) {
        const bool underlined = k + 1 == n - 1;
        if (underlined) printer.setUnderline(true);
        printer.print(parts[k - 1]);
        if (underlined) printer.setUnderline(false);
    }
}
