/*
 * Moves readings between test structs and the BloodSugarLevels table through the store's
 * recordsets. Both directions name the same four columns, so a renamed column must change in both,
 * and the database is opened anew for a call.
 */
#include "support/Readings.h"

#include "store/Database.h"

void AddReadings(const QString& databasePath, const std::vector<TestReading>& readings) {
    auto db = store::Database::open(databasePath);
    store::Transaction transaction(*db);
    // The where clause is there to keep existing rows out, as the recordset only serves to add.
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    for (const TestReading& r : readings) {
        rs->addNew();
        rs->setValue(QStringLiteral("ReadingTime"), r.when);
        rs->setValue(QStringLiteral("BloodSugerLevel"), r.mmol);
        rs->setValue(QStringLiteral("ReadingType"), r.type);
        // An empty comment is stored as Null, so it reads back as an invalid QVariant.
        rs->setValue(QStringLiteral("Comment"), r.comment.isEmpty() ? QVariant() : QVariant(r.comment));
        rs->update();
    }
    transaction.commit();
}

std::vector<StoredReading> StoredReadings(const QString& databasePath) {
    auto db = store::Database::open(databasePath);
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels order by ReadingTime"));
    std::vector<StoredReading> out;
    for (; !rs->eof(); rs->moveNext())
        out.push_back({rs->value("ReadingTime").toDateTime(), rs->value("BloodSugerLevel").toDouble(),
                       rs->value("ReadingType").toInt(), rs->value("Comment")});
    return out;
}

int StoredReadingCount(const QString& databasePath) {
    return int(StoredReadings(databasePath).size());
}
