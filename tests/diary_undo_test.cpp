// Deleting readings and meals, and taking back deletes, modified meals and imports: the rows
// come back under their own keys with the very same bytes.
#include "base/LineListModel.h"
#include "base/Values.h"
#include "diary/MealSave.h"
#include "diary/Meals.h"
#include "diary/ReadingStore.h"
#include "diary/Readings.h"
#include "diary/Undo.h"
#include "exchange/MeterImport.h"
#include "store/Database.h"
#include "support/Meals.h"
#include "support/Readings.h"
#include "support/TableDump.h"
#include "support/TestDb.h"

#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

using values::MakeDate;

// Runs the diary's deletes, a meal save and a meter import against a small test database and
// checks that undoing them restores the stored rows exactly. Each test starts from five readings
// placed on day edges and two meals. A change yields an undo step, which a journal holds and plays
// back latest first; one test applies its step directly. Whole-table dumps taken before a change
// and after its undo show whether any byte differs, while key, count and text checks cover the
// ranges and messages.
class DiaryUndo : public ::testing::Test {
  protected:
    void SetUp() override {
        // Levels whose bits a text round trip would change, a Null comment, a comment beyond ASCII.
        AddReadings(db.path(), {{MakeDate(2005, 3, 11, 23, 59, 59), 0.1 + 0.2, Meal, "late"},
                                {MakeDate(2005, 3, 12, 0, 0), 5.4, GettingUp, {}},
                                {MakeDate(2005, 3, 13, 12, 0), 1.0 / 3.0, Meal2, QStringLiteral("pâté, 2×")},
                                {MakeDate(2005, 3, 14, 23, 59, 59), 7.2, Unclassified, {}},
                                {MakeDate(2005, 3, 15, 0, 0), 8.0, Unclassified, {}}});
        breakfast = AddMeal(db.path(), MakeDate(2005, 3, 12, 8, 5), 1, 4, {{1077, 200.0 / 3}, {9003, 150}});
        lunch = AddMeal(db.path(), MakeDate(2005, 3, 12, 12, 30), 2, 6, {{1123, 50}});
    }

    diary::Readings readings() const { return diary::Readings(db.path()); }

    TestDb db;
    // Both meal numbers are zero until SetUp stores the meals and keeps the numbers AddMeal
    // returns.
    qint32 breakfast = 0;
    qint32 lunch = 0;
};

TEST_F(DiaryUndo, EachChangeIsTakenBackLatestFirstWithTheRowsByteForByte) {
    diary::UndoJournal journal;
    std::vector<QByteArray> before;
    // The sheet has the layout the save is given: heading, empty line, one food item carrying its
    // number 1123, then the totals line. The same four lines serve the other test that modifies
    // lunch.
    LineListModel sheet;
    sheet.addLine("Qty gms\tFood Description\tCarb\tFat\tProtein");
    sheet.addLine("");
    sheet.addItem("30\tEgg\t0\t0\t0", 1123);
    sheet.addLine("Total\t\t00.0\t00.0\t00.0");
    QTemporaryDir dir;
    const QString meter = WriteTestFile(dir, "meter.csv",
                                        "\"16/03/2005\",\"08:00:00\",6.5\n"
                                        "\"16/03/2005\",\"12:00:00\",9.1\n");

    // Each entry pairs the text the journal must show with the change itself. The lambdas capture
    // by reference and run only in the loop below, so the order here is the order of the changes,
    // and undo must go through it backwards.
    const std::vector<std::pair<QString, std::function<void()>>> changes = {
        {"Delete 3 readings",
         [&] {
             // The end day is left out, so this takes the readings of 12, 13 and 14 March and
             // leaves 8.0 at 00:00 on the 15th. That gives the 3 in the expected text.
             journal.record(
                 readings().remove(readings().keysIn(DateRange(QDate(2005, 3, 12), QDate(2005, 3, 15)))));
         }},
        {"Delete Meal", [&] { journal.record(diary::Meals(db.path()).remove(breakfast)); }},
        {"Modify Meal",
         [&] {
             // The save fills the step through the pointer, unlike remove, which returns one. The
             // step is moved into the journal only after the save has returned.
             diary::UndoStep step;
             diary::SaveMealRows(db.path(), lunch, {2, "5", "12/03/2005", "13:00", sheet.count()}, sheet,
                                 &step);
             journal.record(std::move(step));
         }},
        {"Import of 2 readings",
         [&] {
             const auto result = meterimport::ImportMeterFile(db.path(), meter, {});
             // A failed ASSERT leaves only this lambda, not the test: the loop would go on with
             // nothing recorded for the import.
             ASSERT_EQ(result.added, 2);
             journal.record(diary::ImportUndoStep(db.path(), result.readings));
         }},
    };
    for (const auto& [what, change] : changes) {
        // before[i] is the state just ahead of change i, which is also what undoing change i must
        // bring back.
        before.push_back(DumpDiaryRows(db.path()));
        change();
        // A change that did nothing would make the later comparison pass for no reason, so the
        // dump must differ first.
        EXPECT_NE(DumpDiaryRows(db.path()), before.back()) << what.toStdString();
        EXPECT_EQ(journal.nextText(), what);
    }
    // The index is unsigned, so it is tested before it is lowered: four changes give 3, 2, 1, 0. A
    // test for i >= 0 would never end.
    for (size_t i = changes.size(); i-- > 0;) {
        EXPECT_EQ(journal.undo(), changes[i].first);
        EXPECT_EQ(DumpDiaryRows(db.path()), before[i]) << changes[i].first.toStdString();
    }
    EXPECT_FALSE(journal.canUndo());
    // Undo on an empty journal is allowed and answers with an empty text.
    EXPECT_EQ(journal.undo(), QString());
}

