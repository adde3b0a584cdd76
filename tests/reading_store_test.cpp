// The readings gateway: what a batch adds and what it finds stored already, the offset kept beside
// the wall clock (the repeated autumn hour included), and where each reading came from.
#include "base/Values.h"
#include "diary/ReadingStore.h"
#include "diary/Readings.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/TestDb.h"

#include <QSet>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>

namespace {

using values::MakeDate;

// The offset is in minutes ahead of UTC: 60 stands for British summer time, 0 for winter. Only the
// fields set here matter to the tests; the id and the change stamp are read back from the store
// afterwards.
diary::Reading At(const QDateTime& time, int offset, double mmol) {
    diary::Reading r;
    r.time = time;
    r.utcOffset = offset;
    r.mmol = mmol;
    r.source = types::MeterStrip;
    return r;
}

// Reads through a connection of its own, so a test sees what is really in the file rather than the
// state of the object that wrote it. The end day is exclusive: 3 June alone is asked for as 3 June
// to 4 June. The defaults span every date these tests use, and callers rely on the readings coming
// back in wall clock order.
std::vector<diary::Reading> Stored(const QString& path, const QDate& first = QDate(1900, 1, 1),
                                   const QDate& dayAfterLast = QDate(2100, 1, 1)) {
    auto db = store::Database::open(path);
    return diary::ReadingStore(*db).between(first, dayAfterLast);
}

// This machine's zone for one test.
class Zone {
  public:
    // Both members are read from the environment in the initialiser list, before the body
    // overwrites TZ. The C library keeps its own copy of the zone, so tzset() has to follow each
    // change of the variable.
    explicit Zone(const char* zone) : before_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // Puts the zone back even when an ASSERT leaves the test early, so later tests in the same
    // process don't run in London time. A variable that was not set is removed again, because an
    // empty TZ is not the same as none.
    ~Zone() {
        if (had_)
            qputenv("TZ", before_);
        else
            qunsetenv("TZ");
        tzset();
    }

  private:
    QByteArray before_;
    // qgetenv gives an empty array both for an unset and for an empty variable, so this flag is
    // needed to tell the two apart.
    bool had_;
};

} // namespace

TEST(ReadingStore, ABatchAddsWhatIsNotStoredAndCountsWhatIs) {
    TestDb t;
    const QDateTime eight = MakeDate(2024, 6, 3, 8, 0);
    auto db = store::Database::open(t.path());
    diary::ReadingStore gateway(*db);
    // Stored on its own first, so that the last entry of the batch below meets a reading from an
    // earlier call.
    ASSERT_EQ(gateway.add({At(eight.addDays(-1), 60, 4.4)}).added, 1);

    const diary::AddResult r = gateway.add({
        At(eight, 60, 5.4), At(eight.addSecs(600), 60, 6.0),
        At(eight, 60, 5.4),             // twice in the batch, out of time order
        At(eight, 0, 5.4),              // the same wall clock at another offset: another moment
        At(eight, 60, 5.5),             // another level
        At(eight.addDays(-1), 60, 4.4), // stored before
    });
    // Of the six entries, 08:00 at 5.4, 08:10 at 6.0, 08:00 at offset 0 and 08:00 at 5.5 are new.
    // The repeated 08:00 at 5.4 and the reading of the day before make up the two already stored,
    // so a duplicate inside the batch counts like one in the database.
    EXPECT_EQ(r.added, 4);
    EXPECT_EQ(r.alreadyStored, 2);
    ASSERT_EQ(r.records.size(), 4u);
    // A set drops repeats, so four ids in it mean that the four records have four different ids;
    // the null id is ruled out separately.
    QSet<QUuid> ids;
    for (const diary::RecordStamp& s : r.records)
        ids.insert(s.id);
    EXPECT_EQ(ids.size(), 4);
    EXPECT_FALSE(ids.contains(QUuid()));

    // The range covers 3 June only, which leaves out the reading of 2 June stored first: four
    // readings, exactly those the batch added.
    const std::vector<diary::Reading> day = gateway.between(eight.date(), eight.date().addDays(1));
    ASSERT_EQ(day.size(), 4u);
    for (const diary::Reading& s : day) {
        EXPECT_TRUE(ids.contains(s.id));
        // One batch shares one change stamp, so comparing with the first record is enough.
        EXPECT_EQ(s.changedAt, r.records[0].changedAt);
        EXPECT_EQ(s.source, types::MeterStrip);
    }
    EXPECT_EQ(day.back().time, eight.addSecs(600));
    EXPECT_EQ(gateway.byId(day.back().id)->mmol, 6.0);
    EXPECT_EQ(gateway.add({}, false).added, 0);
    // This reading of 4 June is not in the store yet, so the empty records come from the false
    // argument and not from a batch that had nothing to add.
    EXPECT_TRUE(gateway.add({At(eight.addDays(1), 60, 7.0)}, false).records.empty());
}

