// CSV exports read back with Python's csv module, the quoting rules, and the window's export
// commands through their file dialogs.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "exchange/Export.h"
#include "report/Report.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/CliRun.h"
#include "support/FakePrompt.h"
#include "support/FileDialogAnswer.h"
#include "support/Meals.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

using values::MakeDate;

namespace {

using Rows = std::vector<QStringList>;

// The file as Python's csv module reads it (strict RFC 4180 dialect apart from line ends).
Rows ReadWithPython(const QString& file) {
    QProcess python;
    // newline='' keeps the line ends inside a field as they are, and strict=True makes the reader
    // fail on bad CSV instead of making the best of it. The rows come back as JSON, so that
    // commas, quotes and line breaks within fields survive the way.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f, strict=True))))\n"),
                  file});
    python.waitForFinished(30000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    Rows rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue& field : row.toArray())
            fields << field.toString();
        rows.push_back(fields);
    }
    return rows;
}

bool HavePython() {
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

// Gives the raw bytes, for what a parser hides: the line ends and a byte-order mark. A file that
// cannot be opened gives an empty array, as an empty file does.
QByteArray Bytes(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Exports : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from this function only, so a derived SetUp has to ask IsSkipped()
        // before it goes on.
        if (!HavePython()) GTEST_SKIP() << "python3 is needed to read the CSV back";
        // Each reading inside the range brings a difficulty: quotes and a comma in the comment, a
        // Null level with a line break, and letters outside ASCII.
        AddReadings(db.path(),
                    {{MakeDate(2004, 3, 4, 23, 0), 4.4, Unclassified, {}}, // before the range
                     {MakeDate(2004, 3, 5, 14, 30), 5.4, Meal, QStringLiteral("Before \"run\", tired")},
                     {MakeDate(2004, 3, 5, 16, 0), QVariant(), Meal2, QStringLiteral("two\nlines")},
                     {MakeDate(2004, 3, 6, 8, 5), 12.25, GettingUp, QStringLiteral("café ½")}});
    }
    QString File(const QString& name) const { return db.dir() + QLatin1Char('/') + name; }
    // The last day is not included: 7 March as the end takes in 5 and 6 March.
    const DateRange range{QDate(2004, 3, 5), QDate(2004, 3, 7)};
    TestDb db;
};

} // namespace

// Only a comma, a quote, CR or LF puts a field in quotes; blanks at its ends do not. A quote
// within is doubled, so say "hi" becomes "say ""hi""".
TEST(CsvField, QuotesOnlyWhatNeedsItAndDoublesQuotes) {
    const struct {
        QString text;
        QString field;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" padded ", " padded "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(csvexport::Field(c.text), c.field) << c.text.toStdString();
    // An empty last field leaves its comma standing before the line end.
    EXPECT_EQ(csvexport::Record({"a", "b,c", ""}), "a,\"b,c\",\r\n");
    EXPECT_EQ(csvexport::IsoTime(MakeDate(2004, 3, 5, 14, 30)), "2004-03-05T14:30:00");
}

TEST_F(Exports, ReadingsOfTheRangeRoundTripThroughACsvParser) {
    const QString file = File("readings.csv");
    const csvexport::Result done = csvexport::ExportReadings(db.path(), range, file);
    EXPECT_EQ(done.rows, 3);

    const Rows rows = ReadWithPython(file);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (QStringList{"When", "Mmol", "Type", "Comment"}));
    EXPECT_EQ(rows[1], (QStringList{"2004-03-05T14:30:00", "5.4", "Meal", "Before \"run\", tired"}));
    EXPECT_EQ(rows[2], (QStringList{"2004-03-05T16:00:00", "", "Meal + 2", "two\nlines"}));
    EXPECT_EQ(rows[3], (QStringList{"2004-03-06T08:05:00", "12.25", "Getting Up", "café ½"}));

    const QByteArray bytes = Bytes(file);
    EXPECT_TRUE(bytes.startsWith("When,")) << "no byte-order mark";
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), 4) << "records end in CRLF; the comment keeps its own LF";
}

// 5.4 and 12.25 mmol/L go out as 97 and 221 mg/dL under a heading that names the unit; a Null stays empty.
TEST_F(Exports, ReadingsInMgPerDlAreWholeNumbersUnderTheUnit) {
    // At about 18.02 mg/dL to the mmol/L, 5.4 is 97.3 and 12.25 is 220.7; both are then rounded to
    // a whole number.
    const QString file = File("readings-mg.csv");
    csvexport::ExportReadings(db.path(), range, file, GlucoseUnit::MgPerDl);
    const Rows rows = ReadWithPython(file);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (QStringList{"When", "mg/dL", "Type", "Comment"}));
    EXPECT_EQ(rows[1].value(1), "97");
    EXPECT_EQ(rows[2].value(1), "");
    EXPECT_EQ(rows[3].value(1), "221");
}

