// The command line under a file-size limit (ulimit -f): a write past it fails and is told like
// any failed write, instead of the signal killing the program.
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs glymora-cli under a shell's file-size limit and checks that a write which fails ends with
// code 1 and a message, and leaves no damaged or half-made file. RunLimited fills a LimitedRun
// with the exit code and error text. A code of -1 means that the program did not finish in time.
struct LimitedRun {
    int code = -1;
    QString err;
};

// glymora-cli with the limit in kilobytes, through the shell's ulimit as a user would.
LimitedRun RunLimited(int kilobytes, const QStringList& args) {
    QStringList quoted;
    // Single quotes keep spaces intact through the shell. An argument must not contain a single
    // quote itself.
    for (const QString& a : args)
        quoted << QLatin1Char('\'') + a + QLatin1Char('\'');
    QProcess process;
    // exec puts the program in the shell's place, so the exit status read below is its own.
    process.start(QStringLiteral("/bin/sh"),
                  {"-c", QStringLiteral("ulimit -f %1; exec '%2' %3")
                             .arg(kilobytes)
                             .arg(QStringLiteral(GLYMORA_CLI_PATH), quoted.join(' '))});
    LimitedRun run;
    if (!process.waitForFinished(60000)) return run;
    // A program ended by a signal gives 128 plus the signal number, as a shell would report it, so
    // it can't pass for the expected 1.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

TEST(SizeLimit, ExportAndPdfPastTheLimitFailWithAMessageAndKeepTheOldFile) {
    TestDb db;
    std::vector<TestReading> readings;
    // Enough readings, 37 minutes apart, to push both outputs past the limit.
    for (int i = 0; i < 4000; ++i)
        readings.push_back(
            {QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(2220 * i), 5.0 + i % 50 / 10.0, 0, {}});
    AddReadings(db.path(), readings);
    for (const auto& [what, args] : std::vector<std::pair<QString, QStringList>>{
             {"r.csv", {"export", "readings"}}, {"d.pdf", {"print", "basic", "--pdf"}}}) {
        const QString target = db.dir() + "/" + what;
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        // The old file is closed by now, so its contents are on disk.
        const LimitedRun run = RunLimited(64, QStringList{"--db", db.path()} + args + QStringList{target});
        EXPECT_EQ(run.code, 1) << qPrintable(what) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains(target)) << qPrintable(run.err);
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "old contents");
    }
    // No temporary file is left beside them.
    EXPECT_EQ(QDir(db.dir()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^\\.")),
              QStringList());
}

TEST(SizeLimit, ADiaryThatCannotBeMadeSaysWhy) {
    QTemporaryDir dir;
    const LimitedRun run = RunLimited(64, {"--db", dir.filePath("new.mdb"), "report", "basic"});
    EXPECT_EQ(run.code, 1) << qPrintable(run.err);
    // The system's own text for EFBIG.
    EXPECT_TRUE(run.err.contains("File too large")) << qPrintable(run.err);
    EXPECT_FALSE(QFile::exists(dir.filePath("new.mdb")));
}
