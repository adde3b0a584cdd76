// Sensor and meter exports recognised by their headers: LibreView, Dexcom Clarity, Accu-Chek.
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/ReadingStore.h"
#include "exchange/MeterFormats.h"
#include "exchange/MeterImport.h"
#include "report/GlucoseMetrics.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/PrintQString.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace meterimport;

namespace {

// Takes day, month, year in the order the expected dates are written and hands them to MakeDate as
// year, month, day.
QDateTime at(int d, int m, int y, int h, int min, int s = 0) {
    return values::MakeDate(y, m, d, h, min, s);
}

// Reads the raw bytes without text mode, so byte-order marks and line ends reach the tests
// unchanged.
QByteArray fixture(const QString& name) {
    QFile f(testDataPath(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// One reading as it should be found in the store. The level is in mmol/L whatever unit the file
// used.
struct Expected {
    QDateTime time;
    double level;
    const char* comment; // nullptr: no comment stored
};

// Compares the whole store with the expected list by position, so the list must be in time order.
// The file name goes into the failure text, since one test runs through several files.
void expectStored(const QString& dbPath, const std::vector<Expected>& expected, const char* file) {
    const auto rows = StoredReadings(dbPath);
    // Ends this helper on a mismatch, which keeps the loop from indexing past the shorter list.
    ASSERT_EQ(rows.size(), expected.size()) << file;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].time, expected[i].time) << file << " row " << i;
        // Compares to within a few units in the last place, so a level rounded on import fails:
        // 112 mg/dL is 6.2167 mmol/L, not 6.2.
        EXPECT_DOUBLE_EQ(rows[i].level, expected[i].level) << file << " row " << i;
        EXPECT_EQ(rows[i].type, 0) << file;
        if (expected[i].comment)
            EXPECT_EQ(rows[i].comment.toString(), QString::fromLatin1(expected[i].comment)) << file;
        else
            EXPECT_FALSE(rows[i].comment.isValid()) << file << " row " << i;
    }
}

} // namespace

// Runs one fixture per layout and unit through ImportMeterFile, then checks the format it
// recognised, the stored rows, the notes and the report text.
TEST(MeterFormats, EachLayoutIsReadFromItsFixture) {
    const struct {
        const char* file;
        const char* format;
        std::vector<Expected> readings; // by time
        // Set for the file whose dates, 04-03 and 05-03, make sense in both orders. It needs the
        // order chosen in the options, and the import then leaves a note saying so.
        bool dateOrderNote;
    } cases[] = {
        {"libre_mmol.csv",
         "FreeStyle Libre / LibreView export",
         {{at(2, 3, 2024, 23, 45), 4.8, nullptr},
          {at(13, 3, 2024, 7, 58), 5.4, nullptr},
          {at(13, 3, 2024, 8, 13), 6.1, nullptr},
          {at(13, 3, 2024, 8, 20), 6.3, nullptr}}, // the scan; insulin and note rows hold no glucose
         false},
        {"libre_mgdl_monthday.csv",
         "FreeStyle Libre / LibreView export",
         {{at(13, 3, 2024, 23, 58), 99 / 18.016, nullptr},  // 11:58 PM
          {at(14, 3, 2024, 0, 13), 180 / 18.016, nullptr},  // 12:13 AM is just after midnight
          {at(14, 3, 2024, 12, 5), 72 / 18.016, nullptr},   // scan at 12:05 PM
          {at(14, 3, 2024, 13, 30), 40 / 18.016, nullptr}}, // "3-14-2024 1:30 PM"
         false},
        {"libre_utf16.csv",
         "FreeStyle Libre / LibreView export",
         {{at(4, 3, 2024, 22, 0), 5.9, nullptr}, {at(5, 3, 2024, 8, 0), 7.1, nullptr}},
         true},
        {"dexcom_mgdl.csv",
         "Dexcom Clarity export",
         {{at(5, 3, 2024, 14, 30), 112 / 18.016, nullptr},
          {at(5, 3, 2024, 14, 35), 2.2, "Sensor low limit"},
          {at(5, 3, 2024, 14, 40), 22.2, "Sensor high limit"},
          {at(5, 3, 2024, 14, 42, 10), 120 / 18.016, nullptr}, // the fingerstick it was calibrated with
          {at(5, 3, 2024, 14, 45), 250 / 18.016, nullptr}},
         false},
        {"accuchek_report.csv",
         "Accu-Chek report",
         {{at(4, 3, 2024, 22, 15, 30), 6.4, nullptr},
          {at(5, 3, 2024, 7, 45), 5.8, nullptr}, // "5,8" with a decimal comma
          {at(5, 3, 2024, 12, 30), 162 / 18.016, nullptr}},
         false},
    };
    for (const auto& c : cases) {
        // A new database for each file, so neither the counts nor the stored rows carry over from
        // the one before.
        TestDb db;
        ImportOptions options;
        if (c.dateOrderNote) options.dates = DateOrder::DayMonth;
        const ImportResult r = ImportMeterFile(db.path(), testDataPath(c.file), options);
        EXPECT_EQ(r.format, QString::fromLatin1(c.format)) << c.file;
        EXPECT_EQ(r.added, qint64(c.readings.size())) << c.file;
        expectStored(db.path(), c.readings, c.file);
        // Must be an ASSERT, as notes[0] is read next and does not exist when the list is empty.
        ASSERT_EQ(r.notes.size(), c.dateOrderNote ? 1 : 0) << c.file;
        if (c.dateOrderNote) {
            EXPECT_TRUE(
                r.notes[0].contains("read day-month (\"05-03-2024 08:00\" as 05 Mar 2024 08:00), as chosen"))
                << r.notes[0].toStdString();
        }
        // The report puts an article before the format name, "an" for Accu-Chek and "a" for the
        // others.
        const QString article = c.format[0] == 'A' ? "an " : "a ";
        EXPECT_TRUE(ImportReport(r).contains("\r\nRead as " + article + c.format + "."))
            << qPrintable(ImportReport(r));
        // The Clarity fixture logs one dose as well.
        EXPECT_EQ(r.doses, QLatin1String(c.file) == QLatin1String("dexcom_mgdl.csv") ? 1 : 0) << c.file;
    }
}

