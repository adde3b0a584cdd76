/*
 * Maps fixed names to the functions that fill a report list, so a caller can pick a report by
 * text. Lookup and name listing both walk the one table in Reports(), so an entry added there
 * shows up in both, in table order.
 */
#include "diary/ReportRegistry.h"

#include "diary/GlucoseProfile.h"
#include "diary/GlucoseProfilePage.h"
#include "diary/InsulinLog.h"
#include "diary/RatioAdvisor.h"
#include "report/BloodSugarReports.h"
#include "report/Diary.h"
#include "report/GlucoseMetrics.h"

namespace diary {

const std::vector<NamedReport>& Reports() {
    // Built on the first call and never changed after, so pointers from FindReport stay valid.
    // Entries with only a name and a function leave printPage empty; test it before calling, as an
    // empty std::function throws.
    static const std::vector<NamedReport> reports = {
        {QStringLiteral("basic"), DisplayBasicBloodSugar},
        {QStringLiteral("daily"), DisplayDailyAnalysis},
        {QStringLiteral("stats"), DisplayStats},
        {QStringLiteral("summary-metrics"), GlucoseSummary},
        {QStringLiteral("diary"),
         [](const ReportContext& c, ReportSink& l) { return DisplayDiary(c, l, DiaryKind::Full); }},
        {QStringLiteral("summary"),
         [](const ReportContext& c, ReportSink& l) { return DisplayDiary(c, l, DiaryKind::Summary); }},
        {QStringLiteral("insulin"),
         [](const ReportContext& c, ReportSink& l) { return DisplayDiary(c, l, DiaryKind::Insulin); }},
        {QStringLiteral("agp"), GlucoseProfileReport, PrintGlucoseProfile},
        {QStringLiteral("doses"), DisplayDailyInsulin},
        {QStringLiteral("advisor"), advisor::RatioAdvisorReport},
    };
    return reports;
}

const NamedReport* FindReport(const QString& name) {
    // The match is exact, case included: "Daily" finds nothing where "daily" does.
    for (const NamedReport& report : Reports())
        if (report.name == name) return &report;
    return nullptr;
}

QStringList ReportNames() {
    QStringList names;
    for (const NamedReport& report : Reports())
        names << report.name;
    return names;
}

} // namespace diary
