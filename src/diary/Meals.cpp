#include "diary/Meals.h"

#include "store/Database.h"
#include "ui/core/Values.h"

#include <QHash>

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

qint32 Meals::save(qint32 oldMealNo, const MealEntry& meal, const ReportList& worksheet, UndoStep* undo) const {
    return SaveMealRows(databasePath_, oldMealNo, meal, worksheet, undo);
}

std::vector<ListedMeal> Meals::listing() const {
    std::vector<ListedMeal> out;
    for (StoredMeal& meal : latestFirst())
        out.push_back({std::move(meal), 0, {}});
    QHash<qint32, ListedMeal*> byNo;
    byNo.reserve(qsizetype(out.size()));
    for (ListedMeal& m : out)
        byNo.insert(m.meal.mealNo, &m);

    auto db = store::Database::open(databasePath_);
    auto rs = db->openRecordset(QStringLiteral("Select c.MealID, c.Quantity, n.Carbohydrt, n.Shrt_Desc from "
                                               "MealContent as c join NutritionalInformation as n on "
                                               "n.NDB_No = c.NDB_No order by c.rowid"),
                                store::Cursor::ForwardOnly);
    std::vector<store::FieldValue> row;
    for (; !rs->eof(); rs->moveNext()) {
        rs->fields(row);
        ListedMeal* meal = byNo.value(qint32(row[0].integer));
        if (!meal) continue;
        const auto quantity = row[1].number();
        const auto carb = row[2].number();
        if (quantity && carb) meal->carb += *quantity * *carb / 100;
        if (!meal->foods.isEmpty()) meal->foods += QLatin1Char('\n');
        meal->foods += QString::fromUtf8(row[3].text, row[3].length).toLower();
    }
    return out;
}

UndoStep Meals::remove(qint32 mealNo) const {
    auto db = store::Database::open(databasePath_);
    store::Transaction transaction(*db);
    UndoStep step;
    step.databasePath = databasePath_;
    step.what = QStringLiteral("Delete Meal");
    step.removed.push_back(store::CopyRows(*db, QStringLiteral("Meals"), QStringLiteral("MealNo"), {mealNo}));
    step.removed.push_back(store::CopyRows(*db, QStringLiteral("MealContent"), QStringLiteral("MealID"), {mealNo}));
    db->execute(QStringLiteral("Delete * from MealContent where MealID = ?"), {mealNo});
    db->execute(QStringLiteral("Delete * from Meals where MealNo = ?"), {mealNo});
    transaction.commit();
    return step;
}

MealFilter::MealFilter(const QString& text) {
    const QString t = text.trimmed();
    if (values::IsDate(t) && t.count(QLatin1Char('/')) == 2) {
        if (const auto d = values::ParseDate(t)) date_ = d->date();
    }
    if (!date_.isValid()) words_ = t.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool MealFilter::matches(const ListedMeal& meal, const QString& line) const {
    if (date_.isValid()) return meal.meal.time.date() == date_;
    for (const QString& word : words_)
        if (!meal.foods.contains(word) && !line.contains(word, Qt::CaseInsensitive)) return false;
    return true;
}

} // namespace diary
