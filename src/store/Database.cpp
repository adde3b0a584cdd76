// Opening a diary file, statements without rows, transactions and the schema the translator reads.
#include "store/Database.h"

#include "store/Database_p.h"
#include "store/FilePath.h"
#include "store/Internal.h"
#include "store/JetSql.h"
#include "store/Recordset_p.h"
#include "store/Schema.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace store {
namespace detail {

const TableInfo* SchemaInfo::table(const QString& name) const {
    for (const TableInfo& t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

SchemaInfo ReadSchema(sqlite3* db) {
    SchemaInfo schema;
    Statement objects(
        db, "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view') AND name NOT LIKE "
            "'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    Statement columns(db, "SELECT name, type FROM pragma_table_info(?)");
    int rc;
    while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(objects.get(), 0)));
        const bool view =
            qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(objects.get(), 1)), "view") == 0;
        schema.names.insert(name.toLower());
        TableInfo info{name, {}, {}};
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(columns.get(), 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
            const QString column =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0)));
            schema.names.insert(column.toLower());
            info.columns.push_back(column);
            info.types.push_back(
                TypeCodeOfDeclared(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 1))));
        }
        Check(db, rc);
        sqlite3_reset(columns.get());
        if (view)
            schema.views.insert(name.toLower());
        else
            schema.tables.push_back(std::move(info));
    }
    Check(db, rc);
    return schema;
}

namespace {

// The schema text of the file: every object's type, name and statement. Equal texts give equal
// schemas, so it tells whether a cached schema still holds.
QByteArray SchemaText(sqlite3* db) {
    Statement objects(db, "SELECT type, name, sql FROM sqlite_schema ORDER BY rowid");
    QByteArray text;
    int rc;
    while ((rc = sqlite3_step(objects.get())) == SQLITE_ROW) {
        for (int c = 0; c < 3; ++c) {
            text.append(reinterpret_cast<const char*>(sqlite3_column_text(objects.get(), c)),
                        sqlite3_column_bytes(objects.get(), c));
            text.append('\0');
        }
    }
    Check(db, rc);
    return text;
}

struct CachedSchema {
    QByteArray text;
    SchemaInfo schema;
};

} // namespace

// The meal worksheet opens the file for every action, and reading the columns of every table and
// view took most of the open: the schema is kept per file while its text stays the same.
SchemaInfo ReadSchemaCached(sqlite3* db, const QString& path) {
    static std::mutex mutex;
    static std::unordered_map<QString, CachedSchema> cache;
    QByteArray text = SchemaText(db);
    {
        std::lock_guard lock(mutex);
        const auto found = cache.find(path);
        if (found != cache.end() && found->second.text == text) return found->second.schema;
    }
    SchemaInfo schema = ReadSchema(db);
    std::lock_guard lock(mutex);
    if (cache.size() >= 16) cache.clear(); // a handful of files per run; never grows without bound
    cache[path] = CachedSchema{std::move(text), schema};
    return schema;
}

