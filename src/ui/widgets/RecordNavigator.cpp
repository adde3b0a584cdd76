/*
 * Builds the row of buttons around the caption and passes their clicks on as the widget's own
 * signals. It keeps no record position, so the caller that connects to those signals does the
 * moving.
 */
#include "ui/widgets/RecordNavigator.h"

#include <QHBoxLayout>

namespace {
QToolButton* navButton(QWidget* parent, const QString& text, const QString& name, const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    // The object name gives stylesheets and findChild() a fixed handle that does not change with a
    // translated tooltip.
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoRaise(false);
    return b;
}
} // namespace

RecordNavigator::RecordNavigator(const QString& caption, QWidget* parent) : QWidget(parent) {
    firstButton = navButton(this, QStringLiteral("|<"), "firstButton", tr("First record"));
    previousButton = navButton(this, QStringLiteral("<"), "previousButton", tr("Previous record"));
    nextButton = navButton(this, QStringLiteral(">"), "nextButton", tr("Next record"));
    lastButton = navButton(this, QStringLiteral(">|"), "lastButton", tr("Last record"));
    label_ = new QLabel(caption, this);
    label_->setFrameShape(QFrame::Panel);
    label_->setFrameShadow(QFrame::Sunken);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setObjectName("caption");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(firstButton);
    row->addWidget(previousButton);
    // Stretch 1 gives the caption all the spare width, while the buttons, added without stretch,
    // stay at the two ends.
    row->addWidget(label_, 1);
    row->addWidget(nextButton);
    row->addWidget(lastButton);
    // Signal to signal: a click emits the navigator's signal directly, with no slot between.
    connect(firstButton, &QToolButton::clicked, this, &RecordNavigator::moveFirst);
    connect(previousButton, &QToolButton::clicked, this, &RecordNavigator::movePrevious);
    connect(nextButton, &QToolButton::clicked, this, &RecordNavigator::moveNext);
    connect(lastButton, &QToolButton::clicked, this, &RecordNavigator::moveLast);
}

QString RecordNavigator::caption() const {
    return label_->text();
}
