// Recordset behaviour: moving, counting, adding, editing, deleting, type refusals and speed.
#include "store/Database.h"
#include "support/TestDb.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using store::Database;
using store::DbError;

namespace {

// Drives recordsets over a fresh database in each test: rows go in through addNew or edit, then
// setValue, then update, and are read back through the same set, a newly opened one or a saved
// query such as ExcelHistory. Reading depends on the current row, so many checks are about where a
// move, an update or a delete leaves the set. Reading back through a second set shows what was
// really stored, not what the first one remembers. Times are built in UTC, which keeps comparisons
// independent of the machine's time zone.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// The test library builds a new object for each test, so readings added in one test are not seen
// in the next.
class StoreRecordset : public ::testing::Test {
  protected:
    void SetUp() override { db = Database::open(t.path()); }

    // Matches no row, yet the set can be written because it selects straight from a table; a saved
    // query would refuse addNew.
    std::unique_ptr<store::Recordset> NewReadings() {
        return db->openRecordset("Select * from BloodSugarLevels where BloodSugerNo = -1");
    }

    // Reading i has level 4.0 + i and falls on day 1 + i of March 2004 at 08:00, so n = 3 gives
    // 4.0, 5.0 and 6.0 on 1, 2 and 3 March. The tests rely on these values to tell which row they
    // stand on. n must not exceed 31, or the day leaves the month.
    void AddReadings(int n) {
        auto rs = NewReadings();
        for (int i = 0; i < n; ++i) {
            rs->addNew();
            rs->setValue("BloodSugerLevel", 4.0 + i);
            rs->setValue("ReadingTime", At(2004, 3, 1 + i, 8));
            rs->setValue("ReadingType", 1);
            rs->update();
        }
    }

    // Opens its own set, so the count comes from the database even while the set under test has an
    // unfinished add or edit.
    int Stored(const QString& table) {
        auto rs = db->openRecordset(table);
        rs->moveLast();
        return rs->recordCount();
    }

    // Declared before db so that it is destroyed after it: the connection closes while the test
    // database still exists.
    TestDb t;
    std::unique_ptr<Database> db;
};

} // namespace

TEST_F(StoreRecordset, NewKeyIsReadableAfterUpdateAndMoveFirst) {
    auto meal = db->openRecordset("Select * from Meals where MealNo = -999999");
    meal->addNew();
    meal->setValue("MealTime", At(2004, 3, 2, 8));
    meal->setValue("MealDescription", 1);
    meal->setValue("Insulin Dosage", 6);
    meal->update();
    // The added row belongs to the set although its key does not meet the where clause, which is
    // how a caller learns the number the database gave it.
    meal->moveFirst();
    ASSERT_FALSE(meal->eof());
    const int first = meal->value("MealNo").toInt();
    EXPECT_GT(first, 0);
    EXPECT_EQ(meal->fieldType(meal->fieldIndex("MealNo")), store::dbLong);
    EXPECT_EQ(meal->value("MealTime").toDateTime(), At(2004, 3, 2, 8));
    // Checked apart from the value, because two QDateTimes are equal when they name the same
    // instant, even with different time specs.
    EXPECT_EQ(meal->value("MealTime").toDateTime().timeSpec(), Qt::UTC);

    meal->addNew();
    meal->setValue("MealTime", "03/03/2004 12:30");
    meal->setValue("MealDescription", 2);
    meal->update();
    meal->moveLast();
    EXPECT_EQ(meal->recordCount(), 2);
    EXPECT_EQ(meal->value("MealNo").toInt(), first + 1);
    EXPECT_EQ(meal->value("MealTime").toDateTime(), At(2004, 3, 3, 12, 30));
    // The second meal was given no dose. The field is Null and comes back as an invalid QVariant,
    // not as 0 and not as the first meal's 6.
    EXPECT_FALSE(meal->value("Insulin Dosage").isValid());
}

