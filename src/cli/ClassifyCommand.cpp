#include "cli/ClassifyCommand.h"

#include "base/FilterClause.h"
#include "cli/Options.h"
#include "diary/Classify.h"

#include <QDate>
#include <cstdio>
#include <exception>

namespace {

const char* const ClassifyUsage =
    "usage: glymora-cli [--db PATH] classify --from DD/MM/YYYY --to DD/MM/YYYY [--dry-run]\n";

int BadArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli classify: %s\n%s", qPrintable(why), ClassifyUsage);
    return 2;
}

} // namespace

int RunClassifyCommand(const QString& databasePath, const QStringList& args) {
    const QCommandLineOption fromOption(QStringLiteral("from"), QString(), QStringLiteral("date"));
    const QCommandLineOption toOption(QStringLiteral("to"), QString(), QStringLiteral("date"));
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"));
    const QString needsDate = QStringLiteral(" needs one date");
    QCommandLineParser parser;
    if (const auto refused = ParseWords(parser, {fromOption, toOption, dryRunOption}, args)) {
        if (*refused == QLatin1String("--from") || *refused == QLatin1String("--to"))
            return BadArguments(*refused + needsDate);
        return BadArguments(QStringLiteral("unexpected argument ") + *refused);
    }
    QString from, to;
    if (!SingleValue(parser, fromOption, from)) return BadArguments(QStringLiteral("--from") + needsDate);
    if (!SingleValue(parser, toOption, to)) return BadArguments(QStringLiteral("--to") + needsDate);
    if (!parser.positionalArguments().isEmpty())
        return BadArguments(QStringLiteral("unexpected argument ") + parser.positionalArguments().front());
    if (from.isEmpty() || to.isEmpty())
        return BadArguments(QStringLiteral("--from and --to are both needed"));
    if (!IsDayFirstDate(from) || !IsDayFirstDate(to))
        return BadArguments(QStringLiteral("dates are written DD/MM/YYYY"));

    try {
        const QString clause = BuildFilterClause(from, to);
        const QString range = FilterRangeText(clause);
        const std::vector<diary::Proposal> proposal = diary::ProposeClassification(databasePath, clause);
        if (proposal.empty()) {
            std::printf("%s\n", qPrintable(diary::NothingToClassifyMessage(range)));
        } else {
            for (const diary::Proposal& p : proposal)
                std::printf("%s\n", qPrintable(diary::ProposalLine(p)));
            const int count = int(proposal.size());
            if (parser.isSet(dryRunOption))
                std::printf("%s would be classified (%s); --dry-run stored nothing\n",
                            qPrintable(count == 1 ? QStringLiteral("1 reading")
                                                  : QStringLiteral("%1 readings").arg(count)),
                            qPrintable(range));
            else
                std::printf("%s\n", qPrintable(diary::ClassifiedMessage(
                                        diary::StoreClassification(databasePath, proposal), range)));
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glymora-cli classify: %s\n", error.what());
    }
    return 1;
}
