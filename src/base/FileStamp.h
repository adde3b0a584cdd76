// What tells one state of a file on disk from another (device, inode, size, modification time),
// read without opening it by name, or from a descriptor already open.
#pragma once

#include <QByteArray>
#include <optional>
#include <sys/stat.h>

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// The file the name's bytes stand for, following links; none when it cannot be looked at.
inline std::optional<FileStamp> StampOfPath(const QByteArray& native) {
    struct stat st;
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

inline std::optional<FileStamp> StampOfDescriptor(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}
