// A cursor over every row of one table for the edit dialogs' record navigator: moving past
// either end stays on the end row, as the classic data control did.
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
    // Opens the table on its first row; throws store::DbError when it cannot.
    TableCursor(const QString& databasePath, const QString& table);
    ~TableCursor();
    TableCursor(const TableCursor&) = delete;
    TableCursor& operator=(const TableCursor&) = delete;

    bool hasCurrent() const;
    bool isEmpty() const;
    void first();
    void last();
    void next();
    void previous();

  protected:
    // A field of the current row; Null when there is none.
    QVariant value(const QString& field) const;
    // Stores the fields into the current row at once; on an error nothing is stored and the row
    // stays as it was.
    void write(const std::vector<std::pair<QString, QVariant>>& fields);

  private:
    std::unique_ptr<store::Database> db_;
    std::unique_ptr<store::Recordset> rows_; // declared after db_: released first
};

} // namespace diary
