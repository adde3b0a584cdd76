// The one way in and out for blood-sugar readings: a typed reading, a batch add that leaves out
// what is stored already, and reads by a range of days. The import, the entry dialogs and undo
// all store through it.
#pragma once

#include "diary/Undo.h"
#include "store/TypeNames.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace store {
class Database;
}

namespace diary {

// A reading as the diary keeps it. The time is the wall clock the user saw (base/Dates.h), the
// offset of that clock from UTC beside it.
struct Reading {
    QDateTime time;
    int utcOffset = 0; // minutes east of UTC
    double mmol = 0;
    // The level as earlier imports rounded it (one decimal of a mg/dL value): a reading stored at
    // it is this one.
    std::optional<double> storedEarlierAs;
    std::optional<int> source; // types::ReadingSource; none for readings stored before it was kept
    int type = 0;              // a reading type code
    QString comment;           // null: none
    QUuid id;                  // null until stored
    qint64 key = 0;            // BloodSugerNo, 0 until stored
    qint64 changedAt = 0;      // ms since 1970 UTC
};

// A new record id (version 4), as every record the diary stores gets one.
QUuid NewRecordId();

struct AddResult {
    qint64 added = 0;
    qint64 alreadyStored = 0;         // same wall-clock time, offset and level as a stored reading
    std::vector<RecordStamp> records; // each reading added, when the ids are kept
};

// This machine's zone offset at wall-clock times, minutes east of UTC. Given the readings of a
// file in time order, a reading of the hour the autumn change repeats gets the later offset once
// the clock has stepped back.
class LocalOffsets {
  public:
    int at(const QDateTime& wallClock);

  private:
    struct Day {
        QDate date;
        int start = 0, end = 0; // the offsets at the day's first and last second
    };
    Day day_;
    std::optional<QDateTime> last_;
    bool lastRepeated_ = false;
    bool secondPass_ = false;
};

class ReadingStore {
  public:
    // On a connection the caller holds, inside its transaction when it has one. The store keeps
    // what it learnt of the stored readings between adds, so one store serves a whole import.
    explicit ReadingStore(store::Database& db);
    ~ReadingStore();
    ReadingStore(const ReadingStore&) = delete;
    ReadingStore& operator=(const ReadingStore&) = delete;

    // Stores, in one transaction (the caller's, when it holds one), each reading that is not
    // stored already: every one gets a new id and this moment as its change time, and keeps its
    // own offset and source. keepIds off (where nothing is undone) keeps no stamps. Readings in
    // time order need no look-up of what they add themselves.
    AddResult add(const std::vector<Reading>& batch, bool keepIds = true);

    // The readings from the start of day first up to the start of dayAfterLast, earliest first;
    // rows without a level or time are left out.
    std::vector<Reading> between(const QDate& first, const QDate& dayAfterLast) const;
    // The reading with that id; none when it is no longer stored.
    std::optional<Reading> byId(const QUuid& id) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace diary