TEST_F(Exports, EmptyFilterExportsEveryReading) {
    const QString file = File("all.csv");
    // A filter with neither day set puts no limit, so the reading of 4 March comes along. The file
    // has one row more than the count, for the heading.
    EXPECT_EQ(csvexport::ExportReadings(db.path(), {}, file).rows, 4);
    EXPECT_EQ(ReadWithPython(file).size(), 5u);
}

TEST_F(Exports, MealsGiveOneRowPerFoodLine) {
    // The one food added here has quotes and a comma in its name. The meals use the other foods
    // without adding them, since the test diary has them already.
    AddFood(db.path(), 1000, QStringLiteral("PIE, \"HOME\" STYLE"), 34.5, 265);
    AddMeal(db.path(), MakeDate(2004, 3, 4, 12, 0), 2, 3, {{9003, 100}});               // before the range
    AddMeal(db.path(), MakeDate(2004, 3, 5, 8, 15), 1, 6, {{1001, 10}, {1077, 200.5}}); // breakfast
    AddMeal(db.path(), MakeDate(2004, 3, 6, 19, 0), 3, 8, {{1000, 150}});               // dinner

    const QString file = File("meals.csv");
    const csvexport::Result done = csvexport::ExportMeals(db.path(), range, file);
    // rows counts food lines and meals the meals they belong to: breakfast has two lines and
    // dinner one.
    EXPECT_EQ(done.rows, 3);
    EXPECT_EQ(done.meals, 2);

    const Rows rows = ReadWithPython(file);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0],
              (QStringList{"MealNo", "MealTime", "MealType", "InsulinDosage", "NDB_No", "Description",
                           "Quantity_g", "Carbohydrate_g_per_100g", "Energy_kcal_per_100g"}));
    EXPECT_EQ(rows[1].mid(1), (QStringList{"2004-03-05T08:15:00", "Breakfast", "6", "1001",
                                           "BUTTER,WITH SALT", "10", "0.06", "717"}));
    EXPECT_EQ(rows[2].mid(1), (QStringList{"2004-03-05T08:15:00", "Breakfast", "6", "1077",
                                           "MILK,WHL,3.25% MILKFAT", "200.5", "4.52", "60"}));
    EXPECT_EQ(rows[1][0], rows[2][0]) << "both lines carry their meal's number";
    EXPECT_EQ(rows[3].mid(1), (QStringList{"2004-03-06T19:00:00", "Dinner", "8", "1000",
                                           "PIE, \"HOME\" STYLE", "150", "34.5", "265"}));

    EXPECT_EQ(csvexport::ExportMeals(db.path(), {}, file).meals, 3);
}

TEST_F(Exports, UnwritableFileFailsAndLeavesNothing) {
    const QString file = File("no-such-folder/readings.csv");
    // The folder does not exist, so the file cannot be created. The caller must learn of it by an
    // exception, not by a result with no rows.
    EXPECT_THROW(csvexport::ExportReadings(db.path(), {}, file), std::exception);
    EXPECT_FALSE(QFile::exists(file));
}

class WindowExports : public Exports {
  protected:
    void SetUp() override {
        Exports::SetUp();
        if (IsSkipped()) return;
        // Set before the window is built, so that whatever the window takes from today's date is
        // the same in each run.
        Clock::setNow(MakeDate(2004, 3, 6, 10, 0));
        window = std::make_unique<frmMain>(db.path());
    }
    // Goes back to the real clock. The setting is not part of the fixture, so the tests that
    // follow would otherwise stay in 2004. This runs after a skipped SetUp too.
    void TearDown() override { Clock::setNow(std::nullopt); }
    FakePrompt prompt;
    // A pointer, because the window may be built only once the readings and the clock are set,
    // which is after the fixture's members are made.
    std::unique_ptr<frmMain> window;
};

TEST_F(WindowExports, ExportReadingsWritesTheFilterRangeAndSaysHowMany) {
    window->txtFrom->setText("05/03/2004");
    // The end typed is the day after the last one wanted; the message names 06/03 as the last day.
    window->txtTo->setText("07/03/2004");
    window->cmdApply_Click();
    ASSERT_TRUE(window->mnuExportReadings->isEnabled());

    const QString file = File("picked.csv");
    // Has to exist before trigger(), which does not return until the file dialog has its answer.
    FileDialogAnswer answer(file);
    window->mnuExportReadings->trigger();
    EXPECT_EQ(prompt.messages(), QStringList{"3 readings exported (05/03/2004 to 06/03/2004) to " + file});
    EXPECT_EQ(ReadWithPython(file).size(), 4u);
}

TEST_F(WindowExports, ExportMealsAddsTheSuffixWhenLeftOff) {
    AddMeal(db.path(), MakeDate(2004, 3, 5, 8, 15), 1, 6, {{1001, 10}, {1077, 200}});
    // The name is given without an ending. The export adds .csv, and the message must name the
    // file that was really written.
    FileDialogAnswer answer(File("meals"));
    window->mnuExportMeals->trigger();
    EXPECT_EQ(
        prompt.messages(),
        QStringList{"2 food lines of 1 meal exported (04/03/2004 to 06/03/2004) to " + File("meals.csv")});
    EXPECT_EQ(ReadWithPython(File("meals.csv")).size(), 3u);
}

