// The diary's file name as bytes on disk. A name from the command line may not be UTF-8 (it then
// carries its odd bytes as output::NameFromArgument escapes them), so every look at the file, the
// folder and the files beside it goes by those bytes, never by a spelling Qt makes of them.
#pragma once

#include <QByteArray>
#include <QString>
#include <sys/stat.h>

namespace store::detail {

QByteArray NativePath(const QString& path);
// The name as messages show it.
QString ShownPath(const QByteArray& native);
// The absolute name, from the current folder when it is relative.
QByteArray AbsolutePath(const QByteArray& native);
// The folder of an absolute name.
QByteArray FolderOf(const QByteArray& absolute);
bool StatOf(const QByteArray& native, struct stat& st); // follows links
bool IsLink(const QByteArray& native);
bool IsWritable(const QByteArray& native);
// Makes the folder and those above it; false when one cannot be made.
bool MakeFolders(const QByteArray& folder);

// An exclusive lock on a file of that name for as long as it lives: the first runs that make a
// diary at the same moment take turns. The system drops it when the process ends, so none is stale.
class CreationLock {
  public:
    explicit CreationLock(const QByteArray& native);
    ~CreationLock();
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;
    bool locked() const { return fd_ >= 0; }

  private:
    QByteArray name_;
    int fd_ = -1;
};

} // namespace store::detail