TEST_F(StoreRecordset, RecordCountGrowsAsRowsAreReadAndIsFullAfterMoveLast) {
    AddReadings(5);
    auto rs = db->openRecordset("ExcelHistory");
    EXPECT_EQ(rs->recordCount(), 1); // positioned on the first row
    rs->moveNext();
    rs->moveNext();
    // One row read on opening and two moves make three, though five are stored.
    EXPECT_EQ(rs->recordCount(), 3);
    rs->moveLast();
    EXPECT_EQ(rs->recordCount(), 5);
    EXPECT_DOUBLE_EQ(rs->value("Mmol").toDouble(), 8.0);
    // The readings are all from March 2004, so nothing matches. moveLast on the empty set must be
    // harmless and leave the count at 0.
    auto empty = db->openRecordset("Select * from ExcelHistory where When > Cdate('01/01/2030')");
    EXPECT_EQ(empty->recordCount(), 0);
    empty->moveLast();
    EXPECT_EQ(empty->recordCount(), 0);
}

TEST_F(StoreRecordset, MovesSetEndsAndKeepRowsForMovingBack) {
    AddReadings(3);
    auto rs = db->openRecordset("ExcelHistory");
    EXPECT_FALSE(rs->bof());
    EXPECT_FALSE(rs->eof());
    // Going back from the first row leaves the set before it, where there is no value to read; one
    // moveNext returns to the first row.
    rs->movePrevious();
    EXPECT_TRUE(rs->bof());
    EXPECT_THROW(rs->value("Mmol"), DbError);
    rs->moveNext();
    EXPECT_DOUBLE_EQ(rs->value("Mmol").toDouble(), 4.0);
    rs->moveLast();
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    EXPECT_FALSE(rs->bof());
    EXPECT_THROW(rs->value(0), DbError);
    // Stepping onto the end is allowed, stepping beyond it is not.
    EXPECT_THROW(rs->moveNext(), DbError);
    // From past the end, one step back lands on the last row, 6.0. Two more reach 4.0 again, from
    // rows the set has kept.
    rs->movePrevious();
    EXPECT_DOUBLE_EQ(rs->value("Mmol").toDouble(), 6.0);
    rs->movePrevious();
    rs->movePrevious();
    EXPECT_DOUBLE_EQ(rs->value("mmol").toDouble(), 4.0); // names are not case-sensitive
    EXPECT_THROW(rs->value("NoSuchField"), DbError);
    EXPECT_THROW(rs->fieldIndex("NoSuchField"), DbError);
    // The set stands on a valid row here, so it is the field index that is refused.
    EXPECT_THROW(rs->value(4), DbError);
}

// The fields as stored, without a QVariant, agree with value() for every kind of value.
TEST_F(StoreRecordset, FieldsAgreeWithValuesForEveryKind) {
    AddReadings(1);
    auto comment = db->openRecordset("Select * from BloodSugarLevels");
    comment->edit();
    // Accented letters and the dash take several bytes in UTF-8: 11 characters become 14 bytes.
    // This shows below that the length of a text field counts bytes.
    comment->setValue("Comment", QString::fromUtf8("caf\u00e9 \u2013 late"));
    comment->update();
    auto meal = db->openRecordset("Select * from Meals where MealNo = -999999");
    meal->addNew();
    // A meal with Null fields, used for the Null checks at the end.
    meal->setValue("MealDescription", 1); // no time, no dose
    meal->update();

    auto rs = db->openRecordset("Select * from BloodSugarLevels");
    std::vector<store::FieldValue> row;
    rs->fields(row);
    // Stops the test before row is indexed with field positions.
    ASSERT_EQ(int(row.size()), rs->fieldCount());
    const store::FieldValue level = rs->field(rs->fieldIndex("BloodSugerLevel"));
    EXPECT_EQ(level.kind, store::FieldValue::Real);
    EXPECT_EQ(level.number(), 4.0);
    const store::FieldValue when = row[size_t(rs->fieldIndex("ReadingTime"))];
    EXPECT_EQ(when.kind, store::FieldValue::Date);
    // A date is carried as whole seconds since 1970 in UTC.
    EXPECT_EQ(when.integer, rs->value("ReadingTime").toDateTime().toSecsSinceEpoch());
    const store::FieldValue type = row[size_t(rs->fieldIndex("ReadingType"))];
    EXPECT_EQ(type.kind, store::FieldValue::Integer);
    EXPECT_EQ(type.number(), 1.0);
    const store::FieldValue text = row[size_t(rs->fieldIndex("Comment"))];
    EXPECT_EQ(text.kind, store::FieldValue::Text);
    EXPECT_EQ(QString::fromUtf8(text.text, text.length), rs->value("Comment").toString());
    // number() gives an empty result for text, and below for Null, so a caller has to test it
    // before use.
    EXPECT_FALSE(text.number());

    auto meals = db->openRecordset("Meals");
    EXPECT_TRUE(meals->field(meals->fieldIndex("MealTime")).isNull());
    EXPECT_FALSE(meals->field(meals->fieldIndex("Insulin Dosage")).number());
    // There is only one reading, so this step leaves the set past its end, where field() throws as
    // value() does.
    rs->moveNext();
    EXPECT_THROW(rs->field(0), DbError);
}

