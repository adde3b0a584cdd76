// The program's settings as values: what the glucose reports and the insulin figures follow, and
// the places of the files. They are read through Preferences (Preferences.h), which holds every key.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// How the glucose reports show their figures: in mmol/L, or in mg/dL as whole numbers.
enum class GlucoseUnit { MmolPerL, MgPerDl };
// The consensus groups whose targets the glucose reports show.
enum class TargetGroup { Type1And2, OlderOrHighRisk, PregnancyType1 };

struct GlucoseOptions {
    GlucoseUnit units = GlucoseUnit::MmolPerL;
    TargetGroup targets = TargetGroup::Type1And2;
    QString name; // the person the printed reports are for; "" prints none
};

namespace settings {

// Where the database lives when the program does not run from the install folder.
QString DeveloperDatabasePath();
// The meter file the import dialog proposes.
QString DefaultMeterFilePath();
// Where printouts go as PDF when the system has no printer.
QString PdfFolder();
// The units, target group and name the glucose reports follow.
GlucoseOptions Glucose();

// How rapid insulin acts, and the ratios the meal dialog's dose suggestion works from. The
// suggestion is only ever shown beside the dose box, never entered into it, and only when the
// user has set carbohydrate ratios (grams per unit; the correction factor in mmol/L per unit,
// with a target level).
struct InsulinSettings {
    double peakMinutes = 75;                        // "InsulinPeak", minutes
    double durationMinutes = 300;                   // "InsulinDuration", hours in the file
    std::array<std::optional<double>, 5> carbRatio; // by meal-type code 1 to 4
    std::optional<double> correctionFactor;
    std::optional<double> targetLevel;
    // "InsulinPeak=nan: not a number", one per insulin key whose stored value is not in effect.
    // While any is, no dose is suggested: the figures would not be the ones the user set.
    QStringList ignored;
};
InsulinSettings Insulin();

// The install-folder rule: "C:\Glymora" exactly gives "C:\Glymora\Nutrition.mdb".
QString DatabasePathFor(const QString& programFolder);

} // namespace settings
