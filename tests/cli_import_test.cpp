// glymora-cli import: the same import as the window, from a terminal.
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "support/CliRun.h"
#include "support/PrintQString.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Drives the import command with fixture files and with files made on the spot, and checks exit
// code, both output streams and the number of stored readings. There is no SetUp, so each test
// starts without readings and the counts are those of its own imports. Within a test the order of
// the imports matters, because an import without --after or --all takes its bound from what is
// already stored. A refused file gives exit code 1, refused arguments give 2.
class CliImport : public ::testing::Test {
  protected:
    CliRun import(QStringList args) { return RunCli(QStringList{"--db", db.path(), "import"} + args); }
    TestDb db;
};

} // namespace

TEST_F(CliImport, AfterAllAndTheProposedBound) {
    const QString file = testDataPath("meter_basic.csv");
    // The bound itself is left out: only readings later than 12/03/2005 08:15 are added, two of
    // the four in the file.
    CliRun r = import({file, "--after", "12/03/2005 08:15"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The fixture's "5/3/2005" line is one the layout skips: it is counted and named.
    EXPECT_EQ(r.out, QStringLiteral("2 readings added; 1 line skipped (line 6: no dd/mm/yyyy date)\n"));

    // Without a bound it takes the latest stored reading to the minute, as the window does.
    // The readings of that minute come again, and are not stored twice.
    r = import({file});
    EXPECT_EQ(r.out,
              QStringLiteral("0 readings added, 2 already stored; 1 line skipped (line 6: no dd/mm/yyyy "
                             "date)\n"));
    // --all lifts the bound but not the check for duplicates. The two readings held back by the
    // first bound are new now and the other two are known, which makes 2 + 2 = 4 stored.
    r = import({file, "--all"});
    EXPECT_EQ(r.out,
              QStringLiteral("2 readings added, 2 already stored; 1 line skipped (line 6: no dd/mm/yyyy "
                             "date)\n"));
    EXPECT_EQ(StoredReadingCount(db.path()), 4);

    // Nothing later than the bound: the count says why.
    r = import({file, "--after", "31/12/2030 23:59"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(
        r.out,
        "0 readings added; 1 line skipped (line 6: no dd/mm/yyyy date): every reading in the file is at "
        "or before 31/12/2030 23:59 (use --all to import them)\n");
}

TEST_F(CliImport, FolderOrFifoIsNamedAndNoMeterExportIsRefused) {
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing does
    // here. An import that opened the path before looking at its kind would hang this test.
    const QString fifo = db.dir() + "/meter.fifo";
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString garbage = db.dir() + "/garbage.csv";
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The literal is split after \x7f because a hex escape takes in all hex digits that follow,
    // and the E of ELF is one.
    static const char elf[] = "\x7f"
                              "ELF\x02\x01\x01\0\0\0\0\n\x03\0>\0";
    // The length comes from sizeof, less the closing zero, because the data has zero bytes inside
    // at which strlen would stop.
    f.write(elf, sizeof elf - 1);
    f.close();
    const struct {
        QString file;
        const char* err;
    } cases[] = {
        {db.dir(), "is a folder, not a meter file."},
        {fifo, "is a named pipe (FIFO), not a meter file"},
        {garbage, "The file is not a meter export: it holds binary data, not text."},
    };
    for (const auto& c : cases) {
        const CliRun r = import({c.file, "--all"});
        EXPECT_EQ(r.code, 1) << c.err;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.err))) << r.err.toStdString();
        // A folder or a FIFO is there, so the message for a missing file would mislead. The reason
        // goes to standard error alone and standard output stays empty.
        EXPECT_FALSE(r.err.contains("does not exist")) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
}

TEST_F(CliImport, RefusedFileExitsOneWithTheLine) {
    // A level that cannot be read refuses the whole file, not just its line, so the count below is
    // still 0.
    const CliRun r = import({testDataPath("meter_bad_level.csv"), "--all"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Line 4: the level \"HI\" is not a number")) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(StoredReadingCount(db.path()), 0);

    const CliRun missing = import({db.dir() + "/absent.csv"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(db.dir() + "/absent.csv: File specified does not exist!"))
        << missing.err.toStdString();
}

TEST_F(CliImport, BadArgumentsExitTwo) {
    const QString file = testDataPath("meter_basic.csv");
    // The file named in these rows is one that imports, so only the arguments can be at fault.
    // --all and --after contradict each other, and a second file is refused even when it is the
    // same one.
    const QStringList cases[] = {{},
                                 {file, "--after"},
                                 {file, "--after", "soon"},
                                 {file, "--all", "--after", "12/03/2005 08:15"},
                                 {file, file},
                                 {file, "--every"},
                                 {file, "--dates"},
                                 {file, "--dates", "ymd"}};
    for (const QStringList& args : cases) {
        const CliRun r = import(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage:")) << r.err.toStdString();
    }
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
}

TEST_F(CliImport, SensorExportsAreRecognisedAndUnknownLayoutsRefused) {
    // No day above 12 and nothing else to tell the order: refused, naming both readings, until
    // --dates chooses.
    CliRun r = import({testDataPath("libre_utf16.csv")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(
        r.err.contains("Line 3: no day in the file is above 12") &&
        r.err.contains("\"05-03-2024 08:00\" is 05 Mar 2024 08:00 read day-month and 03 May 2024 08:00 "
                       "read month-day. Choose with --dates dmy or --dates mdy"))
        << r.err.toStdString();
    EXPECT_EQ(StoredReadingCount(db.path()), 0);
    // The same file goes in once the order is given, and the output says that the order was
    // chosen, not found in the file.
    r = import({testDataPath("libre_utf16.csv"), "--dates", "dmy"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("2 readings added\nRead as a FreeStyle Libre / LibreView export.\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("read day-month (\"05-03-2024 08:00\" as 05 Mar 2024 08:00), as chosen."));
    // The proposed bound now holds the latest of them.
    r = import({testDataPath("libre_utf16.csv"), "--dates", "dmy"});
    EXPECT_TRUE(r.out.startsWith("0 readings added: every reading in the file is at or before "))
        << r.out.toStdString();

    const QString other = db.dir() + "/other.csv";
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // This is a plausible table of readings with semicolons and decimal commas, but its header
    // belongs to no known layout. It is refused even with --all.
    f.write("Datum;Zeit;Wert\n05.03.2024;07:45;5,8\n");
    f.close();
    r = import({other, "--all"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("it is in no layout that can be imported") &&
                r.err.contains("Accu-Chek reports"))
        << r.err.toStdString();
    // The two readings are those of the day-month import above; the unknown file added none.
    EXPECT_EQ(StoredReadingCount(db.path()), 2);
}
