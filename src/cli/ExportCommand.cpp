#include "cli/ExportCommand.h"

#include "base/OutputFile.h"
#include "cli/Options.h"
#include "exchange/Export.h"
#include "report/Report.h"

#include <QDate>
#include <cstdio>
#include <exception>

namespace {

const char* const ExportUsage =
    "usage: glymora-cli [--db PATH] export readings|meals|doses FILE [--from DD/MM/YYYY --to DD/MM/YYYY]\n";

int BadArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli: %s\n%s", qPrintable(why), ExportUsage);
    return 2;
}

} // namespace

int RunExportCommand(const QString& databasePath, const QStringList& args) {
    const QCommandLineOption fromOption(QStringLiteral("from"), QString(), QStringLiteral("date"));
    const QCommandLineOption toOption(QStringLiteral("to"), QString(), QStringLiteral("date"));
    const QString needsDate = QStringLiteral(" needs one date");
    QCommandLineParser parser;
    if (const auto refused = ParseWords(parser, {fromOption, toOption}, args)) {
        if (*refused == QLatin1String("--from") || *refused == QLatin1String("--to"))
            return BadArguments(*refused + needsDate);
        return BadArguments(QStringLiteral("unexpected argument ") + *refused);
    }
    QString from, to;
    if (!SingleValue(parser, fromOption, from)) return BadArguments(QStringLiteral("--from") + needsDate);
    if (!SingleValue(parser, toOption, to)) return BadArguments(QStringLiteral("--to") + needsDate);
    const QStringList words = parser.positionalArguments();
    if (words.size() > 2) return BadArguments(QStringLiteral("unexpected argument ") + words[2]);
    const QString what = words.value(0);
    const QString file = words.value(1);
    if (what != QLatin1String("readings") && what != QLatin1String("meals") && what != QLatin1String("doses"))
        return BadArguments(QStringLiteral("export readings, meals or doses"));
    if (file.isEmpty()) return BadArguments(QStringLiteral("export needs a FILE"));
    if (from.isEmpty() != to.isEmpty()) return BadArguments(QStringLiteral("--from and --to go together"));
    if (!from.isEmpty() && (!IsDayFirstDate(from) || !IsDayFirstDate(to)))
        return BadArguments(QStringLiteral("dates are written DD/MM/YYYY"));

    try {
        const QString clause = BuildFilterClause(from, to);
        QString said;
        if (what == QLatin1String("readings")) {
            const auto done = csvexport::ExportReadings(databasePath, clause, file);
            said =
                csvexport::ReadingsExportedMessage(done) + QStringLiteral(" to ") + file + QLatin1Char('\n');
        } else if (what == QLatin1String("doses")) {
            const auto done = csvexport::ExportDoses(databasePath, clause, file);
            said = QStringLiteral("%1 doses exported to %2\n").arg(done.rows).arg(file);
        } else {
            const auto done = csvexport::ExportMeals(databasePath, clause, file);
            said = csvexport::MealsExportedMessage(done) + QStringLiteral(" to ") + file + QLatin1Char('\n');
        }
        // The name as it was given, byte for byte.
        return output::PrintOut(output::NativeName(said)) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glymora-cli: %s\n",
                     output::NativeName(QString::fromUtf8(error.what())).constData());
    }
    return 1;
}
