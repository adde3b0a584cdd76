// The meter file rules and the import into BloodSugarLevels, without the dialog.
#include "base/Clock.h"
#include "base/Values.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "support/PrintQString.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace meterimport;

namespace {

// Sets just the lower bound, so an import with these options runs without a progress callback. The
// check is an EXPECT because the ASSERT macros of gtest need a void function; text that does not
// parse marks the test as failed, yet the options are still returned.
ImportOptions after(const QString& text) {
    ImportOptions o;
    EXPECT_TRUE(ParseLowerBound(text, o.after)) << text.toStdString();
    return o;
}

// Takes the day first, as the meter files write it, and passes the parts on to MakeDate, which
// wants the year first: at(12, 3, 2005, ...) is 12 March, the date in "12/03/2005".
QDateTime at(int d, int m, int y, int h, int min, int s) {
    return values::MakeDate(y, m, d, h, min, s);
}

} // namespace

// Without a real, quoted dd/mm/yyyy date in the first field a line is skipped. Once the date is
// good, a missing or bad time or level makes it Faulty. So "31/02/2005" is passed over, while
// 25:00:00 after a good date is a fault.
TEST(MeterLine, ClassifiesLinesByTheirFirstField) {
    struct Case {
        const char* line;
        MeterLine::Kind kind;
        const char* faultPart; // for faulty lines
    };
    // The date and the time count by their leading characters, so "12/03/2005 extra" and
    // "08:15:00xyz" still give a reading. The time "8:15" is shorter than the eight characters of
    // hh:mm:ss, so its closing quote is taken along and shows up inside the quoted text of the
    // fault.
    const Case cases[] = {
        {"", MeterLine::Skipped, ""},
        {"\"Date\",\"Time\",\"mmol/L\"", MeterLine::Skipped, ""},
        {"\"5/3/2005\",\"07:00:00\",4.4", MeterLine::Skipped, ""}, // the closing quote is taken
        {"12/03/2005,08:15:00,5.4", MeterLine::Skipped, ""},       // unquoted: "2/03/2005,"
        {"\"31/02/2005\",\"08:15:00\",5.4", MeterLine::Skipped, ""},
        {"\"12/03/2005\",\"08:15:00\",5.4", MeterLine::Reading, ""},
        {"\"12/03/2005 extra\",\"08:15:00xyz\",5.4,ignored,fields", MeterLine::Reading, ""},
        {"\"12/03/2005\"", MeterLine::Faulty, "too few fields"},
        {"\"12/03/2005\",\"08:15:00\"", MeterLine::Faulty, "too few fields"},
        {"\"12/03/2005\",\"8:15\",5.4", MeterLine::Faulty, "the time \"8:15\"\" is not a time"},
        {"\"12/03/2005\",\"25:00:00\",5.4", MeterLine::Faulty, "is not a time"},
        {"\"12/03/2005\",\"08:15:00\",", MeterLine::Faulty, "the level is missing"},
        {"\"12/03/2005\",\"08:15:00\",HI", MeterLine::Faulty, "the level \"HI\" is not a number"},
    };
    for (const Case& c : cases) {
        const MeterLine line = ParseMeterLine(QString::fromLatin1(c.line));
        EXPECT_EQ(line.kind, c.kind) << c.line;
        if (c.kind == MeterLine::Faulty) {
            EXPECT_TRUE(line.fault.contains(c.faultPart)) << line.fault.toStdString();
        }
    }
    // The seconds must survive, as the import compares them with its bound. The empty fourth field
    // has no effect on the reading.
    const MeterLine reading = ParseMeterLine(u"\"12/03/2005\",\"08:15:01\",6.1,\"\"");
    EXPECT_EQ(reading.time, at(12, 3, 2005, 8, 15, 1));
    EXPECT_DOUBLE_EQ(reading.level, 6.1);
}

