// Adding, editing and deleting rows of a recordset's one base table.
#include "store/Recordset_p.h"

#include <algorithm>

namespace store {

namespace {

// A value for a field of the given type, in the form the engine stores.
QVariant ForStore(const QVariant& value, int type) {
    // An empty variant is what Bind() turns into Null.
    if (!value.isValid() || value.isNull()) return {};
    const int id = value.metaType().id();
    if (type == dbDate) {
        if (id == QMetaType::QByteArray) return value; // stored text already; the field's check judges it
        if (id == QMetaType::QDateTime) return DateToStoredUtf8(value.toDateTime());
        if (id == QMetaType::QDate) return DateToStoredUtf8(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC));
        if (id == QMetaType::Double || id == QMetaType::Float)
            return DateToStored(values::DoubleToDate(value.toDouble()));
        if (id == QMetaType::QString) {
            // Text that is no date falls through and is returned unchanged.
            if (auto date = values::ParseDate(value.toString())) return DateToStored(*date);
        }
        return value; // refused by the field's check
    }
    // A boolean field stores 1 or 0 whatever number comes in: -1, 1 and 0.5 all become 1. Text
    // that doesn't convert to a number leaves ok false and passes on unchanged.
    if (type == dbBoolean && (id == QMetaType::Bool || value.canConvert<double>())) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (id == QMetaType::Bool) return qint64(value.toBool() ? 1 : 0);
        if (ok) return qint64(v != 0 ? 1 : 0);
    }
    if (id == QMetaType::QDateTime) return DateToStored(value.toDateTime());
    // Outside a boolean field true is stored as -1, the number Jet uses for True.
    if (id == QMetaType::Bool) return qint64(value.toBool() ? -1 : 0);
    return value;
}

} // namespace

namespace detail {

// Slots count from 1. Each branch only sets rc, and the one Check() at the end turns a failure of
// any of them into an error.
void Bind(sqlite3* db, sqlite3_stmt* s, int slot, const QVariant& v, bool kept) {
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
        // Bound as text, not as a blob, since a byte array here carries UTF-8 text such as a
        // stored date. The bytes are read in place: with kept set the engine holds this very
        // pointer, so it must belong to the caller's variant.
        const QByteArray& utf8 = *static_cast<const QByteArray*>(v.constData());
        rc = sqlite3_bind_text(s, slot, utf8.constData(), int(utf8.size()),
                               kept ? SQLITE_STATIC : SQLITE_TRANSIENT);
        break;
    }
    // A date compares with stored dates only in their text form.
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        const QByteArray utf8 = DateToStoredUtf8(
            v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0), Qt::UTC) : v.toDateTime());
        // The engine must copy, because utf8 ends with this block, before the statement runs.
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

void BindAll(sqlite3* db, sqlite3_stmt* s, const Params& params) {
    for (size_t i = 0; i < params.size(); ++i)
        Bind(db, s, int(i) + 1, params[i]);
}

void CheckParameterCount(const Translation& t, const Params& params, const QString& statement) {
    if (size_t(t.parameters.size()) == params.size()) return;
    if (t.parameters.isEmpty())
        throw DbError(QStringLiteral("The statement has no parameter for the %1 value(s) given: %2")
                          .arg(params.size())
                          .arg(statement));
    // The statement is filled in last, so a "%1" within its own text is not taken for a place
    // marker.
    throw DbError(QStringLiteral("The statement expects %1 parameter(s) (%2), not %3: %4")
                      .arg(t.parameters.size())
                      .arg(t.parameters.join(QStringLiteral(", ")))
                      .arg(params.size())
                      .arg(statement));
}

} // namespace detail

void Recordset::addNew() {
    // Throws for a set that cannot be updated, before any state changes. Adding needs no current
    // row, and values left from an unfinished edit are dropped.
    d->requireTable("AddNew");
    d->mode = Impl::Mode::Adding;
    d->pending.assign(d->names.size(), QVariant());
    d->touched.assign(d->names.size(), false);
}

void Recordset::edit() {
    d->requireTable("Edit");
    // Comes before the mode changes, so a failed call starts no edit. The rowid is not remembered:
    // update() asks for the current row again, so the cursor must stay put between edit() and
    // update().
    d->currentRowid(); // a current row is needed
    d->pending.assign(d->names.size(), QVariant());
    d->touched.assign(d->names.size(), false);
    d->mode = Impl::Mode::Editing;
}

void Recordset::setValue(const QString& name, const QVariant& value) {
    setValue(fieldIndex(name), value);
}

void Recordset::setValue(int index, const QVariant& value) {
    if (index < 0 || index >= fieldCount()) fieldName(index); // throws
    if (d->mode == Impl::Mode::None)
        throw DbError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // Converted now, by the field's type, but written only by update(). Setting a field twice
    // keeps the last value.
    d->pending[size_t(index)] = ForStore(value, d->types[size_t(index)]);
    // Marks a field even when it is set to Null, so an edit can tell "set to Null" from "not set".
    d->touched[size_t(index)] = true;
}

