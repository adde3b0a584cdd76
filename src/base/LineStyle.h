// How a report line looks: bold, underlined and one colour. The list shows it, and a report
// printed with styles applies it; written out, it is the sum of its bits.
#pragma once

#include <QFlags>

enum class LineStyle : qint32 { Bold = 1, Underline = 2, Red = 4, Blue = 8, Green = 16 };
Q_DECLARE_FLAGS(LineStyles, LineStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(LineStyles)
