// Runs glymora-cli with arguments and collects its exit code and output.
#pragma once

#include <QString>
#include <QStringList>

struct CliRun {
    int code = -1; // -1 when it crashed or did not finish in a minute
    QString out;
    QString err;
};

CliRun RunCli(const QStringList& args);
