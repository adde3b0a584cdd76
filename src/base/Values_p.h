// For the tests of the number formatter's scaled route: the same pattern on the decimal text alone.
#pragma once

#include <QString>

namespace values::detail {
QString FormatOnDecimalText(double value, const QString& pattern);
}
