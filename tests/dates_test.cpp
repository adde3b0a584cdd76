// One reading of dates for every layer: the texts and day counts on which the store's, the
// values' and the meter layouts' own readers once gave different answers now give the values'.
#include "base/Clock.h"
#include "base/Values.h"
#include "exchange/MeterFormats.h"
#include "store/Database.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

using values::MakeDate;

namespace {

// What the store's Cdate() makes of a text or a number, as a date value (invalid: refused).
QDateTime Cdate(store::Database& db, const QVariant& argument) {
    // SQLite has no Cdate of its own, so the statement has to be prepared on the store's
    // connection, where the function is known.
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db.handle(), "SELECT Cdate(?1)", -1, &stmt, nullptr), SQLITE_OK);
    // A double is bound as a number, so that Cdate sees a day count and not its digits as text.
    if (argument.typeId() == QMetaType::Double) {
        sqlite3_bind_double(stmt, 1, argument.toDouble());
    } else {
        const QByteArray text = argument.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite take a copy. It is needed because the byte array is gone
        // at the closing brace, before the statement runs.
        sqlite3_bind_text(stmt, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    QDateTime result;
    // An error in the step or a result that is not text leaves the date invalid, which the tests
    // read as refused.
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) == SQLITE_TEXT) {
        const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        const QDateTime read = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (read.isValid()) result = MakeDate(read.date(), read.time());
    }
    // A statement still open would keep SQLite from closing the connection.
    sqlite3_finalize(stmt);
    return result;
}

// A value put into a date field, as the field reads back (invalid: refused).
QDateTime StoredAs(store::Database& db, const QVariant& value) {
    // The recordset is only there to add to, so a query for a number that no row is expected to
    // have is enough.
    auto rs = db.openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    try {
        rs->addNew();
        rs->setValue(rs->fieldIndex(QStringLiteral("ReadingTime")), value);
        rs->setValue(rs->fieldIndex(QStringLiteral("BloodSugerLevel")), 5.0);
        rs->update();
    } catch (const store::DbError&) {
        return {};
    }
    // The highest number comes first, which is the row just added.
    auto back = db.openRecordset(QStringLiteral("Select * from BloodSugarLevels order by BloodSugerNo desc"));
    const QDateTime when = back->value(QStringLiteral("ReadingTime")).toDateTime();
    // The value has to be read before its row goes. Deleting it leaves the table as it was for the
    // next case.
    back->deleteCurrent();
    return when;
}

} // namespace

TEST(OneDateReader, TextsTheOldCopiesDisagreedOnReadAsTheValuesReadThem) {
    // "5/3" has no year and takes that of the clock, so the clock is held in 2006 to give
    // 05/03/2006 whenever the test runs.
    Clock::setNow(MakeDate(2006, 7, 1, 9, 0));
    const QDateTime none;
    // A name cut short is not always taken: "sept" is read, "Marc" is refused. A time alone falls
    // on 30/12/1899, the day that counts as zero.
    const struct {
        const char* text;
        QDateTime expected;
        const char* before; // what the store's own reader did
    } cases[] = {
        {"05/Marc/2005", none, "any start of a month name"},
        {"05/sept/2005", MakeDate(2005, 9, 5), "the same"},
        {"05.03.2005", none, "dots as separators"},
        {"5 March 2005", MakeDate(2005, 3, 5), "refused blanks between the parts"},
        {" 5/ 3/ 2005", MakeDate(2005, 3, 5), "refused"},
        {"5/3", MakeDate(2006, 3, 5), "refused day and month alone"},
        {"14:30", MakeDate(1899, 12, 30, 14, 30), "refused a time alone"},
        {"05/03/2005 2:30 PM", MakeDate(2005, 3, 5, 14, 30), "refused AM/PM"},
        {"2005-03-05T14:30:00", MakeDate(2005, 3, 5, 14, 30), "refused the T"},
        {"05/03/2005 14:30", MakeDate(2005, 3, 5, 14, 30), "the same"},
    };
    TestDb file;
    auto db = store::Database::open(file.path());
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const std::optional<QDateTime> parsed = values::ParseDate(text);
        // A refused text becomes an invalid date, equal to the invalid one in the table, so
        // refusals and dates go through the same comparison. The two lines below put the same text
        // through the SQL function and through a date field.
        EXPECT_EQ(parsed.value_or(QDateTime()), c.expected) << c.text;
        EXPECT_EQ(Cdate(*db, text), c.expected) << c.text << " (the store " << c.before << ")";
        EXPECT_EQ(StoredAs(*db, text), c.expected) << c.text << " (the store " << c.before << ")";
    }
    // A year before 100 is no date to the reader, though a field takes the stored form as written.
    EXPECT_EQ(Cdate(*db, QStringLiteral("0050-01-01 00:00:00")), none) << "the store read any year";
    // The clock is shared by the whole program, so it has to be released for the tests that
    // follow.
    Clock::setNow(std::nullopt);
}