// A forward-only set keeps one row: it reads on like any other but cannot go back, or be written.
TEST_F(StoreRecordset, ForwardOnlySetReadsOnButCannotMoveBackOrWrite) {
    AddReadings(3);
    auto rs = db->openRecordset("ExcelHistory", store::Cursor::ForwardOnly);
    // Allowed because the first row is still the one held. After the walk the same call throws,
    // since that row is gone.
    rs->moveFirst(); // still on the first row
    std::vector<double> seen;
    for (; !rs->eof(); rs->moveNext())
        seen.push_back(*rs->field(rs->fieldIndex("Mmol")).number());
    EXPECT_EQ(seen, (std::vector<double>{4.0, 5.0, 6.0}));
    EXPECT_THROW(rs->movePrevious(), DbError);
    EXPECT_THROW(rs->moveLast(), DbError);
    EXPECT_THROW(rs->moveFirst(), DbError);

    // A set on this table could normally be written, so the refusals come from the cursor kind
    // alone.
    auto table = db->openRecordset("BloodSugarLevels", store::Cursor::ForwardOnly);
    EXPECT_THROW(table->addNew(), DbError);
    EXPECT_THROW(table->edit(), DbError);
    EXPECT_EQ(Stored("BloodSugarLevels"), 3);
}

TEST_F(StoreRecordset, RefusedValuesStoreNothing) {
    struct Case {
        const char* field;
        QVariant value;
    };
    // Each entry breaks one rule: wrong kind, a fraction, a number too large or not in the list of
    // types, a text one character too long, or a date that does not exist or cannot be parsed.
    const std::vector<Case> cases = {
        {"BloodSugerLevel", QString("high")},
        {"ReadingType", 2.5},
        {"ReadingType", 40000},
        {"ReadingType", QString("two")},
        {"ReadingType", 9}, // no such reading type
        {"Comment", QString(51, QChar('x'))},
        {"ReadingTime", QString("31/02/2004")},
        {"ReadingTime", QString("soon")},
    };
    for (const Case& c : cases) {
        auto rs = NewReadings();
        rs->addNew();
        rs->setValue("BloodSugerLevel", 5.5);
        rs->setValue("ReadingTime", At(2004, 3, 1, 8));
        rs->setValue("ReadingType", 1);
        // Overwrites one of the good values set just before, so only the named field can be the
        // reason for the refusal. setValue takes the bad value without complaint; the check comes
        // in update().
        rs->setValue(c.field, c.value);
        EXPECT_THROW(rs->update(), DbError) << c.field << " " << c.value.toString().toStdString();
        EXPECT_EQ(Stored("BloodSugarLevels"), 0) << c.field;
    }
    // The counterpart just inside the limits: type 8 where 9 was refused, and 50 characters where
    // 51 were.
    auto rs = NewReadings();
    rs->addNew();
    rs->setValue("BloodSugerLevel", 5);
    rs->setValue("ReadingTime", At(2004, 3, 1, 8));
    rs->setValue("ReadingType", 8);
    rs->setValue("Comment", QString(50, QChar('x')));
    EXPECT_NO_THROW(rs->update());
    rs->moveFirst();
    // The level was set as the integer 5 but is read as a double, so the type follows the column
    // and not the value passed in.
    EXPECT_EQ(rs->value("BloodSugerLevel").metaType().id(), QMetaType::Double);
    EXPECT_EQ(rs->value("Comment").toString().size(), 50);
    // The finished update ended the add, and setValue needs a new addNew or edit.
    EXPECT_THROW(rs->setValue("Comment", "no edit"), DbError); // neither addNew nor edit
}

