// A file or folder made unwritable for a test's lifetime, for the read-only paths.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <unistd.h>

// Makes a file or folder unwritable for the test's lifetime: chmod where permissions hold, the
// immutable attribute for root, whom permissions do not stop.
class Unwritable {
  public:
    explicit Unwritable(const QString& path) : path_(path) {
        if (geteuid() != 0) {
            ok_ = QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOwner);
            return;
        }
        immutable_ = true;
        ok_ = QProcess::execute("chattr", {"+i", path}) == 0;
    }
    ~Unwritable() {
        if (!ok_) return;
        if (immutable_)
            QProcess::execute("chattr", {"-i", path_});
        else
            QFile::setPermissions(path_,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool ok() const { return ok_; }

  private:
    QString path_;
    bool ok_ = false;
    bool immutable_ = false;
};
