// Pieces shared by the store's units: the connection, statement handles, error checks, the
// stored date form and the SQL functions the Jet dialect needs. Not for use outside src/store.
#pragma once

#include "base/Dates.h"
#include "store/Database.h"

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace store::detail {

// The open connection, shared by the database and its recordsets so a recordset that outlives
// its database still finalizes against a live handle.
struct Connection {
    sqlite3* db = nullptr;
    QString path;
    int transactionDepth = 0;
    QString readOnlyReason;       // why the file was opened read-only; empty when it can be written
    bool checkedForWrite = false; // the file was found sound before a write of this connection
    ~Connection();
};
using ConnectionPtr = std::shared_ptr<Connection>;

// Before a write outside a transaction, or a transaction: refuses a read-only file, and a file that fails the
// engine's quick check (checked again whenever the file changed on disk since it last passed, and after a
// damage error).
void EnsureWritable(Connection& c);
// After a connection that wrote has closed: the file as it left it is the sound one.
void RememberOwnWrites(const QByteArray& file);
// A damage error was seen on this file: check it again before the next write.
void ForgetSoundFile(sqlite3* db);
QString DamagedFileText(const QString& path, const QString& found);

[[noreturn]] void ThrowEngineError(sqlite3* db, const QString& context = {});
inline void Check(sqlite3* db, int rc, const QString& context = {}) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) ThrowEngineError(db, context);
}

// A prepared statement that finalizes itself.
class Statement {
  public:
    Statement() = default;
    Statement(sqlite3* db, const std::string& sql);
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql);

// Dates are stored as "YYYY-MM-DD HH:MM:SS" wall-clock text.
QString DateToStored(const QDateTime& value);
QByteArray DateToStoredUtf8(const QDateTime& value);
// Seconds since 1970-01-01 of a stored date text, or nothing when the text is not in that form.
std::optional<qint64> StoredToSeconds(const char* text, int length);
QDateTime SecondsToDate(qint64 seconds);

// Registers Cdate() and the LIKE-pattern helper on a connection.
void RegisterFunctions(sqlite3* db);
constexpr const char* kLikeFunction = "glymora_like_pattern";

// The type code of a declared column type ("DOUBLE" -> dbDouble ...); 0 when unknown.
int TypeCodeOfDeclared(const char* declared);

} // namespace store::detail

#include <QSet>
#include <vector>

namespace store::detail {

// A table's columns in table order with their type codes.
struct TableInfo {
    QString name;
    std::vector<QString> columns;
    std::vector<int> types;
};

// What the dialect translator and the recordsets need to know of the file's schema.
struct SchemaInfo {
    QSet<QString> names; // lower-case names of tables, views and their columns
    std::vector<TableInfo> tables;
    QSet<QString> views; // lower-case
    const TableInfo* table(const QString& name) const;
    bool isView(const QString& name) const { return views.contains(name.toLower()); }
};
SchemaInfo ReadSchema(sqlite3* db);
// ReadSchema, skipped when the file at path was read before and its schema is unchanged.
SchemaInfo ReadSchemaCached(sqlite3* db, const QString& path);

// A saved query whose row order must survive an added where clause: the translator reads it
// from this source (the view's select with its tie-breaking keys) and appends the order.
struct OrderedView {
    const char* name;
    const char* columns; // the view's own columns, quoted, in order
    const char* source;  // a select giving those columns and the keys
    const char* order;   // in terms of source's output names
};
const OrderedView* FindOrderedView(const QString& name);

} // namespace store::detail

namespace store::detail {
const std::vector<const char*>& RequiredTables();
// Whether the file lacks what the schema gained after it was made (the dose log, the records'
// ids, the exchange's tables), judged from the schema read at open.
bool LacksLaterTables(const SchemaInfo& schema);
bool HasTable(sqlite3* db, const char* name);
// Adds those tables in one transaction, touching nothing else; false when none was missing.
bool AddMissingTables(sqlite3* db);
// Whether the readings, meals and doses lack their ids (a file made before them), and adding them,
// with ids for the rows stored, inside the caller's transaction.
bool LacksIdentity(const SchemaInfo& schema);
void AddIdentity(sqlite3* db);
// The exchange's state per server (SyncTables.cpp), added like the tables above.
bool LacksSyncTables(const SchemaInfo& schema);
void AddSyncTables(sqlite3* db);
} // namespace store::detail
