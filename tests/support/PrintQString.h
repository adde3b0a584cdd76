// Readable failures: GoogleTest shows a QString as its text rather than as bytes.
#pragma once

#include <QString>
#include <ostream>

void PrintTo(const QString& text, std::ostream* os);
