// The Nightscout sync of 90 days of five-minute sensor readings (25,920 entries) both ways: one
// diary sends them to the test server, a second diary receives them all.
#include "bench_common.h"

#include "exchange/NightscoutSync.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/NightscoutServer.h"

#include <QFile>
#include <cmath>
#include <stdexcept>

namespace bench {
namespace {

// Builds the sending diary once, then gives each pass fresh copies of it and of an empty diary,
// with a new server between them. The first sync must finish before the second, which can only
// receive what the server already holds. Copying, server start and the check of both counts happen
// while the clock is paused. The constant is 288 five-minute slots a day for 90 days, and it sets
// both the rows written and the counts expected.
constexpr int Readings = 90 * 288;

QString NinetyDaysOfSensorData() {
    const QString path = data().dir + QStringLiteral("/sensor-90d.mdb");
    QFile::remove(path);
    auto db = store::Database::open(path);
    // One transaction spans all the inserts, which saves a commit for every row.
    store::Transaction transaction(*db);
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    const QDateTime first(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < Readings; ++i) {
        rs->addNew();
        rs->setValue(QStringLiteral("ReadingTime"), first.addSecs(qint64(i) * 300));
        // A sine with a period of one day swings between 4 and 12, and the remainder adds 0 to 1.8
        // of repeatable scatter. Reading 144, half a day in, is 8 + 0 + 2 * 0.15 = 8.3.
        rs->setValue(QStringLiteral("BloodSugerLevel"),
                     std::round((8 + 4 * std::sin(i * 2 * M_PI / 288) + (i * 7919 % 13) * 0.15) * 10) / 10);
        rs->setValue(QStringLiteral("ReadingType"), 0);
        rs->setValue(QStringLiteral("Source"), int(types::SensorHistory));
        rs->setValue(QStringLiteral("UtcOffset"), 60);
        rs->update();
    }
    transaction.commit();
    return path;
}

void SyncBothWays(benchmark::State& state) {
    Guarded(state, [&] {
        const QString sender = NinetyDaysOfSensorData();
        const QString emptyDiary = data().dir + QStringLiteral("/empty-diary.mdb");
        QFile::remove(emptyDiary);
        // Opened only to create the file; the result is not kept.
        store::Database::open(emptyDiary);
        const QString a = data().dir + QStringLiteral("/sync-a.mdb"),
                      b = data().dir + QStringLiteral("/sync-b.mdb");
        for (auto _ : state) {
            state.PauseTiming();
            // A diary that had already synced would have less to do, so both are replaced in every
            // pass.
            FreshCopy(sender, a);
            FreshCopy(emptyDiary, b);
            NightscoutServer server;
            nightscout::SyncOptions options;
            options.url = server.url();
            options.credential = {nightscout::Credential::Secret, server.secret()};
            state.ResumeTiming();
            const nightscout::SyncResult sent = nightscout::Sync(a, options);
            const nightscout::SyncResult received = nightscout::Sync(b, options);
            state.PauseTiming();
            if (sent.readingsSent != Readings || received.readingsReceived != Readings)
                throw std::runtime_error("sent " + std::to_string(sent.readingsSent) + ", received " +
                                         std::to_string(received.readingsReceived));
            state.ResumeTiming();
        }
    });
}

} // namespace

void RegisterSyncBenchmarks() {
    benchmark::RegisterBenchmark("nightscout_sync/glymora", SyncBothWays)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(3);
    // Each reading is sent once and received once, so the rate counts 51,840 entries.
    addRow({"Nightscout sync, 90 days at 5 min, both ways", "nightscout_sync/glymora", "", "", 0,
            2.0 * Readings, "entries"});
}

} // namespace bench
