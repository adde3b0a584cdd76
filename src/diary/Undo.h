// Taking back the diary's last changes (a delete, a modified meal, an import) for as long as the
// program runs. A step names the records it touched by their ids, never by row keys the engine
// hands out again: it removes the records it added while they are still as it left them, and puts
// back the rows it removed under their ids.
#pragma once

#include "store/RowCopy.h"

#include <QString>
#include <QUuid>
#include <QVariant>
#include <stdexcept>
#include <vector>

namespace diary {

// A record as a change left it: its id and its change time then.
struct RecordStamp {
    QUuid id;
    qint64 changedAt = 0;
    bool operator==(const RecordStamp&) const = default;
};

// The records a change added, with the words a refusal names them by ("imported reading").
struct AddedRecords {
    QString table; // BloodSugarLevels, InsulinDoses, or Meals (a meal's foods go with it)
    QString one, many;
    std::vector<RecordStamp> records;
};

struct UndoStep {
    QString databasePath;
    QString what; // "Delete 3 readings", shown as "Undo Delete 3 readings"
    std::vector<AddedRecords> added;
    // Put back under their ids, and under their own keys unless another record holds one by then:
    // that row gets a new key (a meal's foods follow it).
    std::vector<store::StoredRows> removed;
    bool empty() const;
};

// An undo that would take away or overwrite what another program did: nothing was undone.
class UndoRefused : public std::runtime_error {
  public:
    explicit UndoRefused(const QString& why) : std::runtime_error(why.toStdString()) {}
};

class UndoJournal {
  public:
    void record(UndoStep step);
    bool canUndo() const { return !steps_.empty(); }
    // What the next undo takes back; "" when there is nothing.
    QString nextText() const;
    // Takes back the latest step in one transaction and returns its text. When it is refused
    // (UndoRefused) or fails (store::DbError) nothing changes and the step stays in the journal.
    QString undo();

  private:
    std::vector<UndoStep> steps_;
};

// The keys in groups small enough for one statement's bound values, each with its "?, ?, ..."
// list for an "in (...)".
struct KeyChunk {
    QString marks;
    std::vector<QVariant> keys;
};
std::vector<KeyChunk> KeyChunks(const std::vector<qint64>& keys);

// Deletes the rows of table whose key column holds one of the keys, many at a time.
void DeleteKeys(store::Database& db, const QString& table, const QString& column,
                const std::vector<qint64>& keys);

// The ids and change times of the rows of an identity table with these keys, in key order.
std::vector<RecordStamp> StampsOf(store::Database& db, const QString& table, const QString& column,
                                  const std::vector<qint64>& keys);

// A change time after both now and the record's last one, so a change always shows in it.
qint64 NextChangeTime(qint64 last = 0);

// Applies a step in one transaction: removes what it added, then restores what it removed.
// Throws UndoRefused, naming what changed, when a record it added is gone or changed since, or
// one it removed is back already; nothing is changed then.
void ApplyUndo(const UndoStep& step);

} // namespace diary
