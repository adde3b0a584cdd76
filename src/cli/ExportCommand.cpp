#include "cli/ExportCommand.h"

#include "report/Export.h"
#include "report/Report.h"

#include <QDate>
#include <cstdio>
#include <exception>

namespace {

const char* const ExportUsage =
    "usage: glymora-cli [--db PATH] export readings|meals FILE [--from DD/MM/YYYY --to DD/MM/YYYY]\n";

int BadArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli: %s\n%s", qPrintable(why), ExportUsage);
    return 2;
}

bool IsDayFirstDate(const QString& text) {
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy")).isValid();
}

} // namespace

int RunExportCommand(const QString& databasePath, const QStringList& args) {
    QString what, file, from, to;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const auto value = [&](QString& into) {
            if (i + 1 >= args.size() || !into.isEmpty()) return false;
            into = args[++i];
            return !into.isEmpty();
        };
        if (arg == QLatin1String("--from")) {
            if (!value(from)) return BadArguments(QStringLiteral("--from needs one date"));
        } else if (arg == QLatin1String("--to")) {
            if (!value(to)) return BadArguments(QStringLiteral("--to needs one date"));
        } else if (arg.startsWith(QLatin1String("--")) || !file.isEmpty()) {
            return BadArguments(QStringLiteral("unexpected argument ") + arg);
        } else if (what.isEmpty()) {
            what = arg;
        } else {
            file = arg;
        }
    }
    if (what != QLatin1String("readings") && what != QLatin1String("meals"))
        return BadArguments(QStringLiteral("export readings or meals"));
    if (file.isEmpty()) return BadArguments(QStringLiteral("export needs a FILE"));
    if (from.isEmpty() != to.isEmpty()) return BadArguments(QStringLiteral("--from and --to go together"));
    if (!from.isEmpty() && (!IsDayFirstDate(from) || !IsDayFirstDate(to)))
        return BadArguments(QStringLiteral("dates are written DD/MM/YYYY"));

    try {
        const QString clause = BuildFilterClause(from, to);
        if (what == QLatin1String("readings")) {
            const auto done = csvexport::ExportReadings(databasePath, clause, file);
            std::printf("%d readings exported to %s\n", done.rows, qPrintable(file));
        } else {
            const auto done = csvexport::ExportMeals(databasePath, clause, file);
            std::printf("%d food lines of %d meals exported to %s\n", done.rows, done.meals,
                        qPrintable(file));
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glymora-cli: %s\n", error.what());
    }
    return 1;
}
