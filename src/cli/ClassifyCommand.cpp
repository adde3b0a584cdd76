/*
 * Proposes classifications for the readings of a required date range, prints them one per line,
 * and stores them unless --dry-run is given. Arguments are checked first and a bad one ends with
 * the usage text and exit code 2 before the diary is touched. The list that was printed is the one
 * handed to the store, so the lines match what is submitted.
 */
#include "cli/ClassifyCommand.h"

#include "base/Settings.h"
#include "cli/Options.h"
#include "diary/Classify.h"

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
    const RangeOptions rangeOptions;
    const QCommandLineOption dryRunOption(QStringLiteral("dry-run"));
    QCommandLineParser parser;
    if (const auto refused = ParseWords(parser, {rangeOptions.from, rangeOptions.to, dryRunOption}, args)) {
        // A refused word that belongs to the range options gets their own message; another is
        // reported as unexpected.
        if (const auto why = RangeOptions::RefusedWord(*refused)) return BadArguments(*why);
        return BadArguments(QStringLiteral("unexpected argument ") + *refused);
    }
    if (!parser.positionalArguments().isEmpty())
        return BadArguments(QStringLiteral("unexpected argument ") + parser.positionalArguments().front());
    QString why;
    // The true makes the range compulsory: without both a message in `why` and no range come back,
    // and nothing is read.
    const std::optional<DateRange> range = rangeOptions.read(parser, true, why);
    if (!range) return BadArguments(why);

    try {
        const QString days = RangeText(*range);
        const std::vector<diary::Proposal> proposal = diary::ProposeClassification(databasePath, *range);
        // Finding nothing to classify is a success and ends with code 0.
        if (proposal.empty()) {
            std::printf("%s\n", qPrintable(diary::NothingToClassifyMessage(days)));
        } else {
            const GlucoseUnit units = settings::Glucose().units;
            for (const diary::Proposal& p : proposal)
                std::printf("%s\n", qPrintable(diary::ProposalLine(p, units)));
            const int count = int(proposal.size());
            // The dry run counts the proposals; the real run reports the figure that the store
            // returns.
            if (parser.isSet(dryRunOption))
                std::printf("%s would be classified (%s); --dry-run stored nothing\n",
                            qPrintable(count == 1 ? QStringLiteral("1 reading")
                                                  : QStringLiteral("%1 readings").arg(count)),
                            qPrintable(days));
            else
                std::printf("%s\n", qPrintable(diary::ClassifiedMessage(
                                        diary::StoreClassification(databasePath, proposal), days)));
        }
        // Output is buffered, so a failed write, such as to a full disk, may show up only at the
        // flush; it then gives code 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glymora-cli classify: %s\n", error.what());
    }
    return 1;
}
