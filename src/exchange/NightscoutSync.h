// Two-way exchange of readings, meals and doses with a Nightscout server: what the diary has that
// the server lacks is sent, what the server has that the diary lacks is received, and the diary
// remembers per server where it ended, so the next sync goes on from there.
#pragma once

#include "exchange/NightscoutClient.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace nightscout {

// Records per request, sent and asked for.
inline constexpr int DefaultBatchSize = 500;
// Each receive looks this far back before where the last one ended, for records changed there.
inline constexpr qint64 LookBackMs = 2 * 86400 * 1000LL;

struct SyncOptions {
    QString url;
    Credential credential;
    std::optional<QDate> from; // the first sync's lower bound; later syncs go on from their state
    int batchSize = DefaultBatchSize;
    int timeoutMs = 60000;
    // After each completed batch, with what is being done; false cancels (those batches stay).
    std::function<bool(const QString& stage)> progress;
};

struct SyncResult {
    qint64 readingsSent = 0, treatmentsSent = 0;
    qint64 readingsReceived = 0, treatmentsReceived = 0;
    qint64 deleted = 0;     // on the server, for records deleted in the diary
    qint64 sameInstant = 0; // readings not sent: the server keeps one of a type per instant
    QStringList conflicts;  // changed on both sides: which record, which change was kept
    QStringList notStored;  // received records the diary cannot hold, and why
    bool cancelled = false;
};

// "N readings and M treatments sent; K readings and L treatments received", then the deletes,
// conflicts and what was not stored, when there are any.
QString SummaryLine(const SyncResult& result);

// Throws SyncError when the server cannot be reached, refuses the credential or answers
// nonsense, and store::DbError for the diary's errors; the batches completed before stay.
SyncResult Sync(const QString& databasePath, const SyncOptions& options);

} // namespace nightscout
