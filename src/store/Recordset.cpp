// Recordsets: rows read lazily from one prepared statement and kept compactly.
#include "store/Recordset_p.h"

#include <algorithm>
#include <cstring>

namespace store {

namespace detail {
const QString& NoCurrentRecord() {
    static const QString text = QStringLiteral("No current record.");
    return text;
}
const QString& ForwardOnlyMessage() {
    static const QString text = QStringLiteral("The recordset reads forward only; it cannot move back.");
    return text;
}
} // namespace detail

namespace {

// Reads a cell by its own kind first and by the field's type second, since a SQLite column may
// hold a value of another type than the declared one. A text cell therefore comes back as text
// even in a number or date field. The text argument must be the arena that the cell's offsets were
// made for.
QVariant CellValue(const Cell& cell, int type, const std::string& text) {
    switch (cell.kind) {
    case Null:
        return {};
    case Int:
        switch (type) {
        case dbDouble:
            return double(cell.i);
        case dbBoolean:
            // Any nonzero number is true, so 1 and -1 read alike.
            return cell.i != 0;
        case dbDate:
            return values::DoubleToDate(double(cell.i));
        default:
            // The variant's type follows the value: 2147483647 comes back as qint32, 2147483648 as
            // qint64.
            if (cell.i >= INT32_MIN && cell.i <= INT32_MAX) return qint32(cell.i);
            return qint64(cell.i);
        }
    case Real:
        return type == dbDate ? QVariant(values::DoubleToDate(cell.d)) : QVariant(cell.d);
    case Text:
        return QString::fromUtf8(text.data() + cell.s.offset, qsizetype(cell.s.length));
    // Here the cell holds seconds, not days: readCells() has already converted the stored text.
    case Date:
        return SecondsToDate(cell.i);
    }
    return {};
}

// A day count (as a number in a date field) as the date value() gives, in whole seconds.
FieldValue DateOfDays(double days) {
    FieldValue v;
    const QDateTime date = values::DoubleToDate(days);
    // A day count without a valid date gives the same default FieldValue as a Null cell.
    if (!date.isValid()) return v;
    v.kind = FieldValue::Date;
    v.integer = date.toSecsSinceEpoch();
    return v;
}

} // namespace

std::unique_ptr<Recordset> Database::openRecordset(const QString& source, Cursor cursor) {
    return openRecordsetWith(source, {}, cursor);
}

std::unique_ptr<Recordset> Database::openRecordset(const QString& select, const Params& params,
                                                   Cursor cursor) {
    return openRecordsetWith(select, params, cursor);
}

std::unique_ptr<Recordset> Database::openRecordsetWith(const QString& source, const Params& params,
                                                       Cursor cursor) {
    const SchemaInfo& schema = d->schema;
    sqlite3* db = d->conn->db;
    // The given source stays untouched for the error messages; only this copy is trimmed and
    // rewritten.
    QString statement = source.trimmed();
    // A bare table or query name opens all of it.
    if (schema.table(statement) || schema.isView(statement))
        statement = QStringLiteral("Select * from [") + statement + QLatin1Char(']');
    const Translation t = TranslateJet(statement, schema);
    // Checked before the set is built, so a wrong number of values fails here and not as a
    // parameter silently left Null.
    CheckParameterCount(t, params, source);
    auto impl = std::make_unique<Recordset::Impl>();
    impl->conn = d->conn;
    impl->stmt = Statement(db, t.sql);
    sqlite3_stmt* s = impl->stmt.get();
    // A statement without result columns has no rows to show. The second test refuses one that
    // returns rows but also writes, such as an Insert with a returning clause. Both run before the
    // first step, so nothing has been changed when this throws.
    if (sqlite3_column_count(s) == 0 || !sqlite3_stmt_readonly(s))
        throw DbError(QStringLiteral("A recordset needs a Select statement: %1").arg(source));
    // The values are copied into the statement, because rows are fetched long after the caller's
    // params may be gone.
    BindAll(db, s, params);

    impl->forwardOnly = cursor == Cursor::ForwardOnly;
    // A forward-only set is read-only, so it needs no key of a base table.
    const bool updatable = !t.baseTable.isEmpty() && !impl->forwardOnly;
    impl->hidden = updatable ? 1 : 0;
    impl->stride = sqlite3_column_count(s);
    for (int c = impl->hidden; c < impl->stride; ++c) {
        impl->names.push_back(QString::fromUtf8(sqlite3_column_name(s, c)));
        // Type 0 means that no type is declared, as for an expression. Such a field counts as text
        // until settleTypes() looks at the first row; in an empty set it stays text.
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
    if (updatable) {
        impl->table = *schema.table(t.baseTable);
        const QString name = QLatin1Char('"') + impl->table.name + QLatin1Char('"');
        // Gives a row in the same layout as the set's own rows, rowid first and then the table's
        // columns, so readCells() and stride serve both. It reads back added rows and edited ones.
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
    // first is above 0 once a forward-only set has overwritten row 0. Before that, moving to the
    // first row is still allowed.
    if (d->first > 0) throw DbError(ForwardOnlyMessage());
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
    // After a delete the following row has slid into pos, so the cursor stays there. With rows 0,
    // 1, 2 and row 1 deleted, the old row 2 is now row 1, and that is the next one. From bof the
    // next row is 0.
    const qint64 next = d->bof ? 0 : d->deleted ? d->pos : d->pos + 1;
    d->deleted = false;
    if (d->ensureRow(next)) {
        d->pos = next;
        d->bof = false;
    } else {
        d->eof = true;
        // Both flags are set when no row is left, for example after the only row was deleted and
        // the cursor moved on.
        d->bof = d->total() == 0;
    }
}

void Recordset::movePrevious() {
    if (d->forwardOnly) throw DbError(ForwardOnlyMessage());
    if (d->bof) throw DbError(NoCurrentRecord());
    // The index is beyond any real row, so this reads the statement to its end; total() is final
    // only then.
    if (d->eof) d->ensureRow(INT64_MAX - 1);
    // From eof the way back starts at the last row, not at pos, which moveNext() leaves unchanged
    // when it runs off the end.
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
    if (d->forwardOnly) throw DbError(ForwardOnlyMessage());
    d->deleted = false;
    // Loads all remaining rows into memory. The result is ignored, as this index can't be reached;
    // total() tells whether there are rows.
    d->ensureRow(INT64_MAX - 1);
    if (d->total() > 0) {
        d->pos = d->total() - 1;
        d->bof = d->eof = false;
    } else {
        d->bof = d->eof = true;
    }
}

int Recordset::recordCount() const {
    // Counts the rows read so far plus those added, not the rows of the query. It grows as the
    // cursor advances and is complete once the statement has been read to its end, as after
    // moveLast().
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
    if (index < 0 || index >= fieldCount()) fieldName(index); // throws
    return d->types[size_t(index)];
}

int Recordset::fieldIndex(const QString& name) const {
    const auto& names = d->names;
    // An exact match wins over one that differs in case, and the leftmost wins among equals. With
    // fields "id" and "ID", asking for "ID" gives the second and "Id" the first.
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

namespace {

FieldValue FieldOf(const Cell& cell, int type, const std::string& text) {
    FieldValue v;
    switch (cell.kind) {
    case Null:
        break;
    case Int:
        // A number in a date field has no stored text, so only the seconds are set, unlike the
        // Date case below.
        if (type == dbDate) return DateOfDays(double(cell.i));
        if (type == dbDouble) {
            v.kind = FieldValue::Real;
            v.real = double(cell.i);
        } else {
            v.kind = FieldValue::Integer;
            v.integer = type == dbBoolean ? (cell.i != 0) : cell.i;
        }
        break;
    case Real:
        if (type == dbDate) return DateOfDays(cell.d);
        v.kind = FieldValue::Real;
        v.real = cell.d;
        break;
    case Text:
        v.kind = FieldValue::Text;
        // Points into the arena without a copy. The pointer holds only until the arena changes:
        // reading another row may reallocate or clear it, and so may an update.
        v.text = text.data() + cell.s.offset;
        v.length = int(cell.s.length);
        break;
    case Date:
        v.kind = FieldValue::Date;
        v.integer = cell.i;
        v.text = text.data() + cell.storedText;
        v.length = StoredDateLength;
        break;
    }
    return v;
}

} // namespace

// The cheap counterpart of value(): a text is not copied, so use the result before moving or
// writing through this set.
FieldValue Recordset::field(int index) const {
    if (index < 0 || index >= fieldCount()) fieldName(index); // throws
    const std::string* text = nullptr;
    const Cell& cell = d->current(index, &text);
    return FieldOf(cell, d->types[size_t(index)], *text);
}

void Recordset::fields(std::vector<FieldValue>& out) const {
    const size_t count = d->names.size();
    out.resize(count);
    if (count == 0) return;
    const std::string* text = nullptr;
    // The cells of a row lie side by side, so one lookup of field 0 gives the whole row and checks
    // just once that there is a current one.
    const Cell* cells = &d->current(0, &text);
    for (size_t c = 0; c < count; ++c)
        out[c] = FieldOf(cells[c], d->types[c], *text);
}

QVariant Recordset::value(const QString& name) const {
    return value(fieldIndex(name));
}

} // namespace store
