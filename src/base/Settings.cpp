#include "base/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace settings {
namespace {
QSettings store() {
    return QSettings(QStringLiteral("Glymora"), QStringLiteral("Glymora"));
}
} // namespace

QString DeveloperDatabasePath() {
    const QString fallback =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Glymora/Nutrition.mdb";
    return store().value("DeveloperDatabasePath", fallback).toString();
}

QString DefaultMeterFilePath() {
    return store().value("DefaultMeterFile", QDir::homePath() + "/meter.csv").toString();
}

QString PdfFolder() {
    return store()
        .value("PdfFolder", QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .toString();
}

GlucoseOptions Glucose() {
    const QSettings s = store();
    GlucoseOptions options;
    if (s.value("Units").toString().compare("mg/dL", Qt::CaseInsensitive) == 0)
        options.units = GlucoseUnit::MgPerDl;
    const QString targets = s.value("Targets").toString().toLower();
    if (targets == QLatin1String("older or high risk")) options.targets = TargetGroup::OlderOrHighRisk;
    if (targets == QLatin1String("pregnancy")) options.targets = TargetGroup::PregnancyType1;
    options.name = s.value("ReportName").toString();
    return options;
}

InsulinSettings Insulin() {
    const QSettings s = store();
    // A missing, empty or non-positive value is not set.
    auto positive = [&](const char* key) -> std::optional<double> {
        bool ok = false;
        const double v = s.value(key).toDouble(&ok);
        if (!ok || v <= 0) return std::nullopt;
        return v;
    };
    InsulinSettings out;
    out.peakMinutes = positive("InsulinPeak").value_or(out.peakMinutes);
    if (auto hours = positive("InsulinDuration")) out.durationMinutes = *hours * 60;
    // A curve needs its peak well inside its duration; otherwise the defaults hold.
    if (out.peakMinutes * 2 >= out.durationMinutes) out = InsulinSettings{};
    const char* const ratioKeys[] = {"CarbRatioBreakfast", "CarbRatioLunch", "CarbRatioDinner",
                                     "CarbRatioSnack"};
    for (int type = 1; type <= 4; ++type)
        out.carbRatio[size_t(type)] = positive(ratioKeys[type - 1]);
    out.correctionFactor = positive("CorrectionFactor");
    out.targetLevel = positive("TargetLevel");
    return out;
}

QString DatabasePathFor(const QString& programFolder) {
    if (programFolder == QLatin1String("C:\\Glymora")) return QStringLiteral("C:\\Glymora\\Nutrition.mdb");
    return DeveloperDatabasePath();
}

} // namespace settings
