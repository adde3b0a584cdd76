/*
 * Holds one process-wide printer factory, empty until set, that later requests call.
 */
#include "report/PrinterChoice.h"

namespace {
// Constructed on first call, so static initializers can use it.
PrinterFactory& Installed() {
    static PrinterFactory factory;
    return factory;
}
} // namespace

void SetPrinterFactory(PrinterFactory factory) {
    Installed() = std::move(factory);
}

std::unique_ptr<Printer> MakeInstalledPrinter() {
    if (!Installed()) return nullptr;
    return Installed()();
}
