#include "report/PrintList.h"

#include "base/Values.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

constexpr int Red = 255;
constexpr int Green = 65280;
constexpr int Blue = 16711680;

const QString Ellipsis = QStringLiteral("\u2026");

double LineHeight(const Printer& printer) {
    const double h = printer.textHeight(QStringLiteral("I"));
    return h > 0 ? h : 1;
}

int TitleLines(const QString& title) {
    return title.isEmpty() ? 0 : int(title.split(QStringLiteral("\r\n")).size());
}

// The column heading a page repeats above the line that starts it; none for the heading itself.
QString RepeatedHeading(const ReportList& list, int index) {
    const SharedStops stops = list.stops(index);
    if (!stops || stops->heading.isEmpty() || list.text(index) == stops->heading) return {};
    return stops->heading;
}

std::vector<double> PositionsOf(const ReportList& list, int index, const std::vector<double>& printTabs) {
    const SharedStops stops = list.stops(index);
    return stops && !stops->print.empty() ? stops->print : printTabs;
}

void ApplyStyle(Printer& printer, LineStyles style) {
    if (style.testFlag(LineStyle::Bold)) printer.setBold(true);
    if (style.testFlag(LineStyle::Underline)) printer.setUnderline(true);
    if (style.testFlag(LineStyle::Red)) printer.setForeColor(Red);
    if (style.testFlag(LineStyle::Blue)) printer.setForeColor(Blue);
    if (style.testFlag(LineStyle::Green)) printer.setForeColor(Green);
}

void PlainStyle(Printer& printer) {
    printer.setBold(false);
    printer.setUnderline(false);
    printer.setForeColor(0);
}

// Lays the lines out page by page. A block (the lines up to a rule) that does not fit on what
// is left of a page starts a new page when it fits on one; a longer block breaks where a page
// is full, but never right after a line kept with the next.
class Pager {
  public:
    Pager(const ReportList& list, int linesPerPage) : list_(list), perPage_(linesPerPage) {}

    void addBlock(const std::vector<int>& block) {
        if (block.empty()) return;
        const size_t lead = skipBlanks(block);
        const int length = int(block.size() - lead);
        if (!page_.empty() && length > room() && length <= capacity(block[lead])) finishPage();
        for (int line : block) {
            // No page starts with a blank line.
            if (page_.empty() && list_.text(line).isEmpty()) continue;
            if (!page_.empty() && room() <= 0) breakBefore();
            page_.push_back(line);
        }
    }

    std::vector<std::vector<int>> finish() {
        if (!page_.empty() || pages_.empty()) finishPage();
        return std::move(pages_);
    }

  private:
    // The first line of the block that is not blank (the first when all are).
    size_t skipBlanks(const std::vector<int>& block) const {
        size_t first = 0;
        while (first < block.size() && list_.text(block[first]).isEmpty())
            ++first;
        return first < block.size() ? first : 0;
    }
    int capacity(int firstLine) const {
        return std::max(1, perPage_ - (RepeatedHeading(list_, firstLine).isEmpty() ? 0 : 1));
    }
    int room() const { return page_.empty() ? perPage_ : capacity(page_.front()) - int(page_.size()); }
    void finishPage() {
        pages_.push_back(std::move(page_));
        page_.clear();
    }
    // The page is full: it ends at the last line that may end a page, and the rest goes on.
    void breakBefore() {
        size_t end = page_.size();
        while (end > 1 && list_.keepWithNext(page_[end - 1]))
            --end;
        if (end <= 1) end = page_.size();
        std::vector<int> rest(page_.begin() + qsizetype(end), page_.end());
        page_.resize(end);
        finishPage();
        for (int line : rest)
            if (!page_.empty() || !list_.text(line).isEmpty()) page_.push_back(line);
    }

    const ReportList& list_;
    const int perPage_;
    std::vector<int> page_;
    std::vector<std::vector<int>> pages_;
};