// Field 3 must be a plain number as the meter writes it: a guess at "5,4" or "6." stored 5.0
// and 6.0.
TEST(MeterLine, LevelMustBeAPlainNumber) {
    // With a decimal comma, "5,4" arrives as two fields, 5 and 4. A bare number right behind the
    // level gives that away, whether or not another field follows, while a quoted comment behind
    // 5.4 does no harm. The faults have two wordings: "not a plain number" for text that could
    // pass for a number, such as "6." or "1e1", and "not a number" for text such as "1.2.3" or
    // "HI". The entry for 1e400 fits both.
    const struct {
        const char* level;
        std::optional<double> value; // none: the line is faulty
        const char* fault;
    } cases[] = {
        {"5.4", 5.4, ""},
        {"007.50", 7.5, ""},
        {"12", 12.0, ""},
        {" 6.1 ", 6.1, ""},
        {"5.4,\"after breakfast\"", 5.4, ""},
        {"5,4", std::nullopt, "the level \"5,4\" is not a plain number such as 5.4"},
        {"5,4,\"\"", std::nullopt, "the level \"5,4\" is not a plain number"},
        {"6.", std::nullopt, "the level \"6.\" is not a plain number"},
        {".5", std::nullopt, "the level \".5\" is not a plain number"},
        {"1e1", std::nullopt, "the level \"1e1\" is not a plain number"},
        {"1.2.3", std::nullopt, "the level \"1.2.3\" is not a number"},
        {".", std::nullopt, "is not a number"},
        {"HI", std::nullopt, "the level \"HI\" is not a number"},
        {"", std::nullopt, "the level is missing"},
        {"1e400", std::nullopt, "is not a"},
    };
    for (const auto& c : cases) {
        // The date and time are good in each case, so no line here may come out as Skipped: a
        // level that cannot be read is a fault, not a reason to pass over the line.
        const QString line = QStringLiteral("\"12/03/2005\",\"08:15:00\",") + QLatin1String(c.level);
        const MeterLine parsed = ParseMeterLine(line);
        EXPECT_EQ(parsed.kind, c.value ? MeterLine::Reading : MeterLine::Faulty) << c.level;
        if (c.value) {
            EXPECT_DOUBLE_EQ(parsed.level, *c.value) << c.level;
        } else {
            EXPECT_TRUE(parsed.fault.contains(QLatin1String(c.fault)))
                << c.level << ": " << parsed.fault.toStdString();
        }
    }
}

TEST(MeterImport, ImportSkipsReadingAtLowerBoundAndAddsLaterOnes) {
    TestDb db;
    // The file holds four readings: 08:15:00, 08:15:01 and 08:15:30 on 12 March, and one from the
    // evening before. The bound stands for 08:15:00 and is itself excluded, which leaves two.
    const ImportResult r =
        ImportMeterFile(db.path(), testDataPath("meter_basic.csv"), after("12/03/2005 08:15"));
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(r.added, 2);
    const auto rows = StoredReadings(db.path());
    // An ASSERT, because the lines below index into rows and would read past its end if the count
    // were wrong.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].time, at(12, 3, 2005, 8, 15, 1));
    EXPECT_DOUBLE_EQ(rows[0].level, 6.1);
    EXPECT_EQ(rows[1].time, at(12, 3, 2005, 8, 15, 30));
    // An imported reading gets type 0, and its comment is an invalid value, not an empty text.
    for (const auto& row : rows) {
        EXPECT_EQ(row.type, 0);
        EXPECT_TRUE(!row.comment.isValid());
    }
}

TEST(MeterImport, NoBoundTakesEveryDatedLineInAnyOrder) {
    TestDb db;
    EXPECT_EQ(ImportMeterFile(db.path(), testDataPath("meter_basic.csv"), {}).added, 4);
    // The rows come back in order of time, not of insertion, so the indexes below do not follow
    // the order of lines in the file.
    const auto rows = StoredReadings(db.path());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].time, at(11, 3, 2005, 22, 10, 0)); // last in the file, earliest in time
    EXPECT_EQ(rows[1].time, at(12, 3, 2005, 8, 15, 0));
}

