// glymora-cli classify --from DD/MM/YYYY --to DD/MM/YYYY [--dry-run]
#pragma once

#include <QString>
#include <QStringList>

// Returns the process exit code: 0 done, 1 engine error, 2 bad arguments.
int RunClassifyCommand(const QString& databasePath, const QStringList& args);
