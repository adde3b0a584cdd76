/*
 * Reserves the target name with an empty file, which SQLite opens as an empty database, and then
 * fills it from the source through a backup between two connections. The first engine message to
 * turn up is kept in failure until both connections are closed; only then is the new file removed
 * and the message thrown.
 */
#include "store/DiaryCopy.h"

#include "store/Database.h"
#include "store/FilePath.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace store {

namespace {

struct Connection {
    sqlite3* db = nullptr;
    // sqlite3_close takes a null handle, so a connection that was not opened needs no test. A
    // failed open can leave a handle too, and that is closed here as well.
    ~Connection() { sqlite3_close(db); }
};

} // namespace

void CopyDiary(const QString& from, const QString& to) {
    const QByteArray source = detail::NativePath(from);
    const QByteArray target = detail::NativePath(to);
    struct stat st;
    // Tested before the target is made, so a wrong source leaves no empty file behind. StatOf
    // follows links; a folder is refused.
    if (!detail::StatOf(source, st) || !S_ISREG(st.st_mode))
        throw DbError(QStringLiteral("There is no diary at %1.").arg(from));
    // Made here with O_EXCL, so a file that appears meanwhile is not written over either.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw DbError(errno == EEXIST
                          ? QStringLiteral("%1 is there already; it is not replaced.").arg(to)
                          : QStringLiteral("%1 cannot be made: %2.").arg(to, qt_error_string(errno)));
    ::close(fd);
    QString failure;
    {
        // Both close at the end of this block, before the unlink below.
        Connection in;
        Connection out;
        if (sqlite3_open_v2(source.constData(), &in.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_open_v2(target.constData(), &out.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            failure = QString::fromUtf8(
                sqlite3_errmsg(in.db && sqlite3_errcode(in.db) != SQLITE_OK ? in.db : out.db));
        } else if (sqlite3_backup* backup = sqlite3_backup_init(out.db, "main", in.db, "main")) {
            // All pages in one step: the copy is of one moment of the diary.
            sqlite3_backup_step(backup, -1);
            if (sqlite3_backup_finish(backup) != SQLITE_OK)
                failure = QString::fromUtf8(sqlite3_errmsg(out.db));
        } else {
            failure = QString::fromUtf8(sqlite3_errmsg(out.db));
        }
    }
    if (failure.isEmpty()) return;
    ::unlink(target.constData());
    throw DbError(QStringLiteral("The diary could not be copied to %1: %2.").arg(to, failure));
}

} // namespace store
