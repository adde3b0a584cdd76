// Captions that fit the small classic places of the meal and food dialogs: a compact font for a
// whole dialog, and a button whose caption wraps, then shrinks, rather than being cut off.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>

// The dialog's font made compact (condensed, 8 points): the places were laid out for a small
// font, and the worksheet's last tab stop must leave room for its last column.
QFont CompactDialogFont(const QFont& base);

// A label whose text is drawn smaller when it is wider than the label, so a value is shown
// whole; a leader of dots at its end is cut rather than shrunk.
class FitLabel : public QLabel {
    Q_OBJECT
  public:
    FitLabel(const QString& text, QWidget* parent);
    // The font the text is drawn in: the label's own, or smaller until the text fits.
    QFont fittedFont() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class FitButton : public QPushButton {
    Q_OBJECT
  public:
    FitButton(const QString& caption, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
