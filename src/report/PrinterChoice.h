// Which printer the print commands use: the system's default, unless a test has put its own.
#pragma once

#include "base/Printer.h"

#include <functional>
#include <memory>

using PrinterFactory = std::function<std::unique_ptr<Printer>()>;

// An empty factory gives the default again.
void SetPrinterFactory(PrinterFactory factory);
// The installed factory's printer, or nullptr when none is installed.
std::unique_ptr<Printer> MakeInstalledPrinter();
