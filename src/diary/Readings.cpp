/*
 * Adds, lists and deletes blood-sugar readings, and lets a cursor correct or remove one at a time.
 * The Readings methods open the database anew on each call, so between calls only the keys and ids
 * the caller holds tie one step to the next. Keys from keysIn can go to span, whose result
 * DeleteQuestion puts into words, and then to remove; the lines from listedIn go to removeListed,
 * which checks their ids first. Both ways of deleting end in RemoveKeys, which copies the rows
 * into an UndoStep before they go. The cursor's removeCurrent deletes through Readings::remove as
 * well.
 */
#include "diary/Readings.h"

#include <algorithm>

#include "base/Values.h"
#include "diary/ValueChecks.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <QHash>
#include <QStringList>

namespace diary {

// The batch handed to ReadingStore holds one reading, so its added count is 1 when the reading was
// stored and 0 when one of the same time, offset and level was there already.
bool Readings::add(const NewReading& reading) const {
    checks::Require(checks::LevelProblem(reading.mmol));
    checks::Require(checks::YearProblem(reading.when));
    auto db = store::Database::open(databasePath_);
    Reading typed;
    typed.time = reading.when;
    // A new LocalOffsets has seen no earlier reading, so a time in the hour the autumn change
    // repeats gets the offset the day began with, that of the first pass.
    typed.utcOffset = LocalOffsets().at(reading.when);
    typed.mmol = reading.mmol;
    typed.source = types::TypedIn;
    typed.type = reading.type;
    // ReadingStore::add leaves the Comment field unset for a null string, so a null comment is
    // made an empty one to have it written.
    typed.comment = reading.comment.isNull() ? QStringLiteral("") : reading.comment;
    return ReadingStore(*db).add({typed}).added == 1;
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

namespace {
const QString Table = QStringLiteral("BloodSugarLevels");
const QString Key = QStringLiteral("BloodSugerNo");

QString CountOf(int count) {
    return count == 1 ? QStringLiteral("1 reading") : QStringLiteral("%1 readings").arg(count);
}

QString Day(const QDateTime& time) {
    return values::Format(time, QStringLiteral("dd/mm/yyyy"));
}

// The select behind the recordset must have the key as its first column.
std::vector<qint64> Keys(store::Recordset& rs) {
    std::vector<qint64> keys;
    for (; !rs.eof(); rs.moveNext())
        keys.push_back(rs.field(0).integer);
    return keys;
}
} // namespace

// One reading is named by its date and time, several by their count and the days of the earliest
// and latest, as span found them.
QString DeleteQuestion(const ReadingSpan& span) {
    if (span.count == 1)
        return QStringLiteral("Delete the reading of %1?")
            .arg(values::Format(span.first, QStringLiteral("dd/mm/yyyy hh:mm")));
    return QStringLiteral("Delete %1 from %2 to %3?")
        .arg(CountOf(span.count), Day(span.first), Day(span.last));
}

QString ReadingsDeletedMessage(int count, const DateRange& range) {
    return QStringLiteral("%1 deleted (%2)").arg(CountOf(count), RangeText(range));
}

UndoStep ImportUndoStep(const QString& databasePath, std::vector<RecordStamp> readings,
                        std::vector<RecordStamp> doses, std::vector<RecordStamp> meals) {
    UndoStep step;
    step.databasePath = databasePath;
    // The text takes its counts from the vectors, so it has to be built before they are moved into
    // the step below.
    step.what = QStringLiteral("Import of ") + CountOf(int(readings.size()));
    if (!doses.empty()) step.what += QStringLiteral(" and %1 doses").arg(doses.size());
    step.added.push_back({Table, QStringLiteral("imported reading"), QStringLiteral("imported readings"),
                          std::move(readings)});
    step.added.push_back({QStringLiteral("InsulinDoses"), QStringLiteral("imported dose"),
                          QStringLiteral("imported doses"), std::move(doses)});
    step.added.push_back({QStringLiteral("Meals"), QStringLiteral("imported carbohydrate entry"),
                          QStringLiteral("imported carbohydrate entries"), std::move(meals)});
    return step;
}

// The conditions and their parameters are gathered side by side, because the question marks are
// filled by position. With a range and a type the parameters are start, stop, type; with neither,
// there is no where clause and every key is returned. The stop is exclusive.
std::vector<qint64> Readings::keysIn(const DateRange& range, std::optional<int> type) const {
    auto db = store::Database::open(databasePath_);
    QStringList where;
    store::Params params;
    if (!range.all()) {
        where << QStringLiteral("ReadingTime >= ? and ReadingTime < ?");
        // This assignment replaces the whole list, so it must stay ahead of the type's push_back.
        params = {range.start(), range.stop()};
    }
    if (type) {
        where << QStringLiteral("ReadingType = ?");
        params.push_back(*type);
    }
    QString select = QStringLiteral("Select BloodSugerNo from BloodSugarLevels");
    if (!where.isEmpty()) select += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // The key settles the order of readings with the same time, so that the lines come out alike
    // on every call.
    auto rs = db->openRecordset(select + QStringLiteral(" order by ReadingTime, BloodSugerNo"), params,
                                store::Cursor::ForwardOnly);
    return Keys(*rs);
}

// Counts the rows found, not the keys given: a key no longer stored adds nothing, and when no row
// is found the count stays 0 and both times stay invalid.
ReadingSpan Readings::span(const std::vector<qint64>& keys) const {
    auto db = store::Database::open(databasePath_);
    ReadingSpan out;
    for (const KeyChunk& chunk : KeyChunks(keys)) {
        auto rs = db->openRecordset(
            QStringLiteral("Select ReadingTime from BloodSugarLevels where BloodSugerNo in (%1)")
                .arg(chunk.marks),
            chunk.keys, store::Cursor::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const QDateTime time = rs->value(0).toDateTime();
            ++out.count;
            // The rows come in no order of time, within a chunk or from one to the next, so each
            // time is compared with both ends; an invalid end means no time has been taken yet.
            if (!out.first.isValid() || time < out.first) out.first = time;
            if (!out.last.isValid() || time > out.last) out.last = time;
        }
    }
    return out;
}

namespace {
// Inside the caller's transaction: the rows go, and the step that puts them back is made.
UndoStep RemoveKeys(store::Database& db, const QString& databasePath, const std::vector<qint64>& keys) {
    UndoStep step;
    step.databasePath = databasePath;
    // The copy must come before the deletion, as it is what the step puts back.
    step.removed.push_back(store::CopyRows(db, Table, Key, keys));
    DeleteKeys(db, Table, Key, keys);
    // Counts the rows copied rather than the keys asked for.
    step.what = QStringLiteral("Delete ") + CountOf(int(step.removed.front().rows.size()));
    return step;
}
} // namespace

// Deletes whatever the keys hold now, without comparing it with what the caller saw; removeListed
// makes that comparison.
UndoStep Readings::remove(const std::vector<qint64>& keys) const {
    auto db = store::Database::open(databasePath_);
    store::Transaction transaction(*db);
    UndoStep step = RemoveKeys(*db, databasePath_, keys);
    transaction.commit();
    return step;
}

namespace {

// The key and id of each row of a recordset of BloodSugerNo and RecordId (or Null).
std::vector<ListedReading> ListedOf(store::Recordset& rs) {
    std::vector<ListedReading> out;
    for (; !rs.eof(); rs.moveNext()) {
        const store::FieldValue id = rs.field(1);
        // An id that is not text, such as Null, becomes a null QUuid, which removeListed takes as
        // having no id to compare.
        out.push_back({rs.field(0).integer, id.kind == store::FieldValue::Text
                                                ? QUuid::fromString(QLatin1String(id.text, id.length))
                                                : QUuid()});
    }
    return out;
}

// Without a RecordId column a literal Null stands in its place, so ListedOf finds two columns
// either way. The text ends before any where clause, for the callers to add their own.
QString ListedSelect(store::Database& db) {
    return QStringLiteral("Select BloodSugerNo, %1 from BloodSugarLevels")
        .arg(db.hasColumn(Table, QStringLiteral("RecordId")) ? QStringLiteral("RecordId")
                                                             : QStringLiteral("Null"));
}

} // namespace

std::vector<ListedReading> Readings::listedIn(const DateRange& range) const {
    auto db = store::Database::open(databasePath_);
    const QString select = ListedSelect(*db);
    const QString order = QStringLiteral(" order by ReadingTime, BloodSugerNo");
    auto rs = range.all()
                  ? db->openRecordset(select + order, store::Cursor::ForwardOnly)
                  : db->openRecordset(select + QStringLiteral(" where ReadingTime >= ? and ReadingTime < ?") +
                                          order,
                                      {range.start(), range.stop()}, store::Cursor::ForwardOnly);
    return ListedOf(*rs);
}

// The ids are read, compared and the rows deleted within one transaction, and a single mismatch
// refuses the whole list before anything is deleted.
UndoStep Readings::removeListed(const std::vector<ListedReading>& listed) const {
    auto db = store::Database::open(databasePath_);
    store::Transaction transaction(*db);
    // What each listed key holds now, read in one walk of their keys rather than a query each.
    QHash<qint64, QUuid> stored;
    if (!listed.empty()) {
        // The walk runs from the lowest to the highest listed key and may pick up unlisted rows
        // between: for keys 5, 9 and 7 it also reads 6 and 8. They do no harm, since only listed
        // keys are looked up. An empty list has no lowest key to read, hence the test above.
        const auto [low, high] =
            std::minmax_element(listed.begin(), listed.end(),
                                [](const ListedReading& a, const ListedReading& b) { return a.key < b.key; });
        auto rs = db->openRecordset(ListedSelect(*db) +
                                        QStringLiteral(" where BloodSugerNo >= ? and BloodSugerNo <= ?"),
                                    {low->key, high->key}, store::Cursor::ForwardOnly);
        for (const ListedReading& now : ListedOf(*rs))
            stored.insert(now.key, now.id);
    }
    std::vector<qint64> keys;
    int changed = 0;
    for (const ListedReading& r : listed) {
        const auto now = stored.constFind(r.key);
        // A line listed with an id needs that id still under its key: if key 7 was listed with one
        // id and now holds another, it counts as changed. A line listed without an id needs only
        // its key to be stored.
        const bool same = now != stored.constEnd() && (r.id.isNull() || *now == r.id);
        if (same)
            keys.push_back(r.key);
        else
            ++changed;
    }
    if (changed)
        throw Refused(
            QStringLiteral(
                "%1 of the %2 selected were changed or deleted elsewhere since the listing was shown; "
                "nothing was deleted. Show the listing again to see them as they are now.")
                .arg(changed)
                .arg(CountOf(int(listed.size()))));
    UndoStep step = RemoveKeys(*db, databasePath_, keys);
    transaction.commit();
    return step;
}

ReadingCursor::ReadingCursor(const QString& databasePath) : TableCursor(databasePath, Table, Key) {}

// A value not given is left out of the write, so its column keeps what it holds; a comment given
// as empty text is still written.
void ReadingCursor::correct(std::optional<int> type, std::optional<QString> comment) {
    std::vector<std::pair<QString, QVariant>> fields;
    if (type) fields.emplace_back(QStringLiteral("ReadingType"), *type);
    if (comment) fields.emplace_back(QStringLiteral("Comment"), *comment);
    write(fields);
}

// The query goes by time while the cursor's rows stand in table order, so each key found is turned
// into its place among the rows with indexOf, and the first one found there wins.
bool ReadingCursor::jumpTo(const QDate& day) {
    auto db = store::Database::open(databasePath());
    auto rs =
        db->openRecordset(QStringLiteral("Select BloodSugerNo from BloodSugarLevels where ReadingTime >= ? "
                                         "order by ReadingTime, BloodSugerNo"),
                          {day.startOfDay()}, store::Cursor::ForwardOnly);
    // A reading added after the dialog opened is not among the rows; the next one may be.
    for (; !rs->eof(); rs->moveNext()) {
        const int at = indexOf(rs->field(0).integer);
        if (at >= 0) {
            moveTo(at);
            return true;
        }
    }
    return false;
}

UndoStep ReadingCursor::removeCurrent() {
    // Readings::remove goes by key alone, so the comparison with the reading shown has to come
    // before it.
    requireUnchanged(QStringLiteral("it was not deleted"));
    UndoStep step = Readings(databasePath()).remove({currentKey()});
    // The row leaves the cursor only after the deletion has gone through; if remove throws, the
    // cursor still stands on it.
    dropCurrent();
    return step;
}

} // namespace diary
