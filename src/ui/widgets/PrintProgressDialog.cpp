/*
 * Called like a function for each page, it opens its dialog once a second has passed since
 * construction, then updates it and runs pending events, which is how a click on Cancel gets
 * through.
 */
#include "ui/widgets/PrintProgressDialog.h"

#include "base/Prompt.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProgressDialog>

PrintProgressDialog::PrintProgressDialog(QWidget* parent) : parent_(parent) {
    timer_.start();
}

// Override cursors stack, so one is taken off only if this object put one on.
PrintProgressDialog::~PrintProgressDialog() {
    if (cursorSet_) QGuiApplication::restoreOverrideCursor();
}

bool PrintProgressDialog::operator()(int page, int pages) {
    if (!dialog_ && timer_.elapsed() >= 1000) {
        dialog_ = std::make_unique<QProgressDialog>(QString(), QStringLiteral("Cancel"), 0, pages, parent_);
        dialog_->setObjectName(QStringLiteral("printProgress"));
        dialog_->setWindowTitle(AppTitle);
        dialog_->setWindowModality(Qt::WindowModal);
        // Qt would hold the dialog back for some seconds more; the wait is already over.
        dialog_->setMinimumDuration(0);
        // Cancel wants a pointer, not the hourglass.
        QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
        cursorSet_ = true;
    }
    if (dialog_) {
        dialog_->setLabelText(QStringLiteral("Printing page %1 of %2").arg(page).arg(pages));
        dialog_->setValue(page);
    }
    QCoreApplication::processEvents();
    return !(dialog_ && dialog_->wasCanceled());
}
