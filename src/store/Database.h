// The data store: a SQLite file with the diary's tables and saved queries, reached through
// recordsets in the manner of the classic data-access objects. Statements may be written in the
// Jet dialect the program has always used; they are translated, never pasted together.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// Every failure of the store: the engine's own text, or what the store found wrong.
class DbError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    explicit DbError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Field type codes as the program reads them.
enum FieldType : int {
    dbBoolean = 1,
    dbInteger = 3, // 16-bit whole number
    dbLong = 4,    // 32-bit whole number
    dbDouble = 7,
    dbDate = 8,
    dbText = 10,
};

class Database;

// Values bound to a statement's parameters, in order: whole numbers (int, qint64) as integers,
// doubles, texts, dates (QDateTime, QDate) as the stored date text, and Null as an invalid
// QVariant. They are always bound, never written into the statement.
using Params = std::vector<QVariant>;

// A value of the current row as stored, without a QVariant or a copy, for loops over every row.
// A date is whole seconds of wall-clock time since 01/01/1970 00:00, and, when it was stored as
// a date text, that text ("yyyy-mm-dd hh:nn:ss"); a text is UTF-8. Texts stay valid until the
// cursor moves.
inline constexpr int StoredDateLength = 19;

struct FieldValue {
    enum Kind : quint8 { Null, Integer, Real, Text, Date };
    Kind kind = Null;
    qint64 integer = 0; // Integer, Date
    double real = 0;
    const char* text = nullptr;
    int length = 0;

    bool isNull() const { return kind == Null; }
    // Integer and Real; Null (and a text or date) give none.
    std::optional<double> number() const {
        if (kind == Real) return real;
        if (kind == Integer) return double(integer);
        return std::nullopt;
    }
};

// How a recordset may move. A forward-only set keeps only the current row: the reports that read
// each row once need no copy of the rows behind them.
enum class Cursor { Scrolling, ForwardOnly };

// A forward-reading cursor over a statement's rows that keeps what it has read, so it can also
// move back (unless opened forward-only, when moveFirst works only before the second row, and
// movePrevious and moveLast are refused). Values: Null is an invalid QVariant; doubles, qint32 / qint64,
// QString, and dates as QDateTime (wall-clock, see base/Values.h).
class Recordset {
  public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool eof() const;
    bool bof() const;
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    // 0 for an empty set; the rows read so far otherwise, all of them after moveLast.
    int recordCount() const;

    int fieldCount() const;
    QString fieldName(int index) const;
    int fieldType(int index) const;
    int fieldIndex(const QString& name) const; // throws DbError for an unknown name
    // Throws DbError when no row is current.
    QVariant value(int index) const;
    QVariant value(const QString& name) const;
    bool isNull(const QString& name) const { return !value(name).isValid(); }
    // The value of a field as stored (see FieldValue); throws DbError when no row is current.
    FieldValue field(int index) const;
    // Every field of the current row at once, in field order.
    void fields(std::vector<FieldValue>& out) const;

    // Adding and editing rows of the statement's one base table.
    void addNew();
    void edit(); // start editing the current row
    void setValue(const QString& name, const QVariant& value);
    void setValue(int index, const QVariant& value); // by fieldIndex(), for loops over many rows
    // Stores the new or edited row; a new row's engine-assigned key is then in the set.
    void update();
    void cancelUpdate();
    // Deletes the current row from the base table.
    void deleteCurrent();

  private:
    friend class Database;
    struct Impl;
    explicit Recordset(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

class Database {
  public:
    // Opens the file, creating a new diary database (schema, queries, reading types and the
    // food table) when none exists. A file that is not a diary database is never written to.
    static std::unique_ptr<Database> open(const QString& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A table name, a saved-query name, or a Select statement in the Jet dialect.
    std::unique_ptr<Recordset> openRecordset(const QString& source, Cursor cursor = Cursor::Scrolling);
    // A Select with one value for each of its parameters ("?" or a [name]; a name used twice is
    // one parameter).
    std::unique_ptr<Recordset> openRecordset(const QString& select, const Params& params,
                                             Cursor cursor = Cursor::Scrolling);
    // A Delete (or other action) statement in the Jet dialect with a value for each of its
    // parameters; returns the rows affected.
    int execute(const QString& statement, const Params& params = {});

    void beginTransaction();
    void commit();
    void rollback();

    // For a connection that walks a table once: a small page cache, since no page is read twice
    // and filling the usual 16 MB costs more than a million readings' walk.
    void scanOnce();

    // Column names of a table in table order.
    std::vector<QString> tableColumns(const QString& table);
    // Whether the table has the column (in any case): a diary made before it was added has not.
    bool hasColumn(const QString& table, const QString& column);
    // False for a table the file lacks: the dose log of a read-only diary made before it.
    bool hasTable(const QString& table) const;
    QString path() const;
    sqlite3* handle() const;

  private:
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Recordset> openRecordsetWith(const QString& source, const Params& params, Cursor cursor);
    std::unique_ptr<Impl> d;
    friend class Recordset;
};

// Commits on commit(); rolls back if left without one (an exception, an early return).
class Transaction {
  public:
    explicit Transaction(Database& db) : db_(db) { db_.beginTransaction(); }
    ~Transaction() {
        if (!done_) try {
                db_.rollback();
            } catch (...) {
            }
    }
    void commit() {
        db_.commit();
        done_ = true;
    }

  private:
    Database& db_;
    bool done_ = false;
};

} // namespace store
