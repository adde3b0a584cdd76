// What glymora-cli writes: never over the diary or a device or FIFO, never a cut file passed off
// as done, file names used byte for byte, and CSV text cells a spreadsheet will not run.
#include "base/Values.h"
#include "store/Database.h"
#include "support/Meals.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using values::MakeDate;

namespace {

// Runs the command-line program in a child bash and checks its exit code, its two output streams
// and what it leaves in the folder. CliOutput fills a new diary with readings and meals; its run
// hands a script to Shell, which brings the result back as a ShellRun, and Entries, Kind and Read
// then look at the folder itself. Writers lists commands that write a file, so each refusal is
// tried on exports and on the PDF. Program and tests are separate processes that meet in the diary
// and the files beside it.
struct ShellRun {
    // Stays -1 when the script did not end normally; an exit code lies between 0 and 255, so the
    // two cannot be confused.
    int code = -1;
    std::string out;
    std::string err; // without the platform's notes about its runtime folder
};

// Runs a bash script in folder with $CLI and $DB set; names that are not UTF-8 are written $'...'.
ShellRun Shell(const QString& folder, const QString& databasePath, const QString& script) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CLI"), QStringLiteral(GLYMORA_CLI_PATH));
    env.insert(QStringLiteral("DB"), databasePath);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
    ShellRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    // Splitting drops the line ends and each kept line gets one back, so the tests can compare
    // whole messages ending in a newline; blank lines are lost.
    for (const QByteArray& line : process.readAllStandardError().split('\n'))
        if (!line.isEmpty() && !line.startsWith("QStandardPaths: ")) run.err += line.toStdString() + '\n';
    return run;
}

// The folder's entries as bytes, so a name with U+FFFD in it shows.
QList<QByteArray> Entries(const QString& folder) {
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (qstrcmp(entry->d_name, ".") && qstrcmp(entry->d_name, "..")) names << entry->d_name;
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<missing>";
}

// lstat does not follow a link, so link.mdb counts as S_IFLNK and not as the diary it points to.
// S_IFMT leaves only the type bits, and 0 for a failed call matches none of the types.
mode_t Kind(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Forty days of readings, long enough that each output is more than a kilobyte and less than
// what a file buffer holds.
class CliOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<TestReading> readings;
        for (int d = 0; d < 40; ++d)
            readings.push_back({MakeDate(2004, 3, 1, 8, 0).addDays(d), 5.0 + d % 7, Meal,
                                QStringLiteral("reading %1").arg(d)});
        AddReadings(db.path(), readings);
        // Twelve meals of two foods each make the 24 food lines that an export of meals reports
        // further down.
        for (int d = 0; d < 12; ++d)
            AddMeal(db.path(), MakeDate(2004, 3, 1, 12, 30).addDays(d), 2, 4, {{1001, 10}, {1077, 200}});
        readingCount = StoredReadingCount(db.path());
    }
    QString dir() const { return db.dir(); }
    QString path(const QString& name) const { return db.dir() + QLatin1Char('/') + name; }
    ShellRun run(const QString& script) const { return Shell(dir(), db.path(), script); }
    // The diary still opens with every reading in it.
    void expectDiaryWhole() const {
        // The header ends in a zero byte, so the length 16 is given; built from the literal alone,
        // the string would stop at 15 characters and never match.
        EXPECT_EQ(Read(db.path()).substr(0, 16), std::string("SQLite format 3\0", 16));
        EXPECT_EQ(StoredReadingCount(db.path()), readingCount);
    }
    TestDb db; // Nutrition.mdb
    int readingCount = 0;
};

const struct Command {
    const char* what;
    const char* line; // %1 is the target
} Writers[] = {
    {"export", "export readings %1"},
    {"export", "export meals %1"},
    {"PDF", "print basic --pdf %1"},
};

} // namespace

