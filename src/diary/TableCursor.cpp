#include "diary/TableCursor.h"

#include "store/Database.h"

#include <algorithm>

namespace diary {

namespace {
QString RowSelect(const QString& table, const QString& key) {
    return QStringLiteral("Select * from [%1] where [%2] = ?").arg(table, key);
}
} // namespace

TableCursor::TableCursor(const QString& databasePath, const QString& table, const QString& key)
    : path_(databasePath), table_(table), key_(key), db_(store::Database::open(databasePath)) {
    auto rows = db_->openRecordset(QStringLiteral("Select [%1] from [%2] order by rowid").arg(key, table),
                                   store::Cursor::ForwardOnly);
    for (; !rows->eof(); rows->moveNext())
        keys_.push_back(rows->field(0).integer);
}

TableCursor::~TableCursor() = default;

bool TableCursor::hasCurrent() const {
    return position_ >= 0 && position_ < count();
}

bool TableCursor::isEmpty() const {
    return keys_.empty();
}

void TableCursor::moveTo(int position) {
    position_ = keys_.empty() ? 0 : std::clamp(position, 0, count() - 1);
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
    return hasCurrent() ? keys_[size_t(position_)] : 0;
}

int TableCursor::indexOf(qint64 key) const {
    const auto it = std::find(keys_.begin(), keys_.end(), key);
    return it == keys_.end() ? -1 : int(it - keys_.begin());
}

void TableCursor::dropCurrent() {
    if (!hasCurrent()) return;
    keys_.erase(keys_.begin() + position_);
    moveTo(position_);
}

void TableCursor::load() const {
    if (loaded_) return;
    row_.clear();
    auto rs = db_->openRecordset(RowSelect(table_, key_), {currentKey()}, store::Cursor::ForwardOnly);
    if (!rs->eof())
        for (int i = 0; i < rs->fieldCount(); ++i)
            row_.emplace_back(rs->fieldName(i), rs->value(i));
    loaded_ = true;
}

QVariant TableCursor::value(const QString& field) const {
    if (!hasCurrent()) return {};
    load();
    for (const auto& [name, v] : row_)
        if (name.compare(field, Qt::CaseInsensitive) == 0) return v;
    return {};
}

void TableCursor::write(const std::vector<std::pair<QString, QVariant>>& fields) {
    if (!hasCurrent()) return;
    auto rs = db_->openRecordset(RowSelect(table_, key_), {currentKey()});
    if (rs->eof()) throw store::DbError(QStringLiteral("The record was deleted by another program."));
    rs->edit();
    try {
        for (const auto& [name, v] : fields)
            rs->setValue(name, v);
        rs->update();
    } catch (...) {
        rs->cancelUpdate();
        throw;
    }
    loaded_ = false;
}

} // namespace diary
