#include "support/TableDump.h"

#include <sqlite3.h>
#include <stdexcept>

QByteArray DumpDiaryRows(const QString& databasePath) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open the database");
    }
    QByteArray out;
    for (const char* table : {"BloodSugarLevels", "Meals", "MealContent"}) {
        out += QByteArray(table) + '\n';
        sqlite3_stmt* s = nullptr;
        const QByteArray sql = QByteArray("SELECT rowid, * FROM \"") + table + "\" ORDER BY rowid";
        sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const int type = sqlite3_column_type(s, i);
                out += QByteArray::number(type) + ':';
                if (type == SQLITE_INTEGER) {
                    out += QByteArray::number(sqlite3_column_int64(s, i));
                } else if (type == SQLITE_FLOAT) {
                    const double v = sqlite3_column_double(s, i);
                    out += QByteArray(reinterpret_cast<const char*>(&v), sizeof v).toHex();
                } else if (type != SQLITE_NULL) {
                    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, i));
                    out += QByteArray(bytes ? bytes : "", sqlite3_column_bytes(s, i)).toHex();
                }
                out += ' ';
            }
            out += '\n';
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}