// The proposed bound is to the minute, so the readings of the latest minute come again: they and
// every other reading whose time and level are stored are skipped and counted, not stored twice.
TEST(MeterImport, ReadingsStoredAlreadyAreSkippedAndCounted) {
    TestDb db;
    EXPECT_EQ(ProposedLowerBound(db.path()), QString()); // no reading stored yet
    ImportMeterFile(db.path(), testDataPath("meter_basic.csv"), {});
    // The newest stored reading is 08:15:30 and the proposal drops its seconds. Rounded up to
    // 08:16, the bound would shut out a later reading from the same minute.
    const QString proposed = ProposedLowerBound(db.path());
    EXPECT_EQ(proposed, QStringLiteral("12/03/2005 08:15"));

    // Behind 08:15:00 lie the readings of 08:15:01 and 08:15:30, both stored, hence the count of
    // 2. The other two are at or before the bound and appear in no count.
    ImportResult again = ImportMeterFile(db.path(), testDataPath("meter_basic.csv"), after(proposed));
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.alreadyStored, 2);
    EXPECT_EQ(
        ReadingsAddedMessage(again),
        QStringLiteral("0 readings added, 2 already stored; 1 line skipped (line 6: no dd/mm/yyyy date)"));
    again = ImportMeterFile(db.path(), testDataPath("meter_basic.csv"), {});
    EXPECT_EQ(again.alreadyStored, 4);
    // The readings member lists what this import adds, so it is empty here and has three entries
    // after the mixed file below.
    EXPECT_TRUE(again.readings.empty());
    EXPECT_EQ(StoredReadings(db.path()).size(), 4u);

    // The same time with another level is another reading; a reading twice in the file, in or out
    // of time order, or at the same time as a typed one of the same level, is stored once; the
    // second time it is repeated in the file, not stored before.
    AddReadings(db.path(), {{at(1, 5, 2005, 9, 0, 0), 6.3, Unclassified, {}}});
    QTemporaryDir dir;
    const QString path = WriteTestFile(dir, "mixed.csv",
                                       "\"12/03/2005\",\"08:15:00\",5.5\n"
                                       "\"01/05/2005\",\"09:00:00\",6.3\n"
                                       "\"02/05/2005\",\"09:00:00\",7.0\n"
                                       "\"03/05/2005\",\"09:00:00\",7.1\n"
                                       "\"02/05/2005\",\"09:00:00\",7.0\n"   // back in time
                                       "\"02/05/2005\",\"09:00:00\",7.0\n"); // and again
    // The 5.5 has the time of a stored reading but another level, so it is added, as are the first
    // 7.0 and the 7.1. The 6.3 equals the reading put in above, and the two later lines with 7.0
    // are the repeats.
    const ImportResult mixed = ImportMeterFile(db.path(), path, {});
    EXPECT_EQ(ImportReport(mixed),
              QStringLiteral("3 readings added, 1 already stored, 2 repeated in the file"));
    EXPECT_EQ(mixed.readings.size(), 3u);
    // Four rows from the first import, one put in by AddReadings and three from this file make
    // eight.
    EXPECT_EQ(StoredReadings(db.path()).size(), 4u + 1 + 3);
}

// Months apart in the file, as when two exports are joined: the earlier month is read back.
TEST(MeterImport, ReadingsRepeatedInTheFileAreNotStoredBefore) {
    TestDb db;
    QTemporaryDir dir;
    QByteArray twice;
    for (int pass = 0; pass < 2; ++pass)
        twice += "\"01/01/2005\",\"09:00:00\",5.5\n"
                 "\"01/06/2005\",\"09:00:00\",6.5\n"
                 "\"01/12/2005\",\"09:00:00\",7.5\n";
    // Of six readings three are distinct. The second January line follows a December one, so
    // comparing a line with its neighbour would not find the repeat. The database was empty at the
    // start, so nothing may be reported as already stored.
    const ImportResult r = ImportMeterFile(db.path(), WriteTestFile(dir, "twice.csv", twice), {});
    EXPECT_EQ(ReadingsAddedMessage(r), QStringLiteral("3 readings added, 3 repeated in the file"));
    EXPECT_EQ(StoredReadings(db.path()).size(), 3u);
}

TEST(MeterImport, HeadersAndEmptyLinesAddNothing) {
    TestDb db;
    const ImportResult r = ImportMeterFile(db.path(), testDataPath("meter_headers_only.csv"), {});
    EXPECT_EQ(r.added, 0);
    // This overload is given the count alone, so its text has no part about stored, repeated or
    // skipped lines.
    EXPECT_EQ(ReadingsAddedMessage(r.added), QStringLiteral("0 readings added"));
    EXPECT_TRUE(StoredReadings(db.path()).empty());
}

TEST(MeterImport, BadLineRefusesTheWholeFileAndStoresNothing) {
    TestDb db;
    try {
        ImportMeterFile(db.path(), testDataPath("meter_bad_level.csv"), {});
        FAIL() << "the file was accepted";
    } catch (const ImportRefused& refused) {
        EXPECT_EQ(refused.lineNumber(), 4);
        EXPECT_EQ(refused.message(), QStringLiteral("Line 4: the level \"HI\" is not a number"));
    }
    EXPECT_TRUE(StoredReadings(db.path()).empty());
    // A line before the bound is still checked: the file as a whole is wrong.
    EXPECT_THROW(ImportMeterFile(db.path(), testDataPath("meter_bad_level.csv"), after("01/01/2030 00:00")),
                 ImportRefused);
}

