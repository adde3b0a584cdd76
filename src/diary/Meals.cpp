/*
 * Reads the stored meals out of the database, filters them and deletes them. The methods share
 * nothing but the database path, and those that query here open the database for themselves. The
 * listing takes the meals from latestFirst and then adds foods and carbohydrate from two further
 * queries joined in memory. A MealFilter is built once from the typed text and the listing's food
 * names, then asked about one meal at a time.
 */
#include "diary/Meals.h"

#include "base/Values.h"
#include "store/Database.h"

#include <QHash>
#include <algorithm>

namespace diary {

std::vector<StoredMeal> Meals::latestFirst() const {
    auto db = store::Database::open(databasePath_);
    auto meals = db->openRecordset(QStringLiteral("Select * from ExistingMeals order by MTime"));
    std::vector<StoredMeal> out;
    if (meals->eof()) return out;
    // Walked back from the last row, so meals stored at the same time keep their reverse order.
    meals->moveLast();
    out.reserve(size_t(meals->recordCount()));
    for (; !meals->bof(); meals->movePrevious()) {
        // A dose that is not valid counts as 0 before the conversion to whole units.
        const QVariant dose = meals->value(QStringLiteral("IDose"));
        out.push_back({meals->value(QStringLiteral("MealNo")).toInt(),
                       meals->value(QStringLiteral("MTime")).toDateTime(),
                       meals->value(QStringLiteral("MDesc")).toString(),
                       values::CInt(dose.isValid() ? dose.toDouble() : 0.0)});
    }
    return out;
}

std::vector<MealFood> Meals::foods(qint32 mealNo) const {
    auto db = store::Database::open(databasePath_);
    auto content = db->openRecordset(QStringLiteral("Select * from MealContent where MealID = ?"), {mealNo});
    std::vector<MealFood> out;
    for (; !content->eof(); content->moveNext())
        out.push_back({content->value(QStringLiteral("NDB_No")).toInt(),
                       content->value(QStringLiteral("Quantity")).toDouble()});
    return out;
}

qint32 Meals::save(qint32 oldMealNo, const MealEntry& meal, const ReportList& worksheet,
                   UndoStep* undo) const {
    return SaveMealRows(databasePath_, oldMealNo, meal, worksheet, undo);
}

MealListing Meals::listing() const {
    MealListing out;
    for (StoredMeal& meal : latestFirst())
        out.meals.push_back({std::move(meal), 0, {}});
    // The map points into out.meals, so it is filled once that vector is complete; a meal added
    // later could move the elements and leave the pointers dangling.
    QHash<qint32, ListedMeal*> byNo;
    byNo.reserve(qsizetype(out.meals.size()));
    for (ListedMeal& m : out.meals)
        byNo.insert(m.meal.mealNo, &m);

    auto db = store::Database::open(databasePath_);
    // Each food's description once, not once for every meal that holds it.
    QHash<qint32, double> carbs;
    auto foods =
        db->openRecordset(QStringLiteral("Select NDB_No, Carbohydrt, Shrt_Desc from NutritionalInformation "
                                         "where NDB_No in (Select NDB_No from MealContent)"),
                          store::Cursor::ForwardOnly);
    std::vector<store::FieldValue> row;
    for (; !foods->eof(); foods->moveNext()) {
        foods->fields(row);
        const auto ndb = qint32(row[0].integer);
        // A Null carbohydrate counts as 0, so such a food adds nothing to a meal's grams.
        carbs.insert(ndb, row[1].number().value_or(0));
        out.foodNames.insert(ndb, QString::fromUtf8(row[2].text, row[2].length));
    }
    auto content =
        db->openRecordset(QStringLiteral("Select MealID, NDB_No, Quantity from MealContent order by rowid"),
                          store::Cursor::ForwardOnly);
    for (; !content->eof(); content->moveNext()) {
        content->fields(row);
        ListedMeal* meal = byNo.value(qint32(row[0].integer));
        // Content rows whose meal is not in the list are passed over.
        if (!meal) continue;
        const auto ndb = qint32(row[1].integer);
        meal->foods.push_back(ndb);
        // Quantity is in grams and the carbohydrate is per 100 g: 150 g of a food with 48 adds 72.
        meal->carb += row[2].number().value_or(0) * carbs.value(ndb) / 100;
    }
    return out;
}

UndoStep Meals::remove(qint32 mealNo) const {
    auto db = store::Database::open(databasePath_);
    store::Transaction transaction(*db);
    UndoStep step;
    step.databasePath = databasePath_;
    step.what = QStringLiteral("Delete Meal");
    // The rows are copied before the deletes, which would leave nothing to copy for the undo step.
    step.removed.push_back(store::CopyRows(*db, QStringLiteral("Meals"), QStringLiteral("MealNo"), {mealNo}));
    step.removed.push_back(
        store::CopyRows(*db, QStringLiteral("MealContent"), QStringLiteral("MealID"), {mealNo}));
    db->execute(QStringLiteral("Delete * from MealContent where MealID = ?"), {mealNo});
    db->execute(QStringLiteral("Delete * from Meals where MealNo = ?"), {mealNo});
    transaction.commit();
    return step;
}

MealFilter::MealFilter(const QString& text, const QHash<qint32, QString>& foodNames) {
    const QString t = text.trimmed();
    // Two slashes are required, so text such as 3/4 is searched for as a word. Text with two
    // slashes that gives no valid date is also searched for as words.
    if (values::IsDate(t) && t.count(QLatin1Char('/')) == 2) {
        if (const auto d = values::ParseDate(t)) date_ = d->date();
    }
    if (date_.isValid()) return;
    words_ = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The foods for each word are looked up once here, at the same index as the word, so matches
    // needs no search through the descriptions.
    for (const QString& word : words_) {
        QSet<qint32> with;
        for (auto it = foodNames.begin(); it != foodNames.end(); ++it)
            if (it.value().contains(word, Qt::CaseInsensitive)) with.insert(it.key());
        foodsWith_.push_back(std::move(with));
    }
}

bool MealFilter::matches(const ListedMeal& meal, const QString& line) const {
    if (date_.isValid()) return meal.meal.time.date() == date_;
    // Each word may be met by a different food or by the line: "bread lunch" passes a lunch that
    // holds bread. With no words the loop does not run and the meal passes.
    for (size_t i = 0; i < foodsWith_.size(); ++i) {
        const QSet<qint32>& with = foodsWith_[i];
        const bool inFood =
            std::any_of(meal.foods.begin(), meal.foods.end(), [&](qint32 f) { return with.contains(f); });
        if (!inFood && !line.contains(words_[qsizetype(i)], Qt::CaseInsensitive)) return false;
    }
    return true;
}

} // namespace diary
