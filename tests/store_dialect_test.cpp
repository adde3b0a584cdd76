// The Jet-dialect statements the program sends, run against a fresh database.
#include "store/Database.h"
#include "support/TestDb.h"

#include <QDateTime>
#include <gtest/gtest.h>

using store::Database;
using store::DbError;

namespace {

// Runs the statements of the program against a new database and checks columns, types, order,
// values and errors. The fixture fills the tables through recordsets too: it opens one that
// matches nothing, then calls addNew, setValue and update for each row. Saved queries are opened
// by bare name or inside a select, and the tests walk through the rows or gather one field with
// Column. Times are built in UTC, so the expected values don't depend on the machine's time zone.
// Several tests add rows out of time order on purpose, to show that the query does the sorting.
QDateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// Each test gets its own database, so counts and first rows depend on nothing but what that test
// adds.
class StoreDialect : public ::testing::Test {
  protected:
    void SetUp() override { db = Database::open(t.path()); }

    void AddReading(double mmol, const QDateTime& when, int type = 1, const QVariant& comment = {}) {
        // A key of -1 matches no row, which gives an empty recordset that still has the table's
        // fields, ready for adding. AddMeal uses -999999 in the same way.
        auto rs = db->openRecordset("Select * from BloodSugarLevels where BloodSugerNo = -1");
        rs->addNew();
        rs->setValue("BloodSugerLevel", mmol);
        rs->setValue("ReadingTime", when);
        rs->setValue("ReadingType", type);
        // The default comment is an invalid QVariant, which is stored as null and not as an empty
        // text.
        rs->setValue("Comment", comment);
        rs->update();
    }

    // Adds a meal and its food lines and returns the key of the meal. An empty list is allowed and
    // gives a meal without lines.
    int AddMeal(const QDateTime& when, int type, int dose, const std::vector<std::pair<int, double>>& lines) {
        auto meal = db->openRecordset("Select * from Meals where MealNo = -999999");
        meal->addNew();
        meal->setValue("MealTime", when);
        meal->setValue("MealDescription", type);
        meal->setValue("Insulin Dosage", dose);
        meal->update();
        // The recordset opened empty, so its first row is the one just added. Its key, which the
        // store assigned, can be read from there and is needed for the lines below.
        meal->moveFirst();
        const int no = meal->value("MealNo").toInt();
        auto content = db->openRecordset("Select * from MealContent where MealID = -999999");
        for (const auto& [food, qty] : lines) {
            content->addNew();
            content->setValue("MealID", no);
            content->setValue("NDB_No", food);
            content->setValue("Quantity", qty);
            content->update();
        }
        return no;
    }

    // Gathers one field over the rows in the order the query gives them. A null comes back as an
    // invalid QVariant.
    std::vector<QVariant> Column(const QString& source, const QString& field) {
        std::vector<QVariant> out;
        for (auto rs = db->openRecordset(source); !rs->eof(); rs->moveNext())
            out.push_back(rs->value(field));
        return out;
    }

    static std::vector<QString> Names(store::Recordset& rs) {
        std::vector<QString> n;
        for (int i = 0; i < rs.fieldCount(); ++i)
            n.push_back(rs.fieldName(i));
        return n;
    }

    // Declared before db, so the connection is closed before the test database is cleaned up.
    TestDb t;
    std::unique_ptr<Database> db;
};

} // namespace

