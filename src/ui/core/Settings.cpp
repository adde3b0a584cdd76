#include "ui/core/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace settings {
namespace {
QSettings store() { return QSettings(QStringLiteral("Glymora"), QStringLiteral("Glymora")); }
} // namespace

QString DeveloperDatabasePath()
{
    const QString fallback =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Glymora/Nutrition.mdb";
    return store().value("DeveloperDatabasePath", fallback).toString();
}

void SetDeveloperDatabasePath(const QString& path) { store().setValue("DeveloperDatabasePath", path); }

QString DefaultMeterFilePath()
{
    return store().value("DefaultMeterFile", QDir::homePath() + "/meter.csv").toString();
}

QString PdfFolder()
{
    return store()
        .value("PdfFolder", QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toString();
}

QString DatabasePathFor(const QString& programFolder)
{
    if (programFolder == QLatin1String("C:\\Glymora")) return QStringLiteral("C:\\Glymora\\Nutrition.mdb");
    return DeveloperDatabasePath();
}

} // namespace settings
