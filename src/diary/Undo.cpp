/*
 * Keeps a stack of changes and reverses the latest one inside a single transaction. ApplyUndo
 * first checks that every added record still has its recorded change time, then deletes those
 * records, and then puts the removed rows back, meals before the foods that refer to them. Any
 * refusal is thrown before the commit. The journal drops a step only once it has been applied. Key
 * lists are cut into chunks throughout, so a large import fits the engine's limit on bound values.
 */
#include "diary/Undo.h"

#include "store/Database.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <sqlite3.h>

namespace diary {

bool UndoStep::empty() const {
    for (const AddedRecords& a : added)
        if (!a.records.empty()) return false;
    for (const store::StoredRows& r : removed)
        if (!r.rows.empty()) return false;
    return true;
}

void UndoJournal::record(UndoStep step) {
    // A step that touched no rows is dropped, so undo never offers something that would have no
    // effect.
    if (!step.empty()) steps_.push_back(std::move(step));
}

QString UndoJournal::nextText() const {
    return steps_.empty() ? QString() : steps_.back().what;
}

QString UndoJournal::undo() {
    if (steps_.empty()) return {};
    // Throws when refused or failed, which skips the pop below and leaves the step to be tried
    // again.
    ApplyUndo(steps_.back());
    // Copied first, because pop_back destroys the step that holds the text.
    const QString what = steps_.back().what;
    steps_.pop_back();
    return what;
}

namespace {

// Well under the engine's limit of bound values in one statement.
constexpr size_t Chunk = 500;

// Marks(3) gives "?, ?, ?". n must be at least 1; the chunk loops ensure it by running only while
// keys are left.
QString Marks(size_t n) {
    return QStringLiteral("?") + QStringLiteral(", ?").repeated(qsizetype(n - 1));
}

QString IdText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

// The key column of each table a step touches; MealContent has only its rowid.
QString KeyColumn(const QString& table) {
    if (table == QLatin1String("BloodSugarLevels")) return QStringLiteral("BloodSugerNo");
    if (table == QLatin1String("Meals")) return QStringLiteral("MealNo");
    if (table == QLatin1String("InsulinDoses")) return QStringLiteral("DoseNo");
    return {};
}

QString DeletedNoun(const QString& table, bool many) {
    if (table == QLatin1String("Meals")) return many ? QStringLiteral("meals") : QStringLiteral("meal");
    if (table == QLatin1String("InsulinDoses"))
        return many ? QStringLiteral("doses") : QStringLiteral("dose");
    return many ? QStringLiteral("readings") : QStringLiteral("reading");
}

// "2 of the 3 imported readings", or "the imported reading" when there was one.
QString Part(qint64 count, qint64 total, const QString& one, const QString& many) {
    // Part(2, 3, ...) gives "2 of the 3 imported readings"; a total of 1 drops the numbers.
    if (total == 1) return QStringLiteral("the ") + one;
    return QStringLiteral("%1 of the %2 %3").arg(count).arg(total).arg(many);
}

// Joins the parts into one message: "the imported reading" with single set becomes "The imported
// reading was changed or deleted since; nothing was undone."
QString Sentence(const QStringList& parts, bool single, const QString& what) {
    QString text = parts.join(QStringLiteral(" and ")) +
                   (single ? QStringLiteral(" was ") : QStringLiteral(" were ")) + what +
                   QStringLiteral("; nothing was undone.");
    text[0] = text[0].toUpper();
    return text;
}

// The keys of the added records that are still as the step left them; throws UndoRefused naming
// those that are not.
std::vector<std::vector<qint64>> KeysOfUnchanged(store::Database& db,
                                                 const std::vector<AddedRecords>& added) {
    // One list for each group, in the same order, so ApplyUndo can use the same index for both; an
    // empty group keeps an empty list.
    std::vector<std::vector<qint64>> keys(added.size());
    QStringList parts;
    bool single = false;
    for (size_t g = 0; g < added.size(); ++g) {
        const AddedRecords& group = added[g];
        if (group.records.empty()) continue;
        const QString key = KeyColumn(group.table);
        qint64 unchanged = 0;
        for (size_t at = 0; at < group.records.size(); at += Chunk) {
            const size_t n = std::min(Chunk, group.records.size() - at);
            QHash<QString, qint64> expected;
            std::vector<QVariant> ids;
            for (size_t i = at; i < at + n; ++i) {
                const QString id = IdText(group.records[i].id);
                expected.insert(id, group.records[i].changedAt);
                ids.emplace_back(id);
            }
            auto rs = db.openRecordset(
                QStringLiteral("Select RecordId, ChangedAt, [%1] from [%2] where RecordId in (%3)")
                    .arg(key, group.table, Marks(n)),
                ids, store::Cursor::ForwardOnly);
            for (; !rs->eof(); rs->moveNext()) {
                const auto it = expected.constFind(rs->value(0).toString());
                // A record with another change time is passed over here, and a deleted one never
                // appears in the result, so both show up as a shortfall against the total.
                if (it == expected.constEnd() || rs->field(1).integer != it.value()) continue;
                keys[g].push_back(rs->field(2).integer);
                ++unchanged;
            }
        }
        const auto total = qint64(group.records.size());
        // With 3 records added and 1 still matching, the part reads "2 of the 3 ...".
        if (unchanged < total) {
            parts << Part(total - unchanged, total, group.one, group.many);
            // Overwritten by each group that falls short, so it is only used when there is exactly
            // one part.
            single = total - unchanged == 1;
        }
    }
    // Thrown after all groups have been looked at, so one message names everything that stands in
    // the way.
    if (!parts.isEmpty())
        throw UndoRefused(
            Sentence(parts, parts.size() == 1 && single, QStringLiteral("changed or deleted since")));
    return keys;
}

int ColumnOf(const store::StoredRows& rows, const QString& name) {
    for (size_t i = 0; i < rows.columns.size(); ++i)
        if (rows.columns[i].compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// The values of one column that stand among the table's rows now.
QSet<QByteArray> TextsPresent(store::Database& db, const QString& table, const QString& column,
                              const std::vector<QByteArray>& texts) {
    // A set, so its size counts distinct values, which Restore uses as the number of records
    // already back.
    QSet<QByteArray> out;
    for (size_t at = 0; at < texts.size(); at += Chunk) {
        const size_t n = std::min(Chunk, texts.size() - at);
        std::vector<QVariant> values;
        for (size_t i = at; i < at + n; ++i)
            values.emplace_back(QString::fromUtf8(texts[i]));
        auto rs = db.openRecordset(
            QStringLiteral("Select [%1] from [%2] where [%1] in (%3)").arg(column, table, Marks(n)), values,
            store::Cursor::ForwardOnly);
        // Turned back into UTF-8, the form in which the stored rows hold their text.
        for (; !rs->eof(); rs->moveNext())
            out.insert(rs->value(0).toString().toUtf8());
    }
    return out;
}

QSet<qint64> KeysTaken(store::Database& db, const QString& table, const std::vector<qint64>& keys) {
    // Asks by rowid, which every table handled here has, even MealContent without a key column of
    // its own.
    QSet<qint64> out;
    for (const KeyChunk& chunk : KeyChunks(keys)) {
        auto rs = db.openRecordset(
            QStringLiteral("Select rowid from [%1] where rowid in (%2)").arg(table, chunk.marks), chunk.keys,
            store::Cursor::ForwardOnly);
        for (; !rs->eof(); rs->moveNext())
            out.insert(rs->field(0).integer);
    }
    return out;
}

// Puts the rows back: under their own keys where those are free, under new ones elsewhere. The
// meals' keys old to new go into mealKeys; foods whose meal moved follow it.
void Restore(store::Database& db, store::StoredRows rows, QHash<qint64, qint64>& mealKeys) {
    // The rows arrive as a copy, so they can be changed and moved from below while the step in the
    // journal stays whole for another try.
    if (rows.rows.empty()) return;
    const int idColumn = ColumnOf(rows, QStringLiteral("RecordId"));
    if (idColumn >= 0) {
        std::vector<QByteArray> ids;
        for (const auto& row : rows.rows)
            if (row[size_t(idColumn)].storage == SQLITE_TEXT) ids.push_back(row[size_t(idColumn)].bytes);
        if (const qsizetype back = TextsPresent(db, rows.table, QStringLiteral("RecordId"), ids).size();
            back > 0) {
            const auto total = qint64(rows.rows.size());
            throw UndoRefused(
                Sentence({Part(back, total, QStringLiteral("deleted ") + DeletedNoun(rows.table, false),
                               QStringLiteral("deleted ") + DeletedNoun(rows.table, true))},
                         total == 1, QStringLiteral("stored again since")));
        }
    }
    // Needs the meals restored before. If meal 7 came back as 12, foods with MealID 7 now get 12;
    // a key not in mealKeys stays as it is.
    if (const int meal = ColumnOf(rows, QStringLiteral("MealID")); meal >= 0 && !mealKeys.isEmpty())
        for (auto& row : rows.rows)
            if (row[size_t(meal)].storage == SQLITE_INTEGER)
                row[size_t(meal)].integer =
                    mealKeys.value(row[size_t(meal)].integer, row[size_t(meal)].integer);

    std::vector<qint64> keys;
    // The first column of each row is its rowid; the key lookup and the loop over kept columns
    // both rely on that place.
    for (const auto& row : rows.rows)
        keys.push_back(row[0].integer);
    // Read before any insert, so only rows that were already there count as taken, not those this
    // call puts back.
    const QSet<qint64> taken = KeysTaken(db, rows.table, keys);
    store::StoredRows ownKeys{rows.table, rows.columns, {}};
    store::StoredRows moved{rows.table, {}, {}};
    const int keyColumn = ColumnOf(rows, KeyColumn(rows.table));
    std::vector<size_t> kept; // the columns a moved row keeps: neither rowid nor the key
    // Starts at 1 to pass the rowid. With the key column left out as well, the engine picks a free
    // key for a row that has to move.
    for (size_t i = 1; i < rows.columns.size(); ++i)
        if (int(i) != keyColumn) {
            kept.push_back(i);
            moved.columns.push_back(rows.columns[i]);
        }
    std::vector<qint64> movedKeys;
    for (auto& row : rows.rows) {
        if (!taken.contains(row[0].integer)) {
            // The row is emptied by the move, so nothing may read it after this; the code below
            // only sees rows whose key is taken.
            ownKeys.rows.push_back(std::move(row));
            continue;
        }
        std::vector<store::StoredValue> values;
        for (size_t i : kept)
            values.push_back(row[i]);
        moved.rows.push_back(std::move(values));
        // Kept in step with moved.rows, so index i gives the old key of the same row.
        movedKeys.push_back(row[0].integer);
    }
    // Rows with free keys go first. If 4 is taken and 5 is free, inserting the moved row earlier
    // could hand it 5, which another row of this step still needs.
    store::RestoreRows(db, ownKeys);
    for (size_t i = 0; i < moved.rows.size(); ++i) {
        // One row at a time, because sqlite3_last_insert_rowid reports only the latest insert and
        // each moved meal's new key is needed.
        store::RestoreRows(db, {moved.table, moved.columns, {moved.rows[i]}});
        if (rows.table == QLatin1String("Meals"))
            mealKeys.insert(movedKeys[i], sqlite3_last_insert_rowid(db.handle()));
    }
}

} // namespace

std::vector<KeyChunk> KeyChunks(const std::vector<qint64>& keys) {
    std::vector<KeyChunk> out;
    // 1200 keys make chunks of 500, 500 and 200. No keys make no chunk, so callers run no
    // statement at all.
    for (size_t at = 0; at < keys.size(); at += Chunk) {
        KeyChunk chunk;
        const size_t n = std::min(Chunk, keys.size() - at);
        chunk.marks = Marks(n);
        chunk.keys.assign(keys.begin() + qsizetype(at), keys.begin() + qsizetype(at + n));
        out.push_back(std::move(chunk));
    }
    return out;
}

void DeleteKeys(store::Database& db, const QString& table, const QString& column,
                const std::vector<qint64>& keys) {
    // Opens no transaction of its own: with several chunks, the caller must hold one if the
    // deletes are to stand or fall together, as ApplyUndo does.
    for (const KeyChunk& chunk : KeyChunks(keys))
        db.execute(QStringLiteral("Delete * from [%1] where [%2] in (%3)").arg(table, column, chunk.marks),
                   chunk.keys);
}

std::vector<RecordStamp> StampsOf(store::Database& db, const QString& table, const QString& column,
                                  const std::vector<qint64>& keys) {
    // Keys without a row are left out, so the result can be shorter than the list asked for and
    // must not be matched to it by index.
    std::vector<std::pair<qint64, RecordStamp>> found;
    for (const KeyChunk& chunk : KeyChunks(keys)) {
        auto rs =
            db.openRecordset(QStringLiteral("Select [%1], RecordId, ChangedAt from [%2] where [%1] in (%3)")
                                 .arg(column, table, chunk.marks),
                             chunk.keys, store::Cursor::ForwardOnly);
        for (; !rs->eof(); rs->moveNext())
            found.push_back(
                {rs->field(0).integer, {QUuid::fromString(rs->value(1).toString()), rs->field(2).integer}});
    }
    // The statements ask for no order and the chunks follow the caller's, so the key order is made
    // here over all of them.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RecordStamp> out;
    out.reserve(found.size());
    for (auto& f : found)
        out.push_back(f.second);
    return out;
}

qint64 NextChangeTime(qint64 last) {
    // With a last time of 1000, a clock at 900 gives 1001 and a clock at 5000 gives 5000. Two
    // changes within one millisecond, or after the clock was set back, still differ.
    return std::max(QDateTime::currentMSecsSinceEpoch(), last + 1);
}

void ApplyUndo(const UndoStep& step) {
    auto db = store::Database::open(step.databasePath);
    // Covers the check as well as the changes; an exception from any step below leaves before the
    // commit.
    store::Transaction transaction(*db);
    // Checks all groups before the first delete and returns the row keys, since the step itself
    // knows its records only by id.
    const std::vector<std::vector<qint64>> keys = KeysOfUnchanged(*db, step.added);
    // Deletes come before restores, so the keys and ids of the added records are free again when
    // the removed rows look for theirs.
    for (size_t g = 0; g < step.added.size(); ++g) {
        const AddedRecords& group = step.added[g];
        // The foods have no stamps of their own in the step and are found through their meal's key
        // instead.
        if (group.table == QLatin1String("Meals"))
            DeleteKeys(*db, QStringLiteral("MealContent"), QStringLiteral("MealID"), keys[g]);
        DeleteKeys(*db, group.table, KeyColumn(group.table), keys[g]);
    }
    // Meals before their foods, so a meal that moved takes its foods along.
    std::vector<const store::StoredRows*> removed;
    for (const store::StoredRows& rows : step.removed)
        removed.push_back(&rows);
    // Stable, so the other tables, and the MealContent groups among themselves, keep the order the
    // step recorded.
    std::stable_partition(removed.begin(), removed.end(), [](const store::StoredRows* r) {
        return r->table != QLatin1String("MealContent");
    });
    // Shared by all Restore calls: filled while meals are put back, read when their foods follow.
    QHash<qint64, qint64> mealKeys;
    for (const store::StoredRows* rows : removed)
        Restore(*db, *rows, mealKeys);
    transaction.commit();
}

} // namespace diary
