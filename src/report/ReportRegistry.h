// The reports by name, for the command line: each fills a list as the window's menu item does.
#pragma once

#include "report/Report.h"

#include <QString>
#include <QStringList>
#include <functional>

struct NamedReport {
    QString name;
    std::function<ReportOutput(const ReportContext&, ReportList&)> run;
};

const std::vector<NamedReport>& Reports();
// nullptr when no report has that name.
const NamedReport* FindReport(const QString& name);
QStringList ReportNames();