// The id is what names a record; its key may go to another meanwhile.
TEST_F(DiaryUndo, AKeyTakenMeanwhileGivesTheRestoredReadingANewKey) {
    diary::UndoJournal journal;
    const std::vector<qint64> last = readings().keysIn(DateRange(QDate(2005, 3, 15), QDate(2005, 3, 16)));
    ASSERT_EQ(last.size(), 1u);
    // The step is kept here and the journal gets a copy, because its removed rows are compared
    // with the restored reading at the end.
    const diary::UndoStep step = readings().remove(last);
    journal.record(step);
    AddReadings(db.path(), {{MakeDate(2005, 3, 20, 9, 0), 6.0, Unclassified, {}}});
    // The test rests on this: the new reading must really have been given the freed key, or there
    // would be no clash to settle.
    ASSERT_EQ(readings().keysIn(DateRange(QDate(2005, 3, 20), QDate(2005, 3, 21))), last);
    journal.undo();
    EXPECT_FALSE(journal.canUndo());
    // The reading that took the key keeps it; the restored one has to give way.
    EXPECT_EQ(readings().keysIn(DateRange(QDate(2005, 3, 20), QDate(2005, 3, 21))), last);
    auto stored = store::Database::open(db.path());
    diary::ReadingStore gateway(*stored);
    const std::vector<diary::Reading> back = gateway.between(QDate(2005, 3, 15), QDate(2005, 3, 16));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NE(back[0].key, last[0]);
    EXPECT_EQ(back[0].mmol, 8.0);
    const auto& columns = step.removed[0].columns;
    // If the column is absent, find returns the end and the index equals the column count, so the
    // ASSERT below stops the test before the index is used.
    const auto id =
        size_t(std::find(columns.begin(), columns.end(), QStringLiteral("RecordId")) - columns.begin());
    ASSERT_LT(id, columns.size());
    // The removed row holds the id as text without braces, so the restored id is written the same
    // way before the bytes are compared.
    EXPECT_EQ(back[0].id.toString(QUuid::WithoutBraces).toUtf8(), step.removed[0].rows[0][id].bytes);
    // Five readings, less one deleted, plus one added, plus one restored make 6.
    EXPECT_EQ(StoredReadingCount(db.path()), 6);
}

