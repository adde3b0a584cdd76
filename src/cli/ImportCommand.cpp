/*
 * Turns the words after import into options for the meter importer, runs it and prints its report.
 * The arguments are checked first, and a mistake in them ends with 2 before the meter file or the
 * database is touched; from then on a failure ends with 1. The lower bound for readings comes from
 * --after when given, is left unset by --all, and is otherwise taken from the stored readings.
 * Reasons go to standard error, so standard output carries only the report.
 */
#include "cli/ImportCommand.h"

#include "base/OutputFile.h"
#include "cli/Options.h"
#include "exchange/MeterImport.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace {

const char* const usage =
    "usage: glymora-cli [--db PATH] import FILE [--after \"DD/MM/YYYY HH:MM\" | --all] [--dates dmy|mdy]\n";

int badArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli import: %s\n%s", qPrintable(why), usage);
    return 2;
}

void printError(const QString& text) {
    std::fprintf(stderr, "glymora-cli import: %s\n", qPrintable(text));
}

} // namespace

int RunImportCommand(const QString& databasePath, const QStringList& args) {
    const QCommandLineOption allOption(QStringLiteral("all"));
    const QCommandLineOption afterOption(QStringLiteral("after"), QString(), QStringLiteral("date and time"));
    const QCommandLineOption datesOption(QStringLiteral("dates"), QString(), QStringLiteral("order"));
    QCommandLineParser parser;
    // ParseWords gives back the word as typed. An option left at the end without its value arrives
    // as plain "--after" or "--dates", which is why an exact comparison is enough to pick the
    // message.
    if (const auto refused = ParseWords(parser, {allOption, afterOption, datesOption}, args)) {
        if (*refused == QLatin1String("--after"))
            return badArguments(QStringLiteral("--after needs a date and time"));
        if (*refused == QLatin1String("--dates"))
            return badArguments(QStringLiteral("--dates needs dmy or mdy"));
        return badArguments(QStringLiteral("unknown option %1").arg(*refused));
    }
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) return badArguments(QStringLiteral("one meter file only"));
    // Without a positional word this is an empty string, so a missing name and an empty one are
    // refused by the same check below.
    const QString file = files.value(0);
    const bool all = parser.isSet(allOption);
    // The last --after counts.
    const std::optional<QString> after =
        parser.isSet(afterOption) ? std::optional<QString>(parser.value(afterOption)) : std::nullopt;
    if (file.isEmpty()) return badArguments(QStringLiteral("no meter file given"));
    if (all && after) return badArguments(QStringLiteral("--after and --all exclude each other"));
    if (databasePath.isEmpty()) return badArguments(QStringLiteral("no database path"));

    meterimport::ImportOptions options;
    options.keepKeys = false; // no undo here
    // Without --dates the options keep their own date order, and a file whose order cannot be told
    // ends in the DateOrderOpen handler below, which asks for the choice.
    if (parser.isSet(datesOption)) {
        const QString order = parser.value(datesOption);
        if (order == QLatin1String("dmy"))
            options.dates = meterimport::DateOrder::DayMonth;
        else if (order == QLatin1String("mdy"))
            options.dates = meterimport::DateOrder::MonthDay;
        else
            return badArguments(QStringLiteral("--dates \"%1\" is neither dmy nor mdy").arg(order));
    }
    if (after) {
        // ParseLowerBound writes the bound into options.after itself. Blank text is tested first,
        // so --after "" is refused here and can never pass as no bound.
        if (after->trimmed().isEmpty() || !meterimport::ParseLowerBound(*after, options.after))
            return badArguments(QStringLiteral("--after \"%1\" is not a date and time").arg(*after));
    }

    try {
        // Looked at before the bound is proposed and the import started, so a file with a problem
        // ends the command with no work on the database.
        if (const QString problem = meterimport::MeterFileProblem(file); !problem.isEmpty()) {
            // The seed's words say nothing of which file: the command line names it.
            printError(problem == meterimport::FileMissingMessage ? file + QStringLiteral(": ") + problem
                                                                  : problem);
            return 1;
        }
        // The bound the window would propose: the latest stored reading, to the minute.
        if (!all && !after)
            meterimport::ParseLowerBound(meterimport::ProposedLowerBound(databasePath), options.after);
        // With --all neither branch has set options.after, so it goes in as it was constructed.
        const meterimport::ImportResult result = meterimport::ImportMeterFile(databasePath, file, options);
        const QString report = meterimport::ImportReport(result, QStringLiteral("\n"),
                                                         QStringLiteral("use --all to import them"));
        // The import has already returned here. An exit code of 1 from a failed print therefore
        // does not mean that no readings were added.
        return output::PrintOut((report + '\n').toUtf8()) ? 0 : 1;
    } catch (const meterimport::DateOrderOpen& open) {
        printError(open.message() +
                   QStringLiteral(". Choose with --dates dmy or --dates mdy; no readings were added"));
    } catch (const meterimport::ImportRefused& refused) {
        const QString message = refused.message();
        // Joins the two sentences by how the message ends: "Bad file." becomes "Bad file. No
        // readings were added.", and "Bad file" becomes "Bad file; no readings were added".
        printError(message + (message.endsWith(u'.') ? QStringLiteral(" No readings were added.")
                                                     : QStringLiteral("; no readings were added")));
    } catch (const std::exception& error) {
        printError(QString::fromUtf8(error.what()));
    }
    // Reached from each of the handlers above, which print their reason and fall through.
    return 1;
}