// Builds the same text in three more encodings and expects the two readings of the original from
// each.
TEST(MeterFormats, Utf16BigEndianAndUtf8ReadAsTheLittleEndianFile) {
    const QByteArray little = fixture("libre_utf16.csv");
    // Skips the two bytes of the byte-order mark and halves the rest to get the number of 16-bit
    // units. They are read in the host's byte order, which fits this file on a little-endian host.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(little.constData() + 2),
                                            (little.size() - 2) / 2);
    // Starts with the big-endian mark; the loop then appends the high byte of each unit before the
    // low one.
    QByteArray big = "\xFE\xFF";
    for (QChar c : text) {
        big += char(c.unicode() >> 8);
        big += char(c.unicode() & 0xFF);
    }
    QTemporaryDir dir;
    ImportOptions dayMonth;
    // Both dates in the file have a day and month of at most 12, so the order has to be given.
    dayMonth.dates = DateOrder::DayMonth;
    // In turn: UTF-16 big-endian with its mark, UTF-8 with a mark, and UTF-8 without one.
    for (const QByteArray& bytes : {big, "\xEF\xBB\xBF" + text.toUtf8(), text.toUtf8()}) {
        // With a shared database the second and third pass would find their readings already
        // stored and add 0.
        TestDb db;
        EXPECT_EQ(ImportMeterFile(db.path(), WriteTestFile(dir, "libre.csv", bytes), dayMonth).added, 2);
        expectStored(db.path(), {{at(4, 3, 2024, 22, 0), 5.9, nullptr}, {at(5, 3, 2024, 8, 0), 7.1, nullptr}},
                     "re-encoded");
    }
}

TEST(MeterFormats, LowerBoundAppliesAsInTheMeterLayout) {
    TestDb db;
    ImportOptions options;
    // The bound is exclusive. Of the fixture's four readings, the one at exactly 08:13 is left out
    // with the two before it, and 08:20 remains.
    ASSERT_TRUE(ParseLowerBound(QStringLiteral("13/03/2024 08:13"), options.after));
    EXPECT_EQ(ImportMeterFile(db.path(), testDataPath("libre_mmol.csv"), options).added, 1);
    EXPECT_EQ(StoredReadings(db.path()).at(0).time, at(13, 3, 2024, 8, 20));
}

