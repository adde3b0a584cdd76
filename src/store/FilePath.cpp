/*
 * Keeps file names as raw bytes for the system calls and works out folders from them by their
 * slashes alone, without resolving links or "..". CreationLock holds a flock on a file of its own
 * from construction to destruction; a failed lock shows only in locked(), so callers must ask.
 */
#include "store/FilePath.h"

#include "base/OutputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace store::detail {

QByteArray NativePath(const QString& path) {
    return output::NativeName(path);
}

QString ShownPath(const QByteArray& native) {
    return output::NameFromArgument(native);
}

QByteArray AbsolutePath(const QByteArray& native) {
    if (native.startsWith('/')) return native;
    char folder[4096];
    if (!getcwd(folder, sizeof folder)) return native;
    QByteArray out(folder);
    if (!out.endsWith('/')) out += '/';
    return out + native;
}

QByteArray FolderOf(const QByteArray& absolute) {
    const qsizetype slash = absolute.lastIndexOf('/');
    // "/home/a/x.db" gives "/home/a"; "/x.db" has its slash at 0 and gives "/" rather than an
    // empty name.
    return slash <= 0 ? QByteArray("/") : absolute.left(slash);
}

bool StatOf(const QByteArray& native, struct stat& st) {
    return ::stat(native.constData(), &st) == 0;
}

bool IsLink(const QByteArray& native) {
    struct stat st;
    return ::lstat(native.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsWritable(const QByteArray& native) {
    return ::access(native.constData(), W_OK) == 0;
}

bool MakeFolders(const QByteArray& folder) {
    struct stat st;
    if (StatOf(folder, st)) return S_ISDIR(st.st_mode);
    const QByteArray above = FolderOf(folder);
    // The recursion ends at the root, as FolderOf("/") is "/" again.
    if (above != folder && !MakeFolders(above)) return false;
    // Another process may make the folder between the look above and this call, so EEXIST counts
    // as made.
    return ::mkdir(folder.constData(), 0777) == 0 || errno == EEXIST;
}

CreationLock::CreationLock(const QByteArray& native) : name_(native) {
    fd_ = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // Waits for the current holder. A signal can break the wait with EINTR, which is tried again;
    // another error gives the lock up.
    while (::flock(fd_, LOCK_EX) != 0)
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
}

CreationLock::~CreationLock() {
    if (fd_ < 0) return;
    // Removed while held: a run that opened it meanwhile then locks a file nobody else will, which
    // is harmless, as the finished diary is moved into place only where no file is.
    ::unlink(name_.constData());
    ::close(fd_);
}

} // namespace store::detail