TEST_F(StoreDialect, SavedQueriesHaveTheirColumnsInOrder) {
    const std::vector<std::pair<QString, std::vector<QString>>> cases = {
        {"ExcelHistory", {"Mmol", "When", "Type", "Comment"}},
        {"MealDetails",
         {"When", "InsulinDosage", "MealType", "Desc", "Quantity", "kCal", "Carb", "Fat", "Prot"}},
        {"ExistingMeals", {"MTime", "MDesc", "IDose", "MealNo"}},
        {"LastBldReading", {"LastReading"}},
    };
    for (const auto& [name, columns] : cases) {
        auto rs = db->openRecordset(name);
        EXPECT_EQ(Names(*rs), columns) << name.toStdString();
        // A saved query must also work as the source of a select and keep its column order there.
        auto filtered = db->openRecordset("Select * from " + name);
        EXPECT_EQ(Names(*filtered), columns) << name.toStdString();
    }
    // There are no rows here, so the types have to come from the query itself. Type is text
    // because the query gives the name of the type, not its number.
    auto history = db->openRecordset("ExcelHistory");
    EXPECT_EQ(history->fieldType(0), store::dbDouble);
    EXPECT_EQ(history->fieldType(1), store::dbDate);
    EXPECT_EQ(history->fieldType(2), store::dbText);
}

// The expected order is 1 March 8:00, 1 March 22:00, 2 March 8:00, although the last of these was
// added first. The numbers 0, 5 and 1 come out as "Unclassified", "Pre Bed" and "Getting Up".
TEST_F(StoreDialect, ExcelHistoryGivesTypeNamesInTimeOrder) {
    AddReading(7.0, At(2004, 3, 2, 8));
    AddReading(5.0, At(2004, 3, 1, 8), 0);
    AddReading(6.0, At(2004, 3, 1, 22), 5, "late");
    auto rs = db->openRecordset("ExcelHistory");
    // The first row is current as soon as the recordset is open, so no moveFirst is needed.
    EXPECT_EQ(rs->value("Mmol").toDouble(), 5.0);
    EXPECT_EQ(rs->value("Type").toString(), "Unclassified");
    EXPECT_FALSE(rs->value("Comment").isValid());
    rs->moveNext();
    EXPECT_EQ(rs->value("When").toDateTime(), At(2004, 3, 1, 22));
    EXPECT_EQ(rs->value("Type").toString(), "Pre Bed");
    EXPECT_EQ(rs->value("Comment").toString(), "late");
    rs->moveNext();
    EXPECT_EQ(rs->value("Type").toString(), "Getting Up");
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
}

TEST_F(StoreDialect, FilterClauseKeepsOrderAndTiesByKey) {
    // Inserted out of time order; two readings share a time.
    AddReading(1.0, At(2004, 3, 5, 9));
    AddReading(2.0, At(2004, 2, 27, 9));
    AddReading(3.0, At(2004, 3, 1, 7));
    AddReading(4.0, At(2004, 3, 5, 9));
    AddReading(5.0, At(2004, 3, 10, 9));
    AddReading(6.0, At(2004, 3, 3, 9));
    // '01/03/2004' is 1 March, day first: read as 3 January it would let in 2.0, from 27 February.
    // 1.0 and 4.0 share 5 March 9:00 and stay in the order they were added. A date without a time
    // means midnight, which is why "> 05/Mar/2004" still keeps both of them.
    const std::vector<std::pair<QString, std::vector<double>>> cases = {
        {"Select * from ExcelHistory where When > Cdate('01/03/2004') and When < Cdate('06/03/2004')",
         {3.0, 6.0, 1.0, 4.0}},
        {"Select * from ExcelHistory where When > Cdate('28/Feb/2004')", {3.0, 6.0, 1.0, 4.0, 5.0}},
        {"Select * from ExcelHistory where When > Cdate('05/Mar/2004')", {1.0, 4.0, 5.0}},
        {"Select * from ExcelHistory where Mmol > 1.5", {2.0, 3.0, 6.0, 4.0, 5.0}},
        {"ExcelHistory", {2.0, 3.0, 6.0, 1.0, 4.0, 5.0}},
    };
    for (const auto& [sql, expected] : cases) {
        std::vector<double> got;
        for (const QVariant& v : Column(sql, "Mmol"))
            got.push_back(v.toDouble());
        EXPECT_EQ(got, expected) << sql.toStdString();
    }
}

