#include "diary/Readings.h"

#include "diary/ValueChecks.h"
#include "store/Database.h"

namespace diary {

void Readings::add(const NewReading& reading) const {
    checks::Require(checks::LevelProblem(reading.mmol));
    checks::Require(checks::YearProblem(reading.when));
    auto db = store::Database::open(databasePath_);
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    rs->addNew();
    rs->setValue(QStringLiteral("BloodSugerLevel"), reading.mmol);
    rs->setValue(QStringLiteral("ReadingTime"), reading.when);
    rs->setValue(QStringLiteral("ReadingType"), reading.type);
    rs->setValue(QStringLiteral("Comment"), reading.comment);
    rs->update();
}

std::vector<ReadingType> Readings::types() const {
    auto db = store::Database::open(databasePath_);
    auto rs = db->openRecordset(QStringLiteral("BloodSugarReadingTypes"));
    std::vector<ReadingType> out;
    for (; !rs->eof(); rs->moveNext())
        out.push_back(
            {rs->value(QStringLiteral("Type")).toInt(), rs->value(QStringLiteral("Text")).toString()});
    return out;
}

ReadingCursor::ReadingCursor(const QString& databasePath)
    : TableCursor(databasePath, QStringLiteral("BloodSugarLevels")) {}

void ReadingCursor::correct(std::optional<int> type, std::optional<QString> comment) {
    std::vector<std::pair<QString, QVariant>> fields;
    if (type) fields.emplace_back(QStringLiteral("ReadingType"), *type);
    if (comment) fields.emplace_back(QStringLiteral("Comment"), *comment);
    write(fields);
}

} // namespace diary
