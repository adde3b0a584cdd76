/*
 * Passes each request to the current Preferences object without keeping a copy, so a changed
 * setting shows at the next call.
 */
#include "base/Settings.h"

#include "base/Preferences.h"

namespace settings {

QString DeveloperDatabasePath() {
    return Preferences::instance().databasePath();
}

QString DefaultMeterFilePath() {
    return Preferences::instance().meterFile();
}

QString PdfFolder() {
    return Preferences::instance().pdfFolder();
}

GlucoseOptions Glucose() {
    return Preferences::instance().glucose();
}

InsulinSettings Insulin() {
    return Preferences::instance().insulin();
}

QString DatabasePathFor(const QString& programFolder) {
    // The match is exact: a trailing backslash or different letter case gets the configured path.
    if (programFolder == QLatin1String("C:\\Glymora")) return QStringLiteral("C:\\Glymora\\Nutrition.mdb");
    return DeveloperDatabasePath();
}

} // namespace settings