TEST_F(Exports, DosesOfTheRangeWithTheirKindAndTexts) {
    diary::InsulinLog log(db.path());
    // Takes DoseNo 1, which is why the doses within the range are 2 and 3.
    log.add({MakeDate(2004, 3, 4, 22, 0), 14, types::LongActing, "Basal", {}}); // before the range
    log.add({MakeDate(2004, 3, 5, 8, 0), 4.5, types::Rapid, "Fiasp", "late, \"big\" breakfast"});
    log.add({MakeDate(2004, 3, 6, 22, 0), 16, types::LongActing, {}, {}});
    const QString file = File("doses.csv");
    EXPECT_EQ(csvexport::ExportDoses(db.path(), range, file).rows, 2);
    EXPECT_EQ(ReadWithPython(file),
              (Rows{{"DoseNo", "When", "Units", "Kind", "Insulin", "Comment"},
                    {"2", "2004-03-05T08:00:00", "4.5", "Rapid", "Fiasp", "late, \"big\" breakfast"},
                    {"3", "2004-03-06T22:00:00", "16", "Long-acting", "", ""}}));
    // A missing name and a missing comment leave just their commas, not pairs of quotes.
    EXPECT_TRUE(Bytes(file).endsWith("Long-acting,,\r\n"));
    EXPECT_EQ(csvexport::ExportDoses(db.path(), {}, file).rows, 3);
    // The command line writes the same file.
    const QString cliFile = File("cli-doses.csv");
    const CliRun run =
        RunCli({"--db", db.path(), "export", "doses", cliFile, "--from", "05/03/2004", "--to", "07/03/2004"});
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "2 doses exported (05/03/2004 to 06/03/2004) to " + cliFile + "\n");
    // The export of all doses above wrote over this file, so the range is written again before the
    // two files are compared byte by byte.
    csvexport::ExportDoses(db.path(), range, file);
    EXPECT_EQ(Bytes(cliFile), Bytes(file));
}

TEST_F(WindowExports, ExportDosesSaysHowMany) {
    diary::InsulinLog(db.path()).add({MakeDate(2004, 3, 5, 8, 0), 4, types::Rapid, {}, {}});
    ASSERT_TRUE(window->mnuExportDoses->isEnabled());
    FileDialogAnswer answer(File("doses"));
    window->mnuExportDoses->trigger();
    ASSERT_EQ(prompt.messages().size(), 1);
    // Only the two ends of the message are checked, not the dates between them, which come from
    // the window's own range.
    EXPECT_TRUE(prompt.messages()[0].startsWith("1 dose exported (")) << qPrintable(prompt.messages()[0]);
    EXPECT_TRUE(prompt.messages()[0].endsWith(") to " + File("doses.csv")))
        << qPrintable(prompt.messages()[0]);
    EXPECT_EQ(ReadWithPython(File("doses.csv")).size(), 2u);
}

TEST_F(WindowExports, ExportPdfPrintsTheShownReport) {
    window->mnuGlucoseSummary->trigger();
    const QString file = File("summary.pdf");
    FileDialogAnswer answer(file);
    window->mnuExportPdf->trigger();
    ASSERT_EQ(prompt.messages().join("; ").toStdString(), ("Report exported to " + file).toStdString());

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // A program that cannot be started makes waitForFinished() return false. The test then counts
    // as skipped, though the export's message has been checked by that point.
    if (!text.waitForFinished(30000) || text.exitCode() != 0) GTEST_SKIP() << "pdftotext is not available";
    const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(pdf.contains("Number of readings")) << pdf.toStdString();
    EXPECT_TRUE(pdf.contains("target 36% or less"));
    EXPECT_TRUE(pdf.contains("Page 1 of 1"));
}

TEST_F(Exports, CommandLineExportsTheGivenRange) {
    const QString file = File("cli.csv");
    // One QProcess serves all the runs below, so each run has to be over before the next start().
    QProcess cli;
    cli.start(QStringLiteral(GLYMORA_CLI_PATH),
              {"--db", db.path(), "export", "readings", file, "--from", "05/03/2004", "--to", "07/03/2004"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()),
              "3 readings exported (05/03/2004 to 06/03/2004) to " + file + "\n");
    EXPECT_EQ(ReadWithPython(file).size(), 4u);

    // With the end day left out, 06/03 to 07/03 is a single day, so the message has one date and
    // its noun in the singular.
    cli.start(QStringLiteral(GLYMORA_CLI_PATH),
              {"--db", db.path(), "export", "readings", file, "--from", "06/03/2004", "--to", "07/03/2004"});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()),
              "1 reading exported (06/03/2004) to " + file + "\n");
    cli.start(QStringLiteral(GLYMORA_CLI_PATH), {"--db", db.path(), "export", "readings", file});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()),
              "4 readings exported (all dates) to " + file + "\n");

    // The command has no export of foods, so it must end with code 2 and not with 0.
    cli.start(QStringLiteral(GLYMORA_CLI_PATH), {"--db", db.path(), "export", "foods", file});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 2);
}
