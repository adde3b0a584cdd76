// Showing a dialog modally, centred over its parent (outer measures, in twips).
#pragma once

#include <QtGlobal>

class QWidget;

struct CentredPlace {
    float left;
    qint16 top;
};

// Left in single precision; top rounded to 16 bits with halves to even.
CentredPlace CentredPosition(double parentLeft, double parentTop, double parentWidth, double parentHeight,
                             double childWidth, double childHeight);

// Moves the child to the centred place over the parent and shows it modally; returns exec()'s result.
int ShowCentred(QWidget* child, QWidget* parent);
