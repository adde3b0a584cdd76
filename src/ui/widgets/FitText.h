// Captions that fit the small classic places of the meal and food dialogs: a compact font for a
// whole dialog, and a button whose caption wraps, then shrinks, rather than being cut off.
#pragma once

#include <QFont>
#include <QPushButton>

// The dialog's font made compact (condensed, 8 points): the places were laid out for a small
// font, and the worksheet's last tab stop must leave room for its last column.
QFont CompactDialogFont(const QFont& base);

class FitButton : public QPushButton {
    Q_OBJECT
  public:
    FitButton(const QString& caption, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