TEST(MeterImport, CrLfLineEndsAndByteOrderMarkAreIgnored) {
    TestDb db;
    EXPECT_EQ(ImportMeterFile(db.path(), testDataPath("meter_crlf_bom.csv"), {}).added, 2);
    const auto rows = StoredReadings(db.path());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].time, at(1, 4, 2006, 12, 5, 10));
    EXPECT_DOUBLE_EQ(rows[1].level, 9.25);

    // A BOM before a dated first line must not hide it.
    QTemporaryDir dir;
    // The mark is three bytes long. Left in place, it would push the opening quote out of the
    // first position, and the line would be skipped as one without a date, with no refusal to show
    // that a reading was lost.
    const QString path =
        WriteTestFile(dir, "bom_first.csv", "\xEF\xBB\xBF\"02/04/2006\",\"07:00:00\",4.9\r\n");
    EXPECT_EQ(ImportMeterFile(db.path(), path, {}).added, 1);
}

TEST(MeterImport, CountsBeyondSixteenBitsAndCancelStoresNothing) {
    QTemporaryDir dir;
    QByteArray content = "\"Date\",\"Time\",\"mmol/L\"\n";
    const QDateTime first = at(1, 1, 2010, 0, 0, 0);
    // Above 32767, the largest signed 16-bit value, so a count kept in such a type would not come
    // out right.
    constexpr int lines = 40000;
    // The quotes and the comma between date and time are part of the format and pass through
    // toString unchanged: i = 1 gives "01/01/2010","00:01:00",5.5. At one minute apart no two
    // readings are equal, so none is dropped as a repeat.
    for (int i = 0; i < lines; ++i)
        content += '"' + first.addSecs(i * 60).toString("dd/MM/yyyy\",\"HH:mm:ss").toLatin1() + "\",5.5\n";
    const QString path = WriteTestFile(dir, "sensor.csv", content);

    TestDb db;
    qint64 lastDone = -1, lastTotal = -1;
    ImportOptions options;
    // The callback steers the import by its result: true lets it go on, false cancels it.
    options.progress = [&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
        return true;
    };
    const ImportResult r = ImportMeterFile(db.path(), path, options);
    EXPECT_EQ(r.added, lines);
    EXPECT_EQ(ReadingsAddedMessage(r.added), QStringLiteral("40000 readings added"));
    EXPECT_EQ(lastTotal, content.size()); // bytes
    // The last report must reach the total, or a progress display would stop short of its end.
    EXPECT_EQ(lastDone, lastTotal);

    // A second, empty database is needed: with the 40000 readings already stored, added would be 0
    // even without a cancel.
    TestDb fresh;
    // Each line has 28 bytes, so the file is about 1.1 million bytes long. The first report of
    // 10000 or more cancels the import, and the readings taken in by then must not be stored. A
    // cancel is a flag in the result, not an exception.
    options.progress = [](qint64 done, qint64) { return done < 10000; };
    const ImportResult cancelled = ImportMeterFile(fresh.path(), path, options);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.added, 0);
    EXPECT_TRUE(StoredReadings(fresh.path()).empty());
}

TEST(MeterImport, LowerBoundTextAndFileChecks) {
    std::optional<QDateTime> bound;
    // Empty text is valid and means no bound: the result is true and the optional stays empty.
    // Text that is no date gives false, so a caller has to look at the return value to tell the
    // two apart.
    EXPECT_TRUE(ParseLowerBound(QString(), bound));
    EXPECT_FALSE(bound.has_value());
    EXPECT_TRUE(ParseLowerBound(QStringLiteral("12/03/2005 08:15"), bound));
    EXPECT_EQ(bound, at(12, 3, 2005, 8, 15, 0));
    EXPECT_FALSE(ParseLowerBound(QStringLiteral("yesterday"), bound));
}

