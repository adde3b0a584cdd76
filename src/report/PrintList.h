// Printing a list of report lines: columns at fixed positions, styles, page feet and titles.
#pragma once

#include "ui/core/Printer.h"
#include "ui/core/ReportList.h"

#include <QString>
#include <vector>

// The 57 "=" characters that close a diary day; printed as a page break.
inline const QString RuleLine = QString(57, QLatin1Char('='));

// What became of a job: none when only selected lines were asked for and none is selected.
enum class PrintJob { None, Sent, Failed };

// Prints the list as one job on the printer (lines of the list's selection only, when asked).
PrintJob PrintListBox(Printer& printer, const ReportList& list, const std::vector<double>& printTabs,
                      const QString& title, bool selectedOnly, bool useStyles);
void PrintReportLine(Printer& printer, const QString& line, const QString& title,
                     const std::vector<double>& printTabs, int linesPerPage, LineStyles style,
                     bool useStyles);
void PrintTabbedLine(Printer& printer, const QString& line, const std::vector<double>& printTabs);
void PrintTitle(Printer& printer, const QString& title);
