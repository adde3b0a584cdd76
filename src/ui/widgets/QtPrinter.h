// The printer interface on a QPrinter: the system's default printer, or a PDF file when there
// is none (or when a PDF is asked for).
#pragma once

#include "ui/core/Printer.h"

#include <QString>
#include <memory>

// The system's default printer; when the system has none, a PDF in the PDF folder setting.
std::unique_ptr<Printer> CreateDefaultPrinter();
// A new file name in the PDF folder setting for a printout when there is no printer.
QString FallbackPdfPath(const QString& prefix);
// A PDF file at path.
std::unique_ptr<Printer> CreatePdfPrinter(const QString& path);
