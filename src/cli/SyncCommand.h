// glymora-cli sync nightscout --url URL (--secret-file FILE | --token-file FILE) [--from DD/MM/YYYY]
#pragma once

#include <QString>
#include <QStringList>

// Returns the process exit code: 0 done, 1 the server or the diary failed, 2 bad arguments.
int RunSyncCommand(const QString& databasePath, const QStringList& args);
