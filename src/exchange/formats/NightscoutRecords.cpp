/*
 * Turns single JSON objects of the Nightscout API into the importer's records. IsTreatment tells a
 * caller which of the two mappings to use: EntryRecord gives one line per object, TreatmentRecords
 * one or two. Both read and check the amounts first, build the record with an empty time, and let
 * timed put in the instant or replace the record with a faulty one. Nothing is kept between calls,
 * so objects can be mapped in any order.
 */
#include "exchange/formats/NightscoutRecords.h"

#include "exchange/MeterFormats.h"
#include "exchange/MeterText.h"
#include "store/TypeNames.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace meterimport::nightscout {
namespace {

// A number the API gives as a number or as its text; fault says why when it is neither.
std::optional<double> number(const QJsonObject& o, const char* key, QString& fault) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (v.isDouble()) {
        // A negative number is returned along with its fault, so callers have to test fault before
        // using the value.
        if (v.toDouble() < 0)
            fault = QStringLiteral("the %1 %2 is below 0").arg(QLatin1String(key)).arg(v.toDouble());
        return v.toDouble();
    }
    // toString is empty for anything but text, so a boolean or an object here counts as absent.
    const QString text = v.toString();
    if (text.trimmed().isEmpty()) return std::nullopt;
    return records::Amount(text, QLatin1String(key), fault);
}

// The instant and the offset of its wall clock: ms in "date" or "mills", else an ISO text, whose
// own offset stands where "utcOffset" is missing (a "Z" tells none).
bool setTime(MeterLine& line, const QJsonObject& o, const char* isoKey, QString& fault) {
    std::optional<int> offset;
    if (o.value(QLatin1String("utcOffset")).isDouble()) offset = o.value(QLatin1String("utcOffset")).toInt();
    const QString text = o.value(QLatin1String(isoKey)).toString();
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // "2024-05-01T10:00:00+02:00" gives 7200 seconds, stored as 120 minutes.
    if (!offset && at.isValid() && at.timeSpec() == Qt::OffsetFromUTC) offset = at.offsetFromUtc() / 60;
    // A number of milliseconds wins over the ISO text, which then may be missing or unreadable
    // without harm.
    for (const char* key : {"date", "mills"}) {
        if (o.value(QLatin1String(key)).isDouble()) {
            SetInstant(line, qint64(o.value(QLatin1String(key)).toDouble()), offset);
            return true;
        }
    }
    if (!at.isValid()) {
        fault = QStringLiteral("the time \"%1\" is not a date and time").arg(Excerpt(text));
        return false;
    }
    // A text without any offset is taken by Qt as this computer's local time.
    SetInstant(line, at.toMSecsSinceEpoch(), offset);
    return true;
}

// Without a usable time the record is dropped whole and a faulty line returned in its place.
MeterLine timed(MeterLine line, const QJsonObject& o, const char* isoKey) {
    QString fault;
    if (!setTime(line, o, isoKey, fault)) return records::Faulty(fault);
    return line;
}

} // namespace

// An entry without a type is read as "sgv". One whose key is absent is skipped, while one whose
// key is there but null or blank is faulty.
MeterLine EntryRecord(const QJsonObject& entry) {
    const QString type = entry.value(QLatin1String("type")).toString();
    const char* key = type == QLatin1String("mbg")                     ? "mbg"
                      : type == QLatin1String("sgv") || type.isEmpty() ? "sgv"
                                                                       : nullptr;
    if (!key || !entry.contains(QLatin1String(key)))
        return records::Skipped(
            QStringLiteral("an entry of type \"%1\", which is not read").arg(Excerpt(type)));
    QString fault;
    const std::optional<double> mgdl = number(entry, key, fault);
    if (!fault.isEmpty()) return records::Faulty(fault);
    if (!mgdl) return records::Faulty(QStringLiteral("the %1 is missing").arg(QLatin1String(key)));
    // Entry values are passed on as mg/dL; the key's first letter tells the fingerstick "mbg" from
    // the sensor's "sgv".
    return timed(records::Reading({}, *mgdl, true, key[0] == 'm' ? types::MeterStrip : types::SensorHistory),
                 entry, "dateString");
}

// Insulin and carbs share one events line, a fingerstick gets its own. A fault in any of the three
// amounts makes the whole treatment a single faulty line.
std::vector<MeterLine> TreatmentRecords(const QJsonObject& treatment) {
    const QString event = treatment.value(QLatin1String("eventType")).toString();
    QString fault;
    const std::optional<double> insulin = number(treatment, "insulin", fault);
    const std::optional<double> carbs = number(treatment, "carbs", fault);
    const std::optional<double> glucose = number(treatment, "glucose", fault);
    if (!fault.isEmpty()) return {records::Faulty(fault)};
    std::vector<ImportedDose> doses;
    // The field is text that itself holds a JSON array. When it is absent or cannot be parsed, the
    // array is empty and the plain insulin amount is used instead.
    const QJsonArray injections =
        QJsonDocument::fromJson(treatment.value(QLatin1String("insulinInjections")).toString().toUtf8())
            .array();
    for (const QJsonValue& injection : injections) {
        const double units = injection[QLatin1String("units")].toDouble();
        if (units > 0)
            doses.push_back({units, records::KindOfInsulin(injection[QLatin1String("insulin")].toString())});
    }
    // The plain amount counts only when no injection was listed, or the same insulin would be
    // entered twice: insulin 5 with injections of 3 and 2 gives just those two doses. "Temp" in
    // the event keeps a temporary basal from becoming a long-acting dose.
    if (doses.empty() && insulin.value_or(0) > 0)
        doses.push_back({*insulin, event.contains(QLatin1String("Correction"), Qt::CaseInsensitive)
                                       ? types::Correction
                                   : records::KindOfInsulin(event) == types::LongActing &&
                                           !event.contains(QLatin1String("Temp"))
                                       ? types::LongActing
                                       : types::Rapid});
    std::vector<MeterLine> out;
    MeterLine events = records::Events({}, std::move(doses), carbs.value_or(0) > 0 ? carbs : std::nullopt);
    if (events.kind == MeterLine::Events) out.push_back(timed(std::move(events), treatment, "created_at"));
    // A sensor's glucose beside a treatment is in the entries already.
    const QString glucoseType = treatment.value(QLatin1String("glucoseType")).toString();
    // A missing glucoseType counts as a fingerstick, as only "Sensor" is left out.
    if (glucose && glucoseType.compare(QLatin1String("Sensor"), Qt::CaseInsensitive) != 0) {
        const QString units = treatment.value(QLatin1String("units")).toString();
        // Missing or other units mean mg/dL.
        const bool mmol = units.startsWith(QLatin1String("mmol"), Qt::CaseInsensitive);
        out.push_back(
            timed(records::Reading({}, *glucose, !mmol, types::MeterStrip), treatment, "created_at"));
    }
    // The result is never empty, so each treatment is accounted for.
    if (out.empty())
        out.push_back(
            records::Skipped(QStringLiteral("a treatment \"%1\" without insulin, carbs or a fingerstick")
                                 .arg(Excerpt(event))));
    return out;
}

// An eventType decides alone; with only created_at, an object holding sgv is still an entry.
bool IsTreatment(const QJsonObject& object) {
    return object.contains(QLatin1String("eventType")) ||
           (object.contains(QLatin1String("created_at")) && !object.contains(QLatin1String("sgv")));
}

} // namespace meterimport::nightscout
