// What every report gets from the main window, and what it leaves there for printing.
#pragma once

#include "base/FilterClause.h" // BuildFilterClause, for every report's caller
#include "base/ReportList.h"
#include "base/Settings.h"

#include <QString>
#include <vector>

struct ReportContext {
    QString databasePath;
    // "" (all data) or "where When > Cdate('dd/mm/yyyy') and When < Cdate('dd/mm/yyyy')".
    QString filterClause;
    // The filter bar's two boxes as they stand (the statistics line shows them).
    QString fromText;
    QString toText;
    // The window and the command line fill it from the settings; tests give their own.
    GlucoseOptions glucose = {};
};

struct ReportOutput {
    bool setsTitle = false;        // false: keep the window's previous title and positions
    QString title;                 // lines joined by "\r\n"
    std::vector<double> printTabs; // twips, column i at printTabs[i]
};

// A printout's title block: the heading, the database path, the date range, "Printed - " and the
// time, and two empty lines, joined by "\r\n".
QString TitleBlock(const QString& heading, const ReportContext& context);
// "From dd/mm/yyyy to dd/mm/yyyy", or "All dates" when the filter bar sets no range.
QString DateRangeLine(const ReportContext& context);