// An import is all or nothing: each case has one bad line, some after a good one, and the store
// must stay empty.
TEST(MeterFormats, FaultyDataLineRefusesTheWholeFile) {
    const QByteArray libreHeader =
        "LibreView\n"
        "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mmol/L,"
        "Scan Glucose mmol/L\n";
    const QByteArray dexcomHeader =
        "Index,Timestamp (YYYY-MM-DDThh:mm:ss),Event Type,Glucose Value (mmol/L)\n";
    const QByteArray accuHeader = "Date;Time;Result;Unit\n";
    const struct {
        QByteArray content;
        qint64 line;
        const char* fault;
    } cases[] = {
        {libreHeader + "L,1,13-03-2024 07:58,0,5.4,\nL,1,13-03-2024 08:13,0,HI,\n", 4,
         "the historic glucose \"HI\" is not a number"},
        {libreHeader + "L,1,13-03-2024 08:20,1,,\n", 3, "the scan glucose is missing"},
        {libreHeader + "L,1,13-03-2024,0,5.4,\n", 3,
         "the device timestamp \"13-03-2024\" is not a date and time"},
        {libreHeader + "L,1,31-02-2024 08:00,0,5.4,\n", 3, "is not a date and time"},
        {libreHeader + "L,1,13-03-2024 07:58,0,5.4,\nL,1,03-14-2024 07:58,0,5.4,\n", 4,
         "both day-month (\"13-03-2024 07:58\", line 3) and month-day (\"03-14-2024 07:58\", line 4)"},
        {dexcomHeader + "1,,FirstName,\n2,2024-03-05T14:30:00,EGV,abc\n", 3,
         "the glucose value \"abc\" is not a number"},
        {dexcomHeader + "2,05-03-2024 14:30,EGV,6.1\n", 2,
         "the timestamp \"05-03-2024 14:30\" is not a date"},
        {dexcomHeader + "2,2024-03-05T14:30:00,EGV,\n", 2, "the glucose value is missing"},
        {accuHeader + "05.03.2024;07:45;5,8;mmol\n", 2, "the unit \"mmol\" is neither mmol/L nor mg/dL"},
        {accuHeader + "05.03.2024;7h45;5,8;mmol/L\n", 2, "the time \"7h45\" is not a time of day"},
        {accuHeader + "05.03.2024;07:45;HI;mg/dL\n", 2, "the result \"HI\" is not a number"},
        {accuHeader + "05.03.2024;07:45\n", 2, "too few fields"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        TestDb db;
        try {
            ImportMeterFile(db.path(), WriteTestFile(dir, "bad.csv", c.content), {});
            // Reached when the import did not throw; without it an accepted faulty file would go
            // unnoticed as far as the refusal is concerned.
            ADD_FAILURE() << "accepted: " << c.content.toStdString();
        } catch (const ImportRefused& refused) {
            EXPECT_EQ(refused.lineNumber(), c.line) << c.content.toStdString();
            EXPECT_TRUE(refused.fault().contains(QString::fromUtf8(c.fault)))
                << refused.message().toStdString();
        }
        // Outside the try block, so it is checked after the refusal: good lines ahead of the bad
        // one must not have been kept.
        EXPECT_TRUE(StoredReadings(db.path()).empty());
    }
}

// Covers both sides of the line between a foreign file, which is refused, and a file of the
// meter's own without usable readings, which is imported with 0 added.
TEST(MeterFormats, FileInNoKnownLayoutIsRefusedNamingTheLayouts) {
    QTemporaryDir dir;
    // Dated lines in a layout not understood: they used to vanish as "0 readings added". What the
    // file looks like is named where it can be told.
    const struct {
        QByteArray content;
        const char* looksLike; // nullptr: nothing known
    } cases[] = {
        {"Datum;Zeit;Wert\n05.03.2024;07:45;5,8\n", nullptr},
        {"Gerät,Seriennummer,Gerätezeitstempel,Aufzeichnungstyp,Glukosewert-Verlauf mmol/L\n"
         "FreeStyle LibreLink,1,13-03-2024 07:58,0,5.4\n",
         "it looks like a LibreView export in a language or version not read yet (its header has 5 columns)"},
        {"id,when,value\n1,2024-03-05 14:30,6.1\n", nullptr},
        // Another app's export, whose quoted first field looks like the meter's own.
        {"\"Dato\",\"Tid\",\"Mærker\",\"Blodsukkermåling (mg/dL)\"\n\"7. aug. "
         "2017\",\"21.53.24\",\"\",\"145\"\n",
         "it looks like a mySugr export in a language not read yet"},
        {"[{\"id\": 1, \"level\": 5.4}]", "it looks like a JSON file, but neither Nightscout"},
    };
    for (const auto& c : cases) {
        TestDb db;
        try {
            ImportMeterFile(db.path(), WriteTestFile(dir, "other.csv", c.content), {});
            ADD_FAILURE() << "accepted: " << c.content.toStdString();
        } catch (const ImportRefused& refused) {
            EXPECT_EQ(refused.lineNumber(), 0);
            // A recognised resemblance has its own wording, while the rest get the general message
            // unchanged. Either way the text must name the eight layouts that can be read, as the
            // loop below checks.
            if (c.looksLike) {
                EXPECT_TRUE(refused.message().contains(QString::fromUtf8(c.looksLike)))
                    << qPrintable(refused.message());
            } else {
                EXPECT_EQ(refused.message(), UnrecognisedFileMessage());
            }
            for (const char* name : {"FreeStyle Libre / LibreView", "Dexcom Clarity", "Accu-Chek",
                                     "meter's own", "xDrip+", "mySugr", "Nightscout", "Tidepool"})
                EXPECT_TRUE(refused.message().contains(QString::fromLatin1(name))) << name;
        }
    }
    // A file of the meter's own lines without a reading is "0 readings added": slash dates in its
    // first field are its own, skipped as before.
    for (const QByteArray& content :
         {QByteArray(), fixture("meter_headers_only.csv"), QByteArray("\"5/3/2005\",\"07:00:00\",4.4\n")}) {
        // No try block here: a refusal would escape the loop and fail the test.
        TestDb db;
        EXPECT_EQ(ImportMeterFile(db.path(), WriteTestFile(dir, "own.csv", content), {}).added, 0)
            << content.toStdString();
    }
}

// Files that used to be "0 readings added": text in no layout, binary data, and UTF-16 without a
// byte-order mark, whose every other byte is a zero.
TEST(MeterFormats, FileThatIsNoMeterExportIsRefused) {
    // The meter's own layout, re-encoded below, so it is the encoding and not the content that
    // gets the file refused.
    const QByteArray meter = fixture("meter_basic.csv");
    QByteArray little, big;
    // Putting a zero after or before a byte gives UTF-16 for ASCII text, and no byte-order mark is
    // written in front.
    for (char c : meter) {
        little += c;
        little += '\0';
        big += '\0';
        big += c;
    }
    // Noise from a linear congruential generator with a fixed seed, so the bytes are the same on
    // each run. The 32-bit product wraps by design, and the top byte is taken because the low bits
    // of such a generator repeat after short periods.
    QByteArray garbage;
    quint32 seed = 12345;
    for (int i = 0; i < 8192; ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage += char(seed >> 24);
    }
    // The last two cases are readable text: prose, and meter lines without the quotes that the
    // meter's layout has around date and time. In the binary case "\x7f" is a literal of its own,
    // since the E that follows would otherwise be taken as another hex digit.
    const struct {
        const char* what;
        QByteArray content;
        const char* why;
    } cases[] = {
        {"UTF-16LE without a mark", little, "UTF-16 text without a byte-order mark"},
        {"UTF-16BE without a mark", big, "UTF-16 text without a byte-order mark"},
        {"binary", garbage, "binary data"},
        {"binary with a line end",
         "\x7f"
         "ELF\x02\x01\x01\0\0\n\0\0",
         "binary data"},
        {"prose", "Dear diary,\nno readings today.\n", "no layout that can be imported"},
        {"unquoted meter lines", "12/03/2005,08:15:00,5.4\n", "no layout that can be imported"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        TestDb db;
        try {
            ImportMeterFile(db.path(), WriteTestFile(dir, "not.csv", c.content), {});
            ADD_FAILURE() << "accepted: " << c.what;
        } catch (const ImportRefused& refused) {
            EXPECT_EQ(refused.lineNumber(), 0) << c.what;
            // The common opening tells these refusals apart from those tied to a line, which begin
            // with "Line" and its number.
            EXPECT_TRUE(refused.message().startsWith("The file is not a meter export: ")) << c.what;
            EXPECT_TRUE(refused.message().contains(QLatin1String(c.why))) << refused.message().toStdString();
        }
        EXPECT_TRUE(StoredReadings(db.path()).empty()) << c.what;
    }
}

TEST(MeterFormats, ForeignDatesAndUnitConversion) {
    // A slash date in the first field is the meter's own, with one or two digits for day and
    // month. The same date in a later field is foreign, as are dates with dots or dashes. Three
    // numbers joined by dots, as in "version 1.2.3", are not enough to make a date.
    const struct {
        const char* line;
        bool foreign;
    } lines[] = {
        {"\"12/03/2005\",\"08:15:00\",5.4", false},
        {"\"5/3/2005\",\"07:00:00\",4.4", false},
        {"\"Meter export\",\"Serial 0042\"", false},
        {"x,12/03/2005", true},
        {"05.03.2024;07:45;5,8", true},
        {"1,2024-03-05T14:30:00,EGV,112", true},
        {"L,1,13-03-2024 07:58,0,5.4", true},
        {"version 1.2.3", false},
    };
    for (const auto& l : lines)
        EXPECT_EQ(HoldsForeignDate(QString::fromLatin1(l.line)), l.foreign) << l.line;

    // Converted, not rounded: each level shows as the whole number it was read as.
    EXPECT_DOUBLE_EQ(MmolOf(18.016, GlucoseUnit::MgPerDl), 1.0);
    // The pairs 69 and 70, 180 and 181, 250 and 251 lie on both sides of a band edge, where being
    // off by one changes the band. Rounded to one decimal, 69 mg/dL would be 3.8 mmol/L and come
    // back as 68.
    for (int mgdl : {40, 54, 69, 70, 99, 180, 181, 250, 251, 400}) {
        EXPECT_DOUBLE_EQ(MmolOf(mgdl, GlucoseUnit::MgPerDl), mgdl / 18.016) << mgdl;
        EXPECT_EQ(ShownGlucose(MmolOf(mgdl, GlucoseUnit::MgPerDl), GlucoseUnit::MgPerDl), mgdl) << mgdl;
    }
}

// 181 mg/dL was stored as 10.0 mmol/L, shown as 180 and counted in range. Stored as read, it is
// above 180 in mg/dL and in range in mmol/L, where it shows as 10.0; and a reading an earlier
// import stored to one decimal is still the same reading.
TEST(MeterFormats, MgDlLevelsAreStoredAsReadAndBandedAsShown) {
    QTemporaryDir dir;
    const QString file = WriteTestFile(
        dir, "libre.csv",
        "Glucose Data,Generated on,03-14-2024 9:00 AM\n"
        "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL,Scan Glucose mg/dL\n"
        "FreeStyle LibreLink,1,03-13-2024 08:00 AM,0,180,\n"
        "FreeStyle LibreLink,1,03-13-2024 08:15 AM,0,181,\n"
        "FreeStyle LibreLink,1,03-13-2024 08:30 AM,0,99,\n");
    TestDb db;
    // 99 / 18.016 is 5.495, which the earlier rounding made 5.5. The import has to match the two
    // by time and rounded level, or the reading would be stored twice.
    AddReadings(db.path(), {{at(13, 3, 2024, 8, 30), 5.5, Unclassified, {}}}); // 99 as imported before
    const ImportResult r = ImportMeterFile(db.path(), file, {});
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.alreadyStored, 1);
    const auto rows = StoredReadings(db.path());
    ASSERT_EQ(rows.size(), 3u);
    // Rows come by time, so index 1 is the 08:15 reading. Its full value, about 10.047, is what
    // keeps it above 180 in mg/dL.
    EXPECT_DOUBLE_EQ(rows[1].level, 181 / 18.016);
    // A second run of the same file finds its three readings stored, the 5.5 one included.
    EXPECT_EQ(ImportMeterFile(db.path(), file, {}).alreadyStored, 3);

    // Runs the summary over the same database with the given options and joins its lines, so that
    // the checks below can match neighbouring lines with "\n" around them.
    const auto summary = [&](const GlucoseOptions& options) {
        LineListModel list;
        GlucoseSummary({db.path(), {}, {}, {}, options}, list);
        QStringList lines;
        for (int i = 0; i < list.count(); ++i)
            lines << list.text(i);
        return lines.join("\n");
    };
    const QString mg = summary({GlucoseUnit::MgPerDl, TargetGroup::Type1And2, {}});
    // Of the three readings 99 and 180 are in range, 2/3 or 66.7%, and 181 falls in the next band.
    EXPECT_TRUE(mg.contains("\n70 to 180 (in range)\t66.7%\tover 70%\n181 to 250\t33.3%\n"))
        << qPrintable(mg);
    // The default options show mmol/L, where 10.047 reads as 10.0 and counts in range with the
    // other two.
    const QString mmol = summary({});
    EXPECT_TRUE(mmol.contains("\n3.9 to 10.0 (in range)\t100.0%\tover 70%\n")) << qPrintable(mmol);
}

namespace {

const QByteArray libreTitle = "Glucose Data,Generated on,14-03-2024 10:12 UTC,Generated by,Test Patient\n";
// Nine columns. A row must have nine fields too, which is how an unquoted decimal comma is
// noticed.
const QByteArray libreColumns =
    "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mmol/L,Scan Glucose mmol/L,"
    "Rapid-Acting Insulin (units),Carbohydrates (grams),Strip Glucose mmol/L\n";

// The refusal of a file, or "" when it was imported.
QString refusal(const QString& db, const QString& file, const ImportOptions& options = {}) {
    // Turns only ImportRefused into text; an exception of another type passes through and fails
    // the calling test.
    try {
        ImportMeterFile(db, file, options);
        return {};
    } catch (const ImportRefused& refused) {
        return refused.message();
    }
}

} // namespace

// Carbohydrate meets the bounds of a typed meal quantity; decimal commas and cells that are no
// plain number refuse the file rather than being read as other numbers.
TEST(MeterFormats, LoggedAmountsAreCheckedAsTypedOnesAndNeverMisread) {
    const QByteArray reading = "L,1,13-03-2024 07:58,0,5.4,,,,\n";
    // Both bounds are tried: 5000 g passes and 5001 g does not, and 0.001 g is under the smallest
    // amount stored. An unquoted 5,4 splits into two cells and would read as a historic 5 and a
    // scan 4; the tenth field gives it away. In quotes it stays one cell and is accepted.
    const struct {
        QByteArray row;
        const char* refused; // nullptr: imported
    } cases[] = {
        {"L,1,13-03-2024 08:05,5,,,,5000,\n", nullptr},
        {"L,1,13-03-2024 08:05,5,,,,5001,\n",
         "Line 4: A food quantity must be above 0 and at most 5,000 g, so 5001 g"},
        {"L,1,13-03-2024 08:05,5,,,,99999,\n", "Line 4: A food quantity must be above 0 and at most 5,000 g"},
        {"L,1,13-03-2024 08:05,5,,,,1e23,\n", "Line 4: the carbohydrate \"1e23\" is not a number"},
        {"L,1,13-03-2024 08:05,5,,,,0.001,\n",
         "Line 4: Carbohydrate of less than 0.1 g is not stored (0.001 g)"},
        {"L,1,13-03-2024 08:05,5,,,,\"45,5\",\n", nullptr},
        {"L,1,13-03-2024 08:05,5,,,,45,5,\n", "Line 4: the line has 10 fields, the header 9"},
        {"L,1,13-03-2024 08:10,0,5,4,,,,\n", "Line 4: the line has 10 fields, the header 9"},
        {"L,1,13-03-2024 08:10,0,12,7,,,,\n", "Line 4: the line has 10 fields, the header 9"},
        {"L,1,13-03-2024 08:10,4,,,6,5,,\n", "Line 4: the line has 10 fields, the header 9"},
        {"L,1,13-03-2024 08:10,0,\"5,4\",,,,\n", nullptr},
        {"L,1,13-03-2024 08:10,0,5.4.1,,,,\n", "Line 4: the historic glucose \"5.4.1\" is not a number"},
        {"L,1,13-03-2024 08:10,4,,,-6,,\n", "Line 4: the rapid-acting insulin \"-6\" is not a number"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        TestDb db;
        const QString file = WriteTestFile(dir, "libre.csv", libreTitle + libreColumns + reading + c.row);
        const QString why = refusal(db.path(), file);
        if (!c.refused) {
            // An empty text means the file went in, so on failure the unexpected refusal is
            // printed.
            EXPECT_EQ(why, QString()) << c.row.toStdString();
            continue;
        }
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.refused)))
            << c.row.toStdString() << ": " << qPrintable(why);
        EXPECT_TRUE(StoredReadings(db.path()).empty());
    }
    TestDb db;
    ImportMeterFile(db.path(),
                    WriteTestFile(dir, "libre.csv",
                                  libreTitle + libreColumns + "L,1,13-03-2024 08:10,0,\"5,4\",,,\"45,5\",\n"),
                    {});
    // Being accepted is not enough: "5,4" in quotes must be stored as 5.4, not cut to 5 or joined
    // to 54.
    EXPECT_DOUBLE_EQ(StoredReadings(db.path()).at(0).level, 5.4);
}

