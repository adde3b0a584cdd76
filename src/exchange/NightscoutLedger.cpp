/*
 * Keeps what the exchange with one server must remember between runs, in two tables whose rows
 * carry server_. SyncState holds the progress of each kind: start() makes the missing rows,
 * loadState() and saveState() read and write them. SyncRecords links remote keys to diary records;
 * linksOf() looks them up, putLink() and addLink() write them and dropLink() deletes them.
 * changedAt() reads the diary's own tables, giving a change value that can be set beside a link's
 * syncedChange.
 */
#include "exchange/NightscoutLedger.h"

#include "store/Database.h"

#include <QDateTime>

namespace nightscout {

// These names are stored in SyncState's Kind column, so changing one would cut off the rows
// already saved.
QString KindName(Kind kind) {
    return kind == Kind::Entries ? QStringLiteral("entries") : QStringLiteral("treatments");
}

QVariant Optional(std::optional<qint64> v) {
    return v ? QVariant(*v) : QVariant();
}

std::optional<qint64> OptionalField(store::Recordset& rs, int index) {
    const store::FieldValue f = rs.field(index);
    // Anything but an integer, NULL included, reads as no value, which keeps a stored 0 distinct
    // from nothing.
    if (f.kind == store::FieldValue::Integer) return f.integer;
    return std::nullopt;
}

namespace {
QString Text(store::Recordset& rs, int index) {
    return rs.value(index).toString();
}
} // namespace

SyncLedger::SyncLedger(store::Database& db, QString server) : db_(db), server_(std::move(server)) {}
SyncLedger::~SyncLedger() = default;

void SyncLedger::start(const std::optional<QDate>& from) {
    for (Kind kind : {Kind::Entries, Kind::Treatments}) {
        auto rs =
            db_.openRecordset(QStringLiteral("Select Server from SyncState where Server = ? and Kind = ?"),
                              {server_, KindName(kind)});
        // A row already there keeps its progress, so from counts only the first time a server is
        // used.
        if (!rs->eof()) continue;
        PassState s;
        // Local midnight as UTC milliseconds: two hours east of UTC it lies 7,200,000 ms before
        // UTC midnight.
        if (from) s.since = QDateTime(*from, QTime(0, 0)).toMSecsSinceEpoch(); // the machine's zone
        saveState(kind, s, std::nullopt);
    }
}

PassState SyncLedger::loadState(Kind kind) {
    auto rs = db_.openRecordset(
        QStringLiteral(
            "Select Since, ReceivedTo, PassUpper, PassTop from SyncState where Server = ? and Kind = ?"),
        {server_, KindName(kind)});
    PassState s;
    if (rs->eof()) return s;
    s.since = OptionalField(*rs, 0);
    s.receivedTo = OptionalField(*rs, 1);
    s.passUpper = OptionalField(*rs, 2);
    s.passTop = OptionalField(*rs, 3);
    return s;
}

// The replace writes a whole new row, so LastSync has to be carried over from the old one. With
// 500 stored, a call without lastSync keeps 500 and a call with 900 stores 900; a first row
// without it gets NULL. Server and kind are bound twice for that inner query.
void SyncLedger::saveState(Kind kind, const PassState& s, std::optional<qint64> lastSync) {
    db_.execute(
        QStringLiteral("Insert or replace into SyncState(Server, Kind, Since, ReceivedTo, PassUpper, "
                       "PassTop, LastSync) values(?, ?, ?, ?, ?, ?, coalesce(?, (Select LastSync from "
                       "SyncState where Server = ? and Kind = ?)))"),
        {server_, KindName(kind), Optional(s.since), Optional(s.receivedTo), Optional(s.passUpper),
         Optional(s.passTop), Optional(lastSync), server_, KindName(kind)});
}

QHash<QString, std::vector<Link>> SyncLedger::linksOf(const QStringList& keys) {
    QHash<QString, std::vector<Link>> out;
    // Batches limit a statement to 501 parameters, the server and 500 keys: 1200 keys take three
    // queries. The keys should be distinct, since one that falls into two batches gets its links
    // listed twice.
    for (qsizetype at = 0; at < keys.size(); at += 500) {
        const QStringList part = keys.mid(at, 500);
        store::Params params{server_};
        QString marks;
        for (const QString& k : part) {
            params.push_back(k);
            marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        }
        auto rs = db_.openRecordset(
            QStringLiteral("Select RemoteKey, TableName, RecordId, RemoteId, Fingerprint, "
                           "SyncedChange from SyncRecords where Server = ? and RemoteKey in (") +
                marks + u')',
            params, store::Cursor::ForwardOnly);
        // One key can have links in several tables, so they are gathered in a list; a key without
        // links gets no entry at all.
        for (; !rs->eof(); rs->moveNext())
            out[Text(*rs, 0)].push_back(
                {Text(*rs, 0), Text(*rs, 1), Text(*rs, 2), Text(*rs, 3), Text(*rs, 4), rs->field(5).integer});
    }
    return out;
}

std::vector<Link> SyncLedger::linksOf(const QString& key) {
    return linksOf(QStringList{key}).value(key);
}

// Writes the link whether or not it is stored already; an empty recordId goes in as NULL.
void SyncLedger::putLink(const Link& l) {
    db_.execute(QStringLiteral("Insert or replace into SyncRecords(Server, RemoteKey, TableName, RecordId, "
                               "RemoteId, Fingerprint, SyncedChange) values(?, ?, ?, ?, ?, ?, ?)"),
                {server_, l.key, l.table, l.recordId.isEmpty() ? QVariant() : QVariant(l.recordId),
                 l.remoteId, l.fingerprint, l.syncedChange});
}

void SyncLedger::addLink(const Link& l) {
    // Opened at the first call and kept, so a run of new links shares one recordset. Unlike
    // putLink(), this adds a row and does not replace one, so the link should not be stored yet.
    if (!linkSet_)
        linkSet_ = db_.openRecordset(QStringLiteral("Select * from SyncRecords where RemoteKey = ''"));
    linkSet_->addNew();
    linkSet_->setValue(QStringLiteral("Server"), server_);
    linkSet_->setValue(QStringLiteral("RemoteKey"), l.key);
    linkSet_->setValue(QStringLiteral("TableName"), l.table);
    linkSet_->setValue(QStringLiteral("RecordId"), l.recordId);
    linkSet_->setValue(QStringLiteral("RemoteId"), l.remoteId);
    linkSet_->setValue(QStringLiteral("Fingerprint"), l.fingerprint);
    linkSet_->setValue(QStringLiteral("SyncedChange"), l.syncedChange);
    linkSet_->update();
}

// The table is part of the match: links of the same key to other tables stay.
void SyncLedger::dropLink(const QString& key, const QString& table) {
    db_.execute(
        QStringLiteral("Delete from SyncRecords where Server = ? and RemoteKey = ? and TableName = ?"),
        {server_, key, table});
}

// A table name cannot be a bound parameter, so it goes into the SQL as it stands and must name a
// table with RecordId and ChangedAt columns. No value means the record is not there.
std::optional<qint64> SyncLedger::changedAt(const QString& table, const QString& recordId) {
    auto rs = db_.openRecordset(
        QStringLiteral("Select ChangedAt from ") + table + QStringLiteral(" where RecordId = ?"), {recordId});
    if (rs->eof()) return std::nullopt;
    return rs->field(0).integer;
}

} // namespace nightscout
