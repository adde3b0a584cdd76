// Progress of a long print job: nothing for the first second, then a dialog with Cancel. The
// window is kept painted between pages. Called after each page; false when the user cancelled.
#pragma once

#include <QElapsedTimer>
#include <memory>

class QProgressDialog;
class QWidget;

class PrintProgressDialog {
  public:
    explicit PrintProgressDialog(QWidget* parent);
    ~PrintProgressDialog();
    bool operator()(int page, int pages);

  private:
    QWidget* parent_;
    QElapsedTimer timer_;
    std::unique_ptr<QProgressDialog> dialog_;
    bool cursorSet_ = false;
};
