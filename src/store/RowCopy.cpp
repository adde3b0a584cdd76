/*
 * Copies chosen rows of a table into memory and can insert them again later with the same rowids.
 * CopyRows() collects the rows whose given column equals one of the keys, together with the table
 * and column names, and RestoreRows() builds its insert from just that. Values travel in SQLite's
 * own storage classes, without the field conversions of a recordset, so each is bound as the class
 * it was read as. In both directions position i of a row belongs to columns[i], with the rowid at
 * 0.
 */
#include "store/RowCopy.h"

#include "store/Internal.h"

#include <algorithm>

namespace store {

using detail::Statement;

namespace {

QString Quoted(const QString& name) {
    // A quote within the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

StoredValue ColumnValue(sqlite3_stmt* s, int i) {
    StoredValue v;
    // The storage class is asked for first, since reading a value in another form may convert it
    // in place. For Null only this field is set.
    v.storage = sqlite3_column_type(s, i);
    switch (v.storage) {
    case SQLITE_INTEGER:
        v.integer = sqlite3_column_int64(s, i);
        break;
    case SQLITE_FLOAT:
        v.real = sqlite3_column_double(s, i);
        break;
    case SQLITE_TEXT:
        v.bytes =
            QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
        break;
    case SQLITE_BLOB:
        v.bytes = QByteArray(static_cast<const char*>(sqlite3_column_blob(s, i)), sqlite3_column_bytes(s, i));
        break;
    default:
        break;
    }
    return v;
}

int BindValue(sqlite3_stmt* s, int slot, const StoredValue& v) {
    switch (v.storage) {
    case SQLITE_INTEGER:
        return sqlite3_bind_int64(s, slot, v.integer);
    case SQLITE_FLOAT:
        return sqlite3_bind_double(s, slot, v.real);
    case SQLITE_TEXT:
        return sqlite3_bind_text(s, slot, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
    case SQLITE_BLOB:
        return sqlite3_bind_blob(s, slot, v.bytes.constData(), int(v.bytes.size()), SQLITE_TRANSIENT);
    default:
        return sqlite3_bind_null(s, slot);
    }
}

} // namespace

StoredRows CopyRows(Database& db, const QString& table, const QString& column,
                    const std::vector<qint64>& keys) {
    StoredRows out;
    out.table = table;
    sqlite3* h = db.handle();
    Statement stmt(h, QStringLiteral("SELECT rowid, * FROM %1 WHERE %2 = ?")
                          .arg(Quoted(table), Quoted(column))
                          .toStdString());
    const int n = sqlite3_column_count(stmt.get());
    out.columns.emplace_back(QStringLiteral("rowid"));
    for (int i = 1; i < n; ++i)
        out.columns.push_back(QString::fromUtf8(sqlite3_column_name(stmt.get(), i)));
    // A key may match several rows or none. A key listed twice would copy its rows twice, so the
    // keys should be distinct.
    for (qint64 key : keys) {
        // A statement that has been stepped refuses new bindings until it is reset.
        sqlite3_reset(stmt.get());
        detail::Check(h, sqlite3_bind_int64(stmt.get(), 1, key));
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            std::vector<StoredValue> row;
            row.reserve(size_t(n));
            for (int i = 0; i < n; ++i)
                row.push_back(ColumnValue(stmt.get(), i));
            out.rows.push_back(std::move(row));
        }
        // The loop ends on the normal end of the rows as well as on an error; this tells them
        // apart.
        detail::Check(h, rc);
    }
    // Puts the rows in rowid order, whatever the order of the keys.
    std::sort(out.rows.begin(), out.rows.end(),
              [](const auto& a, const auto& b) { return a[0].integer < b[0].integer; });
    return out;
}

void RestoreRows(Database& db, const StoredRows& rows) {
    // Nothing to restore needs no transaction, so this also succeeds on a file that is read-only.
    if (rows.rows.empty()) return;
    Transaction transaction(db); // also refuses a file that cannot be written
    sqlite3* h = db.handle();
    QString names;
    QString marks;
    for (size_t i = 0; i < rows.columns.size(); ++i) {
        // The rowid of a table whose key is its rowid is set once, through the key.
        names += (i ? QStringLiteral(", ") : QString()) + Quoted(rows.columns[i]);
        marks += (i ? QStringLiteral(", ?") : QStringLiteral("?"));
    }
    Statement stmt(h, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(Quoted(rows.table), names, marks)
                          .toStdString());
    for (const auto& row : rows.rows) {
        sqlite3_reset(stmt.get());
        // Each row has a value for every column, Null included, so no binding of the previous row
        // survives.
        for (size_t i = 0; i < row.size(); ++i)
            detail::Check(h, BindValue(stmt.get(), int(i) + 1, row[i]));
        // A row that the table refuses, for example because its rowid is taken again, throws
        // before the commit below is reached.
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) detail::ThrowEngineError(h);
    }
    transaction.commit();
}

} // namespace store
