// The program's settings (QSettings "Glymora"/"Glymora").
#pragma once

#include <QString>

namespace settings {

// Where the database lives when the program does not run from the install folder.
QString DeveloperDatabasePath();
void SetDeveloperDatabasePath(const QString& path);
// The meter file the import dialog proposes.
QString DefaultMeterFilePath();
// Where printouts go as PDF when the system has no printer.
QString PdfFolder();

// The install-folder rule: "C:\Glymora" exactly gives "C:\Glymora\Nutrition.mdb".
QString DatabasePathFor(const QString& programFolder);

} // namespace settings
