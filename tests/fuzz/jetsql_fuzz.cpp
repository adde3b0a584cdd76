// Fuzzes the translation of Jet-dialect statements against the diary's schema.
#include "FuzzChecks.h"
#include "store/Schema.h"

#include <QTemporaryDir>
#include <memory>

namespace {

// Creates one database in a temporary folder when the fuzzer starts, then checks each input
// against its schema and connection, which all inputs share.
std::unique_ptr<QTemporaryDir> folder;
std::unique_ptr<store::Database> database;
store::detail::SchemaInfo schema;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The folder is declared before the database, so at exit the database closes before the folder
    // is removed.
    folder = std::make_unique<QTemporaryDir>();
    const QString path = folder->filePath(QStringLiteral("Nutrition.mdb"));
    store::CreateDatabase(path, QStringLiteral(GLYMORA_FUZZ_FOODS));
    database = store::Database::open(path);
    schema = store::detail::ReadSchema(database->handle());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzzchecks::CheckJetSql(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), schema,
                                  database->handle());
    return 0;
}