int LinesPerPage(const Printer& printer, const QString& title) {
    const double lines = std::floor(printer.scaleHeight() / LineHeight(printer));
    // A blank line and the page foot close every page.
    return std::max(1, int(std::min(lines, 1e6)) - 2 - TitleLines(title));
}

} // namespace

std::vector<std::vector<int>> PaginateList(const Printer& printer, const ReportList& list,
                                           const QString& title, bool selectedOnly) {
    Pager pager(list, LinesPerPage(printer, title));
    std::vector<int> block;
    const int count = list.count();
    for (int i = 0; i < count; ++i) {
        if (selectedOnly && !list.isSelected(i)) continue;
        if (list.text(i) == RuleLine) {
            pager.addBlock(block);
            block.clear();
        } else {
            block.push_back(i);
        }
    }
    pager.addBlock(block);
    return pager.finish();
}

PrintJob PrintListBox(Printer& printer, const ReportList& list, const std::vector<double>& printTabs,
                      const QString& title, bool selectedOnly, bool useStyles,
                      const PrintProgress& progress) {
    if (selectedOnly) {
        bool any = false;
        for (int i = 0; i < list.count() && !any; ++i)
            any = list.isSelected(i);
        if (!any) return PrintJob::None;
    }
    const auto pages = PaginateList(printer, list, title, selectedOnly);
    const int total = int(pages.size());
    for (int p = 0; p < total; ++p) {
        if (p > 0) printer.newPage();
        printer.setCurrentX(0);
        printer.setCurrentY(0);
        PrintTitle(printer, title);
        const std::vector<int>& lines = pages[size_t(p)];
        if (!lines.empty()) {
            const QString heading = RepeatedHeading(list, lines.front());
            if (!heading.isEmpty()) {
                if (useStyles) printer.setBold(true);
                PrintTabbedLine(printer, heading, PositionsOf(list, lines.front(), printTabs));
                PlainStyle(printer);
            }
        }
        for (int i : lines) {
            if (useStyles) ApplyStyle(printer, list.style(i));
            const QString& text = list.text(i);
            PrintTabbedLine(printer, text.isEmpty() ? QStringLiteral(" ") : text,
                            PositionsOf(list, i, printTabs));
            PlainStyle(printer);
        }
        printer.setCurrentY(printer.scaleHeight() - LineHeight(printer));
        printer.print(QStringLiteral("Page %1 of %2").arg(p + 1).arg(total));
        if (progress && !progress(p + 1, total)) {
            printer.abortDoc();
            return PrintJob::Cancelled;
        }
    }
    return printer.endDoc() ? PrintJob::Sent : PrintJob::Failed;
}

QString FitToWidth(const Printer& printer, const QString& text, double width) {
    if (printer.textWidth(text) <= width) return text;
    // The longest start of the text that fits with the ellipsis.
    qsizetype low = 0, high = text.size();
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (printer.textWidth(text.left(mid) + Ellipsis) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return low == 0 ? QString() : text.left(low).trimmed() + Ellipsis;
}

void PrintTabbedLine(Printer& printer, const QString& line, const std::vector<double>& printTabs) {
    if (line.isEmpty()) return;
    const double y = values::RoundHalfEven(printer.currentY());
    const QStringList columns = line.split(QLatin1Char('\t'));
    const double space = printer.textWidth(QStringLiteral(" "));
    double nextFree = 0; // where a column beyond the last position goes: after the one before
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const bool placed = size_t(i) < printTabs.size();
        const double x = placed ? printTabs[size_t(i)] : nextFree;
        // The room up to the next column's position, or to the page's edge.
        const bool nextPlaced = i + 1 < columns.size() && size_t(i + 1) < printTabs.size();
        const double end = nextPlaced ? printTabs[size_t(i + 1)] - space : printer.scaleWidth();
        const QString text = FitToWidth(printer, columns[i], std::max(0.0, end - x));
        printer.setCurrentX(x);
        printer.setCurrentY(y);
        printer.print(text);
        nextFree = x + printer.textWidth(text) + space;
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
