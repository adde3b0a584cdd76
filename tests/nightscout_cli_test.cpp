// glymora-cli sync nightscout: the summary line, the secret's file, and the exit codes.
#include "base/Values.h"
#include "store/Database.h"
#include "support/CliRun.h"
#include "support/NightscoutServer.h"
#include "support/TestDb.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Runs the command-line program against a local test server and checks what its caller sees: exit
// code, output and error text. Every test starts from a diary with two readings, of 5 and 20 June
// 2024, and hands over the credential in a file written beforehand. Exit code 0 goes with a
// finished sync, 1 with a sync that was refused or failed, and 2 with a command line that cannot
// be used.
class NightscoutCli : public ::testing::Test {
  protected:
    void SetUp() override {
        auto db = store::Database::open(diary.path());
        auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
        for (const auto& [day, mmol] : {std::pair(5, 6.0), std::pair(20, 7.0)}) {
            rs->addNew();
            rs->setValue(QStringLiteral("ReadingTime"), values::MakeDate(2024, 6, day, 8, 0));
            rs->setValue(QStringLiteral("BloodSugerLevel"), mmol);
            rs->setValue(QStringLiteral("ReadingType"), 0);
            rs->update();
        }
    }
    // The path is the same on each call, so a second call overwrites the first file, and a path
    // returned earlier then leads to the new text. The program has to ignore the added newline, or
    // the right secret would be refused.
    QString secretFile(const QString& text,
                       QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
        const QString path = diary.dir() + QStringLiteral("/secret");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8() + "\n");
        file.close();
        file.setPermissions(permissions);
        return path;
    }
    CliRun sync(const QStringList& more) {
        return RunCli(QStringList{"--db", diary.path(), "sync", "nightscout", "--url", server.url()} + more);
    }

    NightscoutServer server;
    TestDb diary;
};

TEST_F(NightscoutCli, PrintsTheSummaryAndGoesOnFromTheFirstBound) {
    const QString file = secretFile(server.secret());
    // The date is read day first: 10 June leaves out the reading of 5 June and sends that of 20
    // June.
    CliRun run = sync({"--secret-file", file, "--from", "10/06/2024"});
    EXPECT_EQ(run.code, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, "1 reading and 0 treatments sent; 0 readings and 0 treatments received\n");
    EXPECT_EQ(server.entries().size(), 1);
    // No bound is given this time, yet the reading of 5 June stays unsent, because the diary keeps
    // the bound of its first sync.
    run = sync({"--secret-file", file});
    EXPECT_EQ(run.out, "0 readings and 0 treatments sent; 0 readings and 0 treatments received\n");

    TestDb other;
    run = RunCli({"--db", other.path(), "sync", "nightscout", "--url", server.url(), "--token-file",
                  secretFile(server.token())});
    EXPECT_EQ(run.code, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, "0 readings and 0 treatments sent; 1 reading and 0 treatments received\n");
}

TEST_F(NightscoutCli, RefusesASecretFileOthersCanRead) {
    const CliRun run =
        sync({"--secret-file", secretFile(server.secret(), QFile::ReadOwner | QFile::ReadOther)});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains("can be read by others than its owner")) << qPrintable(run.err);
    // The permissions are checked before anything goes over the network.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(NightscoutCli, ServerFailuresExitWithOneAndNameNoSecret) {
    EXPECT_EQ(sync({"--secret-file", secretFile("wrong-secret")}).code, 1);
    server.setAnswer(NightscoutServer::Answer::Html);
    const CliRun html = sync({"--secret-file", secretFile(server.secret())});
    EXPECT_EQ(html.code, 1);
    EXPECT_TRUE(html.err.contains("is not JSON")) << qPrintable(html.err);
    const CliRun gone = RunCli({"--db", diary.path(), "sync", "nightscout", "--url", "http://127.0.0.1:1",
                                "--secret-file", secretFile(server.secret())});
    EXPECT_EQ(gone.code, 1);
    EXPECT_TRUE(gone.err.contains("cannot be reached")) << qPrintable(gone.err);
    // Both the output and the error text are searched, since either may end up in a log.
    for (const CliRun& r : {html, gone})
        EXPECT_FALSE((r.out + r.err).contains(server.secret()));
}

TEST_F(NightscoutCli, BadArgumentsExitWithTwo) {
    const QString file = secretFile(server.secret());
    // Each case has one fault, and the credential file itself is good. Nothing is expected to
    // listen on port 1, so a case that wrongly got past the argument check would end with 1, as an
    // unreachable server does, and not with 2.
    const std::vector<QStringList> cases = {
        {"sync", "nightscout", "--secret-file", file},
        {"sync", "--url", "http://127.0.0.1:1", "--secret-file", file},
        {"sync", "tidepool", "--url", "http://127.0.0.1:1", "--secret-file", file},
        {"sync", "nightscout", "--url", "http://127.0.0.1:1"},
        {"sync", "nightscout", "--url", "http://127.0.0.1:1", "--secret-file", file, "--token-file", file},
        {"sync", "nightscout", "--url", "http://127.0.0.1:1", "--secret-file", file, "--from", "31/02/2024"},
        {"sync", "nightscout", "--url", "ftp://127.0.0.1", "--secret-file", file},
        {"sync", "nightscout", "--url", "http://127.0.0.1:1", "--secret-file", file, "--what"},
    };
    for (const QStringList& args : cases) {
        const CliRun run = RunCli(QStringList{"--db", diary.path()} + args);
        EXPECT_EQ(run.code, 2) << qPrintable(args.join(' ')) << qPrintable(run.err);
        EXPECT_TRUE(run.err.contains("usage: glymora-cli [--db PATH] sync nightscout"));
    }
}

} // namespace