namespace {

// What the file is, judged from its first bytes, before the engine reads it as a database. They
// are read through the engine's own descriptor: closing any other descriptor of the file would
// drop every lock this process holds on it, those of connections still open included.
void CheckFileKind(sqlite3* db, const QString& path) {
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        throw DbError(QStringLiteral("%1 cannot be opened.").arg(path));
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        throw DbError(QStringLiteral("%1 cannot be read.").arg(path));
    char bytes[64] = {};
    const int length = int(std::min<sqlite3_int64>(size, sizeof bytes));
    if (length > 0 && file->pMethods->xRead(file, bytes, length, 0) != SQLITE_OK)
        throw DbError(QStringLiteral("%1 cannot be read.").arg(path));
    const QByteArray head(bytes, length);
    if (head.startsWith(QByteArray("SQLite format 3\0", 16))) return;
    QString what;
    if (head.isEmpty())
        what = QStringLiteral("is an empty file");
    else if (head.mid(4, 15) == "Standard Jet DB")
        what = QStringLiteral("is a Microsoft Access (Jet) database");
    else if (head.mid(4, 15) == "Standard ACE DB")
        what = QStringLiteral("is a Microsoft Access (ACE) database");
    else
        what = QStringLiteral("is not a SQLite database");
    throw DbError(QStringLiteral("%1 %2, not a Glymora database; it was not changed.").arg(path, what));
}

// A file deleted or replaced while open takes no commit: in WAL mode the engine would store it in
// the orphaned log and report success.
int RefuseCommitToMovedFile(void* db) {
    int moved = 0;
    sqlite3_file_control(static_cast<sqlite3*>(db), "main", SQLITE_FCNTL_HAS_MOVED, &moved);
    return moved;
}

// Reading a log-mode file needs its shared-memory index, which a read-only folder cannot take:
// then the file is read as it stands, which is what it is while nobody can write there.
void OpenReadOnly(sqlite3*& db, const QByteArray& name, const QString& path, bool folderWritable) {
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) ==
        SQLITE_OK) {
        CheckFileKind(db, path);
        if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) == SQLITE_OK)
            return;
    }
    if (folderWritable) ThrowEngineError(db, path);
    sqlite3_close_v2(db);
    db = nullptr;
    QByteArray uri = "file:" + name.toPercentEncoding("/") + "?immutable=1";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK)
        ThrowEngineError(db, path);
}

void Configure(sqlite3* db) {
    sqlite3_extended_result_codes(db, 1);
    // A double-quoted unknown name is an error, never a text.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(db, 5000);
    Exec(db, "PRAGMA foreign_keys = ON");
    // 16 MB of page cache rather than 2: a ten-year diary's sorted meal rows then stay in memory
    // instead of spilling to a temporary file.
    Exec(db, "PRAGMA cache_size = -16384");
    RegisterFunctions(db);
    sqlite3_commit_hook(db, RefuseCommitToMovedFile, db);
}

} // namespace
} // namespace detail

using namespace detail;

Database::Database(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
Database::~Database() = default;

std::unique_ptr<Database> Database::open(const QString& path) {
    const QByteArray name = NativePath(path);
    struct stat st;
    if (!StatOf(name, st)) {
        CreateDatabaseIfMissing(path, DefaultFoodsCsv());
    } else if (S_ISDIR(st.st_mode)) {
        throw DbError(QStringLiteral("%1 is a folder, not a Glymora database.").arg(path));
    } else if (!S_ISREG(st.st_mode)) {
        // Reading a pipe or a device would wait for ever, or read what is no diary.
        throw DbError(QStringLiteral("%1 is %2, not a Glymora database; choose the diary file itself.")
                          .arg(path, S_ISFIFO(st.st_mode) ? QStringLiteral("a named pipe (FIFO)")
                                                          : QStringLiteral("a device or socket")));
    }

    auto conn = std::make_shared<Connection>();
    conn->path = path;
    // A diary that cannot be written is still read: the reports work, and each write says why not.
    const QByteArray folder = FolderOf(AbsolutePath(name));
    const bool folderWritable = IsWritable(folder);
    if (!folderWritable)
        conn->readOnlyReason = QStringLiteral("the folder %1 is read-only").arg(ShownPath(folder));
    else if (!IsWritable(name))
        conn->readOnlyReason = QStringLiteral("the file is read-only");
    if (conn->readOnlyReason.isEmpty()) {
        if (sqlite3_open_v2(name.constData(), &conn->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK)
            ThrowEngineError(conn->db, path);
        CheckFileKind(conn->db, path);
    } else {
        OpenReadOnly(conn->db, name, path, folderWritable);
    }
    Configure(conn->db);

    auto impl = std::make_unique<Impl>();
    try {
        impl->schema = ReadSchemaCached(conn->db, path);
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("%1 cannot be read as a Glymora database (%2); it was not changed.")
                          .arg(path, e.message()));
    }
    QStringList missing;
    for (const char* table : RequiredTables())
        if (!impl->schema.table(QLatin1String(table))) missing << QLatin1String(table);
    if (!missing.isEmpty())
        throw DbError(
            QStringLiteral("%1 is a SQLite database but not a Glymora database (it has no table %2); it "
                           "was not changed.")
                .arg(path, missing.join(QStringLiteral(", "))));
    // Write-ahead log with full sync: a committed row survives a power cut.
    if (!sqlite3_db_readonly(conn->db, "main")) Exec(conn->db, "PRAGMA journal_mode = WAL");
    Exec(conn->db, "PRAGMA synchronous = FULL");
    // A diary from before the dose log gains it; one that cannot be written is read without it.
    if (conn->readOnlyReason.isEmpty() && LacksLaterTables(impl->schema)) {
        EnsureWritable(*conn);
        if (AddMissingTables(conn->db)) impl->schema = ReadSchemaCached(conn->db, path);
    }
    impl->conn = std::move(conn);
    return std::unique_ptr<Database>(new Database(std::move(impl)));
}

int Database::execute(const QString& statement, const Params& params) {
    const Translation t = TranslateJet(statement, d->schema);
    CheckParameterCount(t, params, statement);
    sqlite3* db = d->conn->db;
    EnsureWritable(*d->conn);
    Statement stmt(db, t.sql);
    if (sqlite3_column_count(stmt.get()) > 0)
        throw DbError(QStringLiteral("Execute needs an action statement, not a Select: %1").arg(statement));
    BindAll(db, stmt.get(), params);
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_DONE) ThrowEngineError(db);
    return sqlite3_changes(db);
}

