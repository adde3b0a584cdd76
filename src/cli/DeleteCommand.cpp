/*
 * Deletes the readings of a required date range, optionally of one type, and prints how many there
 * were. The words are checked one after another and the first bad one ends with the usage text and
 * code 2. After that the matching keys are collected, removed together and counted for the
 * message; an exception from the store gives code 1.
 */
#include "cli/DeleteCommand.h"

#include "cli/Options.h"
#include "diary/Readings.h"
#include "store/TypeNames.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace {

const char* const usage =
    "usage: glymora-cli [--db PATH] delete readings --from DD/MM/YYYY --to DD/MM/YYYY [--type N]\n";

int badArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli delete: %s\n%s", qPrintable(why), usage);
    return 2;
}

} // namespace

int RunDeleteCommand(const QString& databasePath, const QStringList& args) {
    const RangeOptions rangeOptions;
    const QCommandLineOption typeOption(QStringLiteral("type"), QString(), QStringLiteral("code"));
    QCommandLineParser parser;
    if (const auto refused = ParseWords(parser, {rangeOptions.from, rangeOptions.to, typeOption}, args)) {
        if (const auto why = RangeOptions::RefusedWord(*refused)) return badArguments(*why);
        // Here the parser refused --type itself; the SingleValue check further down deals with
        // values that did get through parsing.
        if (*refused == QLatin1String("--type")) return badArguments(QStringLiteral("--type needs a value"));
        return badArguments(QStringLiteral("unexpected argument %1").arg(*refused));
    }
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty() || words.front() != QLatin1String("readings"))
        return badArguments(QStringLiteral("only readings can be deleted"));
    if (words.size() > 1) return badArguments(QStringLiteral("unexpected argument %1").arg(words[1]));
    // Never every reading by accident: the range is required.
    QString why;
    const std::optional<DateRange> range = rangeOptions.read(parser, true, why);
    if (!range) return badArguments(why);
    // Stays empty when --type is absent, and keysIn is then called without a type code.
    std::optional<int> type;
    QString typeText;
    if (!SingleValue(parser, typeOption, typeText))
        return badArguments(QStringLiteral("--type needs a value"));
    if (!typeText.isEmpty()) {
        bool whole = false;
        type = typeText.toInt(&whole);
        // Codes are positions in ReadingNames, so the highest valid one is its size less 1. The
        // `whole` flag is needed because toInt returns 0 on failure: "2x" would otherwise pass as
        // type 0.
        if (!whole || *type < 0 || *type >= int(types::ReadingNames.size()))
            return badArguments(QStringLiteral("--type \"%1\" is not a reading type code (0 to %2)")
                                    .arg(typeText)
                                    .arg(types::ReadingNames.size() - 1));
    }

    try {
        const diary::Readings readings(databasePath);
        // The keys are fetched before the removal, so the message can state their number
        // afterwards.
        const std::vector<qint64> keys = readings.keysIn(*range, type);
        // With no match nothing is removed, yet the message is still printed with a count of 0 and
        // the command succeeds.
        if (!keys.empty()) readings.remove(keys);
        std::printf("%s\n", qPrintable(diary::ReadingsDeletedMessage(int(keys.size()), *range)));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glymora-cli delete: %s\n", error.what());
    }
    return 1;
}