// A folder or a FIFO is said to be one, not to be missing; none of them is opened.
TEST(MeterImport, PathThatIsNoRegularFileSaysWhatItIs) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("meter.fifo");
    // Opening a FIFO for reading normally waits for a writer, so an import that tried it would
    // hang. Without the pipe the path would merely be missing and the case below would test
    // something else, hence the ASSERT.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        const char* problem; // "": none
    } cases[] = {
        {QString(), "File specified does not exist!"},
        {testDataPath("no_such_meter.csv"), "File specified does not exist!"},
        {dir.path(), "is a folder, not a meter file."},
        {fifo, "is a named pipe (FIFO), not a meter file"},
        {"/dev/null", "is a device or socket, not a meter file."},
        {testDataPath("meter_basic.csv"), ""},
    };
    TestDb db;
    for (const auto& c : cases) {
        // An empty text means that there is nothing against importing the path.
        const QString problem = MeterFileProblem(c.path);
        EXPECT_TRUE(*c.problem ? problem.contains(QLatin1String(c.problem)) : problem.isEmpty())
            << c.path.toStdString() << ": " << problem.toStdString();
        // The import makes its own check of the path, so a caller that has not asked
        // MeterFileProblem first still gets a refusal.
        if (*c.problem) {
            EXPECT_THROW(ImportMeterFile(db.path(), c.path, {}), ImportRefused) << c.path.toStdString();
        }
    }
}

// Every line of a file comes out as ParseMeterLine judges it: the same reading, nothing, or the
// same refusal.
TEST(MeterImport, EachLineIsStoredAsTheLineReaderJudgesIt) {
    // The entry with \xb7 is split into two literals because a hex escape takes in all hex digits
    // that follow: written in one piece, \xb74 would be a single value too large for a char.
    // 31/12/9999 and 01/01/0001 are real dates, so it is the later check of the years that turns
    // them down.
    const char* const lines[] = {
        "\"12/03/2005\",\"08:15:00\",5.4",
        "\"12/03/2005\",\"08:15:00\",5.4,\"a comment\",caf\xe9",
        "\"29/02/2004\",\"23:59:59\",12",
        "\"29/02/2000\",\"00:00:00\",0.5",
        "\"31/12/9999\",\"23:59:59\",5.4",
        "\"01/01/0001\",\"00:00:00\",5.4",
        "\"12/03/2005\",\"08:15:00\",05.40",
        "\"12/03/2005\",\"08:15:00\",5.",
        "\"12/03/2005\",\"08:15:00\",.5",
        "\"12/03/2005\",\"08:15:00\", 5.4",
        "\"12/03/2005\",\"08:15:00\",1e1",
        "\"12/03/2005\",\"08:15:00\",123456789012345678901234567890.123",
        "\"12/03/2005\",\"08:15:00\",5.4.3",
        "\"12/03/2005\",\"08:15:00\",5\xb7"
        "4",
        "\"12/03/2005\",\"08:15:00\",",
        "\"12/03/2005\",\"08:15:00\",,5.4",
        "\"12/03/2005\",\"24:00:00\",5.4",
        "\"12/03/2005\",\"23:60:00\",5.4",
        "\"12/03/2005\",\"23:59:60\",5.4",
        "\"12/03/2005\",\"08:15\",5.4",
        "\"29/02/1900\",\"08:15:00\",5.4",
        "\"31/04/2005\",\"08:15:00\",5.4",
        "\"00/03/2005\",\"08:15:00\",5.4",
        "\"12/13/2005\",\"08:15:00\",5.4",
        "\"12/00/2005\",\"08:15:00\",5.4",
        "\"01/01/0000\",\"08:15:00\",5.4",
        "\"12/03/2005\"x,\"08:15:00\",5.4",
        "x12/03/2005\",\"08:15:00\",5.4",
        "\"12/03/2005\",x08:15:00\",5.4",
        "\"12/03/2005\",\"08:15:00x,5.4",
        "\"12/03/2005\";\"08:15:00\",5.4",
    };
    QTemporaryDir dir;
    TestDb db;
    for (const char* text : lines) {
        const QByteArray bytes(text);
        // The expected outcome comes from the line reader followed by the checks on range and
        // time. Latin-1 turns each byte into one character, so \xe9 and \xb7, which are not valid
        // UTF-8 here, reach the line reader unreplaced.
        const MeterLine expected = CheckReading(ParseMeterLine(QString::fromLatin1(bytes)), Clock::now());
        const QString path =
            WriteTestFile(dir, "line.csv", "\"Date\",\"Time\",\"mmol/L\"\r\n" + bytes + "\r\n");
        // All lines share one database, so each import is measured against the number of rows just
        // before it.
        const size_t before = StoredReadings(db.path()).size();
        try {
            const ImportResult r = ImportMeterFile(db.path(), path, {});
            EXPECT_NE(expected.kind, MeterLine::Faulty) << text;
            const auto rows = StoredReadings(db.path());
            if (expected.kind == MeterLine::Skipped) {
                EXPECT_EQ(r.added, 0) << text;
                EXPECT_EQ(rows.size(), before) << text;
                continue;
            }
            // A reading equal to one of an earlier line is stored once.
            EXPECT_EQ(r.added + r.alreadyStored, 1) << text;
            ASSERT_EQ(rows.size(), before + r.added) << text;
            // The levels are compared without tolerance, since both ways of reading must turn the
            // same text into the same double. "05.40" is also the 5.4 of the first line at the
            // same time: it counts as already stored, adds no row, and is still found here.
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const StoredReading& s) {
                return s.time == expected.time && s.level == expected.level;
            });
            ASSERT_NE(row, rows.end()) << text;
            EXPECT_EQ(row->type, 0) << text;
            EXPECT_FALSE(row->comment.isValid()) << text;
        } catch (const ImportRefused& refused) {
            EXPECT_EQ(expected.kind, MeterLine::Faulty) << text;
            EXPECT_EQ(refused.message(), QStringLiteral("Line 2: ") + expected.fault) << text;
            EXPECT_EQ(StoredReadings(db.path()).size(), before) << text;
        }
    }
}

