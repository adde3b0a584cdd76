#include "diary/ReadingStore.h"

#include "base/Values.h"
#include "store/Database.h"

#include <QRandomGenerator>
#include <climits>
#include <memory_resource>
#include <set>
#include <sqlite3.h>
#include <tuple>

namespace diary {

namespace {

const QString Table = QStringLiteral("BloodSugarLevels");

int LocalOffsetAt(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::LocalTime).offsetFromUtc() / 60;
}

// The local wall clock of a UTC instant, as a wall-clock date value.
QTime LocalTimeOf(qint64 utcSeconds) {
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::LocalTime).time();
}

constexpr int NoOffset = INT_MIN;

} // namespace

// A version 4 id, from the securely seeded generator (one system call per id would cost an
// import of years of sensor data seconds).
QUuid NewRecordId() {
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    QUuid id;
    id.data1 = words[0];
    id.data2 = quint16(words[1] >> 16);
    id.data3 = quint16((words[1] & 0x0fff) | 0x4000);
    const quint32 low[2] = {(words[2] & 0x3fffffff) | 0x80000000, words[3]};
    for (int i = 0; i < 8; ++i)
        id.data4[i] = uchar(low[i / 4] >> (24 - 8 * (i % 4)));
    return id;
}

int LocalOffsets::at(const QDateTime& wallClock) {
    const QDate date = wallClock.date();
    const QTime time = wallClock.time();
    if (day_.date != date)
        day_ = {date, LocalOffsetAt(date, QTime(0, 0)), LocalOffsetAt(date, QTime(23, 59, 59))};
    int offset = day_.start;
    bool repeated = false;
    if (day_.start != day_.end) {
        // A day the clock changes: which of the day's two offsets gives back this wall clock.
        const qint64 wall = wallClock.toSecsSinceEpoch();
        const bool early = LocalTimeOf(wall - day_.start * 60) == time;
        const bool late = LocalTimeOf(wall - day_.end * 60) == time;
        repeated = early && late;
        if (repeated) {
            if (last_ && lastRepeated_ && wallClock <= *last_) secondPass_ = true;
            offset = secondPass_ ? day_.end : day_.start;
        } else {
            // A time the spring change skips is read as the clock before it.
            offset = late && !early ? day_.end : day_.start;
        }
    }
    if (!repeated) secondPass_ = false;
    last_ = wallClock;
    lastRepeated_ = repeated;
    return offset;
}

// The stored readings of one month, looked up for each reading added in that month: one query a
// month rather than one a reading, and only a month held at a time.
class StoredReadings {
  public:
    explicit StoredReadings(store::Database& db) : db_(db) {}

    bool contains(const Reading& r) {
        const qint64 wall = r.time.toSecsSinceEpoch();
        followOrder(wall - qint64(r.utcOffset) * 60);
        load(wall);
        // A row another writer left without an offset is the same reading at either.
        for (const std::optional<double> level : {std::optional<double>(r.mmol), r.storedEarlierAs})
            if (level &&
                (set_.count({wall, r.utcOffset, *level}) > 0 || set_.count({wall, NoOffset, *level}) > 0))
                return true;
        return false;
    }
    // A reading just stored.
    void add(const Reading& r) {
        if (!inOrder_) set_.insert({r.time.toSecsSinceEpoch(), r.utcOffset, r.mmol});
    }

  private:
    static constexpr qint64 Span = 31 * 86400;

    // Readings in time order never come back to an instant they have had, so what they add need
    // not be looked up. Once the order breaks, the month is read again, with what was added.
    void followOrder(qint64 instant) {
        if (inOrder_ && last_) {
            const int direction = instant > *last_ ? 1 : instant < *last_ ? -1 : 0;
            if (direction == 0 || (direction_ && direction != direction_)) {
                inOrder_ = false;
                window_.reset();
            }
            direction_ = direction;
        }
        last_ = instant;
    }

    void load(qint64 wall) {
        const qint64 window = wall >= 0 ? wall / Span : (wall - Span + 1) / Span;
        if (window == window_) return;
        window_ = window;
        set_.clear();
        auto rs = db_.openRecordset(
            QStringLiteral("Select ReadingTime, UtcOffset, BloodSugerLevel from "
                           "BloodSugarLevels where ReadingTime >= ? and ReadingTime < ?"),
            {values::DateOfSeconds(window * Span), values::DateOfSeconds((window + 1) * Span)},
            store::Cursor::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const store::FieldValue time = rs->field(0);
            const store::FieldValue offset = rs->field(1);
            const std::optional<double> level = rs->field(2).number();
            if (time.kind == store::FieldValue::Date && level)
                set_.insert({time.integer,
                             offset.kind == store::FieldValue::Integer ? int(offset.integer) : NoOffset,
                             *level});
        }
    }

    store::Database& db_;
    std::optional<qint64> window_;
    std::optional<qint64> last_;
    int direction_ = 0;
    bool inOrder_ = true;
    // A month's nodes come from a pool and go back to it, not to and from the heap one by one.
    std::pmr::unsynchronized_pool_resource pool_;
    std::pmr::set<std::tuple<qint64, int, double>> set_{&pool_};
};

struct ReadingStore::Impl {
    explicit Impl(store::Database& d) : db(d), stored(d) {}

