// Connection, statements, errors, stored dates and the dialect's SQL functions.
#include "store/Internal.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <cstring>

namespace store::detail {

Connection::~Connection() {
    if (db) sqlite3_close_v2(db);
}

namespace {
// The engine's text, or what the store's commit hook refused.
QString EngineText(sqlite3* db, const char* message) {
    if (sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_COMMITHOOK)
        return QStringLiteral("The database file %1 was deleted or moved while it was open; the change was "
                              "not stored.")
            .arg(QString::fromUtf8(sqlite3_db_filename(db, "main")));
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
    return QString::fromUtf8(message ? message : sqlite3_errmsg(db));
}
} // namespace

void ThrowEngineError(sqlite3* db, const QString& context) {
    QString text = db ? EngineText(db, nullptr) : QStringLiteral("out of memory");
    if (!context.isEmpty()) text += QStringLiteral(" (") + context + QStringLiteral(")");
    throw DbError(text);
}

Statement::Statement(sqlite3* db, const std::string& sql) {
    const char* tail = nullptr;
    const int rc =
        sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt_, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        ThrowEngineError(db);
    }
    while (tail && *tail && std::strchr(" \t\r\n;", *tail))
        ++tail;
    if (tail && *tail) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw DbError(QStringLiteral("Only one statement may be given at a time."));
    }
    if (!stmt_) throw DbError(QStringLiteral("The statement is empty."));
}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = other.stmt_;
        other.stmt_ = nullptr;
    }
    return *this;
}

void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString text = EngineText(db, message);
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
    char b[20];
    const int parts[] = {year / 100, year % 100, month, day, t.hour(), t.minute(), t.second()};
    char* p = b;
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

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
qint64 DaysFromCivil(qint64 y, unsigned m, unsigned d) {
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

int MonthOfName(const QString& name) {
    static const char* const names[] = {"january",   "february", "march",    "april",
                                        "may",       "june",     "july",     "august",
                                        "september", "october",  "november", "december"};
    const QString lower = name.toLower();
    if (lower.size() < 3) return 0;
    for (int i = 0; i < 12; ++i) {
        const QString full = QString::fromLatin1(names[i]);
        if (full == lower || full.left(3) == lower || (lower.size() >= 3 && full.startsWith(lower)))
            return i + 1;
    }
    return 0;
}

} // namespace

// Two digits as a number, or -1: every date a report reads passes through here.
inline int TwoDigits(const char* p) {
    const unsigned a = static_cast<unsigned char>(p[0]) - '0';
    const unsigned b = static_cast<unsigned char>(p[1]) - '0';
    return a > 9 || b > 9 ? -1 : int(a * 10 + b);
}

std::optional<qint64> StoredToSeconds(const char* p, int n) {
    if (n != 19 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':')
        return std::nullopt;
    const int century = TwoDigits(p), year = TwoDigits(p + 2), mo = TwoDigits(p + 5), d = TwoDigits(p + 8),
              h = TwoDigits(p + 11), mi = TwoDigits(p + 14), s = TwoDigits(p + 17);
    if ((century | year | mo | d | h | mi | s) < 0) return std::nullopt;
    const int y = century * 100 + year;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59) return std::nullopt;
    return DaysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + s;
}

QDateTime SecondsToDate(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QDateTime DaysToDate(double days) {
    const qint64 ms = qint64(days * 86400000.0 + (days >= 0 ? 0.5 : -0.5));
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(ms);
}

std::optional<QDateTime> ParseJetDate(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // The stored form first, so a stored value reads back as itself.
    const QByteArray utf8 = text.toUtf8();
    if (auto secs = StoredToSeconds(utf8.constData(), int(utf8.size()))) {
        const QDateTime value = SecondsToDate(*secs);
        if (DateToStored(value) == text) return value;
        return std::nullopt;
    }
    QString datePart = text, timePart;
    const int space = text.indexOf(QLatin1Char(' '));
    if (space > 0) {
        datePart = text.left(space);
        timePart = text.mid(space + 1).trimmed();
    }
    QStringList parts = datePart.split(QRegularExpression(QStringLiteral("[/\\-.]")));
    if (parts.size() != 3) return std::nullopt;
    bool okDay = false, okYear = false, okMonth = false;
    const int day = parts[0].toInt(&okDay);
    int month = parts[1].toInt(&okMonth);
    if (!okMonth) month = MonthOfName(parts[1]);
    int year = parts[2].toInt(&okYear);
    if (!okDay || !okYear || month == 0 || parts[2].size() == 3 || parts[2].size() > 4) return std::nullopt;
    if (parts[2].size() <= 2) year += year < 30 ? 2000 : 1900;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    QTime time(0, 0);
    if (!timePart.isEmpty()) {
        const QStringList t = timePart.split(QLatin1Char(':'));
        if (t.size() < 2 || t.size() > 3) return std::nullopt;
        bool okH = false, okM = false, okS = true;
        const int h = t[0].toInt(&okH), m = t[1].toInt(&okM);
        const int s = t.size() == 3 ? t[2].toInt(&okS) : 0;
        time = QTime(h, m, s);
        if (!okH || !okM || !okS || !time.isValid()) return std::nullopt;
    }
    return QDateTime(date, time, Qt::UTC);
}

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

void CdateFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(context);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        const QByteArray text = DateToStored(DaysToDate(sqlite3_value_double(argv[0]))).toUtf8();
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    const auto date = ParseJetDate(text);
    if (!date) {
        const QByteArray message = QStringLiteral("Cdate: '%1' is not a date").arg(text).toUtf8();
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
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    Check(db, sqlite3_create_function_v2(db, "Cdate", 1, flags, nullptr, CdateFunction, nullptr, nullptr,
                                         nullptr));
    Check(db, sqlite3_create_function_v2(db, kLikeFunction, 1, flags, nullptr, LikePatternFunction, nullptr,
                                         nullptr, nullptr));
}

} // namespace store::detail
