// Fuzzes the translation of Jet-dialect statements against the diary's schema: a statement is
// translated or refused with DbError, and what comes out is given to the engine to prepare.
#include "store/Database.h"
#include "store/Internal.h"
#include "store/JetSql.h"
#include "store/Schema.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> folder;
std::unique_ptr<store::Database> database;
store::detail::SchemaInfo schema;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = std::make_unique<QTemporaryDir>();
    const QString path = folder->filePath(QStringLiteral("Nutrition.mdb"));
    store::CreateDatabase(path, QStringLiteral(GLYMORA_FUZZ_FOODS));
    database = store::Database::open(path);
    schema = store::detail::ReadSchema(database->handle());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString statement = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const store::detail::Translation t = store::detail::TranslateJet(statement, schema);
        sqlite3_stmt* stmt = nullptr;
        // Preparing runs nothing; a refusal by the engine is an answer, not a fault.
        sqlite3_prepare_v2(database->handle(), t.sql.c_str(), int(t.sql.size()), &stmt, nullptr);
        sqlite3_finalize(stmt);
    } catch (const store::DbError&) {
    }
    return 0;
}
