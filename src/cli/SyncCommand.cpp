/*
 * Runs one sync with a Nightscout server: checks the words, reads the secret or token from its
 * file, hands both to nightscout::Sync and prints one summary line. The command line carries only
 * the file's path, never the credential itself. Wrong arguments, including a malformed address,
 * end with 2 before that file is opened; an unusable credential file and a failed sync end with 1.
 */
#include "cli/SyncCommand.h"

#include "base/Dates.h"
#include "base/OutputFile.h"
#include "cli/Options.h"
#include "exchange/NightscoutSync.h"
#include "store/Database.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const usage = "usage: glymora-cli [--db PATH] sync nightscout --url URL (--secret-file FILE | "
                          "--token-file FILE) [--from DD/MM/YYYY]\n";

int badArguments(const QString& why) {
    std::fprintf(stderr, "glymora-cli sync: %s\n%s", qPrintable(why), usage);
    return 2;
}

int failed(const QString& why) {
    std::fprintf(stderr, "glymora-cli sync: %s\n", qPrintable(why));
    return 1;
}

// The secret's first line, from a file only its owner may read; why says what was refused.
std::optional<QString> ReadSecretFile(const QString& path, QString& why) {
    const QByteArray name = output::NativeName(path);
    // Opened first and examined through the descriptor, so the checks below concern the very file
    // that is read, even if the path is pointed elsewhere meanwhile. O_CLOEXEC keeps the
    // descriptor out of programs started from this one.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    struct stat st;
    QFile file;
    // fstat comes first because st is filled only when it succeeds. Directories, pipes and devices
    // are refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = QStringLiteral("%1 is not a file").arg(path);
        return std::nullopt;
    }
    // Any permission for group or others is enough to refuse, not just reading. The mask is octal
    // 077: mode 640 leaves 040 and is refused, mode 600 leaves 0 and passes.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        ::close(fd);
        why = QStringLiteral("%1 can be read by others than its owner; make it private (chmod 600) first")
                  .arg(path);
        return std::nullopt;
    }
    // From here the QFile owns the descriptor and closes it on return, which is why only the
    // earlier exits close it by hand.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    // Reads at most 4096 bytes of the first line. Trimming removes the line ending, which would
    // otherwise become part of the credential.
    const QString secret = QString::fromUtf8(file.readLine(4096)).trimmed();
    if (secret.isEmpty()) {
        why = QStringLiteral("%1 holds no secret on its first line").arg(path);
        return std::nullopt;
    }
    return secret;
}

} // namespace

int RunSyncCommand(const QString& databasePath, const QStringList& args) {
    const QCommandLineOption urlOption(QStringLiteral("url"), QString(), QStringLiteral("url"));
    const QCommandLineOption secretOption(QStringLiteral("secret-file"), QString(), QStringLiteral("file"));
    const QCommandLineOption tokenOption(QStringLiteral("token-file"), QString(), QStringLiteral("file"));
    const QCommandLineOption fromOption(QStringLiteral("from"), QString(), QStringLiteral("date"));
    QCommandLineParser parser;
    if (const auto refused = ParseWords(parser, {urlOption, secretOption, tokenOption, fromOption}, args)) {
        // ParseWords returns the same kind of word for an unknown option and for one lacking its
        // value, so the message covers both. A word with '=' did bring a value and gets the other
        // message.
        if (refused->startsWith(QLatin1String("--")) && !refused->contains(u'='))
            return badArguments(
                QStringLiteral("%1 needs a value, or is not an option of sync").arg(*refused));
        return badArguments(QStringLiteral("unexpected argument %1").arg(*refused));
    }
    const QStringList words = parser.positionalArguments();
    // The whole list is compared, so a missing word, another kind and extra words after nightscout
    // are all refused.
    if (words != QStringList{QStringLiteral("nightscout")})
        return badArguments(words.isEmpty() ? QStringLiteral("name the server kind: nightscout")
                                            : QStringLiteral("unknown server kind %1").arg(words.join(u' ')));
    nightscout::SyncOptions options;
    if (!SingleValue(parser, urlOption, options.url))
        return badArguments(QStringLiteral("--url needs one address"));
    // SingleValue also succeeds when --url is absent, leaving the address empty, so that case is
    // caught here.
    if (options.url.isEmpty()) return badArguments(QStringLiteral("no --url given"));
    const bool secret = parser.isSet(secretOption), token = parser.isSet(tokenOption);
    // Equal means both were given or neither was; past this line exactly one is set, and the
    // choices below rely on it.
    if (secret == token) return badArguments(QStringLiteral("give one of --secret-file and --token-file"));
    QString file;
    if (!SingleValue(parser, secret ? secretOption : tokenOption, file))
        return badArguments(
            QStringLiteral("%1 needs one file").arg(secret ? "--secret-file" : "--token-file"));
    if (parser.isSet(fromOption)) {
        QString from;
        // When --from is repeated or empty, SingleValue fails and the date is not parsed; from
        // still holds the first value for the message.
        const std::optional<QDateTime> day =
            SingleValue(parser, fromOption, from) ? values::ParseDate(from) : std::nullopt;
        // The parsed value can carry a time of day. Only the day is passed on, so a time other
        // than midnight is refused instead of being dropped silently.
        if (!day || day->time() != QTime(0, 0))
            return badArguments(QStringLiteral("--from \"%1\" is not a date (DD/MM/YYYY)").arg(from));
        options.from = day->date();
    }
    if (databasePath.isEmpty()) return badArguments(QStringLiteral("no database path"));
    try {
        // Called only for the error it throws on an address it cannot take. Here that counts as a
        // bad argument and ends with 2, while a SyncError during the sync itself ends with 1.
        nightscout::ServerKey(options.url);
    } catch (const nightscout::SyncError& e) {
        return badArguments(e.message());
    }
    QString why;
    const std::optional<QString> value = ReadSecretFile(file, why);
    if (!value) return failed(why);
    options.credential = {secret ? nightscout::Credential::Secret : nightscout::Credential::Token, *value};

    try {
        const nightscout::SyncResult result = nightscout::Sync(databasePath, options);
        // The sync has finished by now, so a 1 from a failed print says nothing against the synced
        // data.
        return output::PrintOut((nightscout::SummaryLine(result) + u'\n').toUtf8()) ? 0 : 1;
    } catch (const nightscout::SyncError& e) {
        return failed(e.message());
    } catch (const store::DbError& e) {
        return failed(e.message());
    } catch (const std::exception& e) {
        return failed(QString::fromUtf8(e.what()));
    }
}