// Strip readings are meter readings; every other row kind left out is counted with its reason.
TEST(MeterFormats, StripReadingsAreKeptAndLeftOutRowsNamed) {
    QTemporaryDir dir;
    TestDb db;
    const QString file = WriteTestFile(dir, "libre.csv",
                                       libreTitle + libreColumns +
                                           "L,1,13-03-2024 07:58,0,5.4,,,,\n"
                                           "L,1,13-03-2024 08:00,1,,5.6,,,\n"
                                           "L,1,13-03-2024 08:02,2,,,,,5.9\n"
                                           "L,1,13-03-2024 08:03,4,,,3,,\n"
                                           "L,1,13-03-2024 08:04,3,,,,,\n"
                                           "L,1,13-03-2024 08:05,6,,,,,\n"
                                           "L,1,13-03-2024 08:06,6,,,,,\n"
                                           "L,1,13-03-2024 08:07,5,,,,,\n");
    const ImportResult r = ImportMeterFile(db.path(), file, {});
    EXPECT_EQ(
        ReadingsAddedMessage(r),
        QStringLiteral("3 readings and 1 dose added; 1 line skipped (line 7: record type 3 (ketone): ketones "
                       "are not kept); 2 lines skipped (line 8: record type 6 (note): notes are not kept); 1 "
                       "line skipped (line 10: record type 5 (food) without grams)"));
    auto store = store::Database::open(db.path());
    // Reads through ReadingStore, as the source of each reading is checked here: record types 0, 1
    // and 2 become sensor history, sensor scan and meter strip.
    const auto readings = diary::ReadingStore(*store).between(QDate(2024, 3, 13), QDate(2024, 3, 14));
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_EQ(readings[0].source, types::SensorHistory);
    EXPECT_EQ(readings[1].source, types::SensorScan);
    EXPECT_EQ(readings[2].source, types::MeterStrip);
    EXPECT_DOUBLE_EQ(readings[2].mmol, 5.9);

    // Without a Strip Glucose column a strip row is refused, not dropped.
    const QString noStrip = WriteTestFile(dir, "nostrip.csv",
                                          "x\nDevice,Serial Number,Device Timestamp,Record Type,Historic "
                                          "Glucose mmol/L\nL,1,13-03-2024 08:02,2,\n");
    EXPECT_EQ(refusal(db.path(), noStrip),
              QStringLiteral("Line 3: a strip reading, but the file has no Strip Glucose column"));
}

