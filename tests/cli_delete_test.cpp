// glymora-cli delete readings: a range is required, and it says how many it deleted.
#include "base/Values.h"
#include "support/CliRun.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

namespace {

using values::MakeDate;

// Runs the delete command against a database that is filled afresh for each test, then compares
// exit code, printed text and what is still stored. The five readings sit on and just outside the
// edges of 12 to 14 March 2005, so a bound that is off by a second or a day changes a count.
// remove() puts the database option and the command word in front, so a test passes only the words
// after "delete".
class CliDelete : public ::testing::Test {
  protected:
    void SetUp() override {
        AddReadings(db.path(), {{MakeDate(2005, 3, 11, 23, 59), 5.0, Meal, {}},
                                {MakeDate(2005, 3, 12, 0, 0), 5.4, Unclassified, {}},
                                {MakeDate(2005, 3, 13, 8, 0), 6.1, Meal, {}},
                                {MakeDate(2005, 3, 14, 23, 59, 59), 7.2, Unclassified, {}},
                                {MakeDate(2005, 3, 15, 0, 0), 8.0, Unclassified, {}}});
    }
    CliRun remove(const QStringList& args) { return RunCli(QStringList{"--db", db.path(), "delete"} + args); }
    TestDb db;
};

TEST_F(CliDelete, WithoutAWholeRangeNothingIsDeletedAndItExitsTwo) {
    // Each row leaves out or spoils one thing in a command that would otherwise delete. 12/03/2005
    // to 12/03/2005 is refused because --to is the first day left out, so that range holds no day.
    // Types 99 and -1 are numbers, yet they are refused like "x".
    const QStringList cases[] = {{},
                                 {"readings"},
                                 {"readings", "--from", "12/03/2005"},
                                 {"readings", "--to", "14/03/2005"},
                                 {"readings", "--type", "0"},
                                 {"readings", "--from", "2005-03-12", "--to", "14/03/2005"},
                                 {"readings", "--from", "14/03/2005", "--to", "12/03/2005"},
                                 {"readings", "--from", "12/03/2005", "--to", "12/03/2005"},
                                 {"readings", "--from", "12/03/2005", "--to", "14/03/2005", "--type", "x"},
                                 {"readings", "--from", "12/03/2005", "--to", "14/03/2005", "--type", "99"},
                                 {"readings", "--from", "12/03/2005", "--to", "14/03/2005", "--type", "-1"},
                                 {"readings", "--from", "12/03/2005", "--to"},
                                 {"meals", "--from", "12/03/2005", "--to", "14/03/2005"}};
    for (const QStringList& args : cases) {
        const CliRun r = remove(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("usage:")) << r.err.toStdString();
    }
    // One count after the loop is enough: a row that deleted something would leave fewer than the
    // five readings of SetUp.
    EXPECT_EQ(StoredReadingCount(db.path()), 5);
}

TEST_F(CliDelete, DeletesTheWholeDaysUpToTheDayLeftOutOfTheTypeGiven) {
    // Type 0 takes the Unclassified readings of 12/03 00:00 and 14/03 23:59:59. The Meal reading
    // of 13/03 stays with the two outside the range, so 5 - 2 = 3 remain. The message names 14/03,
    // the last day taken, not the 15/03 that was typed.
    CliRun r = remove({"readings", "--from", "12/03/2005", "--to", "15/03/2005", "--type", "0"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2 readings deleted (12/03/2005 to 14/03/2005)\n");
    EXPECT_EQ(StoredReadingCount(db.path()), 3);

    r = remove({"readings", "--from", "12/03/2005", "--to", "15/03/2005"});
    EXPECT_EQ(r.out, "1 reading deleted (12/03/2005 to 14/03/2005)\n");
    // Nothing left to delete is still a success: the exit code is 0 and the count is printed as 0.
    r = remove({"readings", "--from", "12/03/2005", "--to", "15/03/2005"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "0 readings deleted (12/03/2005 to 14/03/2005)\n");
    std::vector<QDateTime> left;
    for (const StoredReading& reading : StoredReadings(db.path()))
        left.push_back(reading.time);
    EXPECT_EQ(left, (std::vector<QDateTime>{MakeDate(2005, 3, 11, 23, 59), MakeDate(2005, 3, 15)}));
}

// What an export of a range holds is what a delete of that range removes, no more, no less.
TEST_F(CliDelete, ExportAndDeleteTakeTheSameReadingsOfARange) {
    const QString file = db.dir() + "/archive.csv";
    // With --to a day earlier than in the test above, the reading of 14/03 23:59:59 has to
    // survive.
    const QStringList range{"--from", "12/03/2005", "--to", "14/03/2005"};
    // The export has to come before the delete, while the readings are there to be counted.
    CliRun r = RunCli(QStringList{"--db", db.path(), "export", "readings", file} + range);
    EXPECT_EQ(r.out, "2 readings exported (12/03/2005 to 13/03/2005) to " + file + "\n")
        << r.err.toStdString();
    r = remove(QStringList{"readings"} + range);
    EXPECT_EQ(r.out, "2 readings deleted (12/03/2005 to 13/03/2005)\n") << r.err.toStdString();
    // Exporting again to the same file finds none, so the delete left behind nothing that the
    // export would take.
    r = RunCli(QStringList{"--db", db.path(), "export", "readings", file} + range);
    EXPECT_EQ(r.out, "0 readings exported (12/03/2005 to 13/03/2005) to " + file + "\n");
    std::vector<QDateTime> left;
    for (const StoredReading& reading : StoredReadings(db.path()))
        left.push_back(reading.time);
    EXPECT_EQ(left, (std::vector<QDateTime>{MakeDate(2005, 3, 11, 23, 59), MakeDate(2005, 3, 14, 23, 59, 59),
                                            MakeDate(2005, 3, 15)}));
}

} // namespace
