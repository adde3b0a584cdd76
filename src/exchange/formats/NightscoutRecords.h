// One Nightscout API object as the diary's records: an entry (sgv, mbg) as a reading, a
// treatment as its insulin, carbohydrate and fingerstick glucose. Files saved from the API and a
// sync read them the same way.
#pragma once

#include "exchange/MeterImport.h"

#include <QJsonObject>
#include <vector>

namespace meterimport::nightscout {

// sgv: a sensor reading; mbg: a fingerstick. mg/dL, at "date" (ms) or "dateString", with
// "utcOffset" minutes where given. Other types are Skipped, with why.
MeterLine EntryRecord(const QJsonObject& entry);

// The insulin (by "insulinInjections" where given, else "insulin" by its eventType), the carbs,
// and a fingerstick "glucose" of a treatment at "created_at"; none Skipped, with why.
std::vector<MeterLine> TreatmentRecords(const QJsonObject& treatment);

// A treatment rather than an entry.
bool IsTreatment(const QJsonObject& object);

} // namespace meterimport::nightscout
