/*
 * Reads preferences from QSettings and gives the caller plain values. Each getter opens its own
 * store for the call and brings its own fallback, so nothing is cached and a missing key still
 * gives a usable answer. DatabasePathFor reads the stored path only when its folder rule does not
 * match.
 */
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

GlucoseOptions Glucose()
{
    const QSettings s = store();
    GlucoseOptions options;
    // A missing or unknown value leaves the default of GlucoseOptions in place; case does not
    // matter here.
    if (s.value("Units").toString().compare("mg/dL", Qt::CaseInsensitive) == 0)
        options.units = GlucoseUnit::MgPerDl;
    // Lowercased first, so the literals compared below must stay in lower case.
    const QString targets = s.value("Targets").toString().toLower();
    if (targets == QLatin1String("older or high risk")) options.targets = TargetGroup::OlderOrHighRisk;
    if (targets == QLatin1String("pregnancy")) options.targets = TargetGroup::PregnancyType1;
    options.name = s.value("ReportName").toString();
    return options;
}

QString DatabasePathFor(const QString& programFolder)
{
    if (programFolder == QLatin1String("C:\\Glymora")) return QStringLiteral("C:\\Glymora\\Nutrition.mdb");
    return DeveloperDatabasePath();
}

} // namespace settings
