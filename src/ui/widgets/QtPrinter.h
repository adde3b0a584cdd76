// The printer interface on a QPrinter: the system's default printer, or a PDF file when there
// is none (or when a PDF is asked for).
#pragma once

#include "base/Printer.h"

#include <QString>
#include <memory>

// A PDF file as a printer. The job is printed beside the file and takes its place only when it
// came out whole, so a job that failed leaves no file and keeps an old one; failure() says why.
class PdfPrinter : public Printer {
  public:
    // "The PDF was not written: ..." after a job that failed; "" otherwise.
    virtual QString failure() const = 0;
};

// What to tell the user about a job that failed: a PDF file's own reason, or else that the job
// could not be sent.
QString JobFailure(const Printer& printer);

// The system's default printer; when the system has none, a PDF in the PDF folder setting.
std::unique_ptr<Printer> CreateDefaultPrinter();
// A new file name in the PDF folder setting for a printout when there is no printer.
QString FallbackPdfPath(const QString& prefix);
// A PDF file at path. Refused (the job fails): the diary at databasePath and its engine files, and
// anything that is not a regular file.
std::unique_ptr<PdfPrinter> CreatePdfPrinter(const QString& path, const QString& databasePath = {});
