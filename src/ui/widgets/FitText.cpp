/*
 * Fits captions to their widgets at paint time. The label and the button each shrink a copy of
 * their font, so the widget's own font stays as set and the next paint after a resize measures
 * anew.
 */
#include "ui/widgets/FitText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

QFont CompactDialogFont(const QFont& base) {
    QFont font = base;
    font.setStretch(QFont::SemiCondensed);
    font.setPointSizeF(8);
    return font;
}

FitLabel::FitLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

QFont FitLabel::fittedFont() const {
    // The trailing dots are left out of the measuring, though paintEvent still draws them.
    QString shown = text();
    while (shown.endsWith(QLatin1Char('.')))
        shown.chop(1);
    QFont font = this->font();
    const int room = contentsRect().width();
    // Shrinking stops at about 5 points even if the text is still too wide. A font sized in pixels
    // has a point size of -1 and is not shrunk.
    while (QFontMetrics(font).horizontalAdvance(shown) > room && font.pointSizeF() > 5)
        font.setPointSizeF(font.pointSizeF() - 0.25);
    return font;
}

void FitLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(fittedFont());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, text());
}

FitButton::FitButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void FitButton::paintEvent(QPaintEvent* event) {
    QStyleOptionButton option;
    initStyleOption(&option);
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    if (fontMetrics().horizontalAdvance(text()) <= width() - margin) {
        QPushButton::paintEvent(event);
        return;
    }
    // Too wide for one line: draw the frame, then the caption wrapped into the whole face,
    // smaller only when even the wrapped lines do not fit.
    QStylePainter painter(this);
    const QString caption = option.text;
    // With its text cleared, the option makes the style draw the button without a caption.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect face = rect().adjusted(2, 1, -2, -1);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    QFont font = this->font();
    auto fits = [&] {
        const QRect needed = QFontMetrics(font).boundingRect(face, flags, caption);
        return needed.width() <= face.width() && needed.height() <= face.height();
    };
    // Each smaller size is wrapped afresh, since lines may break elsewhere; below about 6 points
    // it gives up shrinking.
    while (!fits() && font.pointSizeF() > 6)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    painter.setFont(font);
    style()->drawItemText(&painter, face, flags, palette(), isEnabled(), caption, QPalette::ButtonText);
}
