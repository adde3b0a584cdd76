// What a diary keeps of its exchange with each server: where the last sync ended, and which
// server record each diary record is, so nothing is sent or received twice.
#include "store/Internal.h"

namespace store::detail {
namespace {

const char* const kSyncTables[][2] = {
    {"SyncState", "CREATE TABLE \"SyncState\" (\"Server\" TEXT NOT NULL, \"Kind\" TEXT(20) NOT NULL, "
                  "\"Since\" BIGINT, \"ReceivedTo\" BIGINT, \"PassUpper\" BIGINT, \"PassTop\" BIGINT, "
                  "\"LastSync\" BIGINT, PRIMARY KEY(\"Server\", \"Kind\"))"},
    // TableName is '' for a server record the diary could not store: it is not asked for again.
    {"SyncRecords",
     "CREATE TABLE \"SyncRecords\" (\"Server\" TEXT NOT NULL, \"RemoteKey\" TEXT NOT NULL, "
     "\"TableName\" TEXT(50) NOT NULL, \"RecordId\" TEXT(36), \"RemoteId\" TEXT, \"Fingerprint\" TEXT, "
     "\"SyncedChange\" BIGINT, PRIMARY KEY(\"Server\", \"RemoteKey\", \"TableName\"))"},
};

} // namespace

bool LacksSyncTables(const SchemaInfo& schema) {
    for (const auto& t : kSyncTables)
        if (!schema.table(QLatin1String(t[0]))) return true;
    return false;
}

void AddSyncTables(sqlite3* db) {
    for (const auto& t : kSyncTables)
        if (!HasTable(db, t[0])) Exec(db, t[1]);
    Exec(db,
         "CREATE INDEX IF NOT EXISTS \"SyncRecordsRecordId\" ON \"SyncRecords\"(\"Server\", \"RecordId\")");
}

} // namespace store::detail
