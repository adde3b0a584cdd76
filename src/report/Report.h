// What every report gets from the main window, and what it leaves there for printing.
#pragma once

#include "base/DateRange.h"
#include "base/ReportList.h"
#include "base/Settings.h"

#include <QString>
#include <memory>
#include <vector>

namespace store {
class Database;
class Recordset;
enum class Cursor;
} // namespace store

struct ReportContext {
    QString databasePath;
    // The readings, meals and doses a report covers; all data by default.
    DateRange range;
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
// "From 24/12/2023 to 30/12/2023" (the last day in the range), or "All dates".
QString DateRangeLine(const ReportContext& context);

// A saved query with a When column (ExcelHistory, MealDetails), its rows in the range, in the
// query's order.
std::unique_ptr<store::Recordset> OpenInRange(store::Database& db, const QString& query,
                                              const DateRange& range, store::Cursor cursor);
// ExcelHistory's rows in the range latest first (the exact reverse, ties too), forward-only.
std::unique_ptr<store::Recordset> OpenReadingsLatestFirst(store::Database& db, const DateRange& range);
