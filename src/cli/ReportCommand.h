// glymora-cli report|print NAME [--from DD/MM/YYYY --to DD/MM/YYYY] [--styles] [--pdf FILE]
#pragma once

#include <QString>
#include <QStringList>

enum class ReportAction { Show, Print };

// Returns the process exit code: 0 done, 1 engine or print error, 2 bad arguments.
int RunReportCommand(ReportAction action, const QString& databasePath, const QStringList& args);

// The usage text of the whole program.
const char* CliUsage();
