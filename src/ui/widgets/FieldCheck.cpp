/*
 * Watches text boxes through an event filter and shows one reason at a time in a shared label. A
 * box joins refused_ when it loses focus with text the problem function objects to. Later changes
 * to a refused box run showWhy, which drops the mended boxes and shows the reason of the one left
 * last.
 */
#include "ui/widgets/FieldCheck.h"

#include <QFocusEvent>
#include <algorithm>

FieldCheck::FieldCheck(QWidget* dialog, Problem problem, QLabel* why)
    : QObject(dialog), dialog_(dialog), problem_(std::move(problem)), why_(why) {
    why_->setWordWrap(true);
    why_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    why_->setFocusPolicy(Qt::NoFocus);
    QPalette palette = why_->palette();
    palette.setColor(QPalette::WindowText, Qt::darkRed);
    why_->setPalette(palette);
}

void FieldCheck::watch(QLineEdit* box) {
    box->installEventFilter(this);
    // Mending the text clears its reason at once, not only on leaving.
    connect(box, &QLineEdit::textChanged, this, [this, box] {
        // A box that has not been refused yet is not judged while the user is still typing in it.
        if (std::find(refused_.begin(), refused_.end(), box) != refused_.end()) showWhy();
    });
}

void FieldCheck::showWhy() {
    std::erase_if(refused_, [this](QLineEdit* box) { return problem_(box).isEmpty(); });
    why_->setText(refused_.empty() ? QString() : problem_(refused_.back()));
}

bool FieldCheck::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        box->setSelection(0, int(box->text().length()));
    } else if (box && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window (another window, a menu) is not leaving the field.
        const bool leavesField = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (leavesField && dialog_->isVisible()) {
            // Removed first, so a box is listed once and moves to the end as the one left last.
            std::erase(refused_, box);
            if (!problem_(box).isEmpty()) refused_.push_back(box);
            showWhy();
        }
    }
    return QObject::eventFilter(watched, event);
}
