// What the diary keeps of its exchange with one server (tables SyncState and SyncRecords): where
// each kind of record was received to, and which server record each diary record is.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace store {
class Database;
class Recordset;
} // namespace store

namespace nightscout {

enum class Kind { Entries, Treatments };
QString KindName(Kind kind);

// Null for none; a whole number of a row, none for Null.
QVariant Optional(std::optional<qint64> v);
std::optional<qint64> OptionalField(store::Recordset& rs, int index);

// A row of SyncRecords: which server record a diary record is.
struct Link {
    QString key, table, recordId, remoteId, fingerprint;
    qint64 syncedChange = 0;
};

// Where a kind's receiving stands: the first sync's bound, how far it was received, and the
// window of a pass not finished.
struct PassState {
    std::optional<qint64> since, receivedTo, passUpper, passTop;
};

// On the sync's connection, inside its transactions.
class SyncLedger {
  public:
    SyncLedger(store::Database& db, QString server);
    ~SyncLedger();
    SyncLedger(const SyncLedger&) = delete;
    SyncLedger& operator=(const SyncLedger&) = delete;

    // The first sync with the server starts its state, from the given day when there is one.
    void start(const std::optional<QDate>& from);
    PassState loadState(Kind kind);
    // lastSync none keeps the one stored.
    void saveState(Kind kind, const PassState& s, std::optional<qint64> lastSync);

    // The links of the server keys, a key's several parts (a meal and a dose) each.
    QHash<QString, std::vector<Link>> linksOf(const QStringList& keys);
    std::vector<Link> linksOf(const QString& key);
    void putLink(const Link& l);
    // A link whose key and table are not stored yet: one prepared insert for all of them.
    void addLink(const Link& l);
    void dropLink(const QString& key, const QString& table);
    // The change time of a diary record; none when it is gone.
    std::optional<qint64> changedAt(const QString& table, const QString& recordId);

  private:
    store::Database& db_;
    QString server_;
    std::unique_ptr<store::Recordset> linkSet_;
};

} // namespace nightscout
