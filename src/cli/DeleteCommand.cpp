#include "cli/DeleteCommand.h"

#include "cli/Options.h"
#include "diary/Readings.h"

#include <QDate>
#include <cstdio>
#include <exception>
#include <optional>
#include <tuple>

namespace {

const char* const usage =
    "usage: glymora-cli [--db PATH] delete readings --from DD/MM/YYYY --to DD/MM/YYYY [--type N]\n";

int badArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli delete: %s\n%s", qPrintable(why), usage);
    return 2;
}

} // namespace

int RunDeleteCommand(const QString& databasePath, const QStringList& args) {
    const QCommandLineOption fromOption(QStringLiteral("from"), QString(), QStringLiteral("date"));
    const QCommandLineOption toOption(QStringLiteral("to"), QString(), QStringLiteral("date"));
    const QCommandLineOption typeOption(QStringLiteral("type"), QString(), QStringLiteral("code"));
    QCommandLineParser parser;
    if (const auto refused = ParseWords(parser, {fromOption, toOption, typeOption}, args)) {
        if (QStringList{"--from", "--to", "--type"}.contains(*refused))
            return badArguments(QStringLiteral("%1 needs a value").arg(*refused));
        return badArguments(QStringLiteral("unknown option %1").arg(*refused));
    }
    const QStringList words = parser.positionalArguments();
    if (words.isEmpty() || words.front() != QLatin1String("readings"))
        return badArguments(QStringLiteral("only readings can be deleted"));
    if (words.size() > 1) return badArguments(QStringLiteral("unexpected argument %1").arg(words[1]));
    QDate from, to;
    std::optional<int> type;
    for (const auto& [option, name, date] :
         {std::tuple{&fromOption, "--from", &from}, std::tuple{&toOption, "--to", &to}}) {
        QString value;
        if (!SingleValue(parser, *option, value))
            return badArguments(QStringLiteral("%1 needs a value").arg(QLatin1String(name)));
        if (value.isEmpty()) continue;
        *date = QDate::fromString(value, QStringLiteral("dd/MM/yyyy"));
        if (!date->isValid())
            return badArguments(
                QStringLiteral("%1 \"%2\" is not a DD/MM/YYYY date").arg(QLatin1String(name), value));
    }
    QString typeText;
    if (!SingleValue(parser, typeOption, typeText))
        return badArguments(QStringLiteral("--type needs a value"));
    if (!typeText.isEmpty()) {
        bool whole = false;
        type = typeText.toInt(&whole);
        if (!whole)
            return badArguments(QStringLiteral("--type \"%1\" is not a reading type code").arg(typeText));
    }
    // Never every reading by accident: both ends of the range are required.
    if (!from.isValid() || !to.isValid())
        return badArguments(QStringLiteral("a range is required: --from and --to"));
    if (from > to) return badArguments(QStringLiteral("--from is after --to"));

    try {
        const diary::Readings readings(databasePath);
        const std::vector<qint64> keys = readings.keysBetween(from, to, type);
        if (!keys.empty()) readings.remove(keys);
        std::printf("%s\n", qPrintable(diary::ReadingsDeletedMessage(int(keys.size()), from, to)));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glymora-cli delete: %s\n", error.what());
    }
    return 1;
}