TEST(OneDateReader, DayCountsBecomeTheSameDateInTheStoreAsInTheValues) {
    // Day 0 is 30/12/1899. The whole part moves the date and the fraction always counts forward
    // from midnight: -1.25 is one day back, 29/12/1899, and a quarter of a day on, 06:00. For
    // -2.75 that gives 28/12/1899 18:00. Parts of a second are rounded, so 12:00:00.6 becomes
    // 12:00:01, and a count beyond the range of years is refused.
    const struct {
        double days;
        QDateTime expected;
        const char* before; // what the store's own conversion did
    } cases[] = {
        {-1.25, MakeDate(1899, 12, 29, 6, 0), "28/12/1899 18:00: the fraction counted backwards"},
        {-2.75, MakeDate(1899, 12, 28, 18, 0), "27/12/1899 06:00"},
        {0.5 + 0.6 / 86400, MakeDate(1899, 12, 30, 12, 0, 1), "12:00:00.600, cut to 12:00:00 in fields"},
        {38051.5, MakeDate(2004, 3, 5, 12, 0), "the same"},
        {3e6, QDateTime(), "a date in the year 10113"},
    };
    TestDb file;
    auto db = store::Database::open(file.path());
    for (const auto& c : cases) {
        EXPECT_EQ(values::DoubleToDate(c.days), c.expected) << c.days;
        EXPECT_EQ(Cdate(*db, c.days), c.expected) << c.days << " (the store gave " << c.before << ")";
        EXPECT_EQ(StoredAs(*db, c.days), c.expected) << c.days << " (the store gave " << c.before << ")";
    }
}

TEST(OneDateReader, SensorTimestampsFollowTheValuesRules) {
    // The format is found from the first lines of a file. The 13 in the sample reading can only be
    // a day, so the stamps are read day first.
    const auto libre = meterimport::DetectMeterFormat(
        {"Glucose Data,Generated on,14-03-2024 10:12 UTC",
         "Device,Serial Number,Device Timestamp,Record Type,Historic Glucose mmol/L",
         "FreeStyle,1,13-03-2024 07:58,0,5.4"});
    ASSERT_TRUE(libre);
    // Two-digit years fall in either century: 95 is 1995 and 24 is 2024. "0:30 AM" is half past
    // midnight, and a date without a time is refused, as midnight would be a made-up time.
    const struct {
        const char* stamp;
        QDateTime expected; // invalid: the line is refused
        const char* before;
    } cases[] = {
        {"13-03-95 07:58", MakeDate(1995, 3, 13, 7, 58), "2095: every two-digit year in the 2000s"},
        {"13-03-24 07:58", MakeDate(2024, 3, 13, 7, 58), "the same"},
        {"13-03-2024 0:30 AM", MakeDate(2024, 3, 13, 0, 30), "refused hour 0 with AM"},
        {"13-03-2024 7:5", MakeDate(2024, 3, 13, 7, 5), "refused one-digit minutes"},
        {"13-03-2024", QDateTime(), "the same: a time is needed"},
        {"13.03.2024 07:58", MakeDate(2024, 3, 13, 7, 58), "the same"},
    };
    for (const auto& c : cases) {
        // Only the Device Timestamp column changes from case to case, so a faulty line can only be
        // due to its stamp.
        const QString line = QStringLiteral("FreeStyle,1,%1,0,5.4").arg(QLatin1String(c.stamp));
        const meterimport::MeterLine read = libre->read(line, 3);
        if (c.expected.isValid()) {
            EXPECT_EQ(read.kind, meterimport::MeterLine::Reading)
                << c.stamp << ": " << read.fault.toStdString();
            EXPECT_EQ(read.time, c.expected) << c.stamp << " (before: " << c.before << ")";
        } else {
            EXPECT_EQ(read.kind, meterimport::MeterLine::Faulty) << c.stamp;
        }
    }
}
