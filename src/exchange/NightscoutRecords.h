// Diary records as Nightscout's entries and treatments, and back. Readings: sensor history as
// "sgv", every other source as "mbg" (kept beside a sensor value of the same instant), in whole
// mg/dL. Treatments: a meal as "Meal Bolus" (or "Carb Correction" without insulin) with its foods
// in "foods"; rapid and correction doses as "Correction Bolus"; long-acting and mixed doses as a
// "Note" whose units are in "injectedInsulin", never in "insulin", which the server's insulin on
// board counts as a bolus. "insulinKind" keeps the dose kind for the way back.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace nightscout {

inline const QString Device = QStringLiteral("glymora");

// A time as the diary keeps it: the wall clock the person saw and its offset east of UTC.
struct Moment {
    QDateTime wallClock; // a date value (Qt::UTC used as wall clock)
    int utcOffset = 0;   // minutes
    qint64 ms() const { return wallClock.toMSecsSinceEpoch() - qint64(utcOffset) * 60000; }
    static Moment fromMs(qint64 ms, int utcOffset);
};
// "2024-06-10T08:13:20.000+02:00"
QString IsoWithOffset(const Moment& at);
// "2024-06-10T06:13:20.000Z", as the server keeps created_at and compares it.
QString IsoUtc(qint64 ms);

struct Reading {
    Moment at;
    double mmol = 0;
    int source = 0; // types::ReadingSource
};
// "sgv" or "mbg"
QString EntryType(int source);
// The server keeps one entry per type and instant: "sgv@1718000000000".
QString EntryKey(const QString& type, qint64 date);
QJsonObject EntryJson(const Reading& reading);

struct ReceivedEntry {
    QString key;
    Reading reading;
    QString fingerprint; // what the diary takes from it; another one means it changed
};
// Nothing for an entry that is no glucose value (a calibration, a sensor's error code).
std::optional<ReceivedEntry> ReadEntry(const QJsonObject& entry);

struct Food {
    QString name;
    double grams = 0;
    double carbs = 0;
};

// A treatment made of a diary's meal, a logged dose, or both (a received treatment is kept as a
// meal of logged carbohydrate and a logged dose).
struct Treatment {
    Moment at;
    std::optional<double> bolus;    // rapid units: a meal's dose, a rapid or correction dose
    std::optional<double> injected; // long-acting or mixed units
    int doseKind = 0;               // types::DoseKind of the dose, 0 for a meal's
    std::optional<double> carbs;    // grams
    std::vector<Food> foods;
    QString insulinName;
    QString notes;
    QString identifier;
    QString remoteId;    // the server's _id
    qint64 modified = 0; // the server's srvModified, when it gives one
};
QJsonObject TreatmentJson(const Treatment& treatment);
// Classified by its fields, not by eventType alone; nothing when it holds no insulin and no
// carbohydrate (a site change, a temporary basal).
std::optional<Treatment> ReadTreatment(const QJsonObject& treatment);
// The server's key for a treatment: its identifier, else its _id.
QString TreatmentKey(const Treatment& treatment);
QString Fingerprint(const Treatment& treatment);

} // namespace nightscout
