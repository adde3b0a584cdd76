/*
 * Works out a centred place in twips and shows a window there modally. ShowCentred measures both
 * windows in pixels by their outer frames, converts to twips for CentredPosition, and converts the
 * answer back to move the child.
 */
#include "ui/widgets/ShowCentred.h"

#include "base/Values.h"
#include "ui/widgets/Twips.h"

#include <QDialog>
#include <QWidget>

CentredPlace CentredPosition(double parentLeft, double parentTop, double parentWidth, double parentHeight,
                             double childWidth, double childHeight) {
    // A parent at 1500, 6000 wide, with a child 3000 wide gives 1500 + 3000 / 2 = 3000; a child
    // wider than its parent starts to the left of it.
    const float left = float(parentLeft) + (float(parentWidth) - float(childWidth)) / 2.0f;
    const double top = parentTop + (parentHeight - childHeight) / 2.0;
    return {left, values::CInt(top)};
}

int ShowCentred(QWidget* child, QWidget* parent) {
    child->ensurePolished();
    if (!child->testAttribute(Qt::WA_Resized)) child->adjustSize();
    if (parent) {
        const QRect p = parent->frameGeometry();
        const QSize c = child->frameGeometry().size();
        const CentredPlace place = CentredPosition(
            twips::fromPixels(p.left()), twips::fromPixels(p.top()), twips::fromPixels(p.width()),
            twips::fromPixels(p.height()), twips::fromPixels(c.width()), twips::fromPixels(c.height()));
        child->move(twips::toPixels(place.left), twips::toPixels(place.top));
    }
    // A dialog that cannot grow offers no maximise button.
    if (child->minimumSize() == child->maximumSize())
        child->setWindowFlags((child->windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint |
                              Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    if (auto* dialog = qobject_cast<QDialog*>(child)) {
        dialog->setWindowModality(Qt::ApplicationModal);
        return dialog->exec();
    }
    // Unlike exec(), show() returns at once, so the 0 comes back while the window is still open.
    child->setWindowModality(Qt::ApplicationModal);
    child->show();
    return 0;
}
