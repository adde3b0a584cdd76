// The insulin log beside the meals' own doses: adding, correcting and deleting logged doses with
// their value checks, insulin on board, the dose suggestion of the meal dialog, and the Daily
// Insulin report.
#pragma once

#include "base/Settings.h"
#include "diary/Undo.h"
#include "report/DoseLog.h"
#include "report/Report.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace diary {

struct Dose {
    QDateTime when;
    double units = 0;
    int kind = 0; // types::DoseKind
    QString name;
    QString comment;
};

// The dose box's text as units: a number from 0.5 to 100 in steps of 0.5, or nothing.
std::optional<double> ParseUnits(const QString& text);
// What is wrong with a dose ("" when nothing): units, kind, the time's year, and texts of at
// most 50 characters.
QString DoseFault(const Dose& dose);

class InsulinLog {
  public:
    explicit InsulinLog(QString databasePath) : databasePath_(std::move(databasePath)) {}

    // Each throws Refused (ValueChecks.h) with DoseFault's text for a dose that fails the checks,
    // and stores nothing then. add returns the new DoseNo.
    qint64 add(const Dose& dose) const;
    void edit(qint64 key, const Dose& dose) const;
    // Deletes the dose; the step puts it back under its own key.
    UndoStep remove(qint64 key) const;
    std::vector<doselog::LoggedDose> doses(const QDateTime& from = {}, const QDateTime& to = {}) const;
    // The insulin names used before, the latest first, each once.
    QStringList names() const;

  private:
    QString databasePath_;
};

// ---- Insulin on board ------------------------------------------------------------------------

// The share of a rapid dose still active t minutes after it, on the exponential activity curve
// with the settings' peak and duration: 1 at 0, 0 from the duration on.
double ActiveShare(double minutes, const settings::InsulinSettings& curve);

// A dose as insulin on board counts it: meal doses are rapid; long-acting doses never count.
struct ActiveDose {
    QDateTime when;
    double units = 0;
};
// The rapid units of the meals and the log given before at and within the duration.
std::vector<ActiveDose> RapidDosesBefore(const QString& databasePath, const QDateTime& at,
                                         const settings::InsulinSettings& curve);
double OnBoard(const std::vector<ActiveDose>& doses, const QDateTime& at,
               const settings::InsulinSettings& curve);
double InsulinOnBoard(const QString& databasePath, const QDateTime& at,
                      const settings::InsulinSettings& curve);
// "On board: 1.8 units"
QString OnBoardText(double units);

// ---- The meal dialog's suggestion ------------------------------------------------------------

struct Suggestion {
    double carbohydrate = 0;          // units for the meal's carbohydrate
    std::optional<double> correction; // units to bring the latest reading to the target
    double onBoard = 0;
    double units = 0; // the sum, to the nearest half unit, never below 0
};
// Nothing unless a ratio is set for the meal type, while an insulin setting is ignored, or when
// the sum is over the most a dose may be; the correction only with a factor, a target and a
// reading.
std::optional<Suggestion> SuggestDose(double carbGrams, int mealType, std::optional<double> latestMmol,
                                      double onBoard, const settings::InsulinSettings& settings);
// "Suggested: 5.5 units (carbohydrate 4.5 + correction 1.5 - on board 0.5)"
QString SuggestionText(const Suggestion& suggestion);
// The latest reading taken in the 30 minutes up to at.
std::optional<double> RecentReading(const QString& databasePath, const QDateTime& at);

// ---- Daily Insulin ---------------------------------------------------------------------------

struct InsulinDay {
    QDate day;
    double rapid = 0; // meal doses, rapid and correction doses
    double longActing = 0;
    double total = 0;               // all of them, mixed doses too
    double carb = 0;                // grams, of the day's meals
    std::optional<double> meanMmol; // the plain mean of the day's readings
};
// One entry per day of the filter range that has a meal or a logged dose, earliest first.
std::vector<InsulinDay> DailyInsulin(const ReportContext& context);
// A heading, one line per day, and a last line of each column's average over those days.
ReportOutput DisplayDailyInsulin(const ReportContext& context, ReportList& list);

} // namespace diary
