// The blood-sugar reports: the basic listing (and its plain printout of all readings), the daily
// analysis around meals and overnight, and the plain and time-weighted means.
#pragma once

#include "report/PrintList.h"
#include "report/Report.h"

// Every reading of the filter range, coloured low / in range / high. Replaces the list.
ReportOutput DisplayBasicBloodSugar(const ReportContext& context, ReportSink& list);
// The style the listing gives a reading: red below 4, green above 8, blue between (mmol/L, as
// the units show them).
LineStyles LevelStyle(double mmol, GlucoseUnit units = GlucoseUnit::MmolPerL);
// The readings before and after each meal, latest day first. Replaces the list.
ReportOutput DisplayDailyAnalysis(const ReportContext& context, ReportSink& list);
// The mean and the time-weighted mean of the filter range, appended below the list.
ReportOutput DisplayStats(const ReportContext& context, ReportSink& list);

// Every reading in the database, whatever the filter, as the listing prints them: coloured,
// under its column heading on every page.
PrintJob PrintBasicBloodSugar(const ReportContext& context, Printer& printer,
                              const PrintProgress& progress = {});
