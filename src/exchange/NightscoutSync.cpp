/*
 * Runs one sync between the diary and a Nightscout server: deletions go out first, then entries
 * and treatments are received page by page, then unsent readings and treatments are sent in
 * batches. The ledger's links tie the steps together: a link holds the record's fingerprint and
 * its change time at the last exchange, so receiving skips what is known and sending skips what
 * has not changed since. Work is committed batch by batch, so a cancelled or failed run leaves a
 * state the next one continues from. Counts, conflicts and refusals gather in one result, which
 * SummaryLine puts into words.
 */
#include "exchange/NightscoutSync.h"

#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "diary/LoggedEvents.h"
#include "diary/ReadingStore.h"
#include "diary/ValueChecks.h"
#include "exchange/MeterImport.h"
#include "exchange/NightscoutLedger.h"
#include "exchange/NightscoutRecords.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <map>
#include <sqlite3.h>

namespace nightscout {
namespace {

const QString Readings = QStringLiteral("BloodSugarLevels");
const QString Doses = QStringLiteral("InsulinDoses");
const QString Meals = QStringLiteral("Meals");
const QString EntriesPath = QStringLiteral("/api/v1/entries");
const QString TreatmentsPath = QStringLiteral("/api/v1/treatments");

QString NewId() {
    return diary::NewRecordId().toString(QUuid::WithoutBraces);
}

QString When(const QDateTime& wallClock) {
    return values::Format(wallClock, QStringLiteral("dd/mm/yyyy hh:mm"));
}

QString Text(store::Recordset& rs, int index) {
    return rs.value(index).toString();
}

class Session {
  public:
    // A batch of 0 would never move the sending loops on, so it is at least 1.
    Session(store::Database& db, const SyncOptions& options)
        : db_(db), options_(options), server_(ServerKey(options.url)),
          client_(options.url, options.credential, options.timeoutMs), batch_(std::max(1, options.batchSize)),
          ledger_(db, server_), events_(db) {}

    // The steps stop at the first that returns false, which means cancelled; the last sync time is
    // then not written. Deletions come first, so that receiving does not meet records about to go.
    // Receiving comes before sending, so that a conflict is settled before the diary's copy
    // overwrites the server's.
    SyncResult run() {
        ledger_.start(options_.from);
        if (deleteOnServer() && receive(Kind::Entries) && receive(Kind::Treatments) && sendReadings() &&
            sendTreatments()) {
            for (Kind kind : {Kind::Entries, Kind::Treatments}) {
                PassState s = ledger_.loadState(kind);
                ledger_.saveState(kind, s, QDateTime::currentMSecsSinceEpoch());
            }
        }
        return result_;
    }

  private:
    // A received record the diary cannot hold: named once, and not asked for again.
    void refuse(const QString& key, const QString& fingerprint, const QString& what) {
        result_.notStored << what;
        // The empty table marks the refusal. While the server's record keeps this fingerprint it
        // is skipped; once changed, it is tried again.
        ledger_.putLink({key, QString(), QString(), QString(), fingerprint, 0});
    }

    // Called between batches, after their commit, so stopping here loses nothing that was done.
    // With no progress function the sync runs to its end.
    bool goOn(const QString& stage) {
        if (!options_.progress || options_.progress(stage)) return true;
        result_.cancelled = true;
        return false;
    }

    // ---- deletes --------------------------------------------------------------------------

    bool deleteOnServer() {
        auto rs = db_.openRecordset(
            QStringLiteral("Select s.RemoteKey, s.TableName, s.RemoteId from SyncRecords as s "
                           "join Tombstones as t on t.RecordId = s.RecordId where s.Server = ?"),
            {server_}, store::Cursor::ForwardOnly);
        // By key, because a meal and a dose can be parts of one treatment. If both are deleted,
        // one request goes out and counts as one deletion.
        std::map<QString, std::vector<std::pair<QString, QString>>> gone; // key -> (table, _id)
        for (; !rs->eof(); rs->moveNext())
            gone[Text(*rs, 0)].push_back({Text(*rs, 1), Text(*rs, 2)});
        rs.reset();
        int inBatch = 0;
        auto transaction = std::make_unique<store::Transaction>(db_);
        for (const auto& [key, parts] : gone) {
            // A treatment kept as a meal and a dose loses only the part deleted: it is sent again without it.
            std::vector<Link> left;
            for (const Link& l : ledger_.linksOf(key))
                if (!l.table.isEmpty() && std::none_of(parts.begin(), parts.end(),
                                                       [&](const auto& p) { return p.first == l.table; }))
                    left.push_back(l);
            // The server is asked before the links are dropped: should the request throw, the link
            // is still there and the next sync asks again.
            if (left.empty()) {
                removeRemote(key, parts.front().second);
                ++result_.deleted;
            }
            for (const auto& p : parts)
                ledger_.dropLink(key, p.first);
            for (Link l : left) {
                // Lower than a real change time, so sendTreatments finds the remaining part
                // changed and sends the treatment anew under its key.
                l.syncedChange = -1;
                ledger_.putLink(l);
            }
            if (++inBatch == batch_) {
                transaction->commit();
                if (!goOn(QStringLiteral("Deleting on the server"))) return false;
                transaction = std::make_unique<store::Transaction>(db_);
                inBatch = 0;
            }
        }
        transaction->commit();
        return true;
    }

