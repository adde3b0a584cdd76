/*
 * Replaces files whole or not at all, and keeps the first error of standard output until it is
 * closed. For a file the order is open, then write or an outside writer using temporaryPath, then
 * commit; a failure on the way records its reason in error_ and runs discard, after which the
 * later steps return false. The temporary file is created, renamed and removed relative to
 * folderFd_, the descriptor held on the target's folder. Names pass through NativeName before they
 * reach a system call, so that names Qt cannot spell work too.
 */
#include "base/OutputFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace output {

namespace {

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The name as it reads in a message; bytes that are not UTF-8 show as U+FFFD.
QString Shown(const QByteArray& native) {
    return QString::fromUtf8(native);
}

// Decoding turns a bad byte into U+FFFD, which encodes to three other bytes, so the round trip
// differs.
bool IsPlainUtf8(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

struct Split {
    QByteArray folder;
    QByteArray name;
};

// "out.csv" gives "." and "out.csv"; "/out.csv" gives "/" and "out.csv", where the plain cut would
// leave an empty folder.
Split SplitPath(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QByteArray Join(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The path with every link and "." or ".." taken out; for a file not there (or a link to
// nothing), its folder resolved and its own name kept.
QByteArray Resolved(const QByteArray& path) {
    std::array<char, PATH_MAX> buffer{};
    if (::realpath(path.constData(), buffer.data())) return QByteArray(buffer.data());
    const Split split = SplitPath(path);
    if (::realpath(split.folder.constData(), buffer.data()))
        return Join(QByteArray(buffer.data()), split.name);
    return path;
}

// Device and inode together name one file, so hard links match as well; a path that is not there
// matches nothing.
bool SameFile(const struct stat& a, const QByteArray& path) {
    struct stat b {};
    return ::stat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The engine's own files beside the diary: named after the path it was opened by, and after the
// file that path leads to.
const char* const SideSuffixes[] = {"-wal", "-shm", "-journal"};

} // namespace

// Names that are UTF-8 take the short way out. Otherwise good sequences are decoded by hand and
// each other byte is kept as 0xDC00 plus its value. In "caf" E9 ".csv" the byte E9 announces three
// bytes, but "." does not continue it, so it becomes U+DCE9 and reading goes on at the ".".
QString NameFromArgument(const QByteArray& argument) {
    if (IsPlainUtf8(argument)) return QString::fromUtf8(argument);
    QString out;
    const auto* b = reinterpret_cast<const unsigned char*>(argument.constData());
    const qsizetype n = argument.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        if (c < 0x80) {
            out += QChar(char16_t(c));
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t lowest = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1F, lowest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F, lowest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, code = c & 0x07, lowest = 0x10000;
        }
        bool valid = length > 0 && i + length <= n;
        for (int k = 1; valid && k < length; ++k) {
            valid = (b[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (b[i + k] & 0x3F);
        }
        // Refuses overlong forms, values past Unicode and encoded surrogates. Were ED B3 A9 let
        // through as U+DCE9, NativeName would write it back as the single byte E9.
        valid = valid && code >= lowest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        if (valid) {
            out += QString::fromUcs4(&code, 1);
            i += length;
        } else {
            out += QChar(char16_t(0xDC00 + c));
            // Moves on by one byte only, since the next one may start a good sequence.
            ++i;
        }
    }
    return out;
}

QByteArray NativeName(const QString& name) {
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        // After a high surrogate the unit is half of a real character: U+1F480 is D83D DC80, and
        // its DC80 must not turn into the byte 80.
        const bool escaped = u >= 0xDC80 && u <= 0xDCFF && !(i > 0 && name[i - 1].isHighSurrogate());
        if (!escaped) continue;
        out += QFile::encodeName(name.mid(start, i - start));
        out += char(u - 0xDC00);
        start = i + 1;
    }
    // start is at least 1 once an escape has been found, so 0 means the name had none.
    if (start == 0) return QFile::encodeName(name);
    return out + QFile::encodeName(name.mid(start));
}

QString OpenForReading(QFile& file, const QString& name) {
    const QByteArray native = NativeName(name);
    if (native == QFile::encodeName(name)) {
        file.setFileName(name);
        return file.open(QIODevice::ReadOnly) ? QString() : file.errorString();
    }
    // Qt cannot spell the name, so the file is opened here and handed over.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrorText(errno);
    // From here the QFile owns the descriptor and closes it; when this open fails it is still ours
    // to close.
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return {};
    const QString why = file.errorString();
    ::close(fd);
    return why;
}

bool IsRegularFile(const QString& name) {
    struct stat st {};
    return !name.isEmpty() && ::stat(NativeName(name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Files that exist are compared by device and inode, which also catches hard links. Resolved paths
// are compared as well, because a -wal or -journal that does not exist yet has no inode but must
// still be refused.
QString Refusal(const QString& target, const QString& databasePath) {
    const QByteArray native = NativeName(target);
    if (native.isEmpty()) return QStringLiteral("no file name was given");
    struct stat st {};
    const bool exists = ::stat(native.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return QStringLiteral("%1 is a folder").arg(target);
    if (exists && !S_ISREG(st.st_mode)) return QStringLiteral("%1 is not a regular file").arg(target);
    if (databasePath.isEmpty()) return {};

    const QByteArray diary = NativeName(databasePath);
    const QByteArray where = Resolved(native);
    if ((exists && SameFile(st, diary)) || where == Resolved(diary))
        return QStringLiteral("%1 is the open diary").arg(target);
    for (const QByteArray& base : {diary, Resolved(diary)}) {
        for (const char* suffix : SideSuffixes) {
            const QByteArray side = base + suffix;
            if ((exists && SameFile(st, side)) || where == Resolved(side))
                return QStringLiteral("%1 belongs to the open diary").arg(target);
        }
    }
    return {};
}

OutputFile::OutputFile(const QString& target, const QString& databasePath)
    : target_(target), databasePath_(databasePath) {}

OutputFile::~OutputFile() {
    discard();
}

// Works once per object after a success or a failure: a job already open, committed or failed is
// turned away.
bool OutputFile::open() {
    if (folderFd_ >= 0 || committed_ || !error_.isEmpty()) return false;
    const QString why = Refusal(target_, databasePath_);
    if (!why.isEmpty()) {
        refused_ = true;
        error_ = why;
        return false;
    }
    const QByteArray native = NativeName(target_);
    struct stat st {};
    existed_ = ::stat(native.constData(), &st) == 0;
    // A rename would replace a file the user cannot write; it stays as the user made it.
    if (existed_ && ::access(native.constData(), W_OK) != 0) {
        // errno is saved before the message is built, as the string work may change it.
        const int error = errno;
        return failWith(QStringLiteral("writing ") + target_, error);
    }
    // A link is followed: the file it leads to is replaced and the link stays.
    const Split split = SplitPath(Resolved(native));
    folder_ = split.folder;
    name_ = split.name;
    // Held until discard, so the later steps act on this same folder even if its path is renamed
    // meanwhile. The temporary file lies in it because a rename works only within one file system.
    folderFd_ = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        const int error = errno;
        return failWith(QStringLiteral("creating a file in ") + Shown(folder_), error);
    }

    // Hidden, and named after the target when that can be read, should a crash leave it behind.
    const QByteArray stem = "." + (IsPlainUtf8(name_) ? name_ : QByteArrayLiteral("glymora")) + ".";
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        // A number below 16777216 takes at most five characters in base 36.
        temp_ = stem + QByteArray::number(QRandomGenerator::global()->generate() % 0x1000000, 36);
        // O_EXCL makes the call fail on a name already taken rather than open that file; only then
        // is another name tried.
        fd_ = ::openat(folderFd_, temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        const int error = errno;
        // The last name tried was not created here; left in temp_, it would be unlinked by the
        // discard that failWith runs.
        temp_.clear();
        return failWith(QStringLiteral("creating a file in ") + Shown(folder_), error);
    }
    // The new file keeps the old one's permissions; where it cannot, it keeps the default ones.
    if (existed_) (void)::fchmod(fd_, st.st_mode & 07777);
    return true;
}

bool OutputFile::write(QByteArrayView bytes) {
    if (fd_ < 0 || !error_.isEmpty()) return false;
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped. An
        // interrupted one has written nothing and is repeated.
        const ssize_t done = ::write(fd_, data, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (done < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            return failWith(QStringLiteral("writing ") + target_, error);
        }
        data += done;
        left -= done;
    }
    return true;
}

// Empty before open and after discard or commit. The temporary file's name is UTF-8 in any case,
// since open falls back to a plain stem.
QString OutputFile::temporaryPath() const {
    if (temp_.isEmpty() || folderFd_ < 0) return {};
    const QByteArray path = Join(folder_, temp_);
    if (IsPlainUtf8(path)) return QString::fromUtf8(path);
    // A folder whose name Qt cannot spell is reached through the descriptor held open on it.
    return QStringLiteral("/proc/self/fd/%1/").arg(folderFd_) + QString::fromUtf8(temp_);
}

bool OutputFile::commit() {
    if (fd_ < 0 || !error_.isEmpty() || committed_) return false;
    // The content must be on disk before the rename; otherwise a crash could leave the target's
    // name on an incomplete file.
    if (::fsync(fd_) != 0) {
        const int error = errno;
        return failWith(QStringLiteral("saving ") + target_, error);
    }
    const int fd = fd_;
    // Cleared before the close, so that discard cannot close the same number again after it may
    // have been reused.
    fd_ = -1;
    // A close can report a write error held back until then. After EINTR Linux has already
    // released the descriptor, so it is not closed again.
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        return failWith(QStringLiteral("saving ") + target_, error);
    }
    if (::renameat(folderFd_, temp_.constData(), folderFd_, name_.constData()) != 0) {
        const int error = errno;
        return failWith(QStringLiteral("replacing ") + target_, error);
    }
    // Set before discard, which then only closes the folder and leaves the file alone.
    committed_ = true;
    // The rename reaches the disk too; a folder that cannot be synced is no failure of the file.
    (void)::fsync(folderFd_);
    discard();
    return true;
}

// May be called repeatedly, as each part is reset once released. The unlink needs the folder's
// descriptor and so comes before its close.
void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.isEmpty() && !committed_ && folderFd_ >= 0) ::unlinkat(folderFd_, temp_.constData(), 0);
    temp_.clear();
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
}

void OutputFile::fail(const QString& why) {
    // The first reason stays; later ones are mostly its consequences.
    if (error_.isEmpty()) error_ = why;
    discard();
}

bool OutputFile::failWith(const QString& doing, int error) {
    fail(doing + QStringLiteral(" failed: ") + ErrorText(error));
    return false;
}

QString OutputFile::failure(const QString& what) const {
    QString text = QStringLiteral("The %1 was not written: %2.").arg(what, error_);
    // A refused target gets no such remark, as it was not going to be replaced.
    if (!refused_ && existed_) text += QStringLiteral(" The old file was kept.");
    return text;
}

bool WriteFile(const QString& target, const QString& databasePath, QByteArrayView bytes, const QString& what,
               QString* failure) {
    OutputFile file(target, databasePath);
    // Stops at the first step that fails; failure may be null when the caller wants no message.
    if (file.open() && file.write(bytes) && file.commit()) return true;
    if (failure) *failure = file.failure(what);
    return false;
}

namespace {

// Shared by PrintOut and CloseStandardOutput: the first error stays, and 0 means none so far.
int standardOutputError = 0;

} // namespace

bool PrintOut(QByteArrayView bytes) {
    if (standardOutputError != 0) return false;
    // Whatever went through stdio before comes first.
    if (std::fflush(stdout) != 0) {
        // EIO stands in when the library left no error number, so that a failure is not stored as
        // 0.
        standardOutputError = errno ? errno : EIO;
        return false;
    }
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done =
            ::write(STDOUT_FILENO, data, size_t(std::min<qsizetype>(left, qsizetype(1) << 30)));
        if (done < 0) {
            if (errno == EINTR) continue;
            standardOutputError = errno;
            return false;
        }
        data += done;
        left -= done;
    }
    return true;
}

QString CloseStandardOutput() {
    // Cleared so that a number left by an earlier call is not taken for the reason fclose failed.
    errno = 0;
    // Asked before fclose, after which the stream may not be used. The flag carries no error
    // number, so it counts as EIO only when nothing more exact is known.
    const bool earlier = std::ferror(stdout) != 0;
    if (std::fclose(stdout) != 0 && standardOutputError == 0) standardOutputError = errno ? errno : EIO;
    if (earlier && standardOutputError == 0) standardOutputError = EIO;
    if (standardOutputError == 0) return {};
    return QStringLiteral("writing standard output failed: ") + ErrorText(standardOutputError);
}

} // namespace output
