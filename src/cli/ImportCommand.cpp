#include "cli/ImportCommand.h"

#include "report/MeterImport.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace {

const char* const usage =
    "usage: glymora-cli [--db PATH] import FILE [--after \"DD/MM/YYYY HH:MM\" | --all]\n";

int badArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli import: %s\n%s", qPrintable(why), usage);
    return 2;
}

void printError(const QString& text) {
    std::fprintf(stderr, "glymora-cli import: %s\n", qPrintable(text));
}

} // namespace

int RunImportCommand(const QString& databasePath, const QStringList& args) {
    QString file;
    std::optional<QString> after;
    bool all = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--all")) {
            all = true;
        } else if (arg == QLatin1String("--after")) {
            if (i + 1 >= args.size()) return badArguments(QStringLiteral("--after needs a date and time"));
            after = args[++i];
        } else if (arg.startsWith(QLatin1String("--after="))) {
            after = arg.mid(8);
        } else if (arg.startsWith(QLatin1String("--")) && arg.size() > 2) {
            return badArguments(QStringLiteral("unknown option %1").arg(arg));
        } else if (file.isEmpty()) {
            file = arg;
        } else {
            return badArguments(QStringLiteral("one meter file only"));
        }
    }
    if (file.isEmpty()) return badArguments(QStringLiteral("no meter file given"));
    if (all && after) return badArguments(QStringLiteral("--after and --all exclude each other"));
    if (databasePath.isEmpty()) return badArguments(QStringLiteral("no database path"));

    meterimport::ImportOptions options;
    if (after) {
        if (after->trimmed().isEmpty() || !meterimport::ParseLowerBound(*after, options.after))
            return badArguments(QStringLiteral("--after \"%1\" is not a date and time").arg(*after));
    }

    try {
        if (!meterimport::MeterFileExists(file)) {
            printError(meterimport::FileMissingMessage);
            return 1;
        }
        // The bound the window would propose: the latest stored reading, to the minute.
        if (!all && !after)
            meterimport::ParseLowerBound(meterimport::ProposedLowerBound(databasePath), options.after);
        const meterimport::ImportResult result = meterimport::ImportMeterFile(databasePath, file, options);
        std::printf("%s\n", qPrintable(meterimport::ImportReport(result, QStringLiteral("\n"))));
        return 0;
    } catch (const meterimport::ImportRefused& refused) {
        const QString message = refused.message();
        printError(message + (message.endsWith(u'.') ? QStringLiteral(" No readings were added.")
                                                     : QStringLiteral("; no readings were added")));
    } catch (const std::exception& error) {
        printError(QString::fromUtf8(error.what()));
    }
    return 1;
}