    // An entry's link holds no _id, so the key is taken apart instead: sgv@1718000000000 asks for
    // type sgv and date 1718000000000. A treatment goes by its _id when known, percent-encoded as
    // it becomes part of the path, and otherwise by its identifier.
    void removeRemote(const QString& key, const QString& remoteId) {
        const qsizetype at = key.indexOf(u'@');
        if ((key.startsWith(QLatin1String("sgv@")) || key.startsWith(QLatin1String("mbg@"))) && at > 0) {
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("find[type]"), key.left(at));
            q.addQueryItem(QStringLiteral("find[date]"), key.mid(at + 1));
            client_.remove(EntriesPath, q);
        } else if (!remoteId.isEmpty()) {
            client_.remove(TreatmentsPath + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(remoteId)));
        } else {
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("find[identifier]"), key);
            client_.remove(TreatmentsPath, q);
        }
    }

    // ---- receive --------------------------------------------------------------------------

    bool receive(Kind kind) {
        PassState s = ledger_.loadState(kind);
        // Starts LookBackMs before the point received to, so records that reached the server late
        // with an earlier time are still met. Those seen before are passed over by their
        // fingerprint. The first sync's bound still holds as the lowest.
        qint64 lower = s.since.value_or(0);
        if (s.receivedTo) lower = std::max(lower, *s.receivedTo - LookBackMs);
        const QString field = kind == Kind::Entries ? QStringLiteral("date") : QStringLiteral("created_at");
        auto bound = [&](qint64 ms) { return kind == Kind::Entries ? QString::number(ms) : IsoUtc(ms); };
        // Pages run from new to old: each request has the same lower bound and an upper one moved
        // down to the oldest instant of the page before. With pages of 3, times 50, 40 and 30 set
        // the upper bound to 31, and the next page begins with 30 again.
        for (;;) {
            QUrlQuery q;
            q.addQueryItem(QStringLiteral("find[%1][$gte]").arg(field), bound(lower));
            if (s.passUpper) q.addQueryItem(QStringLiteral("find[%1][$lt]").arg(field), bound(*s.passUpper));
            q.addQueryItem(QStringLiteral("count"), QString::number(batch_));
            const QJsonDocument doc =
                client_.get(kind == Kind::Entries ? EntriesPath + QStringLiteral(".json")
                                                  : TreatmentsPath + QStringLiteral(".json"),
                            q);
            if (!doc.isArray())
                throw SyncError(
                    QStringLiteral("The server at %1 answered with no list of %2; is it a Nightscout server?")
                        .arg(server_, KindName(kind)));
            const QJsonArray page = doc.array();
            // Taken from the raw records, including those the diary does not keep. A page full of
            // calibrations would otherwise leave the window where it was.
            std::optional<qint64> oldest, newest;
            for (const QJsonValue& v : page) {
                const QJsonObject o = v.toObject();
                std::optional<qint64> t;
                if (kind == Kind::Entries && o.value(QLatin1String("date")).isDouble())
                    t = qint64(o.value(QLatin1String("date")).toDouble());
                if (kind == Kind::Treatments) {
                    const QDateTime c = QDateTime::fromString(o.value(QLatin1String("created_at")).toString(),
                                                              Qt::ISODateWithMs);
                    if (c.isValid()) t = c.toMSecsSinceEpoch();
                }
                if (!t) continue;
                oldest = oldest ? std::min(*oldest, *t) : *t;
                newest = newest ? std::max(*newest, *t) : *t;
            }
            // The page's records and the window reached are committed together, so after a break
            // the next sync resumes at the page that was not stored.
            store::Transaction transaction(db_);
            if (kind == Kind::Entries)
                takeEntries(page);
            else
                takeTreatments(page);
            // Kept apart from receivedTo until the pass ends. The newest records come first, so
            // moving receivedTo at once would leave a gap below if the pass broke off.
            if (newest) s.passTop = s.passTop ? std::max(*s.passTop, *newest) : *newest;
            // A short page is the last one; a page with no readable time cannot move the window,
            // so it ends the pass too.
            const bool done = page.size() < batch_ || !oldest;
            if (done) {
                if (s.passTop) s.receivedTo = std::max(s.receivedTo.value_or(0), *s.passTop);
                s.passUpper.reset();
                s.passTop.reset();
            } else {
                // Again from the oldest instant, for its records past the page's end; they are known then.
                qint64 next = *oldest + 1;
                // When the whole page lies at one instant, oldest + 1 can be the bound just used,
                // and the same page would come for ever. With the bound at 31 and oldest at 30 it
                // steps to 30.
                if (s.passUpper && next >= *s.passUpper) next = *oldest;
                s.passUpper = next;
            }
            ledger_.saveState(kind, s, std::nullopt);
            transaction.commit();
            if (done) return true;
            if (!goOn(QStringLiteral("Receiving ") + KindName(kind))) return false;
        }
    }

    // Whether the server's change is taken over the diary's, when both changed the record.
    bool serverWins(qint64 serverModified, qint64 localChange, const QString& what) {
        // A tie, or a server record with no change time (0), goes to the diary. Its link is then
        // left as it was, so the record still counts as unsent and the send step writes it over
        // the server's.
        const bool server = serverModified > localChange;
        result_.conflicts << QStringLiteral("%1 (%2 kept)")
                                 .arg(what, server ? QStringLiteral("the server's change")
                                                   : QStringLiteral("the diary's change"));
        return server;
    }

    void takeEntries(const QJsonArray& page) {
        std::vector<ReceivedEntry> entries;
        QStringList keys;
        for (const QJsonValue& v : page)
            if (auto e = ReadEntry(v.toObject())) {
                keys << e->key;
                entries.push_back(std::move(*e));
            }
        // One lookup for the whole page. It shows the links as they were before the page, hence
        // the set of keys seen: a new key met twice would look new the second time as well.
        const QHash<QString, std::vector<Link>> links = ledger_.linksOf(keys);
        const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
        // A store per page: an entry changed on the server is written to the diary beside it,
        // which a store kept longer would not know of.
        diary::ReadingStore readings(db_);
        QSet<QString> seen;
        for (const ReceivedEntry& e : entries) {
            if (seen.contains(e.key)) continue;
            seen.insert(e.key);
            const std::vector<Link> known = links.value(e.key);
            const Link* link = known.empty() ? nullptr : &known.front();
            if (link && link->fingerprint == e.fingerprint) continue;
            if (link && !link->table.isEmpty()) {
                changedEntry(*link, e, stamp);
                continue;
            }
            QString problem = diary::checks::LevelProblem(e.reading.mmol);
            if (problem.isEmpty()) problem = diary::checks::YearProblem(e.reading.at.wallClock);
            if (!problem.isEmpty()) {
                refuse(e.key, e.fingerprint,
                       QStringLiteral("reading of %1: %2").arg(When(e.reading.at.wallClock), problem));
                continue;
            }
            // The refusal's row is kept under an empty table, so the new link would stand beside
            // it rather than replace it.
            if (link) ledger_.dropLink(e.key, QString());
            diary::Reading r;
            r.time = e.reading.at.wallClock;
            r.utcOffset = e.reading.at.utcOffset;
            r.mmol = e.reading.mmol;
            r.source = e.reading.source;
            // One at a time, so each entry is paired with its record; the store keeps what it learnt between
            // them.
            const diary::AddResult added = readings.add({r});
            if (!added.records.empty()) {
                ++result_.readingsReceived;
                // The record's own change time goes into the link, so sending does not take it for
                // a change of the diary's.
                const Link made{
                    e.key,     Readings,      added.records.front().id.toString(QUuid::WithoutBraces),
                    QString(), e.fingerprint, added.records.front().changedAt};
                link ? ledger_.putLink(made) : ledger_.addLink(made);
            } else if (const auto same = storedReading(r)) {
                // The diary already had this reading. It is linked rather than counted, which
                // keeps it from being sent back as new.
                ledger_.putLink({e.key, Readings, same->first, QString(), e.fingerprint, same->second});
            }
        }
    }

    // The stored reading the diary took for this one (same time and level): its id and change time.
    std::optional<std::pair<QString, qint64>> storedReading(const diary::Reading& r) {
        auto rs = db_.openRecordset(
            QStringLiteral("Select RecordId, ChangedAt from BloodSugarLevels where ReadingTime = ? "
                           "and abs(BloodSugerLevel - ?) < 0.000001"),
            {r.time, r.mmol});
        if (rs->eof()) return std::nullopt;
        return std::pair(Text(*rs, 0), rs->field(1).integer);
    }

    void changedEntry(Link link, const ReceivedEntry& e, qint64 stamp) {
        auto rs = db_.openRecordset(
            QStringLiteral("Select ChangedAt, ReadingTime from BloodSugarLevels where RecordId = ?"),
            {link.recordId});
        // A record no longer in the diary is not brought back by a change on the server.
        if (rs->eof()) return;
        const qint64 local = rs->field(0).integer;
        // Changed in the diary since the last exchange. A received entry has no change time here,
        // so 0 is passed: the diary's level stays and the conflict is listed.
        if (local > link.syncedChange &&
            !serverWins(
                0, local,
                QStringLiteral("reading of %1").arg(When(values::DateOfSeconds(rs->field(1).integer)))))
            return;
        if (!diary::checks::LevelProblem(e.reading.mmol).isEmpty()) return;
        // The level alone is written: type and instant make up the key, so an entry with another
        // time would have come under another key. The stamp goes into the link as well, so nothing
        // is sent back.
        db_.execute(QStringLiteral(
                        "Update BloodSugarLevels set BloodSugerLevel = ?, ChangedAt = ? where RecordId = ?"),
                    {e.reading.mmol, stamp, link.recordId});
        link.fingerprint = e.fingerprint;
        link.syncedChange = stamp;
        ledger_.putLink(link);
        ++result_.readingsReceived;
    }

    void takeTreatments(const QJsonArray& page) {
        std::vector<Treatment> treatments;
        QStringList keys;
        for (const QJsonValue& v : page)
            if (auto t = ReadTreatment(v.toObject())) {
                // Without either there is no key of its own; such records would all share the bare
                // prefix as their key.
                if (t->identifier.isEmpty() && t->remoteId.isEmpty()) continue;
                keys << TreatmentKey(*t);
                treatments.push_back(std::move(*t));
            }
        const QHash<QString, std::vector<Link>> links = ledger_.linksOf(keys);
        const qint64 stamp = QDateTime::currentMSecsSinceEpoch();
        // A store per page: an entry changed on the server is written to the diary beside it,
        // which a store kept longer would not know of.
        diary::ReadingStore readings(db_);
        QSet<QString> seen;
        for (const Treatment& t : treatments) {
            const QString key = TreatmentKey(t);
            if (seen.contains(key)) continue;
            seen.insert(key);
            const QString fingerprint = Fingerprint(t);
            std::vector<Link> known = links.value(key);
            // All parts have to agree. A refused dose beside a stored meal also passes, since both
            // links hold the fingerprint of the same treatment.
            if (!known.empty() && std::all_of(known.begin(), known.end(),
                                              [&](const Link& l) { return l.fingerprint == fingerprint; }))
                continue;
            std::vector<Link> parts;
            for (const Link& l : known)
                if (l.table.isEmpty())
                    ledger_.dropLink(key, l.table);
                else
                    parts.push_back(l);
            if (parts.empty()) {
                if (storeTreatment(t, key, fingerprint, {}, stamp)) ++result_.treatmentsReceived;
                continue;
            }
            // One changed part makes the treatment changed, and the latest change of its parts
            // stands against the server's. With both parts synced at 300, a dose changed at 500 is
            // enough, and 500 is compared. A part that is gone has no time and is passed over.
            qint64 latest = 0;
            bool localChange = false;
            for (const Link& l : parts)
                if (const auto c = ledger_.changedAt(l.table, l.recordId)) {
                    latest = std::max(latest, *c);
                    localChange = localChange || *c > l.syncedChange;
                }
            if (localChange &&
                !serverWins(t.modified, latest, QStringLiteral("treatment of %1").arg(When(t.at.wallClock))))
                continue;
            if (storeTreatment(t, key, fingerprint, parts, stamp)) ++result_.treatmentsReceived;
        }
    }

    // A meal with foods of its own, not only the logged carbohydrate the exchange stores.
    bool ownMeal(const QString& recordId) {
        // A count gives one row even when nothing matches, so it is read without a check for the
        // end.
        auto rs = db_.openRecordset(
            QStringLiteral("Select count(*) from Meals as m join MealContent as c on c.MealID = "
                           "m.MealNo join NutritionalInformation as n on n.NDB_No = c.NDB_No "
                           "where m.RecordId = ? and n.Shrt_Desc <> ?"),
            {recordId, meterimport::LoggedCarbohydrateFood});
        return rs->field(0).integer > 0;
    }

    // Stores a received treatment, or its change over the parts the diary has of it: insulin as a
    // logged dose, carbohydrate as a meal of logged carbohydrate. False when nothing was stored.
    bool storeTreatment(const Treatment& t, const QString& key, const QString& fingerprint,
                        const std::vector<Link>& parts, qint64 stamp) {
        // What is not a dose is taken as the meal, so links with an empty table have to be left
        // out beforehand, as takeTreatments does.
        const Link* dose = nullptr;
        const Link* meal = nullptr;
        for (const Link& l : parts)
            (l.table == Doses ? dose : meal) = &l;
        bool stored = false;
        // A meal of the diary's own foods holds its dose: the time and dose change, its foods stay.
        if (meal && ownMeal(meal->recordId)) {
            const double units = t.bolus.value_or(0);
            db_.execute(QStringLiteral(
                            "Update Meals set MealTime = ?, UtcOffset = ?, ChangedAt = ? where RecordId = ?"),
                        {t.at.wallClock, t.at.utcOffset, stamp, meal->recordId});
            // The meal's dose is written as whole units up to 100. For 4.5 units the old dose is
            // kept and noted in the result, while the new time stands.
            if (units == std::floor(units) && units <= 100)
                db_.execute(QStringLiteral("Update Meals set [Insulin Dosage] = ? where RecordId = ?"),
                            {qint64(units), meal->recordId});
            else
                result_.notStored << QStringLiteral(
                                         "meal of %1: %2 units is no whole number, the meal's dose kept")
                                         .arg(When(t.at.wallClock))
                                         .arg(units);
            ledger_.putLink({key, Meals, meal->recordId, t.remoteId, fingerprint, stamp});
            return true;
        }
        const std::optional<double> units = t.bolus ? t.bolus : t.injected;
        if (units) {
            diary::Dose d{t.at.wallClock, *units, t.doseKind, t.insulinName.left(types::MaxDoseText),
                          t.notes.left(types::MaxDoseText)};
            // A dose the diary cannot hold is refused by itself: carbohydrate in the same
            // treatment is still stored below.
            const QString fault = diary::DoseFault(d);
            if (!fault.isEmpty()) {
                refuse(key, fingerprint,
                       QStringLiteral("dose of %1 units on %2: %3")
                           .arg(*units)
                           .arg(When(t.at.wallClock), fault));
            } else {
                // An update keeps the RecordId, on which links and tombstones depend. A new id is
                // made here so the link can name the record being added.
                const QString id = dose ? dose->recordId : NewId();
                if (dose)
                    db_.execute(
                        QStringLiteral(
                            "Update InsulinDoses set DoseTime = ?, Units = ?, DoseKind = ?, "
                            "InsulinName = ?, Comment = ?, UtcOffset = ?, ChangedAt = ? where RecordId = ?"),
                        {d.when, d.units, d.kind, d.name, d.comment, t.at.utcOffset, stamp, id});
                else
                    events_.addDose(d.when, d.units, d.kind, d.name, d.comment, {t.at.utcOffset, id, stamp});
                ledger_.putLink({key, Doses, id, t.remoteId, fingerprint, stamp});
                stored = true;
            }
        } else if (dose) {
            removePart(key, *dose);
        }
        if (t.carbs) {
            const QString id = meal ? meal->recordId : NewId();
            if (meal) {
                db_.execute(
                    QStringLiteral(
                        "Update Meals set MealTime = ?, UtcOffset = ?, ChangedAt = ? where RecordId = ?"),
                    {t.at.wallClock, t.at.utcOffset, stamp, id});
                // A meal with foods of its own has returned above, so the quantity here belongs to
                // the logged carbohydrate and takes the grams as they are.
                db_.execute(
                    QStringLiteral(
                        "Update MealContent set Quantity = ? where MealID = (Select MealNo from Meals "
                        "where RecordId = ?)"),
                    {*t.carbs, id});
            } else {
                events_.addCarbohydrateMeal(t.at.wallClock, *t.carbs, {t.at.utcOffset, id, stamp});
            }
            ledger_.putLink({key, Meals, id, t.remoteId, fingerprint, stamp});
            stored = true;
        } else if (meal) {
            removePart(key, *meal);
        }
        return stored;
    }

    void removePart(const QString& key, const Link& part) {
        // With the link gone, deleteOnServer finds nothing to pass on for this record: the change
        // came from the server itself.
        ledger_.dropLink(key, part.table);
        // The content goes before the meal, since its rows are found through the meal's MealNo.
        if (part.table == Meals)
            db_.execute(
                QStringLiteral(
                    "Delete from MealContent where MealID = (Select MealNo from Meals where RecordId = ?)"),
                {part.recordId});
        db_.execute(QStringLiteral("Delete from ") + part.table + QStringLiteral(" where RecordId = ?"),
                    {part.recordId});
    }

    // ---- send -----------------------------------------------------------------------------

    // The records of a table changed since they were last sent, and those never sent.
    QString unsentWhere(const QString& alias, const QString& table, const QString& time) {
        // The left join keeps records without a link, where s.RecordId is null. Server and table
        // are tested in the join and not in the where clause, or a record linked with another
        // server alone would drop out. The one question mark is the server, so it has to be the
        // first value bound.
        return QStringLiteral(" left join SyncRecords as s on s.Server = ? and s.RecordId = %1.RecordId and "
                              "s.TableName = '%2' where s.RecordId is null or %1.ChangedAt > s.SyncedChange "
                              "order by %1.%3")
            .arg(alias, table, time);
    }

    bool sendReadings() {
        struct Local {
            QString recordId, oldKey;
            Reading reading;
            qint64 changedAt = 0;
        };
        std::vector<Local> locals;
        const qint64 since = ledger_.loadState(Kind::Entries).since.value_or(0);
        {
            auto rs = db_.openRecordset(
                QStringLiteral("Select b.RecordId, b.ReadingTime, b.UtcOffset, b.BloodSugerLevel, b.Source, "
                               "b.ChangedAt, "
                               "s.RemoteKey from BloodSugarLevels as b") +
                    unsentWhere(QStringLiteral("b"), Readings, QStringLiteral("ReadingTime")),
                {server_}, store::Cursor::ForwardOnly);
            for (; !rs->eof(); rs->moveNext()) {
                Local l;
                l.recordId = Text(*rs, 0);
                l.reading.at.wallClock = values::DateOfSeconds(rs->field(1).integer);
                const std::optional<qint64> offset = OptionalField(*rs, 2);
                l.reading.at.utcOffset = offset ? int(*offset) : 0;
                l.reading.mmol = rs->field(3).number().value_or(0);
                l.reading.source = int(OptionalField(*rs, 4).value_or(types::TypedIn));
                l.changedAt = rs->field(5).integer;
                l.oldKey = Text(*rs, 6);
                // A reading exchanged before is sent whatever its time, since the server has it; a
                // new one only from the first sync's bound on.
                if (!l.oldKey.isEmpty() || l.reading.at.ms() >= since) locals.push_back(std::move(l));
            }
        }
        for (size_t at = 0; at < locals.size(); at += size_t(batch_)) {
            const size_t end = std::min(locals.size(), at + size_t(batch_));
            QStringList keys;
            for (size_t i = at; i < end; ++i)
                keys << EntryKey(EntryType(locals[i].reading.source), locals[i].reading.at.ms());
            const QHash<QString, std::vector<Link>> taken = ledger_.linksOf(keys);
            QJsonArray body;
            std::vector<Link> links;
            std::vector<bool> fresh; // no link of that key stored
            QSet<QString> inBatch;
            for (size_t i = at; i < end; ++i) {
                const Local& l = locals[i];
                const QString key = keys[qsizetype(i - at)];
                const std::vector<Link> other = taken.value(key);
                // Two mbg readings at the same millisecond share a key: the first is sent, the
                // other is counted and gets no new link, so it is met again at the next sync.
                if (inBatch.contains(key) || std::any_of(other.begin(), other.end(), [&](const Link& o) {
                        return o.table == Readings && o.recordId != l.recordId;
                    })) {
                    ++result_.sameInstant;
                    continue;
                }
                inBatch.insert(key);
                // A changed time or source gives another key. The entry under the old one is
                // removed, or the server would keep both.
                if (!l.oldKey.isEmpty() && l.oldKey != key) {
                    removeRemote(l.oldKey, QString());
                    ledger_.dropLink(l.oldKey, Readings);
                }
                const QJsonObject entry = EntryJson(l.reading);
                body.append(entry);
                // The fingerprint is read from the JSON as sent, in whole mg/dL, so the same entry
                // coming back is recognised. The change time is the one read with the level, so an
                // edit made during the request still counts as unsent.
                links.push_back(
                    {key, Readings, l.recordId, QString(), ReadEntry(entry)->fingerprint, l.changedAt});
                // addLink needs a key not stored yet; a record sent before, or a key that has a
                // link, goes through putLink.
                fresh.push_back(l.oldKey.isEmpty() && other.empty());
            }
            if (!body.isEmpty()) {
                if (!client_.post(EntriesPath, QJsonDocument(body)).isArray())
                    throw SyncError(
                        QStringLiteral("The server at %1 did not answer the entries sent with a list.")
                            .arg(server_));
                // Links are written after the server has answered. If the request fails, the
                // readings stay unsent and go out next time.
                store::Transaction transaction(db_);
                for (size_t i = 0; i < links.size(); ++i)
                    fresh[i] ? ledger_.addLink(links[i]) : ledger_.putLink(links[i]);
                transaction.commit();
                result_.readingsSent += qint64(links.size());
            }
            if (!goOn(QStringLiteral("Sending readings"))) return false;
        }
        return true;
    }

    struct Part {
        QString table, recordId, key;
        qint64 changedAt = 0;
    };

    // The dose or meal as the treatment's part.
    bool addPart(Treatment& t, const QString& table, const QString& recordId) {
        // Called for each part in turn, filling one treatment. The meal sets the time whatever
        // came before, a dose only when there is none yet, so the meal's time stands in either
        // order.
        if (table == Doses) {
            auto rs = db_.openRecordset(
                QStringLiteral("Select DoseTime, UtcOffset, Units, DoseKind, InsulinName, Comment "
                               "from InsulinDoses where RecordId = ?"),
                {recordId});
            if (rs->eof()) return false;
            if (!t.at.wallClock.isValid())
                t.at = {values::DateOfSeconds(rs->field(0).integer), int(OptionalField(*rs, 1).value_or(0))};
            const double units = rs->field(2).number().value_or(0);
            t.doseKind = int(rs->field(3).integer);
            if (t.doseKind == types::LongActing || t.doseKind == types::Mixed)
                t.injected = units;
            else
                t.bolus = units;
            t.insulinName = Text(*rs, 4);
            t.notes = Text(*rs, 5);
            return true;
        }
        auto rs = db_.openRecordset(
            QStringLiteral("Select MealTime, UtcOffset, [Insulin Dosage], MealNo from Meals "
                           "where RecordId = ?"),
            {recordId});
        if (rs->eof()) return false;
        t.at = {values::DateOfSeconds(rs->field(0).integer), int(OptionalField(*rs, 1).value_or(0))};
        const double units = rs->field(2).number().value_or(0);
        // A meal without a dose leaves the bolus of a dose part as it is: 4 units logged beside a
        // meal with 0 stay 4.
        if (units > 0) t.bolus = units;
        auto foods = db_.openRecordset(
            QStringLiteral("Select n.Shrt_Desc, c.Quantity, n.Carbohydrt from MealContent as c "
                           "join NutritionalInformation as n on n.NDB_No = c.NDB_No where "
                           "c.MealID = ? order by c.rowid"),
            {rs->field(3).integer}, store::Cursor::ForwardOnly);
        double carbs = 0;
        for (; !foods->eof(); foods->moveNext()) {
            Food f{Text(*foods, 0), foods->field(1).number().value_or(0), 0};
            // Carbohydrate is counted per 100 g: 150 g of a food with 20 gives 30.
            f.carbs = f.grams * foods->field(2).number().value_or(0) / 100;
            carbs += f.carbs;
            // Logged carbohydrate is part of the sum but no food to be named in the list.
            if (f.name != meterimport::LoggedCarbohydrateFood) t.foods.push_back(f);
        }
        if (carbs > 0) t.carbs = carbs;
        return true;
    }

    bool sendTreatments() {
        std::vector<Part> parts;
        const qint64 since = ledger_.loadState(Kind::Treatments).since.value_or(0);
        for (const auto& [table, time] :
             {std::pair(Doses, QStringLiteral("DoseTime")), std::pair(Meals, QStringLiteral("MealTime"))}) {
            auto rs = db_.openRecordset(
                QStringLiteral("Select r.RecordId, r.ChangedAt, s.RemoteKey, r.%1, r.UtcOffset from %2 as r")
                        .arg(time, table) +
                    unsentWhere(QStringLiteral("r"), table, time),
                {server_}, store::Cursor::ForwardOnly);
            for (; !rs->eof(); rs->moveNext()) {
                Part p{table, Text(*rs, 0), Text(*rs, 2), rs->field(1).integer};
                const Moment at{values::DateOfSeconds(rs->field(3).integer),
                                int(OptionalField(*rs, 4).value_or(0))};
                if (!p.key.isEmpty() || at.ms() >= since) parts.push_back(p);
            }
        }
        // A meal and a dose of one treatment can each bring its key, perhaps in different batches;
        // the first sends both.
        QSet<QString> done;
        for (size_t at = 0; at < parts.size(); at += size_t(batch_)) {
            const size_t end = std::min(parts.size(), at + size_t(batch_));
            QJsonArray body;
            std::vector<std::pair<QJsonObject, std::vector<Link>>> sent;
            for (size_t i = at; i < end; ++i) {
                const Part& p = parts[i];
                // Made from the RecordId, so a send repeated after a failure carries the same
                // identifier.
                const QString key = p.key.isEmpty() ? QStringLiteral("glymora-") + p.recordId : p.key;
                if (done.contains(key)) continue;
                done.insert(key);
                Treatment t;
                std::vector<Link> links;
                QString remoteId;
                // A received treatment kept as a meal and a dose goes back whole.
                std::vector<Link> known = p.key.isEmpty() ? std::vector<Link>{} : ledger_.linksOf(key);
                // With no link stored, one is made up for this record alone and completed below.
                if (known.empty())
                    known.push_back({key, p.table, p.recordId, QString(), QString(), p.changedAt});
                for (const Link& l : known) {
                    // Refusals and records gone from the diary give no part. If none is left,
                    // nothing is sent for the key.
                    if (l.table.isEmpty() || !addPart(t, l.table, l.recordId)) continue;
                    remoteId = l.remoteId.isEmpty() ? remoteId : l.remoteId;
                    links.push_back(l);
                }
                if (links.empty()) continue;
                if (key.startsWith(QLatin1String("_id:"))) {
                    t.remoteId = key.mid(4);
                } else {
                    t.identifier = key;
                }
                const QJsonObject json = TreatmentJson(t);
                // Taken from the JSON as it goes out, with carbohydrate rounded and the dose kind
                // worked out as on receiving, so the treatment is recognised when it comes back.
                const QString fingerprint = Fingerprint(*ReadTreatment(json));
                for (Link& l : links) {
                    l.fingerprint = fingerprint;
                    l.remoteId = t.remoteId.isEmpty() ? remoteId : t.remoteId;
                    // The links loaded above hold the change time of the last exchange; the
                    // present one replaces it, or the treatment would be sent again at the next
                    // sync.
                    l.syncedChange = ledger_.changedAt(l.table, l.recordId).value_or(0);
                }
                if (!t.remoteId.isEmpty()) {
                    // Another program's treatment without an identifier is replaced by its _id.
                    client_.put(TreatmentsPath, QJsonDocument(json));
                    store::Transaction transaction(db_);
                    for (const Link& l : links)
                        ledger_.putLink(l);
                    transaction.commit();
                    ++result_.treatmentsSent;
                    continue;
                }
                body.append(json);
                sent.push_back({json, std::move(links)});
            }
            if (!body.isEmpty()) {
                const QJsonDocument answer = client_.post(TreatmentsPath, QJsonDocument(body));
                if (!answer.isArray())
                    throw SyncError(
                        QStringLiteral("The server at %1 did not answer the treatments sent with a list.")
                            .arg(server_));
                QHash<QString, QString> ids;
                for (const QJsonValue& v : answer.array())
                    ids.insert(v.toObject().value(QLatin1String("identifier")).toString(),
                               v.toObject().value(QLatin1String("_id")).toString());
                store::Transaction transaction(db_);
                for (auto& [json, links] : sent)
                    for (Link& l : links) {
                        // Answers are matched by identifier, not by place in the list. When the
                        // answer names no _id the link keeps the one it had, and without one
                        // removeRemote goes by the identifier.
                        const QString id = ids.value(l.key);
                        if (!id.isEmpty()) l.remoteId = id;
                        ledger_.putLink(l);
                    }
                transaction.commit();
                result_.treatmentsSent += qint64(sent.size());
            }
            if (!goOn(QStringLiteral("Sending treatments"))) return false;
        }
        return true;
    }

    // Members are made in this order, and ledger_ takes server_, so server_ has to stay above it.
    // options_ is a reference, so the caller's options must last as long as the session.
    store::Database& db_;
    const SyncOptions& options_;
    QString server_;
    Client client_;
    int batch_;
    SyncResult result_;
    SyncLedger ledger_;
    diary::LoggedEventWriter events_;
};

