// The glucose profile as one page through the printer: header, statistics, time in ranges, the
// 24-hour profile, the last days in small panels and the variability table.
#pragma once

#include "base/Printer.h"
#include "diary/GlucoseProfile.h"
#include "diary/ReadingSeries.h"

namespace diary {

// Draws the page at the top of the printer's current page; does not end the job.
// rangeText: the range the page is for, as the header shows it; doses: those the daily panels
// mark, the meals' own among them.
void DrawGlucoseProfilePage(Printer& printer, const GlucoseProfile& profile, const GlucoseOptions& options,
                            const QString& rangeText, const std::vector<ChartDose>& doses = {});

// The profile of the context's filter range, printed as one job. False when the job failed.
bool PrintGlucoseProfile(const ReportContext& context, Printer& printer);

// "35 min", "16 h 55 min": the time per day a share of time (%) stands for.
QString MinutesPerDay(double percent);

} // namespace diary
