// glymora-cli import: the same import as the window, from a terminal.
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "support/CliRun.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class CliImport : public ::testing::Test {
  protected:
    CliRun import(QStringList args) { return RunCli(QStringList{"--db", db.path(), "import"} + args); }
    TestDb db;
};

} // namespace

TEST_F(CliImport, AfterAllAndTheProposedBound) {
    const QString file = testDataPath("meter_basic.csv");
    CliRun r = import({file, "--after", "12/03/2005 08:15"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("2 readings added\n"));

    // Without a bound it takes the latest stored reading to the minute, as the window does.
    r = import({file});
    EXPECT_EQ(r.out, QStringLiteral("2 readings added\n"));
    r = import({file, "--all"});
    EXPECT_EQ(r.out, QStringLiteral("4 readings added\n"));
    EXPECT_EQ(StoredReadingCount(db.path()), 8);

    // Nothing later than the bound: the count says why.
    r = import({file, "--after", "31/12/2030 23:59"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "0 readings added: every reading in the file is at or before 31/12/2030 23:59 (use --all "
              "to import them)\n");
}

TEST_F(CliImport, RefusedFileExitsOneWithTheLine) {
    const CliRun r = import({testDataPath("meter_bad_level.csv"), "--all"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Line 4: the level \"HI\" is not a number")) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(StoredReadingCount(db.path()), 0);

    const CliRun missing = import({db.dir() + "/absent.csv"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("File specified does not exist!"));
}

TEST_F(CliImport, BadArgumentsExitTwo) {
    const QString file = testDataPath("meter_basic.csv");
    const QStringList cases[] = {{},
                                 {file, "--after"},
                                 {file, "--after", "soon"},
                                 {file, "--all", "--after", "12/03/2005 08:15"},
                                 {file, file},
                                 {file, "--every"}};
    for (const QStringList& args : cases) {
        const CliRun r = import(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage:")) << r.err.toStdString();
    }
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
}

TEST_F(CliImport, SensorExportsAreRecognisedAndUnknownLayoutsRefused) {
    CliRun r = import({testDataPath("libre_utf16.csv")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("2 readings added\nRead as a FreeStyle Libre / LibreView export.\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("read as day-month")); // no day above 12 in the file
    // The proposed bound now holds the latest of them.
    r = import({testDataPath("libre_utf16.csv")});
    EXPECT_TRUE(r.out.startsWith("0 readings added: every reading in the file is at or before "))
        << r.out.toStdString();

    const QString other = db.dir() + "/other.csv";
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Datum;Zeit;Wert\n05.03.2024;07:45;5,8\n");
    f.close();
    r = import({other, "--all"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Dexcom Clarity exports and Accu-Chek reports")) << r.err.toStdString();
    EXPECT_EQ(StoredReadingCount(db.path()), 2);
}
