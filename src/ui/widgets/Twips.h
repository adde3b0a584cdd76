// Window places and sizes are given in twips (1440 to the inch); the screen works in pixels.
#pragma once

#include <QPoint>
#include <QRect>
#include <initializer_list>

class QWidget;

namespace twips {

// At the screen's logical DPI (96 when no screen is known).
int toPixels(double twips);
double fromPixels(int pixels);
QRect toPixels(double left, double top, double width, double height);

// A control and its place within its parent, in twips.
struct Place {
    QWidget* widget;
    double left, top, width, height;
};
// Puts each control of a dialog's table at its place, moved by offset pixels.
void place(std::initializer_list<Place> table, QPoint offset = {});

} // namespace twips
