/*
 * Turns the meal dialog's texts and the worksheet's lines into typed values, checks them, and
 * writes them as one meal with its content rows. CheckMeal reports the first problem for the
 * dialog to show, and SaveMealRows repeats the value checks and throws instead. Both rely on the
 * same parsing helpers, as does MealToStoreOf, so a comparison for changes sees what a save would
 * write. Modifying a meal deletes the old rows and inserts new ones, so the meal gets a new row
 * under its old record id.
 */
#include "diary/MealSave.h"

#include "base/ReportList.h"
#include "base/Values.h"
#include "diary/ReadingStore.h"
#include "diary/Undo.h"
#include "diary/ValueChecks.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <cmath>
#include <limits>

namespace diary {

namespace {
// The dose as stored: a 16-bit whole number, halves to the even neighbour.
std::optional<qint16> StoredDose(const QString& text) {
    // Text that is no number gives nothing; 2.5 becomes 2 and 3.5 becomes 4.
    const auto dose = values::ParseNumber(text);
    if (!dose) return std::nullopt;
    const double rounded = values::RoundHalfEven(*dose);
    // The range is tested after rounding, so 32767.4 still fits and 32767.5 does not. It must come
    // before the cast, which is undefined for a value outside 16 bits. NaN needs the isfinite test
    // because it would pass both comparisons.
    if (!std::isfinite(rounded) || rounded < std::numeric_limits<qint16>::min() ||
        rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(rounded);
}
} // namespace

// Only the clock part of the time text is used, whatever date its parsing yields: 18:30 adds 66600
// seconds to the parsed date.
std::optional<QDateTime> MealTimeOf(const QString& dateText, const QString& timeText) {
    if (!values::IsDate(dateText) || !values::IsDate(timeText)) return std::nullopt;
    const auto date = values::ParseDate(dateText);
    const auto time = values::ParseDate(timeText);
    if (!date || !time) return std::nullopt;
    return date->addSecs(QTime(0, 0).secsTo(time->time()));
}

// The order of the checks decides which message the user sees when several things are wrong. The
// numeric test also has to come before the CDbl calls that read the same text.
std::optional<MealRefusal> CheckMeal(const MealEntry& meal) {
    if (meal.mealType == 0) return MealRefusal{QStringLiteral("Must select meal type"), MealField::MealType};
    if (!values::IsNumeric(meal.doseText))
        return MealRefusal{QStringLiteral("Insulin dose must be a number"), MealField::Dose};
    if (values::CDbl(meal.doseText) == 0 && meal.mealType != types::Snack)
        return MealRefusal{QStringLiteral("Zero Insulin only valid with Snacks"), MealField::None};
    // A worksheet that MealWorksheet has just reset has three lines; with one food it has six.
    if (meal.worksheetLines < 4)
        return MealRefusal{QStringLiteral("Meal must contain food"), MealField::None};
    // Beyond the classic checks: nothing is stored that could not be stored whole.
    if (!StoredDose(meal.doseText))
        return MealRefusal{QStringLiteral("Insulin dose must be between -32768 and 32767"), MealField::Dose};
    // This tests the dose as typed, whereas SaveMealRows tests the rounded one.
    if (const QString why = checks::DoseProblem(values::CDbl(meal.doseText)); !why.isEmpty())
        return MealRefusal{why, MealField::Dose};
    if (!values::IsDate(meal.dateText))
        return MealRefusal{QStringLiteral("Meal date must be a date"), MealField::Date};
    if (!values::IsDate(meal.timeText))
        return MealRefusal{QStringLiteral("Meal time must be a time of day"), MealField::Time};
    // A time in the date box would date the meal 1899 and give it every reading as its own.
    if (const QString why = checks::DateBoxProblem(meal.dateText); !why.isEmpty())
        return MealRefusal{why, MealField::Date};
    if (const QString why = checks::TimeBoxProblem(meal.timeText); !why.isEmpty())
        return MealRefusal{why, MealField::Time};
    return std::nullopt;
}

std::vector<FoodToStore> FoodsToStore(const ReportList& worksheet) {
    std::vector<FoodToStore> foods;
    // Starts at 1 to pass over the heading.
    for (int i = 1; i < worksheet.count(); ++i) {
        const QStringList columns = worksheet.text(i).split(QLatin1Char('\t'));
        // The quantity is the first column, so blank lines and total lines, whose captions are not
        // numeric, drop out here.
        if (columns.size() < 2 || !values::IsNumeric(columns[0])) continue;
        const double grams = values::CDbl(columns[0]);
        if (grams != 0) foods.push_back({worksheet.itemData(i), grams});
    }
    return foods;
}

// Time or dose stays empty when its text cannot be stored. The dose is compared as rounded, so
// changing 4 to 4.2 still counts as the same meal, and so does adding a line with quantity 0.
MealToStore MealToStoreOf(qint32 oldMealNo, const MealEntry& meal, const ReportList& worksheet) {
    return {oldMealNo, MealTimeOf(meal.dateText, meal.timeText), StoredDose(meal.doseText), meal.mealType,
            FoodsToStore(worksheet)};
}

// Every check on the values runs before the database is opened, so a refused meal leaves the
// stored one as it was.
qint32 SaveMealRows(const QString& databasePath, qint32 oldMealNo, const MealEntry& meal,
                    const ReportList& worksheet, UndoStep* undo) {
    const auto mealTime = MealTimeOf(meal.dateText, meal.timeText);
    const auto dose = StoredDose(meal.doseText);
    if (!mealTime || !dose) throw store::DbError(QStringLiteral("The meal's time or dose cannot be stored."));
    // The window checks first; whatever else saves a meal meets the same bounds.
    checks::Require(checks::DoseProblem(*dose));
    checks::Require(checks::DateBoxProblem(meal.dateText));
    checks::Require(checks::TimeBoxProblem(meal.timeText));
    const std::vector<FoodToStore> foods = FoodsToStore(worksheet);
    for (const FoodToStore& food : foods)
        checks::Require(checks::QuantityProblem(food.grams));

    auto db = store::Database::open(databasePath);
    // One transaction, so a modified meal is never left deleted without its replacement.
    store::Transaction transaction(*db);
    // Filled while the transaction runs, but given to the caller only at the end.
    UndoStep step;
    // The meal modified is the same record changed: it keeps its id, and so leaves no tombstone.
    QVariant id;
    qint64 changedAt = 0;
    if (oldMealNo != 0) {
        // The copies must be taken before the deletes below, since they are what an undo puts
        // back.
        step.removed.push_back(
            store::CopyRows(*db, QStringLiteral("Meals"), QStringLiteral("MealNo"), {oldMealNo}));
        step.removed.push_back(
            store::CopyRows(*db, QStringLiteral("MealContent"), QStringLiteral("MealID"), {oldMealNo}));
        auto old = db->openRecordset(QStringLiteral("Select RecordId, ChangedAt from Meals where MealNo = ?"),
                                     {oldMealNo}, store::Cursor::ForwardOnly);
        // If the old meal is no longer there, id stays invalid and the meal is inserted like a new
        // one.
        if (!old->eof()) {
            id = old->value(0);
            changedAt = old->value(1).toLongLong();
        }
        db->execute(QStringLiteral("Delete * from Meals where MealNo = ?"), {oldMealNo});
        db->execute(QStringLiteral("Delete * from MealContent where MealID = ?"), {oldMealNo});
    }

    qint32 mealNo = 0;
    {
        auto meals = db->openRecordset(QStringLiteral("Select * from Meals where MealNo = -999999"));
        meals->addNew();
        meals->setValue(QStringLiteral("MealTime"), *mealTime);
        meals->setValue(QStringLiteral("MealDescription"), qint32(meal.mealType));
        meals->setValue(QStringLiteral("Insulin Dosage"), int(*dose));
        // A replacement carries the old record id, a change time worked out from the old one, and
        // the UTC offset that holds at the meal's new time, which may differ from the old. For a
        // new meal these fields are left unset.
        if (id.isValid()) {
            meals->setValue(QStringLiteral("RecordId"), id);
            meals->setValue(QStringLiteral("ChangedAt"), NextChangeTime(changedAt));
            meals->setValue(QStringLiteral("UtcOffset"), LocalOffsets().at(*mealTime));
        }
        meals->update();
        // The recordset was opened on a key meant to match no meal, so its first row is the one
        // just added, and the generated MealNo can be read from it.
        meals->moveFirst();
        mealNo = meals->value(QStringLiteral("MealNo")).toInt();
    }

    // Content rows come after the meal because each one stores the new mealNo.
    auto content = db->openRecordset(QStringLiteral("Select * from MealContent where MealID = -999999"));
    for (const FoodToStore& food : foods) {
        content->addNew();
        content->setValue(QStringLiteral("NDB_No"), food.ndb);
        content->setValue(QStringLiteral("Quantity"), food.grams);
        content->setValue(QStringLiteral("MealID"), mealNo);
        content->update();
    }
    // Together with the scopes above, this leaves none of this function's recordsets open at the
    // commit.
    content.reset();
    if (undo && oldMealNo != 0) {
        step.databasePath = databasePath;
        step.what = QStringLiteral("Modify Meal");
        // The stamps are read from the inserted row, inside the same transaction, so this has to
        // follow the insert.
        step.added = {{QStringLiteral("Meals"), QStringLiteral("modified meal"),
                       QStringLiteral("modified meals"),
                       StampsOf(*db, QStringLiteral("Meals"), QStringLiteral("MealNo"), {mealNo})}};
    }
    transaction.commit();
    // Assigned after the commit, so a save that fails leaves the caller's step unchanged. Saving a
    // new meal does not touch it either.
    if (undo && oldMealNo != 0) *undo = std::move(step);
    return mealNo;
}

} // namespace diary
