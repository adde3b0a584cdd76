#include "diary/TableCursor.h"

#include "store/Database.h"

namespace diary {

TableCursor::TableCursor(const QString& databasePath, const QString& table)
    : db_(store::Database::open(databasePath)), rows_(db_->openRecordset(table)) {}

TableCursor::~TableCursor() = default;

bool TableCursor::hasCurrent() const {
    return !rows_->eof() && !rows_->bof();
}

bool TableCursor::isEmpty() const {
    return rows_->eof() && rows_->bof();
}

void TableCursor::first() {
    rows_->moveFirst();
}

void TableCursor::last() {
    rows_->moveLast();
}

void TableCursor::next() {
    rows_->moveNext();
    if (rows_->eof()) rows_->moveLast();
}

void TableCursor::previous() {
    rows_->movePrevious();
    if (rows_->bof()) rows_->moveFirst();
}

QVariant TableCursor::value(const QString& field) const {
    return hasCurrent() ? rows_->value(field) : QVariant();
}

void TableCursor::write(const std::vector<std::pair<QString, QVariant>>& fields) {
    rows_->edit();
    try {
        for (const auto& [name, v] : fields)
            rows_->setValue(name, v);
        rows_->update();
    } catch (...) {
        rows_->cancelUpdate();
        throw;
    }
}

} // namespace diary
