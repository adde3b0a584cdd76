// glymora-cli report and print on a small fixture database.
#include "base/Values.h"
#include "support/CliRun.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using values::MakeDate;

namespace {

// Runs the command line tool on four readings of March 2004 and checks what a caller sees: exit
// code, standard output, standard error and the files written. The codes are 0 for success, 1 when
// the database cannot be read and 2 for bad arguments, the last with a usage text and nothing on
// standard output. The readings are few enough to work out the expected averages and differences
// by hand. Tests that need other files make them in the directory of the test database.
class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        // One reading stands alone on 1 March, so a range can leave it out. The three of 5 March
        // have the types Meal, Meal2 and Meal3, which the daily analysis puts side by side on one
        // line.
        AddReadings(db.path(), {{MakeDate(2004, 3, 1, 8, 0), 3.5, Meal, {}},
                                {MakeDate(2004, 3, 5, 8, 0), 5.0, Meal, {}},
                                {MakeDate(2004, 3, 5, 14, 0), 7.0, Meal2, {}},
                                {MakeDate(2004, 3, 5, 20, 0), 9.0, Meal3, "late"}});
    }
    TestDb db;
};

} // namespace

TEST_F(Cli, StatsOverTheRangeGiven) {
    // The range leaves out the 3.5 of 1 March, so the average is (5.0 + 7.0 + 9.0) / 3 = 7.0. The
    // three climb evenly at six-hour steps, and the time-weighted figure is 7.0 as well. The
    // heading repeats both dates as typed, unlike the delete and export messages, which name the
    // last day taken.
    const CliRun run =
        RunCli({"--db", db.path(), "report", "stats", "--from", "04/03/2004", "--to", "06/03/2004"});
    ASSERT_EQ(run.code, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out, "Statistics for 04/03/2004 to 06/03/2004\n\nAverage Blood Sugar Level = 7.0 Mmol\n\n"
                       "Time Wt Average Blood Sugar Level = 7.0 Mmol\n");

    // Without dates: all readings, and the first line holds the empty texts.
    const CliRun all = RunCli({"--db", db.path(), "report", "stats"});
    ASSERT_EQ(all.code, 0) << qPrintable(all.err);
    EXPECT_TRUE(all.out.startsWith("Statistics for  to \n\nAverage Blood Sugar Level = 6.1 Mmol\n"))
        << qPrintable(all.out);
}

TEST_F(Cli, BasicListingWithStylesCoversAllDataWithoutDates) {
    const CliRun run = RunCli({"--db", db.path(), "report", "basic", "--styles"});
    ASSERT_EQ(run.code, 0) << qPrintable(run.err);
    const QStringList lines = run.out.split('\n');
    // The split leaves an empty string after the last line end, which makes seven parts. This has
    // to be an ASSERT, because the lines below index up to 6.
    ASSERT_EQ(lines.size(), 7); // header, blank, four readings, and the end of the last line
    EXPECT_TRUE(lines[0].startsWith("1\t"));
    EXPECT_TRUE(lines[0].contains("Mmol\t") || lines[0].endsWith("\tMmol"));
    EXPECT_EQ(lines[1], "0\t");
    EXPECT_TRUE(lines[2].startsWith("4\t"));
    // Levels below ten are padded with a zero in the listing.
    EXPECT_TRUE(lines[2].contains("\t03.5"));
    EXPECT_TRUE(lines[5].startsWith("16\t"));
    EXPECT_TRUE(lines[5].contains("late"));
    EXPECT_EQ(lines[6], "");
}

TEST_F(Cli, DailyAnalysisLinesKeepTheirTabs) {
    const CliRun run = RunCli({"--db", db.path(), "report", "daily"});
    ASSERT_EQ(run.code, 0) << qPrintable(run.err);
    const QStringList lines = run.out.split('\n');
    EXPECT_EQ(lines[0], "Date / Time\tMeal\tMeal + 2\tMeal + 3\tDelta 2\tDelta 3");
    // Both differences are taken from the Meal reading: 7.0 - 5.0 = 2.0 and 9.0 - 5.0 = 4.0.
    // Counted from the column before, the second would be 2.0 too. The line carries the time of
    // the Meal reading, and the differences are not padded as the levels are.
    EXPECT_TRUE(lines.contains("05 Mar 2004 08:00\t05.0\t07.0\t09.0\t2.0\t4.0"));
}