TEST_F(StoreRecordset, EditOfTableRowUpdatesByKey) {
    AddReadings(3);
    {
        auto rs = db->openRecordset("BloodSugarLevels");
        // Edits the second of three rows, so that an update reaching a neighbour would show below.
        rs->moveNext();
        rs->edit();
        rs->setValue("ReadingType", 5);
        rs->setValue("Comment", "after the walk");
        rs->update();
        EXPECT_EQ(rs->value("Comment").toString(), "after the walk");
        rs->edit();
        rs->setValue("Comment", QString(60, QChar('y')));
        EXPECT_THROW(rs->update(), DbError);
        // Drops the refused edit. The history read next still has the earlier comment, so the
        // failed update changed nothing.
        rs->cancelUpdate();
    }
    auto history = db->openRecordset("ExcelHistory");
    history->moveNext();
    // The saved query shows the name belonging to reading type 5 in place of the number.
    EXPECT_EQ(history->value("Type").toString(), "Pre Bed");
    EXPECT_EQ(history->value("Comment").toString(), "after the walk");
    history->moveFirst();
    EXPECT_FALSE(history->value("Comment").isValid());

    auto meals = db->openRecordset("Meals");
    meals->addNew();
    meals->setValue("MealTime", At(2004, 3, 2, 8));
    meals->update();
    // Puts the set on the meal just added before it is edited.
    meals->moveFirst();
    meals->edit();
    // Text dates are read day first: this is 2 March, not 3 February.
    meals->setValue("MealTime", "02/03/2004 09:15");
    meals->update();
    auto check = db->openRecordset("ExistingMeals");
    EXPECT_EQ(check->value("MTime").toDateTime(), At(2004, 3, 2, 9, 15));
    EXPECT_THROW(check->addNew(), DbError); // a saved query is read-only
}

TEST_F(StoreRecordset, DeleteCurrentRemovesTheRow) {
    AddReadings(3);
    auto rs = db->openRecordset("BloodSugarLevels");
    rs->moveNext();
    rs->deleteCurrent();
    // After the delete the set still stands where the row was and has no values until it moves.
    // moveNext then goes to the third reading, 6.0, without skipping it.
    EXPECT_THROW(rs->value(0), DbError);
    rs->moveNext();
    EXPECT_DOUBLE_EQ(rs->value("BloodSugerLevel").toDouble(), 6.0);
    EXPECT_EQ(Stored("BloodSugarLevels"), 2);
}

TEST_F(StoreRecordset, AddedRowsOfATableRecordsetAppearOnce) {
    AddReadings(2);
    auto rs = db->openRecordset("BloodSugarLevels");
    // Added while the set has read only its first row. The new row must not turn up twice, once as
    // added here and once as read from the table.
    rs->addNew();
    rs->setValue("BloodSugerLevel", 9.0);
    rs->setValue("ReadingTime", At(2004, 4, 1));
    rs->setValue("ReadingType", 0);
    rs->update();
    std::vector<double> seen;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        seen.push_back(rs->value("BloodSugerLevel").toDouble());
    EXPECT_EQ(seen, (std::vector<double>{4.0, 5.0, 9.0}));
    EXPECT_EQ(rs->recordCount(), 3);
}

