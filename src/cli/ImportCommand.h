// glymora-cli import FILE [--after "DD/MM/YYYY HH:MM" | --all]
#pragma once

#include <QString>
#include <QStringList>

// Returns the process exit code: 0 done, 1 refused or engine error, 2 bad arguments.
int RunImportCommand(const QString& databasePath, const QStringList& args);