TEST_F(Cli, BadArgumentsPrintUsageAndExitTwo) {
    // The rows go from no words at all to a command that is whole but for one thing: --from
    // without --to, a date in another form, --pdf given to report, or print without its --pdf.
    const std::vector<QStringList> cases = {
        {},
        {"--db"},
        {"report"},
        {"--db", db.path(), "report", "nonsense"},
        {"--db", db.path(), "report", "stats", "--from", "04/03/2004"},
        {"--db", db.path(), "report", "stats", "--from", "2004-03-04", "--to", "06/03/2004"},
        {"--db", db.path(), "report", "stats", "--pdf", "x.pdf"},
        {"--db", db.path(), "print", "stats"},
        {"--db", db.path(), "frobnicate"},
    };
    for (const QStringList& args : cases) {
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.code, 2) << qPrintable(args.join(' '));
        EXPECT_TRUE(run.err.contains("usage:")) << qPrintable(args.join(' '));
        // Standard output has to stay empty, so that a caller who redirects it does not take the
        // usage text for a report.
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// Each command names the word it refused, wherever the options stand among the words.
TEST_F(Cli, BadArgumentsNameTheWordRefused) {
    // An option with no value, with an empty one or given twice gets the same "needs one" message.
    // An option that takes no value is refused with its "=1" still attached, so the user sees the
    // word as typed. Import answers under its own prefix.
    const std::pair<QStringList, QString> cases[] = {
        {{"report", "stats", "--from"}, "glymora-cli: --from needs one date"},
        {{"report", "--from", "", "stats", "--to", "06/03/2004"}, "glymora-cli: --from needs one date"},
        {{"report", "stats", "--to", "05/03/2004", "--to", "06/03/2004"}, "glymora-cli: --to needs one date"},
        {{"report", "stats", "--pdf", "x.pdf"}, "glymora-cli: unexpected argument --pdf"},
        {{"report", "stats", "--styles=1"}, "glymora-cli: unexpected argument --styles=1"},
        {{"report", "stats", "basic"}, "glymora-cli: unexpected argument basic"},
        {{"print", "stats", "--pdf"}, "glymora-cli: --pdf needs one file"},
        {{"print", "stats", "--styles", "--pdf", "x.pdf"}, "glymora-cli: unexpected argument --styles"},
        {{"export", "readings", "--bogus", "r.csv"}, "glymora-cli: unexpected argument --bogus"},
        {{"export", "readings", "r.csv", "more"}, "glymora-cli: unexpected argument more"},
        {{"import", "m.csv", "--every"}, "glymora-cli import: unknown option --every"},
        {{"import", "m.csv", "--all=1"}, "glymora-cli import: unknown option --all=1"},
        {{"import", "m.csv", "--after"}, "glymora-cli import: --after needs a date and time"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun run = RunCli(QStringList{"--db", db.path()} + args);
        EXPECT_EQ(run.code, 2) << qPrintable(args.join(' '));
        // Joining the line end and "usage:" to the message makes sure that it ends there; a longer
        // refused word would not match.
        EXPECT_TRUE(run.err.contains(message + "\nusage:")) << qPrintable(run.err);
    }

    // The report's name stands between the two options and --to comes before --from, yet the
    // result is that of the usual order.
    const CliRun ordered =
        RunCli({"--db", db.path(), "report", "--to", "06/03/2004", "stats", "--from", "04/03/2004"});
    EXPECT_EQ(ordered.code, 0) << qPrintable(ordered.err);
    EXPECT_TRUE(ordered.out.startsWith("Statistics for 04/03/2004 to 06/03/2004\n"))
        << qPrintable(ordered.out);
}

// Every command that takes a range reads --from and --to alike, and refuses alike.
TEST_F(Cli, EveryCommandRefusesARangeInOneWording) {
    // Each command is complete except for its range, so a refusal can only come from the range
    // words added below.
    const QStringList commands[] = {{"report", "stats"},
                                    {"print", "stats", "--pdf", db.dir() + "/s.pdf"},
                                    {"export", "readings", db.dir() + "/r.csv"},
                                    {"classify"},
                                    {"delete", "readings"}};
    const std::pair<QStringList, QString> refusals[] = {
        {{"--from", "05/03/2004", "--to", "05/03/2004"},
         "--from 05/03/2004 --to 05/03/2004 holds no day: --to is the first day left out"},
        {{"--from", "06/03/2004", "--to", "05/03/2004"},
         "--from 06/03/2004 --to 05/03/2004 holds no day: --to is the first day left out"},
        {{"--from", "05/03/2004"}, "--from and --to go together"},
        {{"--from", "2004-03-05", "--to", "06/03/2004"}, "--from \"2004-03-05\" is not a DD/MM/YYYY date"},
        {{"--to", "06/03/2004", "--from", "05/03/2004", "--to", "07/03/2004"}, "--to needs one date"},
        {{"--from"}, "--from needs one date"},
    };
    // Five commands with six ranges make 30 runs, all on the same database.
    for (const QStringList& command : commands) {
        for (const auto& [range, message] : refusals) {
            const QStringList args = command + range;
            const CliRun run = RunCli(QStringList{"--db", db.path()} + args);
            EXPECT_EQ(run.code, 2) << qPrintable(args.join(' '));
            // The search starts at the colon because what stands before it may differ from command
            // to command.
            EXPECT_TRUE(run.err.contains(": " + message + "\nusage:")) << qPrintable(run.err);
            EXPECT_TRUE(run.out.isEmpty()) << qPrintable(args.join(' '));
        }
    }
    // A delete was among the runs, so the count shows that a refused range removes nothing. Print
    // and export must refuse before they create their output file.
    EXPECT_EQ(StoredReadingCount(db.path()), 4);
    EXPECT_FALSE(QFile::exists(db.dir() + "/s.pdf") || QFile::exists(db.dir() + "/r.csv"));
}

TEST_F(Cli, EngineErrorGoesToStandardErrorWithExitOne) {
    const QString notADatabase = db.dir() + "/notes.mdb";
    QFile file(notADatabase);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The text speaks of a database, but the file holds only this one line.
    file.write("Standard Jet DB, or so it claims\n");
    file.close();
    const CliRun run = RunCli({"--db", notADatabase, "report", "basic"});
    // The arguments are in order here and the file is at fault, hence 1 and not 2.
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_TRUE(run.out.isEmpty());
}

TEST_F(Cli, MissingDatabaseIsCreated) {
    const QString fresh = db.dir() + "/new.mdb";
    const CliRun run = RunCli({"--db", fresh, "report", "basic"});
    EXPECT_EQ(run.code, 0) << qPrintable(run.err);
    EXPECT_TRUE(QFile::exists(fresh));
    // Two line ends are the header and the blank line below it: a new database has no readings to
    // list.
    EXPECT_EQ(run.out.count('\n'), 2);
}

TEST_F(Cli, PrintWritesAPdfOfTheReport) {
    const QString pdf = db.dir() + "/basic.pdf";
    const CliRun run = RunCli({"--db", db.path(), "print", "basic", "--pdf", pdf});
    ASSERT_EQ(run.code, 0) << qPrintable(run.err);
    QProcess text;
    // The "-" makes pdftotext write the text to its standard output. The program has to be
    // installed; without it the wait fails and the test stops there.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains("Mmol"));
    EXPECT_TRUE(printed.contains("03.5"));
    EXPECT_TRUE(printed.contains("Page 1 of 1"));
}

// With Units=mg/dL in the settings every command writes mg/dL: the listing, the stats, a printed
// page and the readings export.
TEST_F(Cli, CommandsFollowTheUnitsSetting) {
    QTemporaryDir config;
    QDir(config.path()).mkpath("Glymora");
    WriteTestFile(config, "Glymora/Glymora.conf", "[General]\nUnits=mg/dL\n");
    // The variable is set for this process, so it affects whatever reads the settings until it is
    // removed again. All four runs have to come between the two calls.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const CliRun basic = RunCli({"--db", db.path(), "report", "basic"});
    const CliRun stats = RunCli({"--db", db.path(), "report", "stats"});
    const QString pdf = db.dir() + "/basic-mg.pdf";
    const CliRun printed = RunCli({"--db", db.path(), "print", "basic", "--pdf", pdf});
    const QString csv = db.dir() + "/readings-mg.csv";
    const CliRun exported = RunCli({"--db", db.path(), "export", "readings", csv});
    // The results are checked only after this line. A failing ASSERT leaves the test at once, and
    // the variable would then stay set for the tests that follow.
    qunsetenv("XDG_CONFIG_HOME");

    ASSERT_EQ(basic.code, 0) << qPrintable(basic.err);
    // One mmol/L is about 18 mg/dL, so 3.5 becomes 63, written without decimals or padding.
    EXPECT_TRUE(basic.out.startsWith("mg/dL\tWhen\tType\tComment\n\n63\t01/03/2004 08:00:00\tMeal\t\n"))
        << qPrintable(basic.out);
    // The average is converted from 6.125, which gives 110; the rounded 6.1 would give 109.8.
    EXPECT_TRUE(stats.out.contains("\nAverage Blood Sugar Level = 110 mg/dL\n")) << qPrintable(stats.out);
    ASSERT_EQ(printed.code, 0) << qPrintable(printed.err);
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(page.contains("mg/dL"));
    // 162 is the 9.0 of the last reading.
    EXPECT_TRUE(page.contains("162"));
    ASSERT_EQ(exported.code, 0) << qPrintable(exported.err);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The export ends its lines with CR LF, and an empty comment still leaves its comma.
    EXPECT_TRUE(file.readAll().startsWith("When,mg/dL,Type,Comment\r\n2004-03-01T08:00:00,63,Meal,\r\n"));
}
