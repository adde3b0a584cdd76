// entries.json and treatments.json as saved from the Nightscout API: one JSON array, read whole
// (such files are small), each object mapped as a sync maps it (NightscoutRecords.h).
#include "exchange/formats/Formats.h"
#include "exchange/formats/NightscoutRecords.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace meterimport::formats {

// The array of a JSON file read whole; throws ImportRefused when it is no JSON array.
QJsonArray JsonArrayOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("The file %1 cannot be read: %2").arg(path, file.errorString()).toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw ImportRefused(0,
                            NotMeterExportMessage(QStringLiteral("its JSON cannot be read (%1 at byte %2).")
                                                      .arg(error.errorString())
                                                      .arg(error.offset)));
    if (!document.isArray())
        throw ImportRefused(0, NotMeterExportMessage(QStringLiteral("its JSON is no list of records.")));
    return document.array();
}

namespace {

class NightscoutFileReader : public FormatReader {
  public:
    QString name() const override { return QStringLiteral("Nightscout entries / treatments file"); }
    MeterLine read(QStringView, qint64) override { return {}; }
    bool readsWholeFile() const override { return true; }

    void readFile(const QString& path, const RecordSink& sink) override {
        const QJsonArray records = JsonArrayOf(path);
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QJsonObject object = records[i].toObject();
            if (nightscout::IsTreatment(object)) {
                for (const MeterLine& line : nightscout::TreatmentRecords(object))
                    sink(line, i + 1, QStringLiteral("Treatment"));
            } else {
                sink(nightscout::EntryRecord(object), i + 1, QStringLiteral("Entry"));
            }
        }
    }
};

} // namespace

std::unique_ptr<FormatReader> NightscoutFile(const FileHead& head) {
    static const QRegularExpression key(QStringLiteral("\"(sgv|mbg|eventType)\"\\s*:"));
    if (!key.match(QString::fromUtf8(head.bytes)).hasMatch()) return nullptr;
    return std::make_unique<NightscoutFileReader>();
}

} // namespace meterimport::formats
