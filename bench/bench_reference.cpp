// The bare SQLite loops the benchmarks measure Glymora against, and the data paths.
#include "bench_common.h"

#include <QFile>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {
namespace {

// Filled by main and the register functions before the benchmarks start; after that they are only
// read.
Data g_data;
std::vector<Row> g_rows;

// Never returns. The message is copied into the exception, so it does not depend on the connection
// afterwards.
void Fail(sqlite3* db, const char* what) {
    throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

} // namespace

const Data& data() {
    return g_data;
}
void setData(Data d) {
    g_data = std::move(d);
}

void addRow(Row row) {
    g_rows.push_back(std::move(row));
}
const std::vector<Row>& rows() {
    return g_rows;
}

void Guarded(benchmark::State& state, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        // The exception ends here, so one failed benchmark shows as an error in the table and the
        // others still run.
        state.SkipWithError(e.what());
    }
}

sqlite3* OpenBare(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // Without the create flag a missing file is an error, not a new empty database. NOMUTEX means
    // that only one thread at a time may use the connection.
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        Fail(db, "open");
    sqlite3_busy_timeout(db, 5000);
    for (const char* pragma :
         {"PRAGMA foreign_keys = ON", "PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL"})
        if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db, pragma);
    return db;
}

void CloseBare(sqlite3* db) {
    sqlite3_close(db);
}

long long StepAll(sqlite3* db, const char* sql, const std::vector<std::string>& textParameters) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail(db, sql);
    // SQLite numbers parameters from 1. SQLITE_STATIC makes no copy, so the strings must stay
    // unchanged until the statement is finalized.
    for (size_t i = 0; i < textParameters.size(); ++i)
        sqlite3_bind_text(stmt, int(i) + 1, textParameters[i].data(), int(textParameters[i].size()),
                          SQLITE_STATIC);
    const int columns = sqlite3_column_count(stmt);
    long long rows = 0;
    // Every number and text read goes into this sum, which is handed to DoNotOptimize so that the
    // reading is not dropped. Nulls and blobs add nothing.
    double sum = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                sum += double(sqlite3_column_int64(stmt, c));
                break;
            case SQLITE_FLOAT:
                sum += sqlite3_column_double(stmt, c);
                break;
            case SQLITE_TEXT: {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                sum += sqlite3_column_bytes(stmt, c) + (text ? text[0] : 0);
                break;
            }
            default:
                break;
            }
        }
    }
    sqlite3_finalize(stmt);
    // rc still holds the result of the last step, so a query that broke off midway is reported and
    // not taken for a short result.
    if (rc != SQLITE_DONE) Fail(db, sql);
    benchmark::DoNotOptimize(sum);
    return rows;
}

void FreshCopy(const QString& from, const QString& to) {
    // QFile::copy does not overwrite an existing file, and a log left from the old copy does not
    // belong to the new one. A file that is not there is simply passed over.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(to + QLatin1String(suffix));
    if (!QFile::copy(from, to)) throw std::runtime_error("cannot copy " + from.toStdString());
}

} // namespace bench
