/*
 * Starts the program at GLYMORA_CLI_PATH as a child process, waits up to 60 seconds, and turns its
 * exit status and both output streams into a CliRun.
 */
#include "support/CliRun.h"

#include <QProcess>

CliRun RunCli(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral(GLYMORA_CLI_PATH), args);
    CliRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        // Still holds the defaults, code -1 and empty texts, whatever the child had printed.
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
