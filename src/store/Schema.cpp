// The diary's tables, saved queries and reading types, and the creation of a new file.
#include "store/Schema.h"

#include "base/Csv.h"
#include "store/FilePath.h"
#include "store/Internal.h"
#include "store/TypeNames.h"

#include <QFile>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace store {
namespace detail {
namespace {

// ColumnSql turns each kind into a declared type with its CHECK, and LoadFoods picks the way to
// bind a CSV field from it, so a new kind needs a place in both. A kind that LoadFoods does not
// name is bound there as text.
enum class Col { Key, Rowid, Int16, Long, LongKey, Double, Date, Text50, Text255, Flag };

struct ColumnDef {
    const char* name;
    Col kind;
    // Appended as written after the kind's type and CHECK, so it can also carry NOT NULL, UNIQUE
    // or a further named constraint.
    const char* extra = ""; // references
};

// Declared types carry the field types; CHECKs refuse what Jet's field types would refuse.
QString ColumnSql(const QString& table, const ColumnDef& c) {
    const QString q = QLatin1Char('"') + QString::fromLatin1(c.name) + QLatin1Char('"');
    // The constraint's name is a sentence because SQLite quotes that name when it refuses a row,
    // as in "Meals.MealTime must be a date". NULL passes every check made here; a column that must
    // be filled says NOT NULL in its extra text.
    auto check = [&](const QString& what, const QString& cond) {
        return QStringLiteral(" CONSTRAINT \"%1.%2 must be %3\" CHECK(%4 IS NULL OR (%5))")
            .arg(table, QString::fromLatin1(c.name), what, q, cond);
    };
    QString sql = q + QLatin1Char(' ');
    switch (c.kind) {
    case Col::Key:
        sql += QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
        break;
    // Without AUTOINCREMENT, SQLite normally gives a new row the largest rowid plus one, so
    // deleting the newest row frees its number for the next.
    case Col::Rowid:
        sql += QStringLiteral("INTEGER PRIMARY KEY");
        break;
    case Col::Int16:
        // The typeof test is needed because SQLite keeps 1.5 as a real in an INTEGER column, and
        // 1.5 would pass the BETWEEN alone.
        sql += QStringLiteral("INTEGER") +
               check(QStringLiteral("a whole number from -32768 to 32767"),
                     QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN -32768 AND 32767").arg(q));
        break;
    case Col::Long:
    case Col::LongKey:
        // Only the exact type INTEGER makes a primary key an alias of the rowid, so a LONG key is
        // an ordinary column with a unique index. SQLite lets such a key hold NULL, which is why
        // NOT NULL is written out.
        sql +=
            QStringLiteral("LONG") +
            (c.kind == Col::LongKey ? QStringLiteral(" NOT NULL PRIMARY KEY") : QString()) +
            check(QStringLiteral("a whole number from -2147483648 to 2147483647"),
                  QStringLiteral("typeof(%1) = 'integer' AND %1 BETWEEN -2147483648 AND 2147483647").arg(q));
        break;
    case Col::Double:
        sql += QStringLiteral("DOUBLE") +
               check(QStringLiteral("a number"), QStringLiteral("typeof(%1) IN ('real', 'integer')").arg(q));
        break;
    case Col::Date:
        // datetime() gives NULL for a text it cannot read and its own standard form for others, so
        // only text already in the form "2024-03-05 07:30:00" equals its result. A 'T' between
        // date and time, missing seconds or 30 February, which SQLite moves into March, are all
        // refused.
        sql += QStringLiteral("DATETIME") +
               check(QStringLiteral("a date"),
                     QStringLiteral("typeof(%1) = 'text' AND %1 IS datetime(%1)").arg(q));
        break;
    case Col::Text50:
    case Col::Text255: {
        const int size = c.kind == Col::Text50 ? 50 : 255;
        // SQLite does not enforce the size in TEXT(50), so the CHECK does. length() counts
        // characters of a text, not its UTF-8 bytes.
        sql += QStringLiteral("TEXT(%1)").arg(size) +
               check(QStringLiteral("a text of at most %1 characters").arg(size),
                     QStringLiteral("typeof(%1) = 'text' AND length(%1) <= %2").arg(q).arg(size));
        break;
    }
    case Col::Flag:
        sql += QStringLiteral("BOOLEAN") +
               check(QStringLiteral("0 or 1"), QStringLiteral("%1 IN (0, 1)").arg(q));
        break;
    }
    if (*c.extra) sql += QLatin1Char(' ') + QString::fromLatin1(c.extra);
    return sql;
}

struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns;
};

// Each name becomes a Double column that may be NULL, in this order, and must match the CSV
// header's spelling for LoadFoods to find it.
const char* const kNutrients[] = {"Water",      "Energ_Kcal", "Protein",   "Tot_Lipid", "Ash",
                                  "Carbohydrt", "Fiber_TD",   "Sugar_Tot", "Calcium",   "Iron",
                                  "Magnesium",  "Phosphorus", "Potassium", "Sodium",    "Zinc",
                                  "Vit_C",      "FA_Sat",     "FA_Mono",   "FA_Poly",   "Cholestrl"};

// The list is built once, on the first call, and drives both BuildSchema and RequiredTables.
// LoadFoods takes the food table by its position, 3, so a table put in before it means changing
// that index as well.
const std::vector<TableDef>& Tables() {
    static const std::vector<TableDef> tables = [] {
        std::vector<TableDef> t;
        // UNIQUE is more than a check on the codes: SQLite accepts a foreign key only to a primary
        // key or a unique column, and BloodSugarLevels refers to this one.
        t.push_back(
            {"BloodSugarReadingTypes", {{"Type", Col::Int16, "NOT NULL UNIQUE"}, {"Text", Col::Text50}}});
        t.push_back({"BloodSugarLevels",
                     // Nothing refers to a reading's key, so it need not be kept from reuse.
                     {{"BloodSugerNo", Col::Rowid},
                      {"BloodSugerLevel", Col::Double},
                      {"ReadingTime", Col::Date},
                      {"ReadingType", Col::Int16, "REFERENCES BloodSugarReadingTypes(\"Type\")"},
                      {"Comment", Col::Text50}}});
        // A replaced meal must get a new number, never the one just deleted.
        t.push_back({"Meals",
                     {{"MealNo", Col::Key},
                      {"MealTime", Col::Date},
                      {"MealDescription", Col::Long},
                      {"Insulin Dosage", Col::Int16}}});
        TableDef food{"NutritionalInformation", {{"NDB_No", Col::LongKey}, {"Shrt_Desc", Col::Text255}}};
        for (const char* n : kNutrients)
            food.columns.push_back({n, Col::Double});
        for (const ColumnDef& c : std::vector<ColumnDef>{{"GmWt_1", Col::Double},
                                                         {"GmWt_Desc1", Col::Text255},
                                                         {"GmWt_2", Col::Double},
                                                         {"GmWt_Desc2", Col::Text255},
                                                         {"Refuse_Pct", Col::Double},
                                                         {"Recipe", Col::Flag},
                                                         {"Ingredient", Col::Flag}})
            food.columns.push_back(c);
        t.push_back(food);
        // The meal goes first when a stored meal is replaced, so the link is checked at commit.
        t.push_back({"MealContent",
                     {{"MealID", Col::Long, "REFERENCES Meals(MealNo) DEFERRABLE INITIALLY DEFERRED"},
                      {"NDB_No", Col::Long, "REFERENCES NutritionalInformation(NDB_No)"},
                      {"Quantity", Col::Double}}});
        return t;
    }();
    return tables;
}

// Tables that diaries made before them lack; the first open adds them (AddMissingTables).
const std::vector<TableDef>& LaterTables() {
    // Units and DoseKind carry a second CHECK besides the one from their kind. For Units, 2.5
    // doubled is 5 and equals its integer cast, while 2.25 doubled is 4.5, is cast to 4 and is
    // refused.
    static const std::vector<TableDef> tables = {
        {"InsulinDoses",
         {{"DoseNo", Col::Key},
          {"DoseTime", Col::Date, "NOT NULL"},
          {"Units", Col::Double,
           "NOT NULL CONSTRAINT \"InsulinDoses.Units must be from 0.5 to 100 in steps of 0.5\" "
           "CHECK(\"Units\" BETWEEN 0.5 AND 100 AND \"Units\" * 2 = CAST(\"Units\" * 2 AS INTEGER))"},
          {"DoseKind", Col::Int16,
           "NOT NULL CONSTRAINT \"InsulinDoses.DoseKind must be a dose kind code\" CHECK(\"DoseKind\" "
           "BETWEEN 1 AND 4)"},
          {"InsulinName", Col::Text50},
          {"Comment", Col::Text50}}},
    };
    return tables;
}

// IF NOT EXISTS matters in AddMissingTables, which runs these whenever some later part is lacking,
// even if InsulinDoses and its index are already there.
const char* const kLaterIndexes[] = {
    "CREATE INDEX IF NOT EXISTS InsulinDosesDoseTime ON InsulinDoses(DoseTime)",
};

// The meal type's name from its code, as the saved queries show it.
std::string MealTypeCase() {
    // There is no ELSE, so a NULL or a code outside the range shows as NULL. The names go between
    // single quotes as they are, so none may contain an apostrophe, and each code in the range
    // must be a valid index of MealTypeNames.
    std::string sql = "CASE m.MealDescription";
    for (int code = types::FirstMealType; code <= types::LastMealType; ++code)
        sql += " WHEN " + std::to_string(code) + " THEN '" + std::string(types::MealTypeNames[size_t(code)]) +
               "'";
    return sql + " END";
}

// These pieces are macros so they can be joined to neighbouring string literals, and they are
// shared by Views and OrderedViews so that both forms of a query give the same columns.
#define EXCEL_COLUMNS                                                                                        \
    "b.BloodSugerLevel AS Mmol, b.ReadingTime AS \"When\", t.\"Text\" AS \"Type\", b.Comment AS Comment"
// The LEFT JOIN keeps a reading that has no type; its "Type" is then NULL.
#define EXCEL_FROM                                                                                           \
    " FROM BloodSugarLevels AS b LEFT JOIN BloodSugarReadingTypes AS t ON t.\"Type\" = b.ReadingType"
// Inner joins give one row for each food line, so a meal without content is absent from
// MealDetails, though ExistingMeals, which reads Meals alone, still lists it.
#define MEAL_FROM                                                                                            \
    " FROM Meals AS m JOIN MealContent AS c ON c.MealID = m.MealNo"                                          \
    " JOIN NutritionalInformation AS n ON n.NDB_No = c.NDB_No"

// The meal's time, dosage and type repeat on each of its food lines. The nutrient values are the
// food's own figures, not multiplied by Quantity.
const std::string& MealColumns() {
    static const std::string sql =
        "m.MealTime AS \"When\", m.\"Insulin Dosage\" AS InsulinDosage, " + MealTypeCase() +
        " AS MealType, n.Shrt_Desc AS \"Desc\", c.Quantity AS Quantity, "
        "n.Energ_Kcal AS kCal, n.Carbohydrt AS Carb, n.Tot_Lipid AS Fat, n.Protein AS Prot";
    return sql;
}

const std::string& ExistingColumns() {
    static const std::string sql = "m.MealTime AS MTime, " + MealTypeCase() +
                                   " AS MDesc, m.\"Insulin Dosage\" AS IDose, m.MealNo AS MealNo";
    return sql;
}

// Each list sorted by time also sorts by key, so rows with the same time keep a fixed order. A
// change of columns or order here has to be matched in OrderedViews.
const std::vector<std::string>& Views() {
    static const std::vector<std::string> views = {
        "CREATE VIEW ExcelHistory AS SELECT " EXCEL_COLUMNS EXCEL_FROM
        " ORDER BY b.ReadingTime, b.BloodSugerNo",
        "CREATE VIEW MealDetails AS SELECT " + MealColumns() +
            MEAL_FROM " ORDER BY m.MealTime, m.MealNo, c.rowid",
        "CREATE VIEW ExistingMeals AS SELECT " + ExistingColumns() +
            " FROM Meals AS m ORDER BY m.MealTime, m.MealNo",
        // A column, not max(), so the field keeps its date type; one row, Null when there is none.
        "CREATE VIEW LastBldReading AS SELECT b.ReadingTime AS LastReading FROM (SELECT 1) AS one"
        " LEFT JOIN BloodSugarLevels AS b ON b.BloodSugerNo ="
        " (SELECT BloodSugerNo FROM BloodSugarLevels ORDER BY ReadingTime DESC, BloodSugerNo DESC LIMIT 1)",
        "CREATE VIEW \"Min(NDB)\" AS SELECT min(NDB_No) AS MinOfNDB_No FROM NutritionalInformation",
    };
    return views;
}

// Besides sorting by time, these serve the foreign keys: when a meal or food is deleted, SQLite
// looks for its MealContent rows, and without an index it would scan the whole table.
const char* const kIndexes[] = {
    "CREATE INDEX BloodSugarLevelsReadingTime ON BloodSugarLevels(ReadingTime)",
    "CREATE INDEX MealsMealTime ON Meals(MealTime)",
    "CREATE INDEX MealContentMealID ON MealContent(MealID)",
    "CREATE INDEX MealContentNDB_No ON MealContent(NDB_No)",
    "CREATE INDEX NutritionalInformationShrt_Desc ON NutritionalInformation(Shrt_Desc)",
};

// Each entry holds a view's name, its visible columns, the same query without ORDER BY, and the
// order as a separate text. The "glymora$" columns carry the keys that break ties, so the order
// can be applied outside the query while the visible list leaves them out. ExistingMeals needs
// none, since MealNo is already shown.
const std::vector<OrderedView>& OrderedViews() {
    static const std::string excel = "SELECT " EXCEL_COLUMNS ", b.BloodSugerNo AS \"glymora$key\"" EXCEL_FROM;
    static const std::string details =
        "SELECT " + MealColumns() + ", m.MealNo AS \"glymora$key\", c.rowid AS \"glymora$line\"" MEAL_FROM;
    static const std::string existing = "SELECT " + ExistingColumns() + " FROM Meals AS m";
    // The entries keep only pointers into the strings above, so those must be static and stay
    // unchanged.
    static const std::vector<OrderedView> views = {
        {"ExcelHistory", "\"Mmol\", \"When\", \"Type\", \"Comment\"", excel.c_str(),
         "\"When\", \"glymora$key\""},
        {"MealDetails",
         "\"When\", \"InsulinDosage\", \"MealType\", \"Desc\", \"Quantity\", \"kCal\", \"Carb\", \"Fat\", "
         "\"Prot\"",
         details.c_str(), "\"When\", \"glymora$key\", \"glymora$line\""},
        {"ExistingMeals", "\"MTime\", \"MDesc\", \"IDose\", \"MealNo\"", existing.c_str(),
         "\"MTime\", \"MealNo\""},
    };
    return views;
}

// The header decides which table column each CSV column fills, so the columns may come in any
// order and a column left out stays NULL. Any fault throws in the middle of the load; the caller's
// transaction is what keeps earlier rows from remaining.
void LoadFoods(sqlite3* db, const QString& csvPath) {
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(
            QStringLiteral("The food table %1 cannot be read: %2").arg(csvPath, file.errorString()));
    csv::Reader csv(QString::fromUtf8(file.readAll()));
    std::vector<std::optional<QString>> fields;
    // Turns the reader's faults into exceptions, so a false result means the end of the data and
    // not a broken line.
    const auto next = [&] {
        csv::Fault fault = csv::Fault::None;
        const bool read = csv.next(fields, fault);
        if (fault == csv::Fault::UnclosedQuote)
            throw DbError(QStringLiteral("line %1: a quoted field is not closed").arg(csv.line()));
        if (fault == csv::Fault::TextAfterQuote)
            throw DbError(QStringLiteral("line %1: text after a closing quote").arg(csv.line()));
        return read;
    };
    const TableDef& food = Tables()[3];
    if (!next()) throw DbError(QStringLiteral("The food table %1 is empty.").arg(csvPath));
    std::vector<int> target; // table column of each CSV column
    for (const auto& f : fields) {
        // Names are compared trimmed but with exact case. An unknown one stops the load, so a
        // misspelt header cannot silently leave a nutrient empty.
        int found = -1;
        for (size_t c = 0; c < food.columns.size(); ++c)
            if (f && f->trimmed() == QLatin1String(food.columns[c].name)) found = int(c);
        if (found < 0)
            throw DbError(QStringLiteral("The food table %1 has an unknown column '%2'.")
                              .arg(csvPath, f.value_or(QString())));
        target.push_back(found);
    }
    // The INSERT names no columns, so it needs one placeholder for each column of the table, in
    // table order, whether or not the CSV supplies it.
    std::string sql = "INSERT INTO NutritionalInformation VALUES(";
    for (size_t c = 0; c < food.columns.size(); ++c)
        sql += c ? ",?" : "?";
    sql += ")";
    Statement insert(db, sql);
    while (next()) {
        // Fields are matched to columns only by position, so a missing or extra one would move the
        // later values into the wrong nutrients.
        if (fields.size() != target.size())
            throw DbError(QStringLiteral("%1 line %2: %3 fields where the header has %4.")
                              .arg(csvPath)
                              .arg(csv.line())
                              .arg(fields.size())
                              .arg(target.size()));
        // sqlite3_reset keeps the old bindings. Without this, a field skipped below would take the
        // value of the previous food.
        sqlite3_clear_bindings(insert.get());
        for (size_t k = 0; k < fields.size(); ++k) {
            const ColumnDef& col = food.columns[size_t(target[k])];
            // Parameters count from 1 and columns from 0: Energ_Kcal is column 3 and so goes to
            // slot 4.
            const int slot = target[k] + 1;
            if (!fields[k]) continue;
            const QString text = fields[k]->trimmed();
            // A blank number or flag stays unbound and is stored as NULL, meaning unknown, not 0.
            // A text field that is present but empty is stored as an empty text.
            if (text.isEmpty() && col.kind != Col::Text50 && col.kind != Col::Text255) continue;
            bool ok = true;
            if (col.kind == Col::Double) {
                const double v = text.toDouble(&ok);
                sqlite3_bind_double(insert.get(), slot, v);
            } else if (col.kind == Col::Long || col.kind == Col::LongKey || col.kind == Col::Flag) {
                qint64 v = text.toLongLong(&ok);
                // A flag may be a number or true/false in any case: "True" gives 1, while "yes"
                // leaves ok false. A 2 gets through here and is refused by the table's CHECK.
                if (!ok && col.kind == Col::Flag) {
                    ok = text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                         text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0;
                    v = text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
                }
                sqlite3_bind_int64(insert.get(), slot, v);
            } else {
                // Text is stored with its outer blanks, unlike the trimmed copy used for numbers.
                // SQLITE_TRANSIENT makes SQLite take its own copy, since utf8 is gone before the
                // statement runs.
                const QByteArray utf8 = fields[k]->toUtf8();
                sqlite3_bind_text(insert.get(), slot, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            }
            // A failed conversion has already bound a 0, so this test must come before the step
            // that would store it.
            if (!ok)
                throw DbError(QStringLiteral("%1 line %2: '%3' is not a number for %4.")
                                  .arg(csvPath)
                                  .arg(csv.line())
                                  .arg(text, QLatin1String(col.name)));
        }
        // Refusals by the table's own constraints, such as a repeated NDB_No, surface here and get
        // the CSV line added to the engine's text.
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            ThrowEngineError(db, QStringLiteral("%1 line %2").arg(csvPath).arg(csv.line()));
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        sqlite3_reset(insert.get());
    }
}

// An existing table of that name is an error here, so AddMissingTables asks HasTable first.
void CreateTable(sqlite3* db, const TableDef& t) {
    QString sql = QStringLiteral("CREATE TABLE \"%1\" (").arg(QLatin1String(t.name));
    for (size_t c = 0; c < t.columns.size(); ++c)
        sql += (c ? QStringLiteral(", ") : QString()) + ColumnSql(QLatin1String(t.name), t.columns[c]);
    sql += QLatin1Char(')');
    Exec(db, sql.toUtf8().constData());
}

void CreateLaterTables(sqlite3* db) {
    for (const TableDef& t : LaterTables())
        CreateTable(db, t);
    for (const char* i : kLaterIndexes)
        Exec(db, i);
}

// Runs inside the caller's transaction and does no rollback itself. Tables come before the indexes
// and rows that need them.
void BuildSchema(sqlite3* db, const QString& foodsCsv) {
    for (const TableDef& t : Tables())
        CreateTable(db, t);
    CreateLaterTables(db);
    for (const std::string& v : Views())
        Exec(db, v.c_str());
    for (const char* i : kIndexes)
        Exec(db, i);
    AddIdentity(db);
    AddSyncTables(db);
    Statement insert(db, "INSERT INTO BloodSugarReadingTypes(\"Type\", \"Text\") VALUES(?, ?)");
    // The stored code is the name's position in ReadingNames, starting at 0, so reordering that
    // list would change the meaning of readings already stored.
    for (int code = 0; code < int(types::ReadingNames.size()); ++code) {
        const std::string_view name = types::ReadingNames[size_t(code)];
        sqlite3_bind_int(insert.get(), 1, code);
        // A string_view need not end in a zero, so its length is passed.
        sqlite3_bind_text(insert.get(), 2, name.data(), int(name.size()), SQLITE_STATIC);
        Check(db, sqlite3_step(insert.get()));
        sqlite3_reset(insert.get());
    }
    LoadFoods(db, foodsCsv);
}

} // namespace

// Asks the database itself, so it also sees tables created earlier in the same transaction. The
// name must match in exact case.
bool HasTable(sqlite3* db, const char* name) {
    Statement find(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?");
    sqlite3_bind_text(find.get(), 1, name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(find.get());
    // The code is checked before it is taken as an answer, so an engine error does not pass for a
    // missing table.
    Check(db, rc);
    return rc == SQLITE_ROW;
}

// The name matches in any case, as SQLite's own names do. The result points into a static list, so
// it stays valid and is not to be freed; null means the name has no ordered form.
const OrderedView* FindOrderedView(const QString& name) {
    for (const OrderedView& v : OrderedViews())
        if (name.compare(QLatin1String(v.name), Qt::CaseInsensitive) == 0) return &v;
    return nullptr;
}

// LaterTables are left out on purpose of the lookup: a diary without them is still a diary, and
// AddMissingTables supplies them.
const std::vector<const char*>& RequiredTables() {
    static const std::vector<const char*> names = [] {
        std::vector<const char*> n;
        for (const TableDef& t : Tables())
            n.push_back(t.name);
        return n;
    }();
    return names;
}

// One lacking part is enough for true. It only looks at the schema it is given, so it can be asked
// without a write lock.
bool LacksLaterTables(const SchemaInfo& schema) {
    for (const TableDef& t : LaterTables())
        if (!schema.table(QLatin1String(t.name))) return true;
    return LacksIdentity(schema) || LacksSyncTables(schema);
}

// Returns whether this call found something to add. It opens its own transaction, so the caller
// must not have one open, because SQLite does not nest BEGIN.
bool AddMissingTables(sqlite3* db) {
    // Looked at again inside the transaction: another program may have added them meanwhile.
    Exec(db, "BEGIN IMMEDIATE");
    try {
        // Decided before the loop, which creates the missing tables and would otherwise hide that
        // they were lacking.
        const bool missing = LacksLaterTables(ReadSchema(db));
        for (const TableDef& t : LaterTables())
            if (!HasTable(db, t.name)) CreateTable(db, t);
        if (missing) {
            for (const char* i : kLaterIndexes)
                Exec(db, i);
            AddIdentity(db);
            AddSyncTables(db);
        }
        Exec(db, "COMMIT");
        return missing;
    } catch (...) {
        // SQLite may already have rolled back by itself, for example on a full disk, and then
        // autocommit is on again. Plain sqlite3_exec ignores a failed rollback, so the first error
        // is the one that reaches the caller.
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace detail

namespace {

// Gives the finished file its name only if no file has it: never over another process's diary,
// and never by copying.
bool MoveIntoPlaceIfAbsent(const QByteArray& source, const QByteArray& target) {
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Copied at once, since later calls may overwrite errno.
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
        // A file system without the no-replace rename: a hard link refuses an existing name too.
        if (link(source.constData(), target.constData()) == 0) {
            // For a moment the file has both names. Removing the temporary one leaves the diary
            // under its final name, and a failure here does not undo that.
            unlink(source.constData());
            return true;
        }
        error = errno;
    }
    // Reached from either method: a taken name is an expected outcome, anything else is an error.
    if (error == EEXIST) return false;
    throw DbError(QStringLiteral("The new database cannot be named %1: %2")
                      .arg(detail::ShownPath(target), QString::fromLocal8Bit(std::strerror(error))));
}

// The new name itself survives a power cut.
void SyncFolder(const QByteArray& folder) {
    // Syncing a file does not cover its entry in the folder, so the folder is opened and synced
    // too. Failure is ignored, because the finished diary is already in place.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    ::close(fd);
}

// A link whose target is gone still occupies the name, so it is tested separately and counts as
// present.
bool Present(const QByteArray& native) {
    struct stat st;
    return detail::StatOf(native, st) || detail::IsLink(native);
}

} // namespace

// Returns true only when this call made the file. The name is tested three times: before anything
// is touched, again under the lock, and finally by the move itself, which covers programs that do
// not take the lock.
bool CreateDatabaseIfMissing(const QString& path, const QString& foodsCsv) {
    using namespace detail;
    const QByteArray file = AbsolutePath(NativePath(path));
    if (Present(file)) return false;
    const QByteArray folder = FolderOf(file);
    if (!MakeFolders(folder))
        throw DbError(QStringLiteral("The folder %1 cannot be created.").arg(ShownPath(folder)));
    if (!IsWritable(folder))
        throw DbError(QStringLiteral("The folder %1 is read-only; a new diary cannot be made there.")
                          .arg(ShownPath(folder)));
    // First runs at the same moment take turns; the later one finds the file and opens it.
    const CreationLock lock(file + ".creating");
    if (!lock.locked())
        throw DbError(QStringLiteral("The new database %1 cannot be made: %2.creating cannot be locked.")
                          .arg(path, ShownPath(file)));
    if (Present(file)) return false;
    // A log left by a diary deleted while open would be read into this new file.
    unlink((file + "-wal").constData());
    unlink((file + "-shm").constData());
    // Built under a temporary name and moved into place, so a failure leaves no half-made diary.
    const QByteArray temp =
        file + ".new-" + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLatin1();
    // Also usable before either file exists, since a failed unlink is ignored. The journal is the
    // side file SQLite keeps beside the database in DELETE mode.
    auto removeTemp = [&] {
        unlink(temp.constData());
        unlink((temp + "-journal").constData());
    };
    sqlite3* db = nullptr;
    try {
        // SQLite usually hands back a handle even when opening fails; the error text is read from
        // it and the catch block closes it.
        if (sqlite3_open_v2(temp.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            ThrowEngineError(db, ShownPath(temp));
        sqlite3_extended_result_codes(db, 1);
        // These come before BEGIN because SQLite ignores foreign_keys inside a transaction and
        // cannot change to or from WAL there. DELETE mode leaves no log beside the closed file, so
        // moving that one file moves the whole diary.
        Exec(db, "PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL; PRAGMA journal_mode = DELETE");
        Exec(db, "BEGIN IMMEDIATE");
        BuildSchema(db, foodsCsv);
        Exec(db, "COMMIT");
        // Plain sqlite3_close refuses while a statement is still open, where sqlite3_close_v2
        // would put the closing off. The file must really be closed before it is renamed.
        if (sqlite3_close(db) != SQLITE_OK) ThrowEngineError(db, ShownPath(temp));
        // Keeps the catch block from closing the handle a second time if the move throws.
        db = nullptr;
        if (!MoveIntoPlaceIfAbsent(temp, file)) {
            // Another program made it meanwhile: its diary stays as it is, and is the one to open.
            removeTemp();
            return false;
        }
        SyncFolder(folder);
    } catch (...) {
        // Closing also drops an unfinished transaction, and comes before the files are removed.
        if (db) sqlite3_close_v2(db);
        removeTemp();
        throw;
    }
    return true;
}

// For callers that need a new file: an existing name, which the other function reports as false,
// becomes an error.
void CreateDatabase(const QString& path, const QString& foodsCsv) {
    if (!CreateDatabaseIfMissing(path, foodsCsv))
        throw DbError(QStringLiteral("%1 already exists; a new database is not made over it.").arg(path));
}

QString DefaultFoodsCsv() {
    // The ":/" prefix is a Qt resource inside the program, which QFile in LoadFoods opens like a
    // file on disk.
    return QStringLiteral(":/glymora/foods.csv");
}

} // namespace store