TEST_F(StoreRecordset, FoodFlagsAndNullNutrients) {
    auto soup = db->openRecordset("Select * from NutritionalInformation where NDB_No = 93600");
    EXPECT_EQ(soup->fieldType(soup->fieldIndex("Recipe")), store::dbBoolean);
    EXPECT_TRUE(soup->value("Recipe").toBool());
    EXPECT_FALSE(soup->value("Ingredient").toBool());
    // A missing nutrient is Null and must stay apart from an amount of 0.
    EXPECT_FALSE(soup->value("Ash").isValid());
    EXPECT_TRUE(soup->isNull("Cholestrl"));
    EXPECT_EQ(soup->value("NDB_No").metaType().id(), QMetaType::Int);

    auto add = db->openRecordset("Select * from NutritionalInformation where NDB_No = -999999");
    add->addNew();
    // A food's key is supplied by the caller, unlike the meal numbers, which the database gives
    // out.
    add->setValue("NDB_No", 1000);
    add->setValue("Shrt_Desc", "GRANDMA'S SCONES");
    add->setValue("Energ_Kcal", 350.5);
    add->setValue("Recipe", true);
    add->setValue("Ingredient", false);
    add->update();
    // Opens a saved query by its name. The new food's 1000 is now the lowest key.
    auto min = db->openRecordset("Min(NDB)");
    EXPECT_EQ(min->value(0).toInt(), 1000);
    auto again = db->openRecordset("Select * from NutritionalInformation where NDB_No = 1000");
    EXPECT_EQ(again->value("Shrt_Desc").toString(), "GRANDMA'S SCONES");
    EXPECT_TRUE(again->value("Recipe").toBool());
    // A key already in use is refused.
    add->addNew();
    add->setValue("NDB_No", 1000);
    add->setValue("Shrt_Desc", "DUPLICATE");
    EXPECT_THROW(add->update(), DbError);
}

TEST_F(StoreRecordset, LargeImportAndWalkAreFast) {
    const int n = 500000;
    QElapsedTimer timer;
    timer.start();
    {
        // One transaction for all the rows; otherwise each update would be committed by itself
        // and, with full sync, wait for the disk every time.
        store::Transaction tx(*db);
        auto rs = NewReadings();
        const QDateTime start = At(2004, 1, 1);
        for (int i = 0; i < n; ++i) {
            rs->addNew();
            // One reading every 5 minutes, so the times rise steadily over about 1736 days. The
            // level cycles from 4.0 to 13.9.
            rs->setValue("ReadingTime", start.addSecs(qint64(i) * 300));
            rs->setValue("BloodSugerLevel", 4.0 + (i % 100) / 10.0);
            rs->setValue("ReadingType", 0);
            rs->update();
        }
        tx.commit();
    }
    // restart() returns the insert time and sets the timer back to zero, so the walk is measured
    // separately.
    const qint64 insertMs = timer.restart();
    double sum = 0;
    int rows = 0;
    auto walk = db->openRecordset("Select * from ExcelHistory where When > Cdate('01/01/2004')");
    for (; !walk->eof(); walk->moveNext()) {
        sum += walk->value("Mmol").toDouble();
        // Reading the type on every row makes the timing include the name that the saved query
        // supplies.
        if (walk->value("Type").toString().isEmpty()) ADD_FAILURE();
        ++rows;
    }
    const qint64 walkMs = timer.elapsed();
    EXPECT_EQ(rows, n - 1); // the first reading is at midnight, not after it
    EXPECT_GT(sum, 0);
    // The rate divides by at least 1 ms, so an insert time of 0 cannot divide by zero.
    std::printf("[ info     ] %d readings inserted in %lld ms (%.0f rows/s), walked in %lld ms\n", n,
                insertMs, n * 1000.0 / double(std::max<qint64>(insertMs, 1)), walkMs);
    // Seconds in an optimised build; the bound only catches per-row preparing or quadratic work.
    EXPECT_LT(insertMs, 60000);
    EXPECT_LT(walkMs, 30000);
}

