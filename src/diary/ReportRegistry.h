// The reports by name, for the command line: each fills a list as the window's menu item does.
#pragma once

#include "base/Printer.h"
#include "report/Report.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace diary {

struct NamedReport {
    QString name;
    std::function<ReportOutput(const ReportContext&, ReportSink&)> run;
    // A report with a page of its own prints that instead of its lines; true when the job went.
    std::function<bool(const ReportContext&, Printer&)> printPage = {};
};

const std::vector<NamedReport>& Reports();
// nullptr when no report has that name.
const NamedReport* FindReport(const QString& name);
QStringList ReportNames();

} // namespace diary
