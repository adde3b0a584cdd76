// Tidepool's JSON export: cbg (sensor), smbg (fingerstick), bolus, insulin (pen injections) and
// food records, each at "time" in UTC with the "timezoneOffset" minutes of the device's clock.
// The file is read whole, as the JSON layouts are.
#include "exchange/MeterText.h"
#include "exchange/formats/Formats.h"
#include "store/TypeNames.h"

#include <QJsonObject>
#include <QRegularExpression>

namespace meterimport::formats {
namespace {

// A number at a path of keys ("nutrition", "carbohydrate", "net"); none when it is missing.
std::optional<double> numberAt(const QJsonObject& o, std::initializer_list<const char*> path,
                               QString& fault) {
    // A step into something that is not an object gives an empty object, so a path broken at any
    // level ends as undefined and needs no check per key. The name keeps the last key, "net" for
    // the carbohydrate path, for the fault text.
    QJsonValue v = o;
    QString name;
    for (const char* key : path) {
        v = v.toObject().value(QLatin1String(key));
        name = QLatin1String(key);
    }
    // An explicit null counts as missing and leaves the fault alone. A string or a negative number
    // sets it below, and both cases return none, so callers must look at the fault before they
    // take none for absent.
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble() || v.toDouble() < 0) {
        fault = QStringLiteral("the %1 is not a number of 0 or more").arg(name);
        return std::nullopt;
    }
    return v.toDouble();
}

// The line is built with an empty time first and gets its instant at the end, so a record of an
// unread type or without amounts is skipped before its time is looked at.
MeterLine record(const QJsonObject& o) {
    const QString type = o.value(QLatin1String("type")).toString();
    QString fault;
    MeterLine line;
    if (type == QLatin1String("cbg") || type == QLatin1String("smbg")) {
        const std::optional<double> value = numberAt(o, {"value"}, fault);
        if (!fault.isEmpty()) return records::Faulty(fault);
        if (!value) return records::Faulty(QStringLiteral("the value is missing"));
        // "mg/dL" and "mg/dl" both pass; a missing unit or any other text, such as "mmol/L", gives
        // false.
        const bool mgdl =
            o.value(QLatin1String("units")).toString().startsWith(QLatin1String("mg"), Qt::CaseInsensitive);
        line = records::Reading({}, *value, mgdl,
                                type == QLatin1String("cbg") ? types::SensorHistory : types::MeterStrip);
    } else if (type == QLatin1String("bolus") || type == QLatin1String("insulin")) {
        double units = 0;
        int kind = types::Rapid;
        if (type == QLatin1String("bolus")) {
            // A dual bolus is one dose: normal 2 and extended 1.5 give 3.5 units, and a part that
            // is missing counts as 0. A fault in either part survives, as numberAt never clears
            // it.
            units = numberAt(o, {"normal"}, fault).value_or(0) + numberAt(o, {"extended"}, fault).value_or(0);
        } else {
            units = numberAt(o, {"dose", "total"}, fault).value_or(0);
            // A level missing from the formulation ends in an empty text, which leaves the kind at
            // Rapid.
            const QString acting = o.value(QLatin1String("formulation"))
                                       .toObject()
                                       .value(QLatin1String("simple"))
                                       .toObject()
                                       .value(QLatin1String("actingType"))
                                       .toString();
            if (acting == QLatin1String("long") || acting == QLatin1String("intermediate"))
                kind = types::LongActing;
        }
        if (!fault.isEmpty()) return records::Faulty(fault);
        // With 0 units the dose list is empty and there are no carbs either; the test of the kind
        // then makes it a skip.
        line = records::Events(
            {}, units > 0 ? std::vector<ImportedDose>{{units, kind}} : std::vector<ImportedDose>{},
            std::nullopt);
        if (line.kind != MeterLine::Events)
            return records::Skipped(QStringLiteral("a %1 without units").arg(type));
    } else if (type == QLatin1String("food")) {
        const std::optional<double> grams = numberAt(o, {"nutrition", "carbohydrate", "net"}, fault);
        if (!fault.isEmpty()) return records::Faulty(fault);
        // 0 g is passed as none, so it is treated like a missing amount.
        line = records::Events({}, {}, grams.value_or(0) > 0 ? grams : std::nullopt);
        if (line.kind != MeterLine::Events)
            return records::Skipped(QStringLiteral("food without carbohydrate"));
    } else {
        return records::Skipped(QStringLiteral("type \"%1\", which is not read").arg(Excerpt(type)));
    }
    const QString text = o.value(QLatin1String("time")).toString();
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        return records::Faulty(QStringLiteral("the time \"%1\" is not a date and time").arg(Excerpt(text)));
    const QJsonValue offset = o.value(QLatin1String("timezoneOffset"));
    // The offset goes along only when the record has a number there, for instance -300 for a clock
    // five hours behind UTC; otherwise none is passed rather than 0, which would claim a clock on
    // UTC.
    SetInstant(line, at.toMSecsSinceEpoch(),
               offset.isDouble() ? std::optional<int>(offset.toInt()) : std::nullopt);
    return line;
}

class TidepoolReader : public FormatReader {
  public:
    QString name() const override { return QStringLiteral("Tidepool export"); }
    // Nothing is read by line here: readFile does the work, since a JSON record may span lines or
    // share one.
    MeterLine read(QStringView, qint64) override { return {}; }
    bool readsWholeFile() const override { return true; }

    void readFile(const QString& path, const RecordSink& sink) override {
        const QJsonArray records = JsonArrayOf(path);
        // Records are numbered from 1. An element that is not an object becomes an empty one with
        // no type, so it is reported as skipped and the later numbers still match the file.
        for (qsizetype i = 0; i < records.size(); ++i)
            sink(record(records[i].toObject()), i + 1, QStringLiteral("Record"));
    }
};

} // namespace

std::unique_ptr<FormatReader> TidepoolFile(const FileHead& head) {
    // The list is wider than what record() reads: an export may begin with settings or basal
    // records, and it must be recognised by those too. They are then skipped one by one.
    static const QRegularExpression type(
        QStringLiteral("\"type\"\\s*:\\s*\"(cbg|smbg|bolus|basal|insulin|food|wizard|upload|deviceEvent|"
                       "pumpSettings|cgmSettings)\""));
    if (!type.match(QString::fromUtf8(head.bytes)).hasMatch()) return nullptr;
    return std::make_unique<TidepoolReader>();
}

} // namespace meterimport::formats