// A day that doesn't exist, a word and a misspelt month must fail when the recordset is opened. An
// empty result would look like a period without readings.
TEST_F(StoreDialect, BadCdateTextIsAnError) {
    for (const char* sql : {"Select * from ExcelHistory where When > Cdate('31/02/2004')",
                            "Select * from ExcelHistory where When > Cdate('yesterday')",
                            "Select * from ExcelHistory where When > Cdate('05/Mxr/2004')"})
        EXPECT_THROW(db->openRecordset(sql), DbError) << sql;
}

TEST_F(StoreDialect, MealDetailsKeepsEachMealTogetherInTimeOrder) {
    // The later meal is added first, so the order by key and the order by time differ.
    const int late = AddMeal(At(2004, 3, 2, 19), 3, 8, {{18069, 50}, {1001, 10}});
    const int early = AddMeal(At(2004, 3, 2, 8), 1, 4, {{9003, 120}, {1077, 200}, {18069, 30}});
    // Shares its time with the breakfast, so its line would land among the breakfast's lines if
    // rows were sorted by time alone. There is no name for type 9, so its MealType is null, but
    // the row must not be dropped.
    AddMeal(At(2004, 3, 2, 8), 9, 2, {{9040, 100}}); // same time, unknown type
    EXPECT_LT(early, late + 2);
    auto rs = db->openRecordset(
        "Select * from MealDetails where When > Cdate('01/03/2004') and When < Cdate('03/03/2004')");
    std::vector<QString> descs, types;
    for (; !rs->eof(); rs->moveNext()) {
        descs.push_back(rs->value("Desc").toString());
        // Null becomes a visible word, so that it can't be confused with an empty name.
        types.push_back(rs->value("MealType").isValid() ? rs->value("MealType").toString() : "<null>");
    }
    // Within a meal the foods keep the order in which they were added: 9003, 1077, 18069.
    EXPECT_EQ(descs, (std::vector<QString>{"APPLES,RAW,WITH SKIN", "MILK,WHL,3.25% MILKFAT",
                                           "BREAD,WHITE,COMMLY PREP", "BANANAS,RAW",
                                           "BREAD,WHITE,COMMLY PREP", "BUTTER,WITH SALT"}));
    EXPECT_EQ(types,
              (std::vector<QString>{"Breakfast", "Breakfast", "Breakfast", "<null>", "Dinner", "Dinner"}));
    // Without a filter the first row is the apple line of the early meal, with its dose of 4 and
    // quantity of 120.
    auto all = db->openRecordset("MealDetails");
    EXPECT_EQ(all->value("InsulinDosage").toInt(), 4);
    EXPECT_EQ(all->value("Quantity").toDouble(), 120.0);
    EXPECT_DOUBLE_EQ(all->value("kCal").toDouble(), 52);
    EXPECT_DOUBLE_EQ(all->value("Carb").toDouble(), 13.81);
    EXPECT_DOUBLE_EQ(all->value("Fat").toDouble(), 0.17);
    EXPECT_DOUBLE_EQ(all->value("Prot").toDouble(), 0.26);
}

TEST_F(StoreDialect, ExistingMealsNamesTypesAndOrdersByTime) {
    const int dinner = AddMeal(At(2004, 3, 2, 19), 3, 8, {{18069, 50}});
    // This meal has no food lines and must still be listed. It is added second but comes first by
    // time.
    const int lunch = AddMeal(At(2004, 3, 2, 12), 2, 0, {});
    auto rs = db->openRecordset("Select * from ExistingMeals order by MTime");
    EXPECT_EQ(rs->value("MDesc").toString(), "Lunch");
    EXPECT_EQ(rs->value("MealNo").toInt(), lunch);
    EXPECT_EQ(rs->value("MTime").toDateTime(), At(2004, 3, 2, 12));
    rs->moveNext();
    EXPECT_EQ(rs->value("MDesc").toString(), "Dinner");
    EXPECT_EQ(rs->value("IDose").toInt(), 8);
    EXPECT_EQ(rs->value("MealNo").toInt(), dinner);
}

