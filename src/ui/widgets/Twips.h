// Window places and sizes are given in twips (1440 to the inch); the screen works in pixels.
#pragma once

#include <QRect>

namespace twips {

// At the screen's logical DPI (96 when no screen is known).
int toPixels(double twips);
double fromPixels(int pixels);
QRect toPixels(double left, double top, double width, double height);

} // namespace twips
