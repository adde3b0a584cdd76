// Who a reading, meal or dose is, beyond its row key (which the engine hands out again after a
// delete): an id of its own, when it last changed, the UTC offset its time was recorded at, and a
// tombstone once it is deleted. Triggers keep them, so every writer gets them, other tools too.
#include "store/Internal.h"
#include "store/TypeNames.h"

#include <algorithm>
#include <string>
#include <vector>

namespace store::detail {
namespace {

struct IdentityTable {
    const char* table;
    const char* time;                // the column the offset belongs to
    std::vector<const char*> fields; // the columns whose change is a change of the record
    bool source;                     // keeps where each row came from
};

const std::vector<IdentityTable>& IdentityTables() {
    static const std::vector<IdentityTable> tables = {
        {"BloodSugarLevels",
         "ReadingTime",
         {"BloodSugerLevel", "ReadingTime", "ReadingType", "Comment", "Source"},
         true},
        {"Meals", "MealTime", {"MealTime", "MealDescription", "Insulin Dosage"}, false},
        {"InsulinDoses", "DoseTime", {"DoseTime", "Units", "DoseKind", "InsulinName", "Comment"}, false},
    };
    return tables;
}

// Plain SQL, no function of the program's, so the sqlite3 shell can still add rows.
const std::string NowMs = "CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)";
const std::string NewId =
    "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || "
    "substr(hex(randomblob(2)), 2) || '-' || substr('89ab', 1 + (abs(random()) % 4), 1) || "
    "substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))";
// The offset of this machine's zone at that wall-clock time, in minutes east of UTC.
std::string LocalOffset(const std::string& time) {
    return "CAST(round((julianday(" + time + ") - julianday(" + time + ", 'utc')) * 1440) AS INTEGER)";
}

std::string Quoted(const char* name) {
    return std::string("\"") + name + "\"";
}

void Run(sqlite3* db, const std::string& sql) {
    Exec(db, sql.c_str());
}

bool HasColumn(sqlite3* db, const char* table, const char* column) {
    Statement find(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    sqlite3_bind_text(find.get(), 1, table, -1, SQLITE_STATIC);
    sqlite3_bind_text(find.get(), 2, column, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(find.get());
    Check(db, rc);
    return rc == SQLITE_ROW;
}

void AddIdentityTo(sqlite3* db, const IdentityTable& t) {
    const std::string table = Quoted(t.table);
    const std::string name = t.table;
    auto check = [&](const char* column, const std::string& what, const std::string& cond) {
        return " CONSTRAINT \"" + name + "." + column + " must be " + what + "\" CHECK(\"" + column +
               "\" IS NULL OR (" + cond + "))";
    };
    Run(db, "ALTER TABLE " + table + " ADD COLUMN \"RecordId\" TEXT(36)" +
                check("RecordId", "an id of 36 characters",
                      "typeof(\"RecordId\") = 'text' AND length(\"RecordId\") = 36"));
    Run(db, "ALTER TABLE " + table + " ADD COLUMN \"ChangedAt\" BIGINT" +
                check("ChangedAt", "milliseconds since 1970 (UTC)", "typeof(\"ChangedAt\") = 'integer'"));
    Run(db, "ALTER TABLE " + table + " ADD COLUMN \"UtcOffset\" INTEGER" +
                check("UtcOffset", "minutes from -1080 to 1080",
                      "typeof(\"UtcOffset\") = 'integer' AND \"UtcOffset\" BETWEEN -1080 AND 1080"));
    if (t.source)
        Run(db, "ALTER TABLE " + table + " ADD COLUMN \"Source\" INTEGER" +
                    check("Source", "a reading source code",
                          "typeof(\"Source\") = 'integer' AND \"Source\" BETWEEN 0 AND " +
                              std::to_string(types::LastReadingSource)));
    const std::string time = Quoted(t.time);
    // Rows stored before: ids now, and the offset this machine's zone gives their times.
    Run(db, "UPDATE " + table + " SET \"RecordId\" = " + NewId + ", \"ChangedAt\" = " + NowMs +
                ", \"UtcOffset\" = " + LocalOffset(time));
    Run(db, "CREATE UNIQUE INDEX \"" + name + "RecordId\" ON " + table + "(\"RecordId\")");

    // A writer that gives none of them gets them here.
    Run(db,
        "CREATE TRIGGER \"" + name + " identity\" AFTER INSERT ON " + table +
            " WHEN NEW.\"RecordId\" IS NULL OR NEW.\"ChangedAt\" IS NULL OR NEW.\"UtcOffset\" IS NULL BEGIN "
            "UPDATE " +
            table + " SET \"RecordId\" = coalesce(NEW.\"RecordId\", " + NewId +
            "), \"ChangedAt\" = coalesce(NEW.\"ChangedAt\", " + NowMs +
            "), \"UtcOffset\" = coalesce(NEW.\"UtcOffset\", " + LocalOffset("NEW." + time) +
            ") WHERE rowid = NEW.rowid; END");
    // A record put back (an undone delete) is no longer deleted.
    Run(db, "CREATE TRIGGER \"" + name + " revived\" AFTER INSERT ON " + table +
                " WHEN NEW.\"RecordId\" IS NOT NULL BEGIN DELETE FROM \"Tombstones\" WHERE \"RecordId\" = "
                "NEW.\"RecordId\"; END");
    std::string fields;
    for (const char* f : t.fields)
        fields += (fields.empty() ? "" : ", ") + Quoted(f);
    // A writer that stamps the change itself keeps its stamp. Two changes in one millisecond still
    // get two stamps: whoever checks a record by its stamp must see the second.
    Run(db, "CREATE TRIGGER \"" + name + " changed\" AFTER UPDATE OF " + fields + " ON " + table +
                " WHEN NEW.\"ChangedAt\" IS OLD.\"ChangedAt\" BEGIN UPDATE " + table +
                " SET \"ChangedAt\" = max(" + NowMs +
                ", coalesce(OLD.\"ChangedAt\", 0) + 1) WHERE rowid = NEW.rowid; END");
    Run(db, "CREATE TRIGGER \"" + name + " deleted\" AFTER DELETE ON " + table +
                " WHEN OLD.\"RecordId\" IS NOT NULL BEGIN INSERT OR REPLACE INTO \"Tombstones\" "
                "VALUES(OLD.\"RecordId\", '" +
                name + "', " + NowMs + "); END");
}

} // namespace

bool LacksIdentity(const SchemaInfo& schema) {
    if (!schema.table(QStringLiteral("Tombstones"))) return true;
    for (const IdentityTable& t : IdentityTables()) {
        const TableInfo* info = schema.table(QLatin1String(t.table));
        if (!info || std::find(info->columns.begin(), info->columns.end(), QStringLiteral("RecordId")) ==
                         info->columns.end())
            return true;
    }
    return false;
}

void AddIdentity(sqlite3* db) {
    Run(db, "CREATE TABLE IF NOT EXISTS \"Tombstones\" (\"RecordId\" TEXT(36) NOT NULL PRIMARY KEY, "
            "\"TableName\" TEXT(50) NOT NULL, \"DeletedAt\" BIGINT NOT NULL)");
    for (const IdentityTable& t : IdentityTables())
        if (!HasColumn(db, t.table, "RecordId")) AddIdentityTo(db, t);
}

} // namespace store::detail
