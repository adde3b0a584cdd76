// Connection, statements, errors, stored dates and the dialect's SQL functions.
#include "store/Internal.h"

#include <QDate>
#include <QTime>
#include <cstring>

namespace store::detail {

Connection::~Connection() {
    if (!db) return;
    // The name belongs to the connection and is gone after the close, so it is copied first.
    const QByteArray file = checkedForWrite ? QByteArray(sqlite3_db_filename(db, "main")) : QByteArray();
    sqlite3_close_v2(db);
    // Comes after the close because closing can itself write, as when the last connection to a WAL
    // database copies the log into the file.
    if (checkedForWrite) RememberOwnWrites(file);
}

namespace {
// The engine's text, or what the store's commit hook refused.
QString EngineText(sqlite3* db, const char* message) {
    // Must run before another call on the connection replaces its error. A null message means the
    // engine is asked for its text. The commit hook's code is tested in its extended form, since
    // the short form is the same for every constraint.
    if (sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_COMMITHOOK)
        return QStringLiteral("The database file %1 was deleted or moved while it was open; the change was "
                              "not stored.")
            .arg(QString::fromUtf8(sqlite3_db_filename(db, "main")));
    // The low byte is the primary code, so all variants of an error share one branch:
    // SQLITE_IOERR_FSYNC, 1034, becomes 10, SQLITE_IOERR.
    const int code = sqlite3_errcode(db) & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        ForgetSoundFile(db);
        return DamagedFileText(QString::fromLocal8Bit(sqlite3_db_filename(db, "main")),
                               QString::fromUtf8(message ? message : sqlite3_errmsg(db)));
    }
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return QStringLiteral("The database is busy: another program is writing to it. Nothing was "
                              "stored; try again in a moment. (%1)")
            .arg(QString::fromUtf8(message ? message : sqlite3_errmsg(db)));
    if (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN || code == SQLITE_READONLY) {
        // Which file, and what the system said: "disk I/O error" alone tells nobody what to do.
        const int error = sqlite3_system_errno(db);
        QString text = QStringLiteral("The database file %1 cannot be written or read: %2")
                           .arg(QString::fromLocal8Bit(sqlite3_db_filename(db, "main")),
                                QString::fromUtf8(message ? message : sqlite3_errmsg(db)));
        if (error) text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
        return text;
    }
    return QString::fromUtf8(message ? message : sqlite3_errmsg(db));
}
} // namespace

// A null db means SQLite could not even allocate the connection, so there is nothing to ask for a
// text.
void ThrowEngineError(sqlite3* db, const QString& context) {
    QString text = db ? EngineText(db, nullptr) : QStringLiteral("out of memory");
    if (!context.isEmpty()) text += QStringLiteral(" (") + context + QStringLiteral(")");
    throw DbError(text);
}

// Accepts exactly one statement. A constructor that throws gets no destructor call, so each
// failing path finalizes the statement itself.
Statement::Statement(sqlite3* db, const std::string& sql) {
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        ThrowEngineError(db);
    }
    // Blanks and semicolons may follow the statement, but any other text, even a comment, is
    // refused below. *tail is tested first because strchr also finds the closing zero, which would
    // carry the loop past the end.
    while (tail && *tail && std::strchr(" \t\r\n;", *tail))
        ++tail;
    if (tail && *tail) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw DbError(QStringLiteral("Only one statement may be given at a time."));
    }
    // SQLite reports success with a null statement for text that is empty or only a comment.
    if (!stmt_) throw DbError(QStringLiteral("The statement is empty."));
}

Statement& Statement::operator=(Statement&& other) noexcept {
    // Without this test, assigning a statement to itself would finalize the one it is meant to
    // keep.
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

// Unlike Statement, this accepts several statements in one text. They run in order, and those
// before a failing one keep their effect unless a transaction is rolled back.
void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = EngineText(db, message);
        // SQLite allocated the message, so it is freed here, after EngineText has copied what it
        // needs.
        sqlite3_free(message);
        throw DbError(text);
    }
}

QByteArray DateToStoredUtf8(const QDateTime& value) {
    // Wall-clock: the parts as they read, whatever zone the value carries.
    const QDate d = value.date();
    const QTime t = value.time();
    // One calendar reckoning for all three parts; an invalid date gives zeros.
    int year = 0, month = 0, day = 0;
    if (d.isValid()) d.getDate(&year, &month, &day);
    if (year < 0 || year > 9999) year = 0; // refused by the field's check
    // Seven pairs of digits and five separators make 19 characters. No closing zero is written;
    // the length comes from p.
    char b[20];
    const int parts[] = {year / 100, year % 100, month, day, t.hour(), t.minute(), t.second()};
    char* p = b;
    // 2024-03-05 07:09:00 is written as the pairs 20, 24, 03, 05, 07, 09, 00. No separator follows
    // the century; after that come two dashes, a space and two colons.
    for (int i = 0; i < 7; ++i) {
        *p++ = char('0' + parts[i] / 10);
        *p++ = char('0' + parts[i] % 10);
        if (i >= 1 && i < 6) *p++ = i == 3 ? ' ' : i < 3 ? '-' : ':';
    }
    return QByteArray(b, int(p - b));
}

