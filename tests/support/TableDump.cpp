/*
 * Turns table rows into a byte string, so that two states of a database can be compared for
 * equality. Both dumps open a read-only connection, give DumpRows a table and its column list,
 * join the results in a fixed table order and close the connection.
 */
#include "support/TableDump.h"

#include <QStringList>
#include <sqlite3.h>
#include <stdexcept>

namespace {

sqlite3* OpenForReading(const QString& databasePath) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it has to be closed;
        // closing a null one does nothing.
        sqlite3_close(db);
        throw std::runtime_error("cannot open the database");
    }
    return db;
}

QByteArray DumpRows(sqlite3* db, const char* table, const QByteArray& columns) {
    QByteArray out = QByteArray(table) + '\n';
    sqlite3_stmt* s = nullptr;
    // Without the ORDER BY, SQLite may return rows in another order and equal tables could dump
    // differently.
    const QByteArray sql = "SELECT " + columns + " FROM \"" + table + "\" ORDER BY rowid";
    sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(s); ++i) {
            const int type = sqlite3_column_type(s, i);
            // The storage class goes first, so integer 5 ("1:5") differs from text "5" ("3:35"),
            // and Null is a bare "5:".
            out += QByteArray::number(type) + ':';
            if (type == SQLITE_INTEGER) {
                out += QByteArray::number(sqlite3_column_int64(s, i));
            } else if (type == SQLITE_FLOAT) {
                // The double's own bytes are written, so no difference is lost to decimal
                // rounding.
                const double v = sqlite3_column_double(s, i);
                out += QByteArray(reinterpret_cast<const char*>(&v), sizeof v).toHex();
            } else if (type != SQLITE_NULL) {
                // SQLite gives a null pointer for a zero-length blob.
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, i));
                out += QByteArray(bytes ? bytes : "", sqlite3_column_bytes(s, i)).toHex();
            }
            out += ' ';
        }
        out += '\n';
    }
    sqlite3_finalize(s);
    return out;
}

} // namespace

QByteArray DumpDiaryRows(const QString& databasePath) {
    sqlite3* db = OpenForReading(databasePath);
    QByteArray out;
    for (const char* table : {"BloodSugarLevels", "Meals", "MealContent"})
        out += DumpRows(db, table, "rowid, *");
    sqlite3_close(db);
    return out;
}

QByteArray DumpSeedRows(const QString& databasePath) {
    sqlite3* db = OpenForReading(databasePath);
    static const QStringList identity{"RecordId", "ChangedAt", "UtcOffset", "Source"};
    QByteArray out;
    for (const char* table : {"BloodSugarReadingTypes", "BloodSugarLevels", "Meals", "NutritionalInformation",
                              "MealContent", "InsulinDoses"}) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, table, -1, SQLITE_STATIC);
        QByteArray columns = "rowid";
        while (sqlite3_step(s) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
            if (!identity.contains(name)) columns += ", \"" + name.toUtf8() + '"';
        }
        sqlite3_finalize(s);
        // A table that does not exist yields no column names and is skipped.
        if (columns != "rowid") out += DumpRows(db, table, columns);
    }
    sqlite3_close(db);
    return out;
}