// A sensor writes every quarter hour through the autumn change: the repeated hour holds genuine
// readings at the same wall clock, which only the offset tells apart.
TEST(ReadingStore, TheRepeatedAutumnHourIsStoredTwiceWithEachOffset) {
    // Must stand before the import and the typed readings, since their offsets are worked out from
    // the machine's zone. It lasts to the end of the test.
    const Zone london("Europe/London"); // the clocks go back at 02:00 on 27/10/2024
    TestDb t;
    QTemporaryDir dir;
    // The rows are in true time order, so the wall clock jumps back from 01:45 to 01:15 at the
    // fourth row. Both 01:15 rows hold 5.1: without an offset the second would pass for a
    // duplicate and only five would be added.
    const QString file = WriteTestFile(dir, "autumn.csv",
                                       "\"27/10/2024\",\"00:45:00\",5.0\n"
                                       "\"27/10/2024\",\"01:15:00\",5.1\n"
                                       "\"27/10/2024\",\"01:45:00\",5.2\n"
                                       "\"27/10/2024\",\"01:15:00\",5.1\n"
                                       "\"27/10/2024\",\"01:45:00\",5.3\n"
                                       "\"27/10/2024\",\"02:15:00\",5.4\n");
    const meterimport::ImportResult first = meterimport::ImportMeterFile(t.path(), file, {});
    EXPECT_EQ(first.added, 6);
    EXPECT_EQ(first.alreadyStored, 0);
    std::vector<int> offsets;
    for (const diary::Reading& r : Stored(t.path()))
        offsets.push_back(r.utcOffset);
    EXPECT_EQ(offsets, (std::vector<int>{60, 60, 0, 60, 0, 0})); // by wall clock: 00:45, 01:15 twice, ...

    // The same file read again has to arrive at the same offsets, or the rows of the repeated hour
    // would look new and be stored a second time.
    const meterimport::ImportResult again = meterimport::ImportMeterFile(t.path(), file, {});
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.alreadyStored, 6);

    // A typed reading takes the zone's offset at its time: summer time in June, none in winter.
    diary::Readings(t.path()).add({6.1, MakeDate(2024, 6, 3, 8, 0), 0, {}});
    diary::Readings(t.path()).add({6.2, MakeDate(2024, 12, 3, 8, 0), 0, {}});
    // One day each, so the October readings imported above stay out of both lists.
    const std::vector<diary::Reading> june = Stored(t.path(), QDate(2024, 6, 3), QDate(2024, 6, 4));
    const std::vector<diary::Reading> december = Stored(t.path(), QDate(2024, 12, 3), QDate(2024, 12, 4));
    ASSERT_EQ(june.size(), 1u);
    ASSERT_EQ(december.size(), 1u);
    EXPECT_EQ(june[0].utcOffset, 60);
    EXPECT_EQ(december[0].utcOffset, 0);
    EXPECT_EQ(june[0].source, types::TypedIn);
}

TEST(ReadingStore, EachReadingKeepsWhereItCameFrom) {
    // The record type decides the source here: 0 is sensor history, 1 a scan, 2 a strip. Each type
    // carries its level in a different column, and the last row returns to type 0 to show that the
    // source is taken row by row.
    const QByteArray libre =
        "Glucose Data,Generated on,14-03-2024 10:12 UTC,Generated by,Test Patient\n"
        "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mmol/L,Scan Glucose mmol/L,"
        "Strip Glucose mmol/L\n"
        "FreeStyle LibreLink,X1,13-03-2024 07:58,0,5.4,,\n"
        "FreeStyle LibreLink,X1,13-03-2024 08:05,1,,5.9,\n"
        "FreeStyle LibreLink,X1,13-03-2024 08:10,2,,,6.2\n"
        "FreeStyle LibreLink,X1,13-03-2024 08:13,0,6.1,,\n";
    // An EGV row is the sensor's own value, while a calibration is a level entered from a strip,
    // so one file gives two sources.
    const QByteArray dexcom =
        "Index,Timestamp (YYYY-MM-DDThh:mm:ss),Event Type,Event Subtype,Glucose Value (mg/dL)\n"
        "1,2024-03-05T14:30:00,EGV,,112\n"
        "2,2024-03-05T14:32:00,Calibration,,120\n";
    const QByteArray meter = "\"12/03/2005\",\"08:15:00\",5.4,\"\"\n";
    // Semicolons separate the fields because the level is written with a decimal comma.
    const QByteArray accuChek = "Date;Time;Result;Unit\n05.03.2024;07:45;5,8;mmol/L\n";
    const struct {
        const char* name;
        QByteArray content;
        std::vector<int> sources; // in time order
    } cases[] = {
        {"libre.csv",
         libre,
         {types::SensorHistory, types::SensorScan, types::MeterStrip, types::SensorHistory}},
        {"dexcom.csv", dexcom, {types::SensorHistory, types::MeterStrip}},
        {"meter.csv", meter, {types::MeterStrip}},
        {"accuchek.csv", accuChek, {types::MeterStrip}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        // A fresh database for each file, so the sources read back belong to that file alone.
        TestDb t;
        meterimport::ImportMeterFile(t.path(), WriteTestFile(dir, c.name, c.content), {});
        std::vector<int> sources;
        // A reading stored without a source shows as -1 in the list instead of being dropped, so
        // the comparison fails at its place.
        for (const diary::Reading& r : Stored(t.path()))
            sources.push_back(r.source.value_or(-1));
        EXPECT_EQ(sources, c.sources) << c.name;
    }
}