TEST_F(DiaryUndo, RangesCoverWholeDaysUpToTheDayLeftOutAndTheTypeWhenGiven) {
    struct Case {
        QDate from, to; // to: the first day left out
        // Left empty, readings of every type count. From 12 to 15 March there are four readings,
        // but only the last two are Unclassified, hence 2 in the fourth case.
        std::optional<int> type;
        int count;
    } cases[] = {
        {QDate(2005, 3, 12), QDate(2005, 3, 15), {}, 3}, // 00:00 of the first, 23:59:59 of the last
        {QDate(2005, 3, 12), QDate(2005, 3, 14), {}, 2}, // not 00:00 of the day left out
        {QDate(2005, 3, 11), QDate(2005, 3, 16), {}, 5},
        {QDate(2005, 3, 12), QDate(2005, 3, 16), Unclassified, 2},
        {QDate(2005, 3, 16), QDate(2005, 3, 20), {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(readings().keysIn(DateRange(c.from, c.to), c.type).size()), c.count)
            << c.from.toString().toStdString() << " " << c.to.toString().toStdString();
    // A default range has no bounds and finds all five readings.
    EXPECT_EQ(readings().keysIn(DateRange()).size(), 5u);
}

TEST_F(DiaryUndo, TheQuestionNamesTheCountAndTheDaysOfTheReadings) {
    const auto keys = readings().keysIn(DateRange(QDate(2005, 3, 12), QDate(2005, 3, 15)));
    // The days come from the readings themselves, so the text ends on the 14th, the day of the
    // last one, and not on the 15th that bounds the range.
    EXPECT_EQ(diary::DeleteQuestion(readings().span(keys)),
              "Delete 3 readings from 12/03/2005 to 14/03/2005?");
    // A single reading is named with its time as well. keys[1] is the one of 13 March, as the keys
    // come in order of time.
    EXPECT_EQ(diary::DeleteQuestion(readings().span({keys[1]})), "Delete the reading of 13/03/2005 12:00?");
    // This message is built from the range alone, so it must turn the left-out 15th into the 14th
    // itself.
    EXPECT_EQ(diary::ReadingsDeletedMessage(1, DateRange(QDate(2005, 3, 12), QDate(2005, 3, 15))),
              "1 reading deleted (12/03/2005 to 14/03/2005)");
}

// Past the size of one statement's list of keys.
TEST_F(DiaryUndo, ManyReadingsGoAndComeBackInOneStep) {
    std::vector<TestReading> many;
    // Readings lie 300 seconds apart, 288 to a day. The last, i = 1200, falls 360000 seconds after
    // the start, at 04:00 on 5 January, which is the end day the question must name.
    for (int i = 0; i < 1201; ++i)
        many.push_back({MakeDate(2006, 1, 1).addSecs(300 * i), 4.0 + i % 90 / 10.0, Unclassified, {}});
    AddReadings(db.path(), many);
    const QByteArray before = DumpDiaryRows(db.path());
    const auto keys = readings().keysIn(DateRange(QDate(2006, 1, 1), QDate(2006, 2, 1)));
    ASSERT_EQ(keys.size(), 1201u);
    EXPECT_EQ(diary::DeleteQuestion(readings().span(keys)),
              "Delete 1201 readings from 01/01/2006 to 05/01/2006?");
    diary::UndoJournal journal;
    journal.record(readings().remove(keys));
    // Only the fixture's five readings of March 2005 remain.
    EXPECT_EQ(StoredReadingCount(db.path()), 5);
    journal.undo();
    EXPECT_EQ(DumpDiaryRows(db.path()), before);
}

TEST_F(DiaryUndo, ADeletedMealTakesItsFoodsAndNothingElse) {
    diary::Meals(db.path()).remove(breakfast);
    const std::vector<diary::StoredMeal> left = diary::Meals(db.path()).latestFirst();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].mealNo, lunch);
    // The foods are looked up by the deleted meal's number, so rows left behind without their meal
    // would show here.
    EXPECT_TRUE(diary::Meals(db.path()).foods(breakfast).empty());
    EXPECT_EQ(diary::Meals(db.path()).foods(lunch).size(), 1u);
}

// A modified meal is the same record changed: it keeps its id and leaves no tombstone, and its
// undo is refused once another program changed it again.
TEST_F(DiaryUndo, AModifiedMealKeepsItsIdAndItsUndoWaitsForItToBeAsLeft) {
    LineListModel sheet;
    sheet.addLine("Qty gms\tFood Description\tCarb\tFat\tProtein");
    sheet.addLine("");
    sheet.addItem("30\tEgg\t0\t0\t0", 1123);
    sheet.addLine("Total\t\t00.0\t00.0\t00.0");
    // This connection hides the fixture's member of the same name, which is why the path is
    // reached through this->db.
    auto db = store::Database::open(this->db.path());
    // Gives an empty text when no such meal exists, so a lost row shows up as a different id.
    auto idOf = [&](qint32 mealNo) {
        auto rs = db->openRecordset(QStringLiteral("Select RecordId from Meals where MealNo = ?"), {mealNo});
        return rs->eof() ? QString() : rs->value(0).toString();
    };
    const QString id = idOf(lunch);
    diary::UndoStep step;
    // Later lookups use the number the save returns and do not assume it is still lunch's.
    const qint32 modified = diary::SaveMealRows(this->db.path(), lunch,
                                                {2, "5", "12/03/2005", "13:00", sheet.count()}, sheet, &step);
    EXPECT_EQ(idOf(modified), id);
    EXPECT_EQ(db->openRecordset(QStringLiteral("Select count(*) from Tombstones"))->value(0).toInt(), 0);

    // Changing one column behind the step's back is enough: the row is no longer as the save left
    // it.
    db->execute(QStringLiteral("Update Meals set [Insulin Dosage] = 7 where MealNo = ?"), {modified});
    // The inner catch checks the message and throws again, because EXPECT_THROW sees only the type
    // and needs the exception to reach it.
    EXPECT_THROW(
        {
            try {
                diary::ApplyUndo(step);
            } catch (const diary::UndoRefused& e) {
                EXPECT_STREQ(e.what(), "The modified meal was changed or deleted since; nothing was undone.");
                throw;
            }
        },
        diary::UndoRefused);
    // The refused undo has left the meal in place under its id.
    EXPECT_EQ(idOf(modified), id);
}

} // namespace