// Without a day above 12, the title's date, readings 15 minutes apart across midnight, or a
// 12-hour clock settle the order; a file that settles nothing is refused until it is chosen.
TEST(MeterFormats, DateOrderIsSettledByTheFileOrChosen) {
    const QByteArray columns = "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mg/dL\n";
    // Read month-day, the first two rows are 1 April 23:53 and 2 April 00:08, 15 minutes apart.
    // Read day-month they would be 4 January and 4 February. That gap is what settles the order.
    const QByteArray acrossMidnight = "L,1,04-01-2021 23:53,0,100\nL,1,04-02-2021 00:08,0,110\n"
                                      "L,1,04-02-2021 00:23,0,120\n";
    // Both rows share one date, so they are 15 minutes apart in either order and the spacing says
    // nothing.
    const QByteArray sameDay = "L,1,04-01-2021 10:00,0,100\nL,1,04-01-2021 10:15,0,110\n";
    // Each clue is tried alone, then together, then in conflict. A title of 26-04 can only be
    // day-month, so 04-01 becomes 4 January; against the midnight rows, which say month-day,
    // neither wins and the file is refused as open. With 04-04 both orders give the same day, so
    // there is nothing to ask or to note.
    const struct {
        const char* what;
        QByteArray content;
        std::optional<DateOrder> chosen;
        QDate firstDay; // invalid: refused as open
        const char* why;
    } cases[] = {
        {"US export",
         "Glucose Data,Generated on 04-26-2021\n" + columns +
             "L,1,04-01-2021 11:53 PM,0,100\nL,1,04-02-2021 12:08 AM,0,110\n",
         {},
         QDate(2021, 4, 1),
         "as the title's date, \"04-26-2021\" and the 15-minute spacing of the sensor readings show."},
        {"title alone",
         "Glucose Data,Generated on 26-04-2021\n" + columns + sameDay,
         {},
         QDate(2021, 1, 4),
         "as the title's date, \"26-04-2021\" shows."},
        {"spacing alone",
         "Glucose Data\n" + columns + acrossMidnight,
         {},
         QDate(2021, 4, 1),
         "as the 15-minute spacing of the sensor readings shows."},
        {"12-hour clock alone",
         "Glucose Data\n" + columns + "L,1,04-01-2021 10:00 AM,0,100\n",
         {},
         QDate(2021, 4, 1),
         "as the 12-hour clock (AM/PM) of US exports shows."},
        {"title against spacing", "Generated on 26-04-2021\n" + columns + acrossMidnight, {}, {}, nullptr},
        {"nothing", "Glucose Data\n" + columns + sameDay, {}, {}, nullptr},
        {"nothing, chosen", "Glucose Data\n" + columns + sameDay, DateOrder::MonthDay, QDate(2021, 4, 1),
         "as chosen."},
        {"day and month alike",
         "Glucose Data\n" + columns + "L,1,04-04-2021 10:00,0,100\n",
         {},
         QDate(2021, 4, 4),
         nullptr},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        TestDb db;
        ImportOptions options;
        // Left empty, the option lets the file settle its own order.
        options.dates = c.chosen;
        const QString file = WriteTestFile(dir, "libre.csv", c.content);
        if (!c.firstDay.isValid()) {
            try {
                ImportMeterFile(db.path(), file, options);
                ADD_FAILURE() << "imported: " << c.what;
            } catch (const DateOrderOpen& open) {
                // The exception carries both readings of the first timestamp, so a caller can
                // offer the choice: 04-01 is 4 January as day-month and 1 April as month-day.
                EXPECT_TRUE(open.message().contains("\" is 04 Jan 2021 ")) << qPrintable(open.message());
                EXPECT_EQ(open.asMonthDay.date(), QDate(2021, 4, 1)) << c.what;
            }
            continue;
        }
        const ImportResult r = ImportMeterFile(db.path(), file, options);
        EXPECT_EQ(StoredReadings(db.path()).at(0).time.date(), c.firstDay) << c.what;
        if (c.why) {
            // An order settled by a clue or by choice leaves exactly one note, whose ending gives
            // the reason. It is asserted first because notes[0] is read next.
            ASSERT_EQ(r.notes.size(), 1) << c.what;
            EXPECT_TRUE(r.notes[0].endsWith(QString::fromUtf8(c.why))) << qPrintable(r.notes[0]);
        } else {
            EXPECT_TRUE(r.notes.isEmpty()) << c.what;
        }
    }
}
