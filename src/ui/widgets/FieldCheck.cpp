#include "ui/widgets/FieldCheck.h"

#include <QFocusEvent>

FieldCheck::FieldCheck(QWidget* dialog, Acceptable acceptable)
    : QObject(dialog), dialog_(dialog), acceptable_(std::move(acceptable)) {}

void FieldCheck::watch(QLineEdit* box) {
    box->installEventFilter(this);
}

bool FieldCheck::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        box->setSelection(0, int(box->text().length()));
    } else if (box && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window (another window, a menu) is not leaving the field.
        const bool leavesField = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (leavesField && dialog_->isVisible() && !acceptable_(box)) {
            box->setFocus(Qt::OtherFocusReason);
            // A mouse click gives focus to the widget clicked after this event; take it back then.
            QMetaObject::invokeMethod(
                box,
                [box] {
                    if (box->isVisible()) box->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}