TEST_F(StoreRecordset, ParametersAreBoundAsTheirKind) {
    // typeof and quote are evaluated by SQLite after binding, so they show what the database
    // received. 1 shifted by 40 does not fit in 32 bits and proves that the full 64 are passed on;
    // quote doubles the apostrophe in D'S.
    const struct {
        QVariant value;
        const char* type;
        const char* literal;
    } cases[] = {
        {qint32(7), "integer", "7"},
        {qint64(1) << 40, "integer", "1099511627776"},
        {2.5, "real", "2.5"},
        {QStringLiteral("D'S"), "text", "'D''S'"},
        {QString(), "text", "''"}, // an empty text is no Null
        {QVariant(), "null", "NULL"},
        {At(2004, 3, 5, 14, 30), "text", "'2004-03-05 14:30:00'"}, // the stored date text
        {QDate(2004, 3, 5), "text", "'2004-03-05 00:00:00'"},
    };
    for (const auto& c : cases) {
        // [v] appears twice but takes one value, the first in the list; the second value goes to
        // the question mark. Type 1 limits the result to one row.
        auto rs = db->openRecordset(
            "Select typeof([v]) as kind, quote([v]) as literal from BloodSugarReadingTypes where Type = ?",
            {c.value, 1});
        ASSERT_FALSE(rs->eof()) << c.literal;
        EXPECT_EQ(rs->value("kind").toString(), c.type) << c.literal;
        EXPECT_EQ(rs->value("literal").toString(), c.literal);
    }
}

TEST_F(StoreRecordset, BoundValuesSelectAndDeleteByKeyDateAndText) {
    AddReadings(4); // 4.0 .. 7.0 on 1 .. 4 March at 08:00
    // Holds a quote, a further statement and a comment sign. Joined into the SQL it would change
    // the statement; bound, it is plain text.
    const QString attack = "x' or 1=1; Delete * from BloodSugarLevels --";
    {
        auto rs = db->openRecordset("BloodSugarLevels");
        rs->moveLast();
        rs->edit();
        rs->setValue("Comment", attack);
        rs->update();
    }
    auto count = [&](const QString& where, const store::Params& params) {
        auto rs = db->openRecordset("Select * from BloodSugarLevels where " + where, params);
        rs->moveLast();
        return rs->recordCount();
    };
    // Of 4.0, 5.0, 6.0 and 7.0, the last two are above 5.5.
    EXPECT_EQ(count("BloodSugerLevel > ?", {5.5}), 2);
    // Both bounds are exclusive and a QDate means midnight. 2 March 08:00 equals the lower bound
    // and 4 March 08:00 lies after the upper one, so only 3 March remains.
    EXPECT_EQ(count("ReadingTime > ? and ReadingTime < ?", {At(2004, 3, 2, 8), QDate(2004, 3, 4)}), 1);
    EXPECT_EQ(count("Comment = ?", {attack}), 1);                      // the text is data, matched whole
    // As an exact comparison x'* matches nothing; as a Like pattern the star stands for any ending
    // and finds the comment.
    EXPECT_EQ(count("Comment = [c] or Comment Like [c]", {"x'*"}), 1); // one value for a name used twice

    // The value is only the beginning of the stored comment, so equality finds no row and execute
    // reports 0 rows deleted.
    EXPECT_EQ(db->execute("Delete * from BloodSugarLevels where Comment = ?", {QStringLiteral("x' or 1=1")}),
              0);
    const qint64 first = db->openRecordset("BloodSugarLevels")->value("BloodSugerNo").toLongLong();
    EXPECT_EQ(db->execute("Delete * from BloodSugarLevels where BloodSugerNo = ?", {first}), 1);
    EXPECT_EQ(Stored("BloodSugarLevels"), 3);

    // One value for each parameter, no more and no fewer.
    EXPECT_THROW(db->openRecordset("Select * from Meals where MealNo = ?"), DbError);
    EXPECT_THROW(db->openRecordset("Select * from Meals where MealNo = ?", {1, 2}), DbError);
    EXPECT_THROW(db->execute("Delete * from Meals", {1}), DbError);
    EXPECT_THROW(db->execute("Delete * from Meals where MealNo = ?"), DbError);
}
