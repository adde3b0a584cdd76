// A diary whose name is not UTF-8 is the same file to every command: it is opened by its bytes,
// and an output named like it is refused as the open diary, never written over it.
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

struct ShellRun {
    int code = -1;
    QString out;
};

// Runs a shell line in dir with $CLI set; names with odd bytes are spelled with printf there.
ShellRun RunInShell(const QString& dir, const QString& line) {
    QProcess process;
    process.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CLI", QStringLiteral(GLYMORA_CLI_PATH));
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.start("/bin/sh", {"-c", "n=$(printf 'diary\\351.mdb'); " + line});
    ShellRun run;
    if (!process.waitForFinished(60000)) return run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return run;
}

} // namespace

TEST(ByteNames, ADiaryNamedInOtherBytesIsNeverOverwrittenAndEveryCommandFindsIt) {
    TestDb db;
    const QByteArray diary = QFile::encodeName(db.dir()) + "/diary\xe9.mdb";
    std::filesystem::copy_file(QFile::encodeName(db.path()).toStdString(), diary.toStdString());
    QFile meter(db.dir() + "/m.csv");
    ASSERT_TRUE(meter.open(QIODevice::WriteOnly));
    meter.write("\"Meter\"\r\n\"Date\",\"Time\",\"mmol/L\"\r\n\"04/06/2024\",\"08:00:00\",6.2,\"\"\r\n");
    meter.close();

    for (const char* output :
         {"\"$CLI\" --db \"$n\" export readings \"$n\"", "\"$CLI\" --db \"$n\" print basic --pdf \"$n\""}) {
        const ShellRun run = RunInShell(db.dir(), output);
        EXPECT_EQ(run.code, 1) << qPrintable(run.out);
        EXPECT_TRUE(run.out.contains("is the open diary")) << qPrintable(run.out);
    }
    EXPECT_EQ(RunInShell(db.dir(), "\"$CLI\" --db \"$n\" import m.csv").code, 0);
    const ShellRun deleted =
        RunInShell(db.dir(), "\"$CLI\" --db \"$n\" delete readings --from 04/06/2024 --to 05/06/2024");
    EXPECT_TRUE(deleted.out.startsWith("1 reading deleted")) << qPrintable(deleted.out);
    // Nothing was made beside it under another spelling.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QFile::encodeName(db.dir()).toStdString()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 3);
    EXPECT_GT(std::filesystem::file_size(diary.toStdString()), 4096u);
}