TEST_F(StoreDialect, LastBldReadingAndMinNdb) {
    // The query takes a maximum, so it gives one row even when there are no readings. eof() is
    // false then and the value is null, and callers have to test the value, not the end.
    auto none = db->openRecordset("LastBldReading");
    ASSERT_FALSE(none->eof());
    EXPECT_FALSE(none->value("LastReading").isValid());
    AddReading(5.0, At(2004, 3, 2, 8));
    // The latest time is neither the first nor the last one added, so picking a row by position
    // would give the wrong answer.
    AddReading(6.0, At(2004, 3, 9, 7, 30));
    AddReading(7.0, At(2004, 3, 4, 8));
    auto last = db->openRecordset("LastBldReading");
    EXPECT_EQ(last->fieldType(0), store::dbDate);
    EXPECT_EQ(last->value(0).toDateTime(), At(2004, 3, 9, 7, 30));

    // The name looks like a function call but is that of a saved query, so it must be looked up
    // whole and not parsed.
    auto min = db->openRecordset("Min(NDB)");
    min->moveFirst();
    EXPECT_EQ(min->fieldType(0), store::dbLong);
    EXPECT_EQ(min->value(0).toInt(), 1001);
}

TEST_F(StoreDialect, RowReadingStatementsAndDeletes) {
    const int a = AddMeal(At(2004, 3, 2, 8), 1, 4, {{9003, 120}, {1077, 200}});
    const int b = AddMeal(At(2004, 3, 3, 8), 1, 4, {{9003, 80}});
    auto food = db->openRecordset("Select * from NutritionalInformation where NDB_No = 1077");
    EXPECT_EQ(food->value("Shrt_Desc").toString(), "MILK,WHL,3.25% MILKFAT");
    EXPECT_DOUBLE_EQ(food->value("Energ_Kcal").toDouble(), 60);
    food.reset();
    auto lines = db->openRecordset("Select * from MealContent where MealID = ?", {a});
    // Moves to the last row before counting. In DAO a count is sure to be complete only once the
    // last row has been visited.
    lines->moveLast();
    EXPECT_EQ(lines->recordCount(), 2);
    lines.reset();

    {
        // The meal goes before its lines, which works inside a transaction because the link is
        // checked at commit, when the lines are gone as well. The same delete outside a
        // transaction is refused further down.
        store::Transaction tx(*db);
        EXPECT_EQ(db->execute("Delete * from Meals where MealNo = ?", {a}), 1);
        EXPECT_EQ(db->execute("Delete * from MealContent where MealID =?", {a}), 2);
        tx.commit();
    }
    auto rest = db->openRecordset("MealDetails");
    // The first row now belongs to the second meal, whose one line has a quantity of 80.
    EXPECT_EQ(rest->value("Quantity").toDouble(), 80.0);
    // Deleting a meal whose lines are still there is refused: the link holds.
    EXPECT_THROW(db->execute("Delete * from Meals where MealNo = ?", {b}), DbError);
    // The refused delete must have left the meal in place.
    EXPECT_EQ(db->openRecordset("Select * from Meals where MealNo = ?", {b})->recordCount(), 1);
}

TEST_F(StoreDialect, EmptyRecordsetsForAdding) {
    for (const char* sql :
         {"Select * from BloodSugarLevels where BloodSugerNo = -1",
          "Select * from Meals where MealNo = -999999", "Select * from MealContent where MealID = -999999",
          "Select * from NutritionalInformation where NDB_No = -999999"}) {
        auto rs = db->openRecordset(sql);
        // An empty recordset is at both ends at once. Reading a value from it throws instead of
        // giving a null, so callers must test eof() first.
        EXPECT_TRUE(rs->eof() && rs->bof()) << sql;
        EXPECT_EQ(rs->recordCount(), 0) << sql;
        EXPECT_THROW(rs->value(0), DbError) << sql;
    }
}