QString DateToStored(const QDateTime& value) {
    return QString::fromLatin1(DateToStoredUtf8(value));
}

// Two digits as a number, or -1: every date a report reads passes through here.
inline int TwoDigits(const char* p) {
    // Unsigned, so a character below '0' wraps round to a huge number and the single test for more
    // than 9 catches both sides.
    const unsigned a = static_cast<unsigned char>(p[0]) - '0';
    const unsigned b = static_cast<unsigned char>(p[1]) - '0';
    return a > 9 || b > 9 ? -1 : int(a * 10 + b);
}

std::optional<qint64> StoredToSeconds(const char* p, int n) {
    // The length is tested first, so the fixed positions are read only when they exist.
    if (n != 19 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return std::nullopt;
    const int century = TwoDigits(p), year = TwoDigits(p + 2), mo = TwoDigits(p + 5), d = TwoDigits(p + 8),
              h = TwoDigits(p + 11), mi = TwoDigits(p + 14), s = TwoDigits(p + 17);
    // A -1 has its sign bit set and OR keeps it, so one test finds a bad pair among all seven.
    if ((century | year | mo | d | h | mi | s) < 0) return std::nullopt;
    const int y = century * 100 + year;
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59) return std::nullopt;
    // The time of day is added as plain seconds, without any time zone: 07:30:15 adds 25200 + 1800
    // + 15 = 27015.
    return values::DaysSince1970(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
}

QDateTime SecondsToDate(qint64 seconds) {
    return values::DateOfSeconds(seconds);
}

// Reads back the types that ColumnSql declares, in any case. TEXT is matched by its start because
// the size follows, as in TEXT(50). Null, which SQLite reports for a computed column, and unknown
// types give 0.
int TypeCodeOfDeclared(const char* declared) {
    if (!declared) return 0;
    const QByteArray t = QByteArray(declared).toUpper();
    if (t == "DOUBLE") return dbDouble;
    if (t == "INTEGER") return dbInteger;
    if (t == "LONG") return dbLong;
    if (t == "DATETIME") return dbDate;
    if (t == "BOOLEAN") return dbBoolean;
    if (t.startsWith("TEXT")) return dbText;
    return 0;
}

namespace {

// Gives dates in the stored form, whose fixed width makes comparing texts the same as comparing
// times. NULL stays NULL, numbers are taken as date values, and the rest is parsed as text.
void CdateFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const QByteArray text = DateToStored(values::DoubleToDate(sqlite3_value_double(argv[0]))).toUtf8();
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    const auto date = values::ParseDate(text);
    if (!date) {
        const QByteArray message = QStringLiteral("Cdate: '%1' is not a date").arg(text).toUtf8();
        // Makes the whole SQL statement fail with this message, so an unreadable date does not
        // quietly match nothing.
        sqlite3_result_error(context, message.constData(), int(message.size()));
        return;
    }
    const QByteArray stored = DateToStored(*date).toUtf8();
    sqlite3_result_text(context, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
}

// A text that is part of a Jet LIKE pattern: its * and ? stay wildcards, while %, _ and the
// escape character are made literal, since Jet reads them as plain characters.
void LikePatternFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const char* in = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    std::string out;
    out.reserve(std::strlen(in) + 8);
    // Going byte by byte suits UTF-8, since no byte of a longer character equals one of these
    // ASCII signs. "5%*" becomes "5\%%": a literal percent sign, then a wildcard. The LIKE that
    // uses it must name the backslash in its ESCAPE clause.
    for (const char* p = in; *p; ++p) {
        switch (*p) {
        case '*':
            out += '%';
            break;
        case '?':
            out += '_';
            break;
        case '%':
        case '_':
        case '\\':
            out += '\\';
            out += *p;
            break;
        default:
            out += *p;
        }
    }
    sqlite3_result_text(context, out.data(), int(out.size()), SQLITE_TRANSIENT);
}

} // namespace

void RegisterFunctions(sqlite3* db) {
    // The same argument gives the same result, so SQLite may compute a call with a constant once
    // and not for each row.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    // Registered for exactly one argument, so SQLite refuses other counts and the functions can
    // read argv[0] without a test.
    Check(db, sqlite3_create_function_v2(db, "Cdate", 1, flags, nullptr, CdateFunction, nullptr, nullptr,
                                         nullptr));
    Check(db, sqlite3_create_function_v2(db, kLikeFunction, 1, flags, nullptr, LikePatternFunction, nullptr,
                                         nullptr, nullptr));
}

} // namespace store::detail
