// Printing a list of report lines: columns at fixed positions, styles, page feet and titles.
#pragma once

#include "ui/core/Printer.h"
#include "ui/core/ReportList.h"

#include <QString>
#include <vector>

// The 57 "=" characters that close a diary day; printed as a page break.
inline const QString RuleLine = QString(57, QLatin1Char('='));

// Prints the list as one job on the printer (lines of the list's selection only, when asked).
void PrintListBox(Printer& printer, const ReportList& list, const std::vector<double>& printTabs,
                  const QString& title, bool selectedOnly, bool useStyles);
void PrintReportLine(Printer& printer, const QString& line, const QString& title,
                     const std::vector<double>& printTabs, int linesPerPage, qint32 style, bool useStyles);
void PrintTabbedLine(Printer& printer, const QString& line, const std::vector<double>& printTabs);
void PrintTitle(Printer& printer, const QString& title);

// The page line count that lives across jobs; reset at every page break and at each job's start.
int PageLineCount();
void ResetPageLineCount();
