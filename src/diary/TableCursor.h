// A cursor over every row of one table for the edit dialogs' record navigator: moving past
// either end stays on the end row, as the classic data control did. It keeps the rows' keys and
// ids, not an open statement, so another program's commit never leaves it on a stale snapshot
// that refuses its writes; and it writes only onto the very record it showed, as it showed it.
#pragma once

#include "store/Database.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

namespace diary {

// The record shown was changed or deleted by another program since; nothing was written.
class ChangedElsewhere : public store::DbError {
  public:
    using store::DbError::DbError;
};

class TableCursor {
  public:
    // Reads the table's keys in table order and stands on the first row; throws store::DbError
    // when it cannot. key is the table's key column.
    TableCursor(const QString& databasePath, const QString& table, const QString& key);
    ~TableCursor();
    TableCursor(const TableCursor&) = delete;
    TableCursor& operator=(const TableCursor&) = delete;

    bool hasCurrent() const;
    bool isEmpty() const;
    void first();
    void last();
    void next();
    void previous();
    // The current row's place (0 for the first) and the number of rows.
    int position() const { return position_; }
    int count() const { return int(rows_.size()); }
    void moveTo(int position);
    qint64 currentKey() const;
    // Forgets the current row (deleted elsewhere); the cursor stands on the row after it, or on
    // the new last row.
    void dropCurrent();
    // Forgets what was read of the current record, so it is read again as stored now; a record
    // deleted meanwhile is dropped.
    void refresh();

  protected:
    // A field of the current row; Null when there is none.
    QVariant value(const QString& field) const;
    // Stores the fields into the current record at once, as long as it is the record shown and
    // unchanged since (else ChangedElsewhere); on an error nothing is stored and it stays as it was.
    void write(const std::vector<std::pair<QString, QVariant>>& fields);
    // Throws ChangedElsewhere, saying what did not happen then ("it was not deleted"), unless the
    // current record is stored as it was shown.
    void requireUnchanged(const QString& otherwise) const;
    QString databasePath() const { return path_; }
    // The place of the row with that key; -1 when it is not among the rows.
    int indexOf(qint64 key) const;

  private:
    struct Row {
        qint64 key = 0;
        QString id; // "" in a diary made before the ids
    };
    // Reads the current row, in a statement of its own that ends before this returns.
    void load() const;
    // The current record as stored now: by its id where it has one.
    std::unique_ptr<store::Recordset> openCurrent(store::Cursor cursor) const;

    QString path_;
    QString table_;
    QString key_;
    std::unique_ptr<store::Database> db_;
    bool identity_ = false; // the table has ids and change times
    std::vector<Row> rows_;
    int position_ = 0;
    mutable bool loaded_ = false;
    mutable std::vector<std::pair<QString, QVariant>> row_;
    mutable QVariant changedAt_; // the change time of the record as shown
};

} // namespace diary