TEST_F(CliOutput, TheDiaryIsNeverAnOutputHoweverItIsSpelled) {
    ASSERT_TRUE(QDir(dir()).mkdir("sub"));
    ASSERT_TRUE(QFile::link(db.path(), path("link.mdb")));
    // A hard link has a name of its own and nothing to resolve, so comparing full paths cannot
    // reveal it; only the identity of the file itself can.
    ASSERT_EQ(
        ::link(QFile::encodeName(db.path()).constData(), QFile::encodeName(path("hard.csv")).constData()), 0);
    const QList<QByteArray> before = Entries(dir());
    const struct {
        const char* target;
        const char* says;
    } targets[] = {
        {"Nutrition.mdb", "is the open diary"},
        {"./Nutrition.mdb", "is the open diary"},
        {"sub/../Nutrition.mdb", "is the open diary"},
        {"link.mdb", "is the open diary"},
        {"hard.csv", "is the open diary"},
        {"Nutrition.mdb-wal", "belongs to the open diary"},
        {"Nutrition.mdb-shm", "belongs to the open diary"},
    };
    for (const Command& command : Writers) {
        for (const auto& target : targets) {
            const QString line = QString::fromLatin1(command.line).arg(target.target);
            SCOPED_TRACE(line.toStdString());
            const ShellRun r = run("\"$CLI\" --db \"$DB\" " + line);
            EXPECT_EQ(r.code, 1);
            // The target comes back as it was typed and the whole error stream is compared:
            // link.mdb given to the PDF command must bring "glymora-cli: The PDF was not written:
            // link.mdb is the open diary." alone.
            EXPECT_EQ(r.err, QStringLiteral("glymora-cli: The %1 was not written: %2 %3.\n")
                                 .arg(command.what, target.target, target.says)
                                 .toStdString());
            EXPECT_EQ(r.out, "");
            expectDiaryWhole();
        }
    }
    EXPECT_EQ(Entries(dir()), before);
    // A command that put a new file in the link's place would leave the diary whole, so the link
    // itself is checked too.
    EXPECT_EQ(Kind(QFile::encodeName(path("link.mdb"))), mode_t(S_IFLNK));
}

