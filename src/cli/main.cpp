// glymora-cli: the diary's reports, import, export, deletes and classification for terminals and
// scripts.
#include "base/OutputFile.h"
#include "base/Settings.h"
#include "cli/ClassifyCommand.h"
#include "cli/DeleteCommand.h"
#include "cli/ExportCommand.h"
#include "cli/ImportCommand.h"
#include "cli/Options.h"
#include "cli/ReportCommand.h"
#include "cli/SettingsCommand.h"
#include "cli/SyncCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

int Usage() {
    std::fputs(CliUsage(), stderr);
    return 2;
}

// [--db PATH] COMMAND WORDS...: the options before the command are the program's, the words
// after it the command's.
struct CommandLine {
    std::optional<QString> databasePath;
    QString command;
    QStringList words;
};

std::optional<CommandLine> ReadCommandLine(const QStringList& args) {
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption db(QStringLiteral("db"), QString(), QStringLiteral("path"));
    if (ParseWords(parser, {db}, args)) return std::nullopt;
    CommandLine line;
    if (parser.isSet(db)) {
        QString path;
        if (!SingleValue(parser, db, path)) return std::nullopt;
        line.databasePath = path;
    }
    line.words = parser.positionalArguments();
    if (line.words.isEmpty()) return std::nullopt;
    line.command = line.words.takeFirst();
    return line;
}

} // namespace

// The command; main then checks that what it printed reached standard output.
static int RunCommandLine(int argc, char** argv) {
    // The command decides the application: printing needs fonts and paint devices.
    QStringList raw;
    for (int i = 1; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    const std::optional<CommandLine> early = ReadCommandLine(raw);
    const bool printing = early && early->command == QLatin1String("print");
    if (printing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (printing)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);

    // Read again: the application may have taken its own options out of the arguments. File names
    // keep their bytes, whatever they are.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << output::NameFromArgument(argv[i]);
    const std::optional<CommandLine> line = ReadCommandLine(args);
    if (!line) return Usage();
    if (line->command == QLatin1String("settings")) return RunSettingsCommand(line->words);
    QString databasePath;
    if (line->databasePath) {
        // Kept with its bytes: the store opens it by them, and outputs are compared with it.
        databasePath = *line->databasePath;
    } else {
        databasePath = settings::DeveloperDatabasePath();
        // The default place may not exist yet; the database file itself is created on first open.
        QDir().mkpath(QFileInfo(databasePath).absolutePath());
    }
    const QString& command = line->command;
    if (command == QLatin1String("report"))
        return RunReportCommand(ReportAction::Show, databasePath, line->words);
    if (command == QLatin1String("print"))
        return RunReportCommand(ReportAction::Print, databasePath, line->words);
    if (command == QLatin1String("import")) return RunImportCommand(databasePath, line->words);
    if (command == QLatin1String("export")) return RunExportCommand(databasePath, line->words);
    if (command == QLatin1String("delete")) return RunDeleteCommand(databasePath, line->words);
    if (command == QLatin1String("classify")) return RunClassifyCommand(databasePath, line->words);
    if (command == QLatin1String("sync")) return RunSyncCommand(databasePath, line->words);
    return Usage();
}

int main(int argc, char** argv) {
    // Past the file-size limit a write then fails with EFBIG and is reported like any failed write,
    // instead of the signal ending the program with its temporary files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    int code = RunCommandLine(argc, argv);
    const QString lost = output::CloseStandardOutput();
    if (!lost.isEmpty()) {
        std::fprintf(stderr, "glymora-cli: The output is incomplete: %s.\n",
                     output::NativeName(lost).constData());
        if (code == 0) code = 1;
    }
    return code;
}
