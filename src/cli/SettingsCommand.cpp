/*
 * Shows the program's preferences as a tab-separated table, or checks and stores a single one. No
 * words at all means the table, and the only other form accepted is set with a key and a value.
 * Both work on the shared Preferences instance, which decides whether a value is allowed and says
 * why a stored one is ignored.
 */
#include "cli/SettingsCommand.h"

#include "base/Preferences.h"

#include <cstdio>

namespace {

const char* const SettingsUsage =
    "usage: glymora-cli settings\n"
    "       glymora-cli settings set KEY VALUE   (an empty VALUE removes KEY)\n";

int BadArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli settings: %s\n%s", qPrintable(why), SettingsUsage);
    return 2;
}

// "in effect", "default", "not set", or "ignored: reason".
QString State(const Preferences& preferences, const QString& name) {
    // Asked first because an ignored value may still be stored, and would otherwise be shown as in
    // effect.
    if (const QString why = preferences.whyIgnored(name); !why.isEmpty())
        return QStringLiteral("ignored: ") + why;
    if (!preferences.stored(name).isEmpty()) return QStringLiteral("in effect");
    const Preferences::Key* key = Preferences::key(name);
    // Nothing is stored at this point. A known key with a fallback shows "default"; one without a
    // fallback, or an unknown name, shows "not set".
    return key && !key->fallback.isEmpty() ? QStringLiteral("default") : QStringLiteral("not set");
}

int List(const Preferences& preferences) {
    std::printf("Key\tValue\tDefault\tState\n");
    QStringList names;
    for (const Preferences::Key& key : Preferences::keys())
        names << key.name;
    // Keys the program does not know are listed too, so a misspelt one is seen.
    for (const QString& line : preferences.ignored()) {
        // An ignored line has the form KEY=VALUE, and the key ends at the first '=': "a=b=c" gives
        // "a". A known key with an ignored value is already in the list, so the test below keeps
        // it from appearing twice.
        const QString name = line.section(QLatin1Char('='), 0, 0);
        if (!names.contains(name)) names << name;
    }
    for (const QString& name : names) {
        // Null for a name the program does not know, which leaves the Default column empty.
        const Preferences::Key* key = Preferences::key(name);
        std::printf("%s\t%s\t%s\t%s\n", qPrintable(name), qPrintable(preferences.stored(name)),
                    qPrintable(key ? key->fallback : QString()), qPrintable(State(preferences, name)));
    }
    // printf only fills a buffer, so a write that fails, as on a full disk, may not show until the
    // flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int RunSettingsCommand(const QStringList& args) {
    Preferences& preferences = Preferences::instance();
    if (args.isEmpty()) return List(preferences);
    if (args.front() != QLatin1String("set"))
        return BadArguments(QStringLiteral("unexpected argument ") + args.front());
    // The count includes "set" itself. To remove a key the empty value must still be passed as a
    // word of its own, such as "".
    if (args.size() != 3) return BadArguments(QStringLiteral("set needs a key and a value"));
    const QString& name = args[1];
    if (!Preferences::key(name)) return BadArguments(QStringLiteral("unknown key ") + name);
    // An empty answer means the value was taken; otherwise it is the reason, ready to print.
    if (const QString refused = preferences.set(name, args[2]); !refused.isEmpty()) {
        std::fprintf(stderr, "glymora-cli settings: %s\n", qPrintable(refused));
        // Only a file that could not be written gives no KEY=VALUE.
        return refused.startsWith(name + QLatin1Char('=')) ? 2 : 1;
    }
    // Prints what is stored now and not the word that was typed, so the user sees the value that
    // will be used.
    std::printf("%s=%s\n", qPrintable(name), qPrintable(preferences.stored(name)));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