TEST_F(CliOutput, ADeviceAFifoOrAFolderIsRefusedAndLeftAsItIs) {
    // A device of this test's own when it may make one: an old build run as root would replace
    // the machine's /dev/null.
    QByteArray device = "/dev/null";
    // Making a device node takes the superuser, and a container can forbid even that; then
    // /dev/null itself is the target.
    if (::geteuid() == 0 &&
        ::mknod(QFile::encodeName(path("null")).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        device = QFile::encodeName(path("null"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir()).mkdir("sub"));
    const struct {
        QByteArray target;
        const char* says;
        mode_t kind;
    } targets[] = {
        {device, "is not a regular file", S_IFCHR},
        {QFile::encodeName(path("fifo")), "is not a regular file", S_IFIFO},
        {QFile::encodeName(path("sub")), "is a folder", S_IFDIR},
    };
    for (const Command& command : Writers) {
        for (const auto& target : targets) {
            const QString line = QString::fromLatin1(command.line).arg(QString::fromUtf8(target.target));
            SCOPED_TRACE(line.toStdString());
            // Opening a FIFO for writing blocks until something reads from it. timeout ends such a
            // wait after 20 seconds with code 124, which the check for 1 then reports.
            const ShellRun r = run("timeout 20 \"$CLI\" --db \"$DB\" " + line);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, QStringLiteral("glymora-cli: The %1 was not written: %2 %3.\n")
                                 .arg(command.what, QString::fromUtf8(target.target), target.says)
                                 .toStdString());
            EXPECT_EQ(Kind(target.target), target.kind);
        }
    }
    EXPECT_EQ(Entries(path("sub")), QList<QByteArray>{});
}

TEST_F(CliOutput, AFullDiskFailsTheCommandAndKeepsTheOldFile) {
    // The diary held open here keeps its shared-memory file, so the program itself writes nothing
    // to the diary's files and the limit falls on its output alone.
    auto holder = store::Database::open(db.path());
    holder->openRecordset(QStringLiteral("Select * from BloodSugarLevels"));
    // Beyond the limit of one 1,024-byte block a write raises SIGXFSZ, which would kill the
    // process. Ignored, it turns into the plain error "File too large", and both the limit and the
    // ignored signal carry over through exec. The fixture's data makes each output longer than
    // that.
    const QString limit = QStringLiteral("trap '' XFSZ; ulimit -f 1; ");
    const struct {
        const char* line;
        const char* target;
        const char* says;
    } cases[] = {
        {"export readings old.csv", "old.csv",
         "glymora-cli: The export was not written: writing old.csv failed: File too large. The old file was "
         "kept.\n"},
        {"export meals old.csv", "old.csv",
         "glymora-cli: The export was not written: writing old.csv failed: File too large. The old file was "
         "kept.\n"},
        {"print basic --pdf old.pdf", "old.pdf",
         "glymora-cli: The PDF was not written: writing old.pdf failed: the file came out incomplete. The "
         "old "
         "file was kept.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QFile::remove(path(c.target));
        QFile old(path(c.target));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
        old.close();
        // Taken with the old file in place, so a leftover temporary file would show as an extra
        // entry afterwards.
        const QList<QByteArray> before = Entries(dir());
        const ShellRun r = run(limit + "exec \"$CLI\" --db \"$DB\" " + c.line);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.says);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Read(path(c.target)), "the old file");
        EXPECT_EQ(Entries(dir()), before) << "no part of the new file is left";
    }

    // Standard output: a file that cannot grow, and a device that is full.
    const struct {
        // /dev/full can be opened but fails each write with "No space left on device", so the
        // program meets the error only when its output is written out, and must still end with
        // code 1.
        QString script;
        const char* says;
    } outputs[] = {
        {limit + "exec \"$CLI\" --db \"$DB\" report basic > report.txt",
         "glymora-cli: The output is incomplete: writing standard output failed: File too large.\n"},
        {"exec \"$CLI\" --db \"$DB\" report basic > /dev/full",
         "glymora-cli: The output is incomplete: writing standard output failed: No space left on device.\n"},
        {"exec \"$CLI\" --db \"$DB\" report stats > /dev/full",
         "glymora-cli: The output is incomplete: writing standard output failed: No space left on device.\n"},
        {"exec \"$CLI\" --db \"$DB\" export readings new.csv > /dev/full",
         "glymora-cli: The output is incomplete: writing standard output failed: No space left on device.\n"},
    };
    for (const auto& c : outputs) {
        SCOPED_TRACE(c.script.toStdString());
        const ShellRun r = run(c.script);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.says);
    }
    // The export itself was whole; only its line about it was lost.
    EXPECT_EQ(Read(path("new.csv")).substr(0, 24), "When,Mmol,Type,Comment\r\n");
    holder.reset();
    expectDiaryWhole();
}

