#include "support/Readings.h"

#include "store/Database.h"

void AddReadings(const QString& databasePath, const std::vector<TestReading>& readings) {
    auto db = store::Database::open(databasePath);
    store::Transaction transaction(*db);
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    for (const TestReading& r : readings) {
        rs->addNew();
        rs->setValue(QStringLiteral("ReadingTime"), r.when);
        rs->setValue(QStringLiteral("BloodSugerLevel"), r.mmol);
        rs->setValue(QStringLiteral("ReadingType"), r.type);
        rs->setValue(QStringLiteral("Comment"), r.comment.isEmpty() ? QVariant() : QVariant(r.comment));
        rs->update();
    }
    transaction.commit();
}
