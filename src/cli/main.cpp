// glymora-cli: the diary's reports and import for terminals and scripts.
#include "cli/ExportCommand.h"
#include "cli/ImportCommand.h"
#include "cli/ReportCommand.h"
#include "ui/core/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

namespace {

int Usage() {
    std::fputs(CliUsage(), stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    // The command decides the application: printing needs fonts and paint devices.
    int first = 1;
    if (argc > 1 && QByteArray(argv[1]) == "--db") first = 3;
    const bool printing = argc > first && QByteArray(argv[first]) == "print";
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (printing)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    QStringList args = QCoreApplication::arguments().mid(1);
    QString databasePath;
    if (!args.isEmpty() && args.front() == QLatin1String("--db")) {
        if (args.size() < 2 || args[1].isEmpty()) return Usage();
        databasePath = args[1];
        args = args.mid(2);
    } else {
        databasePath = settings::DeveloperDatabasePath();
        // The default place may not exist yet; the database file itself is created on first open.
        QDir().mkpath(QFileInfo(databasePath).absolutePath());
    }
    if (args.isEmpty()) return Usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("report")) return RunReportCommand(ReportAction::Show, databasePath, args);
    if (command == QLatin1String("print")) return RunReportCommand(ReportAction::Print, databasePath, args);
    if (command == QLatin1String("import")) return RunImportCommand(databasePath, args);
    if (command == QLatin1String("export")) return RunExportCommand(databasePath, args);
    return Usage();
}