    void openSet() {
        rs = db.openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
        time = rs->fieldIndex(QStringLiteral("ReadingTime"));
        level = rs->fieldIndex(QStringLiteral("BloodSugerLevel"));
        type = rs->fieldIndex(QStringLiteral("ReadingType"));
        comment = rs->fieldIndex(QStringLiteral("Comment"));
        id = rs->fieldIndex(QStringLiteral("RecordId"));
        changedAt = rs->fieldIndex(QStringLiteral("ChangedAt"));
        offset = rs->fieldIndex(QStringLiteral("UtcOffset"));
        source = rs->fieldIndex(QStringLiteral("Source"));
        rowsInSet = 0;
    }

    store::Database& db;
    StoredReadings stored;
    std::unique_ptr<store::Recordset> rs;
    int time = 0, level = 0, type = 0, comment = 0, id = 0, changedAt = 0, offset = 0, source = 0;
    qint64 rowsInSet = 0;
};

ReadingStore::ReadingStore(store::Database& db) : d(std::make_unique<Impl>(db)) {}

ReadingStore::~ReadingStore() = default;

AddResult ReadingStore::add(const std::vector<Reading>& batch, bool keepIds) {
    // A set keeps the key of every row added through it: a fresh one now and then.
    constexpr qint64 rowsPerSet = 65536;
    AddResult result;
    if (batch.empty()) return result;
    // Inside the caller's transaction when it holds one: a savepoint for every batch would copy
    // the pages it changes to a journal of its own, several writes a reading.
    std::optional<store::Transaction> transaction;
    if (sqlite3_get_autocommit(d->db.handle())) transaction.emplace(d->db);
    const qint64 now = NextChangeTime();
    store::Recordset* rs = nullptr;
    for (const Reading& r : batch) {
        if (d->stored.contains(r)) {
            ++result.alreadyStored;
            continue;
        }
        if (!d->rs || d->rowsInSet == rowsPerSet) d->openSet();
        rs = d->rs.get();
        const QUuid id = NewRecordId();
        rs->addNew();
        rs->setValue(d->time, r.time);
        rs->setValue(d->level, r.mmol);
        rs->setValue(d->type, r.type);
        if (!r.comment.isNull()) rs->setValue(d->comment, r.comment);
        rs->setValue(d->id, id.toByteArray(QUuid::WithoutBraces));
        rs->setValue(d->changedAt, now);
        rs->setValue(d->offset, r.utcOffset);
        if (r.source) rs->setValue(d->source, *r.source);
        rs->update();
        ++d->rowsInSet;
        d->stored.add(r);
        ++result.added;
        if (keepIds) result.records.push_back({id, now});
    }
    if (transaction) transaction->commit();
    return result;
}

namespace {

Reading ReadingOf(store::Recordset& rs, bool identity) {
    Reading r;
    r.key = rs.field(0).integer;
    r.time = rs.value(1).toDateTime();
    r.mmol = rs.value(2).toDouble();
    r.type = rs.value(3).toInt();
    r.comment = rs.value(4).toString();
    if (!rs.value(4).isValid()) r.comment = QString();
    if (identity) {
        r.utcOffset =
            rs.value(5).isValid() ? rs.value(5).toInt() : LocalOffsetAt(r.time.date(), r.time.time());
        if (rs.value(6).isValid()) r.source = rs.value(6).toInt();
        r.id = QUuid::fromString(rs.value(7).toString());
        r.changedAt = rs.field(8).integer;
    } else {
        r.utcOffset = LocalOffsetAt(r.time.date(), r.time.time());
    }
    return r;
}

// A read-only diary made before the ids lacks their columns; its readings are read without them.
bool HasIdentity(store::Database& db) {
    return db.hasColumn(Table, QStringLiteral("Source"));
}

QString Columns(bool identity) {
    return identity ? QStringLiteral(
                          "BloodSugerNo, ReadingTime, BloodSugerLevel, ReadingType, Comment, UtcOffset, "
                          "Source, RecordId, ChangedAt")
                    : QStringLiteral("BloodSugerNo, ReadingTime, BloodSugerLevel, ReadingType, Comment");
}

} // namespace

std::vector<Reading> ReadingStore::between(const QDate& first, const QDate& dayAfterLast) const {
    const bool identity = HasIdentity(d->db);
    auto rs = d->db.openRecordset(QStringLiteral("Select %1 from BloodSugarLevels where ReadingTime >= ? and "
                                                 "ReadingTime < ? and BloodSugerLevel is not null "
                                                 "order by ReadingTime, BloodSugerNo")
                                      .arg(Columns(identity)),
                                  {first.startOfDay(Qt::UTC), dayAfterLast.startOfDay(Qt::UTC)},
                                  store::Cursor::ForwardOnly);
    std::vector<Reading> out;
    for (; !rs->eof(); rs->moveNext())
        out.push_back(ReadingOf(*rs, identity));
    return out;
}

std::optional<Reading> ReadingStore::byId(const QUuid& id) const {
    if (!HasIdentity(d->db)) return std::nullopt;
    auto rs = d->db.openRecordset(
        QStringLiteral("Select %1 from BloodSugarLevels where RecordId = ?").arg(Columns(true)),
        {id.toString(QUuid::WithoutBraces)}, store::Cursor::ForwardOnly);
    if (rs->eof()) return std::nullopt;
    return ReadingOf(*rs, true);
}

} // namespace diary
