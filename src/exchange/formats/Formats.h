// The layouts of other tools' files, each read in a file of its own here and found through the
// one registry of MeterFormats.cpp. Each gives its reader when the file is in its layout, else null.
#pragma once

#include "exchange/MeterFormats.h"

#include <QJsonArray>

namespace meterimport::formats {

// Lines of text, recognised by their header.
std::unique_ptr<FormatReader> XDripCsv(const QStringList& firstLines);
std::unique_ptr<FormatReader> MySugrCsv(const QStringList& firstLines);

// Whole files, recognised by their first bytes (and, for a database, its tables).
std::unique_ptr<FormatReader> XDripDatabase(const FileHead& head);
std::unique_ptr<FormatReader> NightscoutFile(const FileHead& head);
std::unique_ptr<FormatReader> TidepoolFile(const FileHead& head);

// The records of a JSON file, read whole: the JSON layouts' files are small. Throws ImportRefused
// when the file is no JSON array.
QJsonArray JsonArrayOf(const QString& path);

} // namespace meterimport::formats
