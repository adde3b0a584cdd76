// A process killed outright in the middle of a large import: a forked child imports 200,000
// meter lines and is sent SIGKILL at points from early in the reading to inside the commit; the
// reopened file is sound and holds none of the import or all of it.
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "support/FaultVfs.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using faultvfs::CountOf;
using faultvfs::IntegrityCheck;

constexpr int kLines = 200000;

// When the parent kills the child.
struct KillPoint {
    const char* name;
    enum { AfterStart, AfterTicks, AfterFinal, AfterReturn } when;
    int ticks = 0;   // AfterTicks: progress reports seen (one per 4096 lines)
    int delayMs = 0; // AfterStart: since the fork; AfterFinal: since the last report, just before the commit
};

// What the child reports through the pipe: 'p' for each progress report, 'f' for the last one,
// 'd' when the import has returned, 'x' when it threw.
[[noreturn]] void RunChild(int out, const QString& db, const QString& file) {
    meterimport::ImportOptions options;
    options.progress = [out](qint64 done, qint64 total) {
        const char c = done == total ? 'f' : 'p';
        (void)!write(out, &c, 1);
        return true;
    };
    char result = 'd';
    try {
        if (meterimport::ImportMeterFile(db, file, options).added != kLines) result = 'x';
    } catch (...) {
        result = 'x';
    }
    (void)!write(out, &result, 1);
    _exit(0);
}

struct KillOutcome {
    qint64 readings = -1;
    bool childFinished = false; // 'd' seen before the kill
    bool killed = false;
    QString integrity;
};

KillOutcome KillDuringImport(const KillPoint& point) {
    TestDb db;
    store::Database::open(db.path()); // in WAL mode, as the program leaves a file
    const QString file = db.dir() + "/meter.csv";
    faultvfs::WriteMeterFile(file, kLines);

    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        RunChild(fds[1], db.path(), file);
    }
    close(fds[1]);
    KillOutcome run;
    QElapsedTimer sinceFork;
    sinceFork.start();
    const bool byTime = point.when == KillPoint::AfterStart;
    int ticks = 0;
    bool finalSeen = false;
    // Read reports until the kill point (or the child's end, or a minute at most).
    while (sinceFork.elapsed() < 60000) {
        if (byTime && sinceFork.elapsed() >= point.delayMs) break;
        if (finalSeen && point.when == KillPoint::AfterFinal) break;
        if (point.when == KillPoint::AfterTicks && ticks >= point.ticks) break;
        pollfd p{fds[0], POLLIN, 0};
        const int wait = byTime ? int(std::max<qint64>(1, point.delayMs - sinceFork.elapsed())) : 1000;
        if (poll(&p, 1, wait) <= 0) continue;
        char c;
        if (read(fds[0], &c, 1) != 1) break; // the child is gone
        if (c == 'p') ++ticks;
        if (c == 'f') finalSeen = true;
        if (c == 'd' || c == 'x') {
            run.childFinished = c == 'd';
            EXPECT_NE(c, 'x') << point.name << ": the import failed in the child";
            break;
        }
    }
    if (finalSeen && point.when == KillPoint::AfterFinal && point.delayMs > 0)
        usleep(useconds_t(point.delayMs) * 1000);
    run.killed = kill(pid, SIGKILL) == 0;
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    close(fds[0]);

    run.integrity = IntegrityCheck(db.path());
    run.readings = CountOf(db.path(), "SELECT count(*) FROM BloodSugarLevels");
    // The program itself opens it again and reads the readings.
    try {
        auto d = store::Database::open(db.path());
        auto rs = d->openRecordset("Select * from BloodSugarLevels");
        rs->moveLast();
        EXPECT_EQ(rs->recordCount(), run.readings) << point.name;
    } catch (const store::DbError& e) {
        ADD_FAILURE() << point.name << ": reopening failed: " << e.what();
    }
    return run;
}

TEST(KillTest, ImportKilledAtAnyPointLeavesASoundFileWithNoneOrAllOfIt) {
    const KillPoint points[] = {
        {"300 ms after the start", KillPoint::AfterStart, 0, 300},
        {"after 3 progress reports", KillPoint::AfterTicks, 3},
        {"half way", KillPoint::AfterTicks, 24},
        {"at the commit", KillPoint::AfterFinal, 0, 0},
        {"2 ms into the commit", KillPoint::AfterFinal, 0, 2},
        {"5 ms into the commit", KillPoint::AfterFinal, 0, 5},
        {"10 ms into the commit", KillPoint::AfterFinal, 0, 10},
        {"once the import has returned", KillPoint::AfterReturn},
    };
    int none = 0, all = 0;
    for (const KillPoint& point : points) {
        const KillOutcome run = KillDuringImport(point);
        EXPECT_EQ(run.integrity, "ok") << point.name;
        EXPECT_TRUE(run.readings == 0 || run.readings == kLines)
            << point.name << ": " << run.readings << " of " << kLines << " readings after the kill";
        if (run.childFinished) {
            EXPECT_EQ(run.readings, kLines) << point.name << ": the import had returned";
        }
        (run.readings == 0 ? none : all) += 1;
    }
    EXPECT_GT(none, 0) << "no kill came before the commit";
    EXPECT_GT(all, 0);
}

} // namespace
