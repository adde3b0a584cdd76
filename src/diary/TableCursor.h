// A cursor over every row of one table for the edit dialogs' record navigator: moving past
// either end stays on the end row, as the classic data control did. It keeps the rows' keys, not
// an open statement, so another program's commit never leaves it on a stale snapshot that
// refuses its writes.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

namespace store {
class Database;
class Recordset;
} // namespace store

namespace diary {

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
    int count() const { return int(keys_.size()); }
    void moveTo(int position);
    qint64 currentKey() const;
    // Forgets the current row (deleted elsewhere); the cursor stands on the row after it, or on
    // the new last row.
    void dropCurrent();

  protected:
    // A field of the current row; Null when there is none.
    QVariant value(const QString& field) const;
    // Stores the fields into the current row at once; on an error nothing is stored and the row
    // stays as it was.
    void write(const std::vector<std::pair<QString, QVariant>>& fields);
    QString databasePath() const { return path_; }
    // The place of the row with that key; -1 when it is not among the rows.
    int indexOf(qint64 key) const;

  private:
    // Reads the current row, in a statement of its own that ends before this returns.
    void load() const;

    QString path_;
    QString table_;
    QString key_;
    std::unique_ptr<store::Database> db_;
    std::vector<qint64> keys_;
    int position_ = 0;
    mutable bool loaded_ = false;
    mutable std::vector<std::pair<QString, QVariant>> row_;
};

} // namespace diary
