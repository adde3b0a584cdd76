/*
 * Prints a QString in double quotes, converted to UTF-8, for GoogleTest messages.
 */
#include "support/PrintQString.h"

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
