// Printing a list of report lines: columns at their positions, styles, the title and column
// heading on every page, and pages numbered "Page n of m". A diary day is kept on one page
// when it fits.
#pragma once

#include "base/Printer.h"
#include "base/ReportList.h"

#include <QString>
#include <functional>
#include <vector>

// The 57 "=" characters that close a diary day; printed as the end of a block kept together.
inline const QString RuleLine = QString(57, QLatin1Char('='));

// What became of a job: none when only selected lines were asked for and none is selected.
enum class PrintJob { None, Sent, Failed, Cancelled };

// Told after each page is printed (1-based, of pages); returns false to stop the job.
using PrintProgress = std::function<bool(int page, int pages)>;

// Prints the list as one job on the printer (lines of the list's selection only, when asked).
// A line is printed at its own print positions, or at printTabs when it has none.
PrintJob PrintListBox(Printer& printer, const ReportList& list, const std::vector<double>& printTabs,
                      const QString& title, bool selectedOnly, bool useStyles,
                      const PrintProgress& progress = {});

// The lines of each page of the job, by list index, as PrintListBox puts them.
std::vector<std::vector<int>> PaginateList(const Printer& printer, const ReportList& list,
                                           const QString& title, bool selectedOnly);

// One line's columns at their positions on the current line; a column wider than the room
// before the next one (or the page's edge) is cut with an ellipsis.
void PrintTabbedLine(Printer& printer, const QString& line, const std::vector<double>& printTabs);
// The title block, one line per part; the "Printed - " part of a five-part block underlined.
void PrintTitle(Printer& printer, const QString& title);
// The text cut to width with an ellipsis; the text itself when it fits.
QString FitToWidth(const Printer& printer, const QString& text, double width);