// A bound in another zone or offset means the same instant as in UTC.
TEST(MeterImport, BoundIsAnInstantWhateverItsZone) {
    const QDateTime utc = at(12, 3, 2005, 8, 15, 0);
    ImportOptions offset;
    // The same instant, written as 09:15 at +01:00. If the import compared clock times instead of
    // instants, the bound would lie after all four readings and none would be added.
    offset.after = utc.toOffsetFromUtc(3600);
    ImportOptions local;
    local.after = utc.toLocalTime();
    ImportOptions withMilliseconds;
    // Rounded up to a whole second, this bound would become 08:15:01 and shut out the reading of
    // that second, leaving one instead of two.
    withMilliseconds.after = utc.addMSecs(999); // still before 08:15:01
    for (const ImportOptions* options : {&offset, &local, &withMilliseconds}) {
        // Each bound gets an empty database; otherwise the second import would find its readings
        // already stored and add 0.
        TestDb db;
        EXPECT_EQ(ImportMeterFile(db.path(), testDataPath("meter_basic.csv"), *options).added, 2)
            << options->after->toString(Qt::ISODateWithMs).toStdString();
    }
}

// An imported reading is refused where a typed one would be: the file is refused at its line.
TEST(MeterImport, ImportedValuesGetTheChecksOfTypedOnes) {
    // The limit of one day from now is measured against this fixed time: 06/03/2024 12:00:00 is
    // exactly a day ahead and is stored, one second more is refused.
    Clock::setNow(at(5, 3, 2024, 12, 0, 0));
    // With this header the level is read as mg/dL from the fourth column and the time from the
    // second, so 900 is accepted here although the limit in mmol/L is 50.
    const QByteArray dexcom = "Index,Timestamp (YYYY-MM-DDThh:mm:ss),Event Type,Glucose Value (mg/dL)\n";
    const struct {
        QByteArray content;
        const char* fault; // "": stored
    } cases[] = {
        {"\"05/03/2024\",\"08:00:00\",0.0", "A blood-sugar level must be from 0.1 to 50 mmol/L, so 0 is"},
        {"\"05/03/2024\",\"08:00:00\",50.1", "so 50.1 is not stored"},
        {"\"05/03/2024\",\"08:00:00\",9999", "so 9999 is not stored"},
        {"\"05/03/2024\",\"08:00:00\",50", ""},
        {"\"31/12/1899\",\"08:00:00\",5.4", "Dates before 1900 or after 2100 are not stored"},
        {"\"01/01/2101\",\"08:00:00\",5.4", "Dates before 1900 or after 2100 are not stored"},
        {"\"06/03/2024\",\"12:00:01\",5.4",
         "the reading's time, 06/03/2024 12:00:01, is more than a day from now"},
        {"\"06/03/2024\",\"12:00:00\",5.4", ""},
        // A file in mg/dL is told its level in mg/dL, as it can be found there.
        {dexcom + "1,2024-03-05T08:00:00,EGV,1000", "must be from 2 to 900 mg/dL, so 1000 is not stored"},
        {dexcom + "1,2024-03-05T08:00:00,EGV,1", "so 1 is not stored"},
        {dexcom + "1,2024-03-05T08:00:00,EGV,900", ""},
        {dexcom + "1,2024-03-07T08:00:00,EGV,100", "is more than a day from now"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        TestDb db;
        const QString path = WriteTestFile(dir, "checked.csv", c.content + "\n");
        try {
            EXPECT_EQ(ImportMeterFile(db.path(), path, {}).added, 1) << c.content.toStdString();
            // Reached when the import went through, which is right for the cases with an empty
            // fault and a failure for the others.
            EXPECT_STREQ(c.fault, "") << c.content.toStdString();
        } catch (const ImportRefused& refused) {
            // The reading under test is the last line of content, so its number is one more than
            // the line feeds before it: 1 for a bare reading, 2 below the mg/dL header.
            EXPECT_EQ(refused.lineNumber(), c.content.count('\n') + 1) << c.content.toStdString();
            // The test of *c.fault is needed because contains() is true for an empty text: without
            // it, a refused file that should have been stored would pass.
            EXPECT_TRUE(*c.fault && refused.fault().contains(QLatin1String(c.fault)))
                << refused.message().toStdString();
            EXPECT_TRUE(StoredReadings(db.path()).empty());
        }
    }
    // Gives the clock back its real time; the fixed one would otherwise stay in force for tests
    // that run later in the same process.
    Clock::setNow(std::nullopt);
}

// Every line end a meter program writes ends a line, and a refusal names the right line and
// quotes a clean, short part of it: a NUL or a bare CR used to cut or mix the message.
TEST(MeterImport, LineEndsLongLinesAndControlCharacters) {
    const QByteArray l1 = "\"12/03/2005\",\"08:00:00\",5.1", l2 = "\"12/03/2005\",\"09:00:00\",5.2",
                     l3 = "\"12/03/2005\",\"10:00:00\",5.3";
    // At 200000 characters this is well over the cap of 65536. The first 60000 of them keep a line
    // under the cap, so that line gets as far as the check of its level.
    const QByteArray huge(200000, '7');
    const struct {
        const char* what;
        QByteArray content;
        qint64 added; // when stored
        qint64 line;  // when refused
        const char* fault;
    } cases[] = {
        {"LF", l1 + "\n" + l2 + "\n" + l3 + "\n", 3, 0, ""},
        {"CR LF", l1 + "\r\n" + l2 + "\r\n\r\n" + l3, 3, 0, ""},
        {"LF CR", l1 + "\n\r" + l2 + "\n\r" + l3 + "\n\r", 3, 0, ""},
        {"bare CR", l1 + "\r" + l2 + "\r" + l3 + "\r", 3, 0, ""},
        {"bare CR, faulty third line", l1 + "\r" + l2 + "\r\"12/03/2005\",\"11:00:00\",HI\r" + l3, 0, 3,
         "the level \"HI\" is not a number"},
        {"LF CR, faulty second line", l1 + "\n\r\"12/03/2005\",\"25:00:00\",5.1\n\r", 0, 2,
         "the time \"25:00:00\""},
        {"NUL in the level", l1 + "\n\"12/03/2005\",\"11:00:00\",5" + QByteArray(1, '\0') + ".1\n", 0, 2,
         "the level \"5\\0.1\" is not a number"},
        {"escape in the time", "\"12/03/2005\",\"\x1b[31m:00\",5.1\n", 0, 1, "the time \"\\x1b[31m:00\""},
        {"long level", l1 + "\n\"12/03/2005\",\"11:00:00\"," + huge.left(60000) + "x\n", 0, 2,
         "\"777777777777777777777777777777777777777777777777777777777777...\" is not a number"},
        {"line over the cap", l1 + "\n" + l2 + "," + huge + "\n" + l3, 0, 2,
         "the line is longer than 65536 characters (\"\"12/03/2005\",\"09:00:00\",5.2,7777"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        TestDb db;
        const QString path = WriteTestFile(dir, "ends.csv", c.content);
        try {
            EXPECT_EQ(ImportMeterFile(db.path(), path, {}).added, c.added) << c.what;
            EXPECT_EQ(c.line, 0) << c.what;
        } catch (const ImportRefused& refused) {
            EXPECT_EQ(refused.lineNumber(), c.line) << c.what;
            EXPECT_TRUE(refused.fault().contains(QLatin1String(c.fault)))
                << c.what << ": " << refused.message().toStdString();
            const QString message = refused.message();
            // The limit holds for the 200000 character line too, so a fault quotes just the
            // beginning of a long text.
            EXPECT_LT(message.size(), 160) << c.what;
            EXPECT_FALSE(std::any_of(message.begin(), message.end(), [](QChar ch) {
                return ch.unicode() < 0x20;
            })) << c.what;
            EXPECT_TRUE(StoredReadings(db.path()).empty()) << c.what;
        }
    }
}

// A file written to, cut short or replaced while the import reads it is refused, and nothing of
// it is stored.
TEST(MeterImport, FileThatChangesWhileReadIsRefused) {
    // About 560000 bytes, so that the import has a good deal to read when the change strikes. The
    // readings are five minutes apart and end in March 2010, well before the one that the first
    // change appends.
    QByteArray content;
    for (int i = 0; i < 20000; ++i)
        content += '"' +
                   at(1, 1, 2010, 0, 0, 0).addSecs(i * 300).toString("dd/MM/yyyy\",\"HH:mm:ss").toLatin1() +
                   "\",5.5\n";
    // Each change strikes in its own way: the first makes the file longer, the second shorter, and
    // the third puts another file in its place under the same name.
    const std::function<void(const QString&)> changes[] = {
        [](const QString& path) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("\"01/06/2011\",\"08:00:00\",6.6\n");
        },
        [](const QString& path) { ASSERT_TRUE(QFile::resize(path, 1000)); },
        [&](const QString& path) {
            const QString other = path + ".new";
            QFile f(other);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The new file has the very same bytes, so neither its size nor its content can give
            // the replacement away.
            f.write(content);
            // Closing writes out what QFile still buffers, so the file is complete before it takes
            // the old name.
            f.close();
            // On POSIX, std::rename replaces an existing target in one step, while QFile::rename
            // refuses to overwrite one. A reader that has the old file open keeps reading the old
            // file.
            ASSERT_EQ(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()),
                      0);
        },
    };
    QTemporaryDir dir;
    for (const auto& change : changes) {
        TestDb db;
        // Written anew in each round, since the change of the round before has altered or replaced
        // it.
        const QString path = WriteTestFile(dir, "growing.csv", content);
        ImportOptions options;
        bool changed = false;
        // Makes the change once, from inside the import, after the first bytes have been read. It
        // returns true each time, so the import cannot end as cancelled and has to notice the
        // change itself.
        options.progress = [&](qint64 done, qint64) {
            if (done > 0 && !changed) {
                change(path);
                changed = true;
            }
            return true;
        };
        try {
            ImportMeterFile(db.path(), path, options);
            // Not fatal, so the remaining kinds of change are still tried.
            ADD_FAILURE() << "imported";
        } catch (const ImportRefused& refused) {
            EXPECT_TRUE(refused.message().contains("The file changed while it was read"))
                << refused.message().toStdString();
        }
        // Shows that the change was really made during the import, so the refusal above was not
        // tested on an untouched file.
        EXPECT_TRUE(changed);
        EXPECT_TRUE(StoredReadings(db.path()).empty());
    }
}