TEST_F(CliOutput, FileNamesThatAreNotUtf8AreUsedAsGiven) {
    ASSERT_TRUE(QFile::copy(testDataPath("meter_basic.csv"), path("meter.csv")));
    // Renamed through the C call because a QString cannot hold a lone byte E8: QFile would write
    // the letter as UTF-8, in two bytes.
    ASSERT_EQ(::rename(QFile::encodeName(path("meter.csv")).constData(),
                       QFile::encodeName(dir()).append("/m\xe8tre.csv").constData()),
              0);
    const struct {
        // The doubled backslash leaves \xe9 for bash to turn into the byte, so the script stays
        // plain ASCII on its way through QString; out and file hold the byte itself.
        const char* line;
        const char* out;
        const char* file; // made by the command
    } cases[] = {
        {"export readings $'caf\\xe9.csv'", "40 readings exported (all dates) to caf\xe9.csv\n",
         "caf\xe9.csv"},
        {"export meals $'r\\xe9pas.csv'", "24 food lines of 12 meals exported (all dates) to r\xe9pas.csv\n",
         "r\xe9pas.csv"},
        {"print basic --pdf $'caf\\xe9.pdf'", "", "caf\xe9.pdf"},
        {"import $'m\\xe8tre.csv' --all", "4 readings added; 1 line skipped (line 6: no dd/mm/yyyy date)\n",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ShellRun r = run(QStringLiteral("\"$CLI\" --db \"$DB\" ") + QString::fromLatin1(c.line));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        if (c.file) {
            EXPECT_TRUE(Entries(dir()).contains(c.file));
        }
    }
    EXPECT_EQ(StoredReadingCount(db.path()), readingCount + 4);
    // Decoding a name that is not UTF-8 puts U+FFFD in place of the bad byte, and EF BF BD is its
    // encoding, so finding it would mean a name had been converted on the way.
    for (const QByteArray& name : Entries(dir()))
        EXPECT_FALSE(name.contains("\xef\xbf\xbd")) << name.toStdString();
    // QTemporaryDir cannot spell these to remove them.
    for (const QByteArray& name : Entries(dir()))
        if (QString::fromUtf8(name).toUtf8() != name)
            ::unlink((QFile::encodeName(dir()) + '/' + name).constData());
}

TEST_F(CliOutput, TextCellsThatASpreadsheetWouldRunAreKeptAsText) {
    // The dates lie in 2005, apart from the fixture's 2004 data, so the date range of the exports
    // picks out just these rows. Five comments begin with =, +, - or @ and need the apostrophe;
    // "a=b, -c" has such signs only further in and has to stay without one.
    AddReadings(db.path(), {{MakeDate(2005, 1, 1, 8, 0), 5.5, Meal, "=1+1"},
                            {MakeDate(2005, 1, 1, 9, 0), 6.5, Meal, "+44 20 7946 0000"},
                            {MakeDate(2005, 1, 1, 10, 0), 7.5, Meal, "-2 units"},
                            {MakeDate(2005, 1, 1, 11, 0), 8.5, Meal, "@home"},
                            {MakeDate(2005, 1, 1, 12, 0), 9.5, Meal, "a=b, -c"},
                            {MakeDate(2005, 1, 1, 13, 0), 10.5, Meal, "=HYPERLINK(\"x\")"}});
    AddFood(db.path(), 1000, "=cmd|' /C calc'!A0", 10, 100);
    AddFood(db.path(), 1002, "-FRIED", 20, 200);
    AddMeal(db.path(), MakeDate(2005, 1, 1, 12, 30), 2, 4, {{1000, 50}, {1002, 25}});

    ASSERT_EQ(run("\"$CLI\" --db \"$DB\" export readings r.csv --from 01/01/2005 --to 02/01/2005").code, 0);
    // The apostrophe goes in before the CSV quoting: =HYPERLINK("x") becomes '=HYPERLINK("x"), and
    // then its quotes are doubled and the cell enclosed. For a=b, -c the comma alone brings the
    // quotes.
    EXPECT_EQ(Read(path("r.csv")), "When,Mmol,Type,Comment\r\n"
                                   "2005-01-01T08:00:00,5.5,Meal,'=1+1\r\n"
                                   "2005-01-01T09:00:00,6.5,Meal,'+44 20 7946 0000\r\n"
                                   "2005-01-01T10:00:00,7.5,Meal,'-2 units\r\n"
                                   "2005-01-01T11:00:00,8.5,Meal,'@home\r\n"
                                   "2005-01-01T12:00:00,9.5,Meal,\"a=b, -c\"\r\n"
                                   "2005-01-01T13:00:00,10.5,Meal,\"'=HYPERLINK(\"\"x\"\")\"\r\n");

    ASSERT_EQ(run("\"$CLI\" --db \"$DB\" export meals m.csv --from 01/01/2005 --to 02/01/2005").code, 0);
    const QList<QByteArray> lines = QByteArray::fromStdString(Read(path("m.csv"))).split('\n');
    // Heading, two food lines and the empty piece after the last newline make 4; fatal, since the
    // lines are indexed next.
    ASSERT_EQ(lines.size(), 4);
    // Only the end is compared, with the \r that the split at \n leaves. The numbers stay bare,
    // while the food's name gets the apostrophe.
    EXPECT_TRUE(lines[1].endsWith(",2005-01-01T12:30:00,Lunch,4,1000,'=cmd|' /C calc'!A0,50,10,100\r"))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(",2005-01-01T12:30:00,Lunch,4,1002,'-FRIED,25,20,200\r"))
        << lines[2].toStdString();
}
