// Rows copied exactly as stored (storage class and bytes of every column, rowid included), so a
// deleted row can be put back unchanged under its own key.
#pragma once

#include "store/Database.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace store {

struct StoredValue {
    int storage = 0; // SQLite's storage class: SQLITE_INTEGER, _FLOAT, _TEXT, _BLOB or _NULL
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; // text (UTF-8) or blob
    bool operator==(const StoredValue&) const = default;
};

struct StoredRows {
    QString table;
    std::vector<QString> columns; // "rowid" first, then the table's columns
    std::vector<std::vector<StoredValue>> rows;
    bool operator==(const StoredRows&) const = default;
};

// The rows of table whose column holds one of the keys, in rowid order. Table and column are
// the program's own names; the keys are bound.
StoredRows CopyRows(Database& db, const QString& table, const QString& column,
                    const std::vector<qint64>& keys);
// Inserts the rows under their own rowids in one transaction (a savepoint inside the caller's);
// a key taken meanwhile throws DbError and nothing is stored.
void RestoreRows(Database& db, const StoredRows& rows);

} // namespace store
