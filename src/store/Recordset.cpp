// Recordsets: rows read lazily from one prepared statement and kept compactly, with adding,
// editing and deleting rows of the statement's one base table.
#include "store/Database.h"
#include "store/Database_p.h"
#include "store/JetSql.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace store {

using namespace detail;

namespace {

enum CellKind : quint8 { Null, Int, Real, Text, Date };

// One value of a row: 16 bytes; texts live in an arena of the set.
struct Cell {
    union {
        qint64 i;
        double d;
        struct {
            quint32 offset, length;
        } s;
    };
    CellKind kind;
};

const QString& NoCurrentRecord() {
    static const QString text = QStringLiteral("No current record.");
    return text;
}

} // namespace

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
        Cell* cell = out.data() + first;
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
            readCells(stmt.get(), cells, arena);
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
            *text = &arena;
            return &cells[size_t(index) * size_t(stride)];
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

namespace {

QVariant CellValue(const Cell& cell, int type, const std::string& text) {
    switch (cell.kind) {
    case Null:
        return {};
    case Int:
        switch (type) {
        case dbDouble:
            return double(cell.i);
        case dbBoolean:
            return cell.i != 0;
        case dbDate:
            return DaysToDate(double(cell.i));
        default:
            if (cell.i >= INT32_MIN && cell.i <= INT32_MAX) return qint32(cell.i);
            return qint64(cell.i);
        }
    case Real:
        return type == dbDate ? QVariant(DaysToDate(cell.d)) : QVariant(cell.d);
    case Text:
        return QString::fromUtf8(text.data() + cell.s.offset, qsizetype(cell.s.length));
    case Date:
        return SecondsToDate(cell.i);
    }
    return {};
}

// A value for a field of the given type, in the form the engine stores.
QVariant ForStore(const QVariant& value, int type) {
    if (!value.isValid() || value.isNull()) return {};
    const int id = value.metaType().id();
    if (type == dbDate) {
        if (id == QMetaType::QDateTime) return DateToStoredUtf8(value.toDateTime());
        if (id == QMetaType::QDate) return DateToStoredUtf8(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC));
        if (id == QMetaType::Double || id == QMetaType::Float)
            return DateToStored(DaysToDate(value.toDouble()));
        if (id == QMetaType::QString) {
            if (auto date = ParseJetDate(value.toString())) return DateToStored(*date);
        }
        return value; // refused by the field's check
    }
    if (type == dbBoolean && (id == QMetaType::Bool || value.canConvert<double>())) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (id == QMetaType::Bool) return qint64(value.toBool() ? 1 : 0);
        if (ok) return qint64(v != 0 ? 1 : 0);
    }
    if (id == QMetaType::QDateTime) return DateToStored(value.toDateTime());
    if (id == QMetaType::Bool) return qint64(value.toBool() ? -1 : 0);
    return value;
}

