// glymora-cli export readings|meals|doses FILE [--from DD/MM/YYYY --to DD/MM/YYYY]: the CSV exports.
#pragma once

#include <QString>
#include <QStringList>

// Returns the process exit code: 0 done, 1 engine or write error, 2 bad arguments.
int RunExportCommand(const QString& databasePath, const QStringList& args);
