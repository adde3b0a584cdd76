// Writes only into a sound, writable file: a damaged diary is checked before the first write of a
// run and refused, so nothing is stacked on top of the damage.
#include "store/Internal.h"

#include <QFileInfo>
#include <QSet>
#include <mutex>

namespace store::detail {
namespace {

std::mutex soundMutex;
QSet<QString>& SoundFiles() {
    static QSet<QString> files;
    return files;
}

QString FileOf(sqlite3* db) {
    const char* name = sqlite3_db_filename(db, "main");
    return name ? QString::fromLocal8Bit(name) : QString();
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
    const QString file = FileOf(c.db);
    {
        std::lock_guard lock(soundMutex);
        if (SoundFiles().contains(file)) return;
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
    std::lock_guard lock(soundMutex);
    SoundFiles().insert(file);
}

} // namespace store::detail