void Bind(sqlite3* db, sqlite3_stmt* s, int slot, const QVariant& v) {
    int rc;
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
        rc = sqlite3_bind_null(s, slot);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        rc = sqlite3_bind_int64(s, slot, v.toLongLong());
        break;
    case QMetaType::ULongLong:
        rc = sqlite3_bind_int64(s, slot, qint64(v.toULongLong()));
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        rc = sqlite3_bind_double(s, slot, v.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray& utf8 = *static_cast<const QByteArray*>(v.constData());
        rc = sqlite3_bind_text(s, slot, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        rc = sqlite3_bind_text(s, slot, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    }
    Check(db, rc);
}

} // namespace

std::unique_ptr<Recordset> Database::openRecordset(const QString& source) {
    return openRecordsetWith(source, nullptr);
}

std::unique_ptr<Recordset> Database::openRecordset(const QString& select, const QString& parameter) {
    return openRecordsetWith(select, &parameter);
}

std::unique_ptr<Recordset> Database::openRecordsetWith(const QString& source, const QString* parameter) {
    const SchemaInfo& schema = d->schema;
    sqlite3* db = d->conn->db;
    QString statement = source.trimmed();
    // A bare table or query name opens all of it.
    if (schema.table(statement) || schema.isView(statement))
        statement = QStringLiteral("Select * from [") + statement + QLatin1Char(']');
    const Translation t = TranslateJet(statement, schema);
    const int wanted = parameter ? 1 : 0;
    if (t.parameters.size() != wanted) {
        if (t.parameters.isEmpty())
            throw DbError(
                QStringLiteral("The statement has no parameter for the text given: %1").arg(source));
        throw DbError(QStringLiteral("The statement expects %1 parameter(s) (%2): %3")
                          .arg(t.parameters.size())
                          .arg(t.parameters.join(QStringLiteral(", ")), source));
    }
    auto impl = std::make_unique<Recordset::Impl>();
    impl->conn = d->conn;
    impl->stmt = Statement(db, t.sql);
    sqlite3_stmt* s = impl->stmt.get();
    if (sqlite3_column_count(s) == 0 || !sqlite3_stmt_readonly(s))
        throw DbError(QStringLiteral("A recordset needs a Select statement: %1").arg(source));
    if (parameter) Bind(db, s, 1, *parameter);

    impl->hidden = t.baseTable.isEmpty() ? 0 : 1;
    impl->stride = sqlite3_column_count(s);
    for (int c = impl->hidden; c < impl->stride; ++c) {
        impl->names.push_back(QString::fromUtf8(sqlite3_column_name(s, c)));
        int type = TypeCodeOfDeclared(sqlite3_column_decltype(s, c));
        if (type == dbInteger) {
            // An engine-assigned key is a long integer.
            const char* table = sqlite3_column_table_name(s, c);
            const char* column = sqlite3_column_origin_name(s, c);
            int pk = 0, autoinc = 0; // the keys that are INTEGER are assigned ones
            if (table && column &&
                sqlite3_table_column_metadata(db, sqlite3_column_database_name(s, c), table, column, nullptr,
                                              nullptr, nullptr, &pk, &autoinc) == SQLITE_OK &&
                autoinc)
                type = dbLong;
        }
        impl->typeFromValues.push_back(type == 0);
        impl->types.push_back(type == 0 ? dbText : type);
    }
    if (!t.baseTable.isEmpty()) {
        impl->table = *schema.table(t.baseTable);
        const QString name = QLatin1Char('"') + impl->table.name + QLatin1Char('"');
        impl->byRowid = Statement(
            db, (QStringLiteral("SELECT rowid, * FROM ") + name + QStringLiteral(" WHERE rowid = ?"))
                    .toStdString());
    }
    // Positioned on the first row, if there is one.
    if (impl->fetchOne()) {
        impl->pos = 0;
        impl->bof = impl->eof = false;
    }
    return std::unique_ptr<Recordset>(new Recordset(std::move(impl)));
}

Recordset::Recordset(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Recordset::~Recordset() = default;

bool Recordset::eof() const {
    return d->eof;
}
bool Recordset::bof() const {
    return d->bof;
}

void Recordset::moveFirst() {
    d->deleted = false;
    if (d->ensureRow(0)) {
        d->pos = 0;
        d->bof = d->eof = false;
    } else {
        d->bof = d->eof = true;
    }
}

void Recordset::moveNext() {
    if (d->eof) throw DbError(NoCurrentRecord());
    const qint64 next = d->bof ? 0 : d->deleted ? d->pos : d->pos + 1;
    d->deleted = false;
    if (d->ensureRow(next)) {
        d->pos = next;
        d->bof = false;
    } else {
        d->eof = true;
        d->bof = d->total() == 0;
    }
}

void Recordset::movePrevious() {
    if (d->bof) throw DbError(NoCurrentRecord());
    if (d->eof) d->ensureRow(INT64_MAX - 1);
    const qint64 previous = d->eof ? d->total() - 1 : d->pos - 1;
    d->deleted = false;
    if (previous >= 0) {
        d->pos = previous;
        d->eof = false;
    } else {
        d->bof = true;
        d->eof = d->total() == 0;
    }
}

void Recordset::moveLast() {
    d->deleted = false;
    d->ensureRow(INT64_MAX - 1);
    if (d->total() > 0) {
        d->pos = d->total() - 1;
        d->bof = d->eof = false;
    } else {
        d->bof = d->eof = true;
    }
}

int Recordset::recordCount() const {
    return int(d->total());
}

int Recordset::fieldCount() const {
    return int(d->names.size());
}

QString Recordset::fieldName(int index) const {
    if (index < 0 || index >= fieldCount())
        throw DbError(QStringLiteral("Item not found in this collection (field %1).").arg(index));
    return d->names[size_t(index)];
}

int Recordset::fieldType(int index) const {
    fieldName(index);
    return d->types[size_t(index)];
}

int Recordset::fieldIndex(const QString& name) const {
    const auto& names = d->names;
    for (size_t c = 0; c < names.size(); ++c)
        if (names[c] == name) return int(c);
    for (size_t c = 0; c < names.size(); ++c)
        if (names[c].compare(name, Qt::CaseInsensitive) == 0) return int(c);
    throw DbError(QStringLiteral("Item not found in this collection (field '%1').").arg(name));
}

QVariant Recordset::value(int index) const {
    if (index < 0 || index >= fieldCount()) fieldName(index); // throws
    const std::string* text = nullptr;
    const Cell& cell = d->current(index, &text);
    return CellValue(cell, d->types[size_t(index)], *text);
}

QVariant Recordset::value(const QString& name) const {
    return value(fieldIndex(name));
}

void Recordset::addNew() {
    d->requireTable("AddNew");
    d->mode = Impl::Mode::Adding;
    d->pending.assign(d->names.size(), QVariant());
    d->touched.assign(d->names.size(), false);
}

void Recordset::edit() {
    d->requireTable("Edit");
    d->currentRowid(); // a current row is needed
    d->pending.assign(d->names.size(), QVariant());
    d->touched.assign(d->names.size(), false);
    d->mode = Impl::Mode::Editing;
}

void Recordset::setValue(const QString& name, const QVariant& value) {
    const int index = fieldIndex(name);
    if (d->mode == Impl::Mode::None)
        throw DbError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    d->pending[size_t(index)] = ForStore(value, d->types[size_t(index)]);
    d->touched[size_t(index)] = true;
}

void Recordset::update() {
    sqlite3* db = d->conn->db;
    if (d->mode == Impl::Mode::None)
        throw DbError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    const QString table = QLatin1Char('"') + d->table.name + QLatin1Char('"');
    if (d->mode == Impl::Mode::Adding) {
        if (!d->insert) {
            // Every column, unset ones as Null: one statement serves every row added here.
            QString sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (");
            QString placeholders;
            for (size_t c = 0; c < d->names.size(); ++c) {
                sql += (c ? QStringLiteral(", \"") : QStringLiteral("\"")) + d->names[c] + QLatin1Char('"');
                placeholders += (c ? QStringLiteral(", ?") : QStringLiteral("?"));
            }
            d->insert = Statement(
                db, (sql + QStringLiteral(") VALUES (") + placeholders + QLatin1Char(')')).toStdString());
        }
        sqlite3_stmt* s = d->insert.get();
        for (size_t c = 0; c < d->names.size(); ++c)
            Bind(db, s, int(c) + 1, d->pending[c]);
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) ThrowEngineError(db);
        const qint64 rowid = sqlite3_last_insert_rowid(db);
        d->added.push_back(rowid);
        if (!d->done) d->addedUnread.insert(rowid);
    } else {
        QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
        int n = 0;
        for (size_t c = 0; c < d->names.size(); ++c)
            if (d->touched[c])
                sql += (n++ ? QStringLiteral(", \"") : QStringLiteral("\"")) + d->names[c] +
                       QStringLiteral("\" = ?");
        const qint64 rowid = d->currentRowid();
        if (n > 0) {
            Statement stmt(db, (sql + QStringLiteral(" WHERE rowid = ?")).toStdString());
            int slot = 1;
            for (size_t c = 0; c < d->names.size(); ++c)
                if (d->touched[c]) Bind(db, stmt.get(), slot++, d->pending[c]);
            sqlite3_bind_int64(stmt.get(), slot, rowid);
            if (sqlite3_step(stmt.get()) != SQLITE_DONE) ThrowEngineError(db);
            // The set shows the row as stored.
            if (d->pos < d->fetched) {
                std::vector<Cell> fresh;
                sqlite3_stmt* s = d->byRowid.get();
                sqlite3_bind_int64(s, 1, rowid);
                const int rc = sqlite3_step(s);
                if (rc == SQLITE_ROW) d->readCells(s, fresh, d->arena);
                sqlite3_reset(s);
                if (rc != SQLITE_ROW) ThrowEngineError(db);
                std::copy(fresh.begin(), fresh.end(), d->cells.begin() + d->pos * d->stride);
            } else {
                d->cachedIndex = -1;
            }
        }
    }
    d->mode = Impl::Mode::None;
}

void Recordset::cancelUpdate() {
    d->mode = Impl::Mode::None;
}

void Recordset::deleteCurrent() {
    d->requireTable("Delete");
    const qint64 rowid = d->currentRowid();
    sqlite3* db = d->conn->db;
    Statement stmt(db,
                   (QStringLiteral("DELETE FROM \"") + d->table.name + QStringLiteral("\" WHERE rowid = ?"))
                       .toStdString());
    sqlite3_bind_int64(stmt.get(), 1, rowid);
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) ThrowEngineError(db);
    d->mode = Impl::Mode::None;
    // The row leaves the set; until the cursor moves there is no current row.
    if (d->pos < d->fetched) {
        d->cells.erase(d->cells.begin() + d->pos * d->stride, d->cells.begin() + (d->pos + 1) * d->stride);
        --d->fetched;
    } else {
        d->added.erase(d->added.begin() + (d->pos - d->fetched));
    }
    d->cachedIndex = -1;
    d->deleted = true;
}

} // namespace store