void Database::beginTransaction() {
    Connection& c = *d->conn;
    if (c.transactionDepth == 0) {
        EnsureWritable(c);
        Exec(c.db, "BEGIN IMMEDIATE");
    } else
        Exec(c.db, QStringLiteral("SAVEPOINT level%1").arg(c.transactionDepth).toUtf8().constData());
    ++c.transactionDepth;
}

void Database::commit() {
    Connection& c = *d->conn;
    if (c.transactionDepth == 0) throw DbError(QStringLiteral("Commit without a transaction."));
    if (c.transactionDepth == 1)
        Exec(c.db, "COMMIT");
    else
        Exec(c.db, QStringLiteral("RELEASE level%1").arg(c.transactionDepth - 1).toUtf8().constData());
    --c.transactionDepth;
}

void Database::rollback() {
    Connection& c = *d->conn;
    if (c.transactionDepth == 0) throw DbError(QStringLiteral("Rollback without a transaction."));
    --c.transactionDepth;
    if (c.transactionDepth == 0) {
        // The engine may have rolled back already after an error; that is no failure here.
        if (!sqlite3_get_autocommit(c.db)) Exec(c.db, "ROLLBACK");
    } else {
        const QByteArray level = QString::number(c.transactionDepth).toUtf8();
        Exec(c.db, ("ROLLBACK TO level" + level + "; RELEASE level" + level).constData());
    }
}

void Database::scanOnce() {
    Exec(d->conn->db, "PRAGMA cache_size = -512");
}

std::vector<QString> Database::tableColumns(const QString& table) {
    const TableInfo* info = d->schema.table(table);
    if (!info) throw DbError(QStringLiteral("There is no table %1.").arg(table));
    return info->columns;
}

bool Database::hasColumn(const QString& table, const QString& column) {
    const std::vector<QString> columns = tableColumns(table);
    return std::any_of(columns.begin(), columns.end(),
                       [&](const QString& c) { return c.compare(column, Qt::CaseInsensitive) == 0; });
}

bool Database::hasTable(const QString& table) const {
    return d->schema.table(table) != nullptr;
}

QString Database::path() const {
    return d->conn->path;
}
sqlite3* Database::handle() const {
    return d->conn->db;
}

} // namespace store
