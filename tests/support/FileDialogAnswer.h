// Answers the next file dialog with a path, as a user typing it and pressing Save, and says Yes
// when the dialog asks whether to replace a file that is there. For the one command that follows.
#pragma once

#include <QString>
#include <QTimer>

class FileDialogAnswer {
  public:
    explicit FileDialogAnswer(const QString& path);
    FileDialogAnswer(const FileDialogAnswer&) = delete;
    FileDialogAnswer& operator=(const FileDialogAnswer&) = delete;

  private:
    QTimer timer_;
    bool typed_ = false;
};