// Lines the layout skips once readings have come, and dated lines it does not take before them,
// are counted and the first named; titles and headers before the first reading are not.
TEST(MeterImport, SkippedLinesAreCountedAndTheFirstNamed) {
    TestDb db;
    QTemporaryDir dir;
    const QString file = WriteTestFile(dir, "skips.csv",
                                       "\"Meter export\",\"Serial 0042\"\n"
                                       "\"Date\",\"Time\",\"mmol/L\"\n"
                                       "\"12/03/2020\",\"08:15:00\",5.4\n"
                                       "\n"
                                       "\"31/02/2020\",\"08:15:00\",5.5\n"
                                       "\"1/3/2020\",\"09:00:00\",6.1\n"
                                       "13/03/2020,10:00:00,6.2\n"
                                       "\"13/03/2020\",\"11:00:00\",7.0\n");
    const ImportResult r = ImportMeterFile(db.path(), file, {});
    EXPECT_EQ(ReadingsAddedMessage(r),
              QStringLiteral("2 readings added; 3 lines skipped (line 5: no dd/mm/yyyy date)"));
    const QString before = WriteTestFile(dir, "before.csv",
                                         "\"Date\",\"Time\",\"mmol/L\"\n"
                                         "\"1/3/2020\",\"09:00:00\",6.1\n"
                                         "\"13/03/2020\",\"11:00:00\",7.0\n");
    TestDb other;
    EXPECT_EQ(ReadingsAddedMessage(ImportMeterFile(other.path(), before, {})),
              QStringLiteral("1 readings added; 1 line skipped (line 2: no dd/mm/yyyy date)"));
}
