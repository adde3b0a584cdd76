/*
 * Turns diary readings and treatments into the server's JSON and reads such JSON back into the
 * same structs. Reading gives none for a record the diary cannot use, and works out a missing
 * offset or dose kind from the fields that are there. A key says which record it is; a fingerprint
 * says whether what the diary takes from it has changed. The functions keep no state, so a caller
 * can read its own JSON back and fingerprint that, and both directions round alike.
 */
#include "exchange/NightscoutRecords.h"

#include "exchange/MeterFormats.h"
#include "report/GlucoseMetrics.h"
#include "store/TypeNames.h"

#include <QJsonArray>
#include <cmath>

namespace nightscout {
namespace {

// Indexed by the dose kind's number, with an empty name for 0, no kind. The names go out as
// insulinKind and are matched on the way back, so order and spelling both have to stay.
const QString KindNames[] = {QString(), QStringLiteral("rapid"), QStringLiteral("long-acting"),
                             QStringLiteral("correction"), QStringLiteral("mixed")};

int KindOf(const QString& name) {
    for (int k = types::FirstDoseKind; k <= types::LastDoseKind; ++k)
        if (KindNames[k] == name) return k;
    return 0;
}

// A zero, a negative number, a string or a missing field is no amount, so an insulin of 0 beside
// carbohydrate does not make a bolus.
std::optional<double> Positive(const QJsonValue& v) {
    if (!v.isDouble() || !(v.toDouble() > 0) || !std::isfinite(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

QString Number(std::optional<double> v) {
    return v ? QString::number(*v, 'g', 12) : QString();
}

// An ISO time with its offset; none when the text is no time.
std::optional<Moment> ParseIso(const QString& text, std::optional<int> utcOffset) {
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) return std::nullopt;
    // The instant comes from the text; a given utcOffset decides the wall clock alone. A time
    // ending in Z with utcOffset 120 is kept two hours later on the clock.
    const int offset = utcOffset ? *utcOffset : t.offsetFromUtc() / 60;
    return Moment::fromMs(t.toMSecsSinceEpoch(), offset);
}

std::optional<int> OffsetField(const QJsonObject& o) {
    const QJsonValue v = o.value(QLatin1String("utcOffset"));
    if (!v.isDouble() || std::abs(v.toDouble()) > 1080) return std::nullopt;
    return int(v.toDouble());
}

int LocalOffsetAt(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc() / 60;
}

} // namespace

// The clock shifted by the offset is held as if it were UTC, and ms() takes the offset off again:
// 1718000000000 with 120 minutes gives 08:13:20, not 06:13:20.
Moment Moment::fromMs(qint64 ms, int utcOffset) {
    return {QDateTime::fromMSecsSinceEpoch(ms + qint64(utcOffset) * 60000, Qt::UTC), utcOffset};
}

QString IsoWithOffset(const Moment& at) {
    QDateTime t = at.wallClock;
    t.setOffsetFromUtc(at.utcOffset * 60);
    return t.toString(Qt::ISODateWithMs);
}

QString IsoUtc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString EntryType(int source) {
    return source == types::SensorHistory ? QStringLiteral("sgv") : QStringLiteral("mbg");
}

QString EntryKey(const QString& type, qint64 date) {
    return type + u'@' + QString::number(date);
}

QJsonObject EntryJson(const Reading& r) {
    const QString type = EntryType(r.source);
    return {{QStringLiteral("type"), type},
            {type, qint64(std::lround(r.mmol * MgPerMmol))},
            {QStringLiteral("date"), r.at.ms()},
            {QStringLiteral("dateString"), IsoWithOffset(r.at)},
            {QStringLiteral("device"), Device}};
}

std::optional<ReceivedEntry> ReadEntry(const QJsonObject& e) {
    const QString type = e.value(QLatin1String("type")).toString();
    if (type != QLatin1String("sgv") && type != QLatin1String("mbg")) return std::nullopt;
    const QJsonValue value = e.value(type);
    const QJsonValue date = e.value(QLatin1String("date"));
    // Values below 20 mg/dL are a sensor's codes for "no reading", not levels.
    if (!value.isDouble() || value.toDouble() < 20 || !date.isDouble()) return std::nullopt;
    const qint64 ms = qint64(date.toDouble());
    std::optional<int> offset = OffsetField(e);
    // The offset falls back from utcOffset to the one written in dateString, then to this
    // computer's zone at that instant. The time itself stays the one in date.
    if (!offset) {
        if (const auto parsed = ParseIso(e.value(QLatin1String("dateString")).toString(), std::nullopt))
            offset = parsed->utcOffset;
    }
    ReceivedEntry out;
    out.key = EntryKey(type, ms);
    out.reading.at = Moment::fromMs(ms, offset ? *offset : LocalOffsetAt(ms));
    out.reading.mmol = MmolOf(value.toDouble(), GlucoseUnit::MgPerDl);
    out.reading.source = type == QLatin1String("sgv") ? types::SensorHistory : types::MeterStrip;
    // Type and instant are in the key already, so the level is what can differ:
    // sgv@1718000000000=100.
    out.fingerprint = out.key + u'=' + QString::number(value.toDouble());
    return out;
}

QJsonObject TreatmentJson(const Treatment& t) {
    QJsonObject o;
    o[QStringLiteral("eventType")] = t.bolus && t.carbs ? QStringLiteral("Meal Bolus")
                                     : t.bolus          ? QStringLiteral("Correction Bolus")
                                     : t.carbs          ? QStringLiteral("Carb Correction")
                                                        : QStringLiteral("Note");
    o[QStringLiteral("created_at")] = IsoWithOffset(t.at);
    o[QStringLiteral("utcOffset")] = t.at.utcOffset;
    o[QStringLiteral("enteredBy")] = Device;
    o[QStringLiteral("identifier")] = t.identifier;
    if (t.bolus) o[QStringLiteral("insulin")] = *t.bolus;
    // Rounded to a tenth, as in Fingerprint: 45.26 g goes out as 45.3.
    if (t.carbs) o[QStringLiteral("carbs")] = std::round(*t.carbs * 10) / 10;
    if (t.doseKind) o[QStringLiteral("insulinKind")] = KindNames[t.doseKind];
    QString notes = t.notes;
    if (t.injected) {
        o[QStringLiteral("injectedInsulin")] = *t.injected;
        const QString said =
            QStringLiteral("%1 insulin %2 U").arg(types::DoseKindName(t.doseKind)).arg(*t.injected);
        notes = notes.isEmpty() ? said : said + QStringLiteral("; ") + notes;
    }
    if (!t.insulinName.isEmpty()) o[QStringLiteral("insulinName")] = t.insulinName;
    if (!notes.isEmpty()) o[QStringLiteral("notes")] = notes;
    if (!t.foods.empty()) {
        QJsonArray foods;
        for (const Food& f : t.foods)
            foods.append(QJsonObject{{QStringLiteral("name"), f.name},
                                     {QStringLiteral("grams"), f.grams},
                                     {QStringLiteral("carbs"), std::round(f.carbs * 10) / 10}});
        o[QStringLiteral("foods")] = foods;
    }
    if (!t.remoteId.isEmpty()) o[QStringLiteral("_id")] = t.remoteId;
    return o;
}

std::optional<Treatment> ReadTreatment(const QJsonObject& o) {
    Treatment t;
    t.bolus = Positive(o.value(QLatin1String("insulin")));
    t.injected = Positive(o.value(QLatin1String("injectedInsulin")));
    t.carbs = Positive(o.value(QLatin1String("carbs")));
    if (!t.bolus && !t.injected && !t.carbs) return std::nullopt;
    const std::optional<Moment> at =
        ParseIso(o.value(QLatin1String("created_at")).toString(), OffsetField(o));
    if (!at) return std::nullopt;
    t.at = *at;
    const int named = KindOf(o.value(QLatin1String("insulinKind")).toString());
    // Injected units are long-acting unless named mixed. A bolus named long-acting or mixed
    // contradicts its field, so the name is passed over and the event decides: a Correction Bolus
    // without carbohydrate is a correction, anything else rapid.
    if (t.injected)
        t.doseKind = named == types::Mixed ? types::Mixed : types::LongActing;
    else if (t.bolus && named && named != types::LongActing && named != types::Mixed)
        t.doseKind = named;
    else if (t.bolus)
        t.doseKind =
            o.value(QLatin1String("eventType")).toString() == QLatin1String("Correction Bolus") && !t.carbs
                ? types::Correction
                : types::Rapid;
    t.insulinName = o.value(QLatin1String("insulinName")).toString();
    t.notes = o.value(QLatin1String("notes")).toString();
    for (const QJsonValue& f : o.value(QLatin1String("foods")).toArray()) {
        const QJsonObject food = f.toObject();
        t.foods.push_back({food.value(QLatin1String("name")).toString(),
                           food.value(QLatin1String("grams")).toDouble(),
                           food.value(QLatin1String("carbs")).toDouble()});
    }
    t.identifier = o.value(QLatin1String("identifier")).toString();
    t.remoteId = o.value(QLatin1String("_id")).toString();
    const QJsonValue modified = o.value(QLatin1String("srvModified"));
    // Stays 0 when the server gives no change time, and 0 loses to a change in the diary.
    if (modified.isDouble()) t.modified = qint64(modified.toDouble());
    return t;
}

// The prefix keeps an _id apart from an identifier; sending looks for it to choose how to write
// the record back.
QString TreatmentKey(const Treatment& t) {
    return t.identifier.isEmpty() ? QStringLiteral("_id:") + t.remoteId : t.identifier;
}

// Notes, foods and the insulin's name are left out, so a change to them alone is not seen as one.
// Absent amounts keep their place: 4 rapid units with 45 g read 1718000000000|4||1|45.
QString Fingerprint(const Treatment& t) {
    return QStringList{QString::number(t.at.ms()), Number(t.bolus), Number(t.injected),
                       QString::number(t.doseKind),
                       Number(t.carbs ? std::optional<double>(std::round(*t.carbs * 10) / 10) : std::nullopt)}
        .join(u'|');
}

} // namespace nightscout
