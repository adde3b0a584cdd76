#include "support/FileDialogAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <gtest/gtest.h>

FileDialogAnswer::FileDialogAnswer(const QString& path) {
    QObject::connect(&timer_, &QTimer::timeout, [this, path] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal); box && typed_) {
            if (QAbstractButton* yes = box->button(QMessageBox::Yes))
                yes->click();
            else
                box->accept();
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog || typed_) return;
        typed_ = true;
        // The name box, typed whole: selectFile would change folder in the background and race.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            ADD_FAILURE() << "the file dialog has no name box";
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
            return;
        }
        name->setText(path);
        // Queued: accepting may ask about replacing the file, and this timer answers that.
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    timer_.start(20);
}
