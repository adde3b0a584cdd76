// The inner state of a recordset, shared by its reading and its writing halves.
#pragma once

#include "store/Database.h"
#include "store/Database_p.h"
#include "store/JetSql.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace store {
namespace detail {

enum CellKind : quint8 { Null, Int, Real, Text, Date };

// One value of a row: 16 bytes; texts live in an arena of the set. A date keeps its stored
// text there too (at storedText), so a report can print it without converting it back.
struct Cell {
    union {
        qint64 i;
        double d;
        struct {
            quint32 offset, length;
        } s;
    };
    CellKind kind;
    quint32 storedText;
};

const QString& NoCurrentRecord();
const QString& ForwardOnlyMessage();
// kept: the value outlives the statement's step, so a byte array is bound without a copy (the
// caller clears the bindings after the step).
void Bind(sqlite3* db, sqlite3_stmt* s, int slot, const QVariant& v, bool kept = false);
// Binds params to slots 1, 2 ... of a statement.
void BindAll(sqlite3* db, sqlite3_stmt* s, const Params& params);
// Throws DbError unless the statement has exactly one parameter for each value given.
void CheckParameterCount(const Translation& t, const Params& params, const QString& statement);

} // namespace detail

using namespace detail;

struct Recordset::Impl {
    ConnectionPtr conn;
    Statement stmt;
    bool done = false;
    int hidden = 0; // 1 when result column 0 is the base table's rowid
    int stride = 0; // cells per row: hidden + visible
    std::vector<QString> names;
    std::vector<int> types;
    std::vector<bool> typeFromValues;

    std::vector<Cell> cells; // the rows read so far
    std::string arena;
    qint64 fetched = 0;
    bool forwardOnly = false;
    qint64 first = 0; // the first row still kept: the current one when forward-only
    // Rows added through this set, after the statement's rows. Only their keys are kept; a row
    // is read back when the cursor reaches it, so a long import holds 8 bytes a row.
    std::vector<qint64> added;
    std::unordered_set<qint64> addedUnread; // added rows the unfinished statement may still return
    qint64 cachedIndex = -1;
    std::vector<Cell> cache;
    std::string cacheArena;

    qint64 pos = 0;
    bool bof = true, eof = true, deleted = false;

    // Base table
    TableInfo table;
    Statement byRowid, insert;
    enum class Mode { None, Adding, Editing } mode = Mode::None;
    std::vector<QVariant> pending;
    std::vector<bool> touched;

    qint64 total() const { return fetched + qint64(added.size()); }

    // The row's values through one value handle per column: the column accessors each look the
    // column up again, which cost more than the copying itself.
    void readCells(sqlite3_stmt* s, std::vector<Cell>& out, std::string& text) {
        const size_t first = out.size();
        out.resize(first + size_t(stride));
        readCells(s, out.data() + first, text);
    }
    void readCells(sqlite3_stmt* s, Cell* cell, std::string& text) {
        for (int c = 0; c < stride; ++c, ++cell) {
            sqlite3_value* v = sqlite3_column_value(s, c);
            switch (sqlite3_value_type(v)) {
            case SQLITE_NULL:
                cell->kind = Null;
                break;
            case SQLITE_INTEGER:
                cell->kind = Int;
                cell->i = sqlite3_value_int64(v);
                break;
            case SQLITE_FLOAT:
                cell->kind = Real;
                cell->d = sqlite3_value_double(v);
                break;
            default: {
                const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
                const int n = sqlite3_value_bytes(v);
                const int vc = c - hidden;
                if (vc >= 0 && types[size_t(vc)] == dbDate) {
                    if (auto secs = StoredToSeconds(p, n)) {
                        cell->kind = Date;
                        cell->i = *secs;
                        cell->storedText = quint32(text.size());
                        text.append(p, size_t(n));
                        break;
                    }
                }
                cell->kind = Text;
                cell->s.offset = quint32(text.size());
                cell->s.length = quint32(n);
                text.append(p, size_t(n));
            }
            }
        }
    }

    bool fetchOne() {
        while (!done) {
            const int rc = sqlite3_step(stmt.get());
            if (rc == SQLITE_DONE) {
                done = true;
                addedUnread.clear();
                return false;
            }
            if (rc != SQLITE_ROW) ThrowEngineError(conn->db);
            if (hidden && !addedUnread.empty() && addedUnread.count(sqlite3_column_int64(stmt.get(), 0)))
                continue;
            if (forwardOnly && fetched > 0) {
                // The one row kept is overwritten in place.
                arena.clear();
                first = fetched;
                readCells(stmt.get(), cells.data(), arena);
            } else {
                readCells(stmt.get(), cells, arena);
            }
            if (fetched == 0) settleTypes();
            ++fetched;
            return true;
        }
        return false;
    }

    // An expression column has no declared type: its first row's value gives it one.
    void settleTypes() {
        for (size_t c = 0; c < names.size(); ++c) {
            if (!typeFromValues[c]) continue;
            const Cell& cell = cells[size_t(hidden) + c];
            types[c] = cell.kind == Int    ? dbLong
                       : cell.kind == Real ? dbDouble
                       : cell.kind == Date ? dbDate
                                           : dbText;
        }
    }

    bool ensureRow(qint64 index) {
        while (index >= fetched && !done)
            if (!fetchOne()) break;
        return index < total();
    }

    const Cell* row(qint64 index, const std::string** text) {
        if (index < fetched) {
            if (index < first) throw DbError(ForwardOnlyMessage());
            *text = &arena;
            return &cells[size_t(index - first) * size_t(stride)];
        }
        if (cachedIndex != index) {
            cache.clear();
            cacheArena.clear();
            cachedIndex = -1;
            sqlite3_stmt* s = byRowid.get();
            sqlite3_bind_int64(s, 1, added[size_t(index - fetched)]);
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) readCells(s, cache, cacheArena);
            sqlite3_reset(s);
            if (rc != SQLITE_ROW) {
                if (rc != SQLITE_DONE) ThrowEngineError(conn->db);
                throw DbError(QStringLiteral("Record is deleted."));
            }
            cachedIndex = index;
        }
        *text = &cacheArena;
        return cache.data();
    }

    const Cell& current(int column, const std::string** text) {
        if (bof || eof) throw DbError(NoCurrentRecord());
        if (deleted) throw DbError(QStringLiteral("Record is deleted."));
        return row(pos, text)[hidden + column];
    }

    qint64 currentRowid() {
        const std::string* text;
        if (bof || eof || deleted) throw DbError(NoCurrentRecord());
        return row(pos, &text)[0].i;
    }

    void requireTable(const char* what) const {
        if (table.name.isEmpty())
            throw DbError(QStringLiteral("%1 needs a recordset over one table; this one cannot be updated.")
                              .arg(QLatin1String(what)));
    }
};

} // namespace store
