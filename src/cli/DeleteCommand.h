// glymora-cli delete: removes the readings of a date range, a range being required.
#pragma once

#include <QString>
#include <QStringList>

int RunDeleteCommand(const QString& databasePath, const QStringList& args);
