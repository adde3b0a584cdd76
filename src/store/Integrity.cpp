// Writes only into a sound, writable file: a damaged diary is checked before a write and refused,
// so nothing is stacked on top of the damage. The check runs again whenever the file changed on
// disk since it last passed in ways this process did not make: another program's checkpoint, or
// bytes written by something that is no database at all (which SQLite's data_version never sees).
#include "store/Internal.h"

#include "base/FileStamp.h"

#include <QHash>
#include <mutex>

namespace store::detail {
namespace {

std::mutex soundMutex;
// The files whose last check passed, with their state then or after this process's own writes.
QHash<QByteArray, FileStamp>& SoundFiles() {
    static QHash<QByteArray, FileStamp> files;
    return files;
}

QByteArray FileOf(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    return name ? QByteArray(name) : QByteArray();
}

} // namespace

QString DamagedFileText(const QString& path, const QString& found) {
    return QStringLiteral("The database file %1 is damaged (%2); restore a copy of it from a backup.")
        .arg(path, found);
}

void ForgetSoundFile(sqlite3* db) {
    std::lock_guard lock(soundMutex);
    SoundFiles().remove(FileOf(db));
}

void EnsureWritable(Connection& c) {
    if (!c.readOnlyReason.isEmpty())
        throw DbError(
            QStringLiteral("%1 cannot be changed: %2. Nothing was stored.").arg(c.path, c.readOnlyReason));
    if (c.transactionDepth > 0) return; // checked when the transaction began
    const QByteArray file = FileOf(c.db);
    const std::optional<FileStamp> stamp = StampOfPath(file);
    {
        std::lock_guard lock(soundMutex);
        const auto known = SoundFiles().constFind(file);
        if (stamp && known != SoundFiles().constEnd() && *known == *stamp) {
            c.checkedForWrite = true;
            return;
        }
    }
    Statement check(c.db, "PRAGMA quick_check");
    QString found;
    int rc;
    while ((rc = sqlite3_step(check.get())) == SQLITE_ROW) {
        const QString row =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)));
        if (row != QLatin1String("ok") && found.isEmpty()) found = row;
    }
    if (rc != SQLITE_DONE) {
        const int code = sqlite3_errcode(c.db) & 0xff;
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
            throw DbError(QStringLiteral("Nothing was stored. ") +
                          DamagedFileText(c.path, QString::fromUtf8(sqlite3_errmsg(c.db))));
        ThrowEngineError(c.db);
    }
    if (!found.isEmpty())
        throw DbError(QStringLiteral("Nothing was stored. ") + DamagedFileText(c.path, found));
    c.checkedForWrite = true;
    if (!stamp) return;
    std::lock_guard lock(soundMutex);
    SoundFiles().insert(file, *stamp);
}

void RememberOwnWrites(const QByteArray& file) {
    // Closing the last connection moved its log into the file: that change is this process's own.
    const std::optional<FileStamp> stamp = StampOfPath(file);
    std::lock_guard lock(soundMutex);
    const auto known = SoundFiles().find(file);
    if (known == SoundFiles().end()) return;
    if (stamp)
        *known = *stamp;
    else
        SoundFiles().erase(known);
}

} // namespace store::detail
