/*
 * Walks a table through a list of keys and ids read once at construction, and fetches the current
 * record in a short statement of its own when a field is asked for. Moving only sets the position
 * and clears loaded_; value() then fills row_ and changedAt_ through load(). Before storing,
 * write() compares that remembered change time with the stored one, so what was last loaded
 * decides whether a change is accepted.
 */
#include "diary/TableCursor.h"

#include "diary/Undo.h"

#include <algorithm>

namespace diary {

namespace {
const QString ChangedAt = QStringLiteral("ChangedAt");

QString Noun(const QString& table) {
    if (table == QLatin1String("BloodSugarLevels")) return QStringLiteral("reading");
    if (table == QLatin1String("Meals")) return QStringLiteral("meal");
    return QStringLiteral("record");
}
} // namespace

TableCursor::TableCursor(const QString& databasePath, const QString& table, const QString& key)
    : path_(databasePath), table_(table), key_(key), db_(store::Database::open(databasePath)) {
    // Decides for the cursor's whole life whether records are found by id and compared by change
    // time, or known by their key alone.
    identity_ = db_->hasColumn(table, QStringLiteral("RecordId"));
    const bool ids = identity_;
    auto rows = db_->openRecordset(
        ids ? QStringLiteral("Select [%1], RecordId from [%2] order by rowid").arg(key, table)
            : QStringLiteral("Select [%1] from [%2] order by rowid").arg(key, table),
        store::Cursor::ForwardOnly);
    for (; !rows->eof(); rows->moveNext())
        rows_.push_back({rows->field(0).integer, ids ? rows->value(1).toString() : QString()});
}

TableCursor::~TableCursor() = default;

bool TableCursor::hasCurrent() const {
    return position_ >= 0 && position_ < count();
}

bool TableCursor::isEmpty() const {
    return rows_.empty();
}

void TableCursor::moveTo(int position) {
    // The empty case is split off because std::clamp needs its upper bound not below the lower,
    // and count() - 1 would be -1. With 3 rows, 5 becomes 2 and -1 becomes 0.
    position_ = rows_.empty() ? 0 : std::clamp(position, 0, count() - 1);
    loaded_ = false;
}

void TableCursor::first() {
    moveTo(0);
}

void TableCursor::last() {
    moveTo(count() - 1);
}

void TableCursor::next() {
    moveTo(position_ + 1);
}

void TableCursor::previous() {
    moveTo(position_ - 1);
}

qint64 TableCursor::currentKey() const {
    return hasCurrent() ? rows_[size_t(position_)].key : 0;
}

int TableCursor::indexOf(qint64 key) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.key == key; });
    return it == rows_.end() ? -1 : int(it - rows_.begin());
}

void TableCursor::dropCurrent() {
    if (!hasCurrent()) return;
    rows_.erase(rows_.begin() + position_);
    // The same position now holds the following row. After dropping the last of 3 rows, position 2
    // is clamped to 1; the call also clears loaded_, so the dropped record's fields aren't shown
    // for its neighbour.
    moveTo(position_);
}

void TableCursor::refresh() {
    if (!hasCurrent()) return;
    loaded_ = false;
    // Loads at once instead of waiting for value(), because an empty row_ after a load is the sign
    // that the record is gone.
    load();
    if (row_.empty()) dropCurrent();
}

std::unique_ptr<store::Recordset> TableCursor::openCurrent(store::Cursor cursor) const {
    const Row& row = rows_[size_t(position_)];
    // A row key is handed out again after a delete; the id is the record's own.
    if (!row.id.isEmpty())
        return db_->openRecordset(QStringLiteral("Select * from [%1] where RecordId = ?").arg(table_),
                                  {row.id}, cursor);
    return db_->openRecordset(QStringLiteral("Select * from [%1] where [%2] = ?").arg(table_, key_),
                              {row.key}, cursor);
}

void TableCursor::load() const {
    if (loaded_) return;
    // Cleared before the read, so a missing record leaves no fields or change time of the one
    // loaded before it.
    row_.clear();
    changedAt_ = QVariant();
    auto rs = openCurrent(store::Cursor::ForwardOnly);
    if (!rs->eof())
        for (int i = 0; i < rs->fieldCount(); ++i) {
            row_.emplace_back(rs->fieldName(i), rs->value(i));
            if (rs->fieldName(i).compare(ChangedAt, Qt::CaseInsensitive) == 0) changedAt_ = rs->value(i);
        }
    loaded_ = true;
}

QVariant TableCursor::value(const QString& field) const {
    if (!hasCurrent()) return {};
    load();
    for (const auto& [name, v] : row_)
        if (name.compare(field, Qt::CaseInsensitive) == 0) return v;
    return {};
}

void TableCursor::requireUnchanged(const QString& otherwise) const {
    if (!hasCurrent()) return;
    // Taken before the record is read again: what counts is the state value() last handed out.
    const bool shown = loaded_;
    const bool wasThere = !row_.empty();
    const QVariant stamp = changedAt_;
    auto rs = openCurrent(store::Cursor::ForwardOnly);
    // A record never loaded only has to exist. A loaded one must have been found then too and, in
    // a table with ids, carry the same change time; without ids its existence is all that is
    // compared.
    const bool unchanged =
        !rs->eof() && (!shown || (wasThere && (!identity_ || rs->value(ChangedAt) == stamp)));
    if (!unchanged)
        throw ChangedElsewhere(
            QStringLiteral("The %1 was changed or deleted by another program since it was shown, so %2.")
                .arg(Noun(table_), otherwise));
}

void TableCursor::write(const std::vector<std::pair<QString, QVariant>>& fields) {
    if (!hasCurrent()) return;
    requireUnchanged(QStringLiteral("your change was not stored"));
    auto rs = openCurrent(store::Cursor::Scrolling);
    const bool stamped = identity_ && !rs->isNull(ChangedAt);
    rs->edit();
    try {
        for (const auto& [name, v] : fields)
            rs->setValue(name, v);
        // Set after the caller's fields, so it wins over a ChangedAt among them. The new time is
        // above the old one, which lets another cursor's requireUnchanged notice this write.
        if (stamped) rs->setValue(ChangedAt, NextChangeTime(rs->value(ChangedAt).toLongLong()));
        rs->update();
    } catch (...) {
        rs->cancelUpdate();
        throw;
    }
    // The next value() reads the record back, new change time included; a second write would
    // otherwise be refused because of the first.
    loaded_ = false;
}

} // namespace diary