// The search text is passed as a parameter, so quotes and SQL in it are plain data. Characters
// that SQL's own Like treats as wildcards must be matched as themselves: "%" finds the two foods
// with a percent sign in their names, and "_" finds none.
TEST_F(StoreDialect, FoodSearchMatchesTextLiterally) {
    const QString search =
        "Select * from NutritionalInformation where Shrt_Desc Like '*' & [SearchText] & '*'";
    auto find = [&](const QString& sql, const QString& text) {
        std::vector<int> keys;
        for (auto rs = db->openRecordset(sql, {text}); !rs->eof(); rs->moveNext())
            keys.push_back(rs->value("NDB_No").toInt());
        return keys;
    };
    const std::vector<std::pair<QString, std::vector<int>>> cases = {
        {"bread", {18069, 18075}}, {"D'S", {21138}}, // a quote is data
        {"100%", {43205}},                           // % is a plain character
        {"%", {1077, 43205}},      {"_", {}},
        {"' or 1=1 --", {}},       {"BREAD,WH*PREP", {18069, 18075}}, // the engine's own wildcard stays one
        {"WHL,3.25%", {1077}},     {"\\", {}},
    };
    for (const auto& [text, keys] : cases) {
        EXPECT_EQ(find(search, text), keys) << text.toStdString();
        // The same search with the stars inside the parameter. Both forms must find the same foods
        // in the same order.
        EXPECT_EQ(find("Select * from NutritionalInformation where Shrt_Desc Like ?", "*" + text + "*"), keys)
            << text.toStdString();
    }
}

TEST_F(StoreDialect, BareNamesOpenTablesAndQueries) {
    // Tables and saved queries share one set of names, so a caller needn't know which kind it
    // opens.
    for (const char* name :
         {"BloodSugarLevels", "Meals", "BloodSugarReadingTypes", "LastBldReading", "Min(NDB)",
          "NutritionalInformation", "MealContent", "ExcelHistory", "MealDetails", "ExistingMeals"})
        EXPECT_NO_THROW(db->openRecordset(name)) << name;
    auto types = db->openRecordset("BloodSugarReadingTypes");
    types->moveLast();
    EXPECT_EQ(types->recordCount(), 9);
    EXPECT_EQ(types->value("Text").toString(), "Other");
}

TEST_F(StoreDialect, UnknownNamesAndMalformedStatementsAreErrors) {
    // Covers unknown tables and columns, a condition that breaks off, an open quote, and two
    // statements in one text. A delete is refused here because openRecordset takes only statements
    // that return rows.
    for (const char* sql :
         {"NoSuchTable", "Select * from NoSuchTable", "Select * from ExcelHistory where Nope > 1",
          "Select * from ExcelHistory where When >", "Select * from ExcelHistory where 'open",
          "Select * from ExistingMeals order by MTime desc, [Missing]",
          "Select * from Meals; Delete * from Meals", "Delete * from Meals"})
        EXPECT_THROW(db->openRecordset(sql), DbError) << sql;
    EXPECT_THROW(db->execute("Delete * from NoSuchTable where x = 1"), DbError);
    // The other way round, execute refuses a select. The pair of statements after it must fail as
    // a whole, so that MealContent is not emptied.
    EXPECT_THROW(db->execute("Select * from Meals"), DbError);
    EXPECT_THROW(db->execute("Delete * from Meals where MealNo = 1; Delete * from MealContent"), DbError);
}

// Desc is both a sort direction and a column of MealDetails, and the parser has to tell them apart
// by position. After "order by MTime" it turns the order round, so the lunch of 3 March comes
// first.
TEST_F(StoreDialect, KeywordNamesAndOrderDirection) {
    AddMeal(At(2004, 3, 2, 8), 1, 4, {});
    AddMeal(At(2004, 3, 3, 8), 2, 4, {});
    auto rs = db->openRecordset("Select * from ExistingMeals order by MTime desc");
    EXPECT_EQ(rs->value("MDesc").toString(), "Lunch");
    // Uses Desc as a column, with and without brackets. Neither meal has food lines, so the result
    // is empty, and what counts is that the statement is understood.
    auto desc = db->openRecordset("Select [Desc], Quantity from MealDetails where Desc Like 'x*'");
    EXPECT_TRUE(desc->eof());
}
