/*
 * Inserts doses and carbohydrate meals on a connection the caller hands in, keeping its recordsets
 * open between calls. An insert fills a new row, lets Mark add whatever identification was given,
 * updates, and then asks SQLite for the key. A carbohydrate meal is two linked rows: the meal
 * first, then its content, which needs the meal's key.
 */
#include "diary/LoggedEvents.h"

#include "diary/Foods.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <sqlite3.h>

namespace diary {

// Each range includes its first hour and excludes its last: 10:59 is breakfast, 11:00 lunch, 22:00
// a snack. An invalid time has hour -1 and so also ends as a snack.
int MealTypeAt(const QTime& time) {
    const int hour = time.hour();
    if (hour >= 5 && hour < 11) return types::Breakfast;
    if (hour >= 11 && hour < 16) return types::Lunch;
    if (hour >= 16 && hour < 22) return types::Dinner;
    return types::Snack;
}

namespace {
// An empty id counts as not given, while an offset of 0 is a real value and is written.
void Mark(store::Recordset& rs, const RecordMark& mark) {
    if (mark.utcOffset) rs.setValue(QStringLiteral("UtcOffset"), *mark.utcOffset);
    if (!mark.id.isEmpty()) rs.setValue(QStringLiteral("RecordId"), mark.id);
    if (mark.changedAt) rs.setValue(QStringLiteral("ChangedAt"), *mark.changedAt);
}
} // namespace

LoggedEventWriter::LoggedEventWriter(store::Database& db) : db_(db) {}
// Defined here because destroying the unique_ptr members needs the complete Recordset type, which
// the header only declares.
LoggedEventWriter::~LoggedEventWriter() = default;

qint64 LoggedEventWriter::addDose(const QDateTime& when, double units, int kind, const QString& name,
                                  const QString& comment, const RecordMark& mark) {
    if (!doses_) doses_ = db_.openRecordset(QStringLiteral("Select * from InsulinDoses where DoseNo = -1"));
    doses_->addNew();
    doses_->setValue(QStringLiteral("DoseTime"), when);
    doses_->setValue(QStringLiteral("Units"), units);
    doses_->setValue(QStringLiteral("DoseKind"), kind);
    if (!name.isEmpty()) doses_->setValue(QStringLiteral("InsulinName"), name);
    if (!comment.isEmpty()) doses_->setValue(QStringLiteral("Comment"), comment);
    Mark(*doses_, mark);
    doses_->update();
    // SQLite restores this value when a trigger ends, so rows that triggers insert do not disturb
    // it.
    return sqlite3_last_insert_rowid(db_.handle());
}

qint64 LoggedEventWriter::addCarbohydrateMeal(const QDateTime& when, double grams, const RecordMark& mark) {
    if (!meals_) {
        meals_ = db_.openRecordset(QStringLiteral("Select * from Meals where MealNo = -999999"));
        content_ = db_.openRecordset(QStringLiteral("Select * from MealContent where MealID = -999999"));
        food_ = LoggedCarbohydrateFoodKey(db_);
    }
    meals_->addNew();
    meals_->setValue(QStringLiteral("MealTime"), when);
    meals_->setValue(QStringLiteral("MealDescription"), MealTypeAt(when.time()));
    // The dose stays in the log, so the meal has none.
    meals_->setValue(QStringLiteral("Insulin Dosage"), 0);
    Mark(*meals_, mark);
    meals_->update();
    // Read before the content row is added, as that insert would replace the connection's last row
    // id.
    const qint64 mealNo = sqlite3_last_insert_rowid(db_.handle());
    content_->addNew();
    content_->setValue(QStringLiteral("MealID"), mealNo);
    content_->setValue(QStringLiteral("NDB_No"), *food_);
    content_->setValue(QStringLiteral("Quantity"), grams);
    content_->update();
    return mealNo;
}

} // namespace diary
