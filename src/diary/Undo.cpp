#include "diary/Undo.h"

#include "store/Database.h"

#include <algorithm>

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

std::vector<KeyChunk> KeyChunks(const std::vector<qint64>& keys) {
    // Well under the engine's limit of bound values in one statement.
    constexpr size_t Chunk = 500;
    std::vector<KeyChunk> out;
    for (size_t at = 0; at < keys.size(); at += Chunk) {
        KeyChunk chunk;
        const size_t n = std::min(Chunk, keys.size() - at);
        chunk.marks = QStringLiteral("?") + QStringLiteral(", ?").repeated(qsizetype(n - 1));
        chunk.keys.assign(keys.begin() + qsizetype(at), keys.begin() + qsizetype(at + n));
        out.push_back(std::move(chunk));
    }
    return out;
}

void DeleteKeys(store::Database& db, const QString& table, const QString& column,
                const std::vector<qint64>& keys) {
    for (const KeyChunk& chunk : KeyChunks(keys))
        db.execute(QStringLiteral("Delete * from [%1] where [%2] in (%3)").arg(table, column, chunk.marks),
                   chunk.keys);
}

void ApplyUndo(const UndoStep& step) {
    auto db = store::Database::open(step.databasePath);
    store::Transaction transaction(*db);
    for (const AddedRows& a : step.added)
        DeleteKeys(*db, a.table, a.column, a.keys);
    for (const store::StoredRows& rows : step.removed)
        store::RestoreRows(*db, rows);
    transaction.commit();
}

} // namespace diary
