/*
 * Converts between twips and pixels at the primary screen's logical DPI, read again at each
 * conversion, and lays out tables of controls with the result.
 */
#include "ui/widgets/Twips.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace twips {
namespace {
double logicalDpi() {
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* screen = gui->primaryScreen()) return screen->logicalDotsPerInch();
    return 96.0;
}
} // namespace

int toPixels(double value) {
    // At 96 DPI a pixel is 15 twips: 100 twips are 6.67 pixels and give 7. Halves round away from
    // zero.
    return int(std::lround(value * logicalDpi() / 1440.0));
}

double fromPixels(int pixels) {
    return pixels * 1440.0 / logicalDpi();
}

QRect toPixels(double left, double top, double width, double height) {
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

void place(std::initializer_list<Place> table, QPoint offset) {
    for (const Place& p : table)
        p.widget->setGeometry(toPixels(p.left, p.top, p.width, p.height).translated(offset));
}

} // namespace twips
