// Taking back the diary's last changes (a delete, a modified meal, an import) for as long as the
// program runs: each change leaves a step that removes the rows it added and puts back, under
// their own keys, the rows it removed.
#pragma once

#include "store/RowCopy.h"

#include <QString>
#include <QVariant>
#include <vector>

namespace diary {

struct AddedRows {
    QString table;
    QString column; // the key column
    std::vector<qint64> keys;
};

struct UndoStep {
    QString databasePath;
    QString what; // "Delete 3 readings", shown as "Undo Delete 3 readings"
    std::vector<AddedRows> added;
    std::vector<store::StoredRows> removed;
    bool empty() const;
};

class UndoJournal {
  public:
    void record(UndoStep step);
    bool canUndo() const { return !steps_.empty(); }
    // What the next undo takes back; "" when there is nothing.
    QString nextText() const;
    // Takes back the latest step in one transaction and returns its text. On an error (a key
    // taken meanwhile) nothing changes and the step stays in the journal.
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

// Applies a step: removes what it added, then restores what it removed, in one transaction.
void ApplyUndo(const UndoStep& step);

} // namespace diary