QString Count(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// At most three items are written out: five become a, b, c and 2 more.
QString Listed(const QStringList& items) {
    const qsizetype shown = std::min<qsizetype>(items.size(), 3);
    QString text = items.mid(0, shown).join(QStringLiteral(", "));
    if (items.size() > shown) text += QStringLiteral(" and %1 more").arg(items.size() - shown);
    return text;
}

} // namespace

// The counts sent and received are told even when 0; the rest appears only when there is something
// to tell.
QString SummaryLine(const SyncResult& r) {
    QString line = QStringLiteral("%1 and %2 sent; %3 and %4 received")
                       .arg(Count(r.readingsSent, "reading", "readings"),
                            Count(r.treatmentsSent, "treatment", "treatments"),
                            Count(r.readingsReceived, "reading", "readings"),
                            Count(r.treatmentsReceived, "treatment", "treatments"));
    if (r.deleted)
        line += QStringLiteral("; %1 deleted on the server").arg(Count(r.deleted, "record", "records"));
    if (r.sameInstant)
        line += QStringLiteral("; %1 not sent (the server keeps one of a kind per instant)")
                    .arg(Count(r.sameInstant, "reading", "readings"));
    if (!r.conflicts.isEmpty())
        line += QStringLiteral("; %1, changed on both sides: %2")
                    .arg(Count(r.conflicts.size(), "conflict", "conflicts"), Listed(r.conflicts));
    if (!r.notStored.isEmpty()) line += QStringLiteral("; not stored: %1").arg(Listed(r.notStored));
    if (r.cancelled) line += QStringLiteral("; cancelled, the next sync goes on from here");
    return line;
}

// The connection is opened for this run, and session, which refers to it, is declared after it so
// as to go first. A SyncError passes through to the caller, and the batches committed before it
// stay in the diary.
SyncResult Sync(const QString& databasePath, const SyncOptions& options) {
    auto db = store::Database::open(databasePath);
    Session session(*db, options);
    return session.run();
}

} // namespace nightscout
