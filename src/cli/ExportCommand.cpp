/*
 * Writes the readings, meals or doses of the diary to a file and prints what was exported. Options
 * are checked first, then the number of words, the kind and the file name; a mistake gives the
 * usage text and code 2 before any export starts. One of three export calls then runs, and its
 * result is turned into the message. An exception or a failed print gives code 1.
 */
#include "cli/ExportCommand.h"

#include "base/OutputFile.h"
#include "base/Settings.h"
#include "cli/Options.h"
#include "exchange/Export.h"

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
    const RangeOptions rangeOptions;
    QCommandLineParser parser;
    if (const auto refused = ParseWords(parser, {rangeOptions.from, rangeOptions.to}, args)) {
        if (const auto why = RangeOptions::RefusedWord(*refused)) return BadArguments(*why);
        return BadArguments(QStringLiteral("unexpected argument ") + *refused);
    }
    QString why;
    // The false makes the range optional here, unlike in the commands that change the diary; a
    // range that is given wrongly is still refused.
    const std::optional<DateRange> range = rangeOptions.read(parser, false, why);
    if (!range) return BadArguments(why);
    const QStringList words = parser.positionalArguments();
    if (words.size() > 2) return BadArguments(QStringLiteral("unexpected argument ") + words[2]);
    // value() gives an empty string for a missing word, so too few words are caught by the checks
    // below instead of reading past the list.
    const QString what = words.value(0);
    const QString file = words.value(1);
    // Settles the kind, which is why the last branch further down can take meals for granted.
    if (what != QLatin1String("readings") && what != QLatin1String("meals") && what != QLatin1String("doses"))
        return BadArguments(QStringLiteral("export readings, meals or doses"));
    if (file.isEmpty()) return BadArguments(QStringLiteral("export needs a FILE"));

    try {
        QString said;
        if (what == QLatin1String("readings")) {
            // Glucose levels depend on a unit, so the one from the settings goes along; doses and
            // meals are exported without it.
            const auto done =
                csvexport::ExportReadings(databasePath, *range, file, settings::Glucose().units);
            said =
                csvexport::ReadingsExportedMessage(done) + QStringLiteral(" to ") + file + QLatin1Char('\n');
        } else if (what == QLatin1String("doses")) {
            const auto done = csvexport::ExportDoses(databasePath, *range, file);
            said = csvexport::DosesExportedMessage(done) + QStringLiteral(" to ") + file + QLatin1Char('\n');
        } else {
            const auto done = csvexport::ExportMeals(databasePath, *range, file);
            said = csvexport::MealsExportedMessage(done) + QStringLiteral(" to ") + file + QLatin1Char('\n');
        }
        // The name as it was given, byte for byte.
        return output::PrintOut(output::NativeName(said)) ? 0 : 1;
    } catch (const std::exception& error) {
        // The error text gets the same conversion as the success message, so a file name in it is
        // printed the same way.
        std::fprintf(stderr, "glymora-cli: %s\n",
                     output::NativeName(QString::fromUtf8(error.what())).constData());
    }
    return 1;
}
