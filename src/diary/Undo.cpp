#include "diary/Undo.h"

#include "store/Database.h"

namespace diary {

bool UndoStep::empty() const {
    for (const AddedRows& a : added)
        if (!a.keys.empty()) return false;
    for (const store::StoredRows& r : removed)
        if (!r.rows.empty()) return false;
    return true;
}

void UndoJournal::record(UndoStep step) {
    if (!step.empty()) steps_.push_back(std::move(step));
}

QString UndoJournal::nextText() const {
    return steps_.empty() ? QString() : steps_.back().what;
}

QString UndoJournal::undo() {
    if (steps_.empty()) return {};
    ApplyUndo(steps_.back());
    const QString what = steps_.back().what;
    steps_.pop_back();
    return what;
}

void ApplyUndo(const UndoStep& step) {
    auto db = store::Database::open(step.databasePath);
    store::Transaction transaction(*db);
    for (const AddedRows& a : step.added)
        for (qint64 key : a.keys)
            db->execute(QStringLiteral("Delete * from [%1] where [%2] = ?").arg(a.table, a.column), {key});
    for (const store::StoredRows& rows : step.removed)
        store::RestoreRows(*db, rows);
    transaction.commit();
}

} // namespace diary