void Recordset::update() {
    sqlite3* db = d->conn->db;
    if (d->mode == Impl::Mode::None)
        throw DbError(QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // The mode is cleared only at the end of this method. If anything here throws, the pending
    // values stay, and the caller can correct them and try again or call cancelUpdate().
    EnsureWritable(*d->conn);
    if (d->mode == Impl::Mode::Adding) {
        if (!d->insert) {
            const QString table = QLatin1Char('"') + d->table.name + QLatin1Char('"');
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
            Bind(db, s, int(c) + 1, d->pending[c], true);
        const int rc = sqlite3_step(s);
        // Reset before the result is judged, so a refused row leaves the statement ready for the
        // next one.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s); // the statement keeps no pointer into the pending values
        if (rc != SQLITE_DONE) ThrowEngineError(db);
        // Must directly follow the insert, as the connection remembers only its latest rowid. The
        // cursor does not move to the new row.
        const qint64 rowid = sqlite3_last_insert_rowid(db);
        d->added.push_back(rowid);
        // An unfinished query may still come across the new row. fetchOne() skips the rowids noted
        // here; otherwise the row would appear twice, once from the query and once from added.
        if (!d->done) d->addedUnread.insert(rowid);
    } else {
        const QString table = QLatin1Char('"') + d->table.name + QLatin1Char('"');
        QString sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ");
        int n = 0;
        // Only fields that were set are written. With fields 1 and 3 set, the text gets two
        // placeholders, and the rowid below goes to slot 3.
        for (size_t c = 0; c < d->names.size(); ++c)
            if (d->touched[c])
                sql += (n++ ? QStringLiteral(", \"") : QStringLiteral("\"")) + d->names[c] +
                       QStringLiteral("\" = ?");
        const qint64 rowid = d->currentRowid();
        // An edit that set nothing writes nothing and just ends.
        if (n > 0) {
            Statement stmt(db, (sql + QStringLiteral(" WHERE rowid = ?")).toStdString());
            int slot = 1;
            for (size_t c = 0; c < d->names.size(); ++c)
                if (d->touched[c]) Bind(db, stmt.get(), slot++, d->pending[c], true);
            sqlite3_bind_int64(stmt.get(), slot, rowid);
            if (sqlite3_step(stmt.get()) != SQLITE_DONE) ThrowEngineError(db);
            // The set shows the row as stored.
            if (d->pos < d->fetched) {
                std::vector<Cell> fresh;
                sqlite3_stmt* s = d->byRowid.get();
                sqlite3_bind_int64(s, 1, rowid);
                const int rc = sqlite3_step(s);
                // The new texts go to the end of the arena. The old ones stay there unused,
                // because removing them would shift the offsets of every later cell.
                if (rc == SQLITE_ROW) d->readCells(s, fresh, d->arena);
                sqlite3_reset(s);
                if (rc != SQLITE_ROW) ThrowEngineError(db);
                // Row pos starts at cell pos * stride: with 4 cells a row, row 2 fills cells 8 to
                // 11. This relies on all fetched rows being kept, which holds because a
                // forward-only set has no base table to edit.
                std::copy(fresh.begin(), fresh.end(), d->cells.begin() + d->pos * d->stride);
            } else {
                // An added row is kept by its key alone; forgetting the cached copy makes the next
                // access read it from the table again.
                d->cachedIndex = -1;
            }
        }
    }
    d->mode = Impl::Mode::None;
}

void Recordset::cancelUpdate() {
    // The pending values may stay: setValue() and update() refuse to work in this mode, and the
    // next addNew() or edit() resets them. Calling this with nothing pending does no harm.
    d->mode = Impl::Mode::None;
}

void Recordset::deleteCurrent() {
    d->requireTable("Delete");
    // Fetched before anything is written, so a call without a current row throws and changes
    // nothing.
    const qint64 rowid = d->currentRowid();
    sqlite3* db = d->conn->db;
    EnsureWritable(*d->conn);
    Statement stmt(db,
                   (QStringLiteral("DELETE FROM \"") + d->table.name + QStringLiteral("\" WHERE rowid = ?"))
                       .toStdString());
    sqlite3_bind_int64(stmt.get(), 1, rowid);
    if (sqlite3_step(stmt.get()) != SQLITE_DONE) ThrowEngineError(db);
    // A pending add or edit is dropped along with the row.
    d->mode = Impl::Mode::None;
    // The row leaves the set; until the cursor moves there is no current row.
    if (d->pos < d->fetched) {
        d->cells.erase(d->cells.begin() + d->pos * d->stride, d->cells.begin() + (d->pos + 1) * d->stride);
        --d->fetched;
    } else {
        // Added rows are numbered after the fetched ones: with 10 fetched rows, position 12 is
        // added[2].
        d->added.erase(d->added.begin() + (d->pos - d->fetched));
    }
    // Later rows have moved down by one, so the cached index may now belong to another row.
    d->cachedIndex = -1;
    // pos stays as it is and now names the following row, if any; moveNext() relies on that and
    // does not step over it.
    d->deleted = true;
}

} // namespace store
