// The insulin line and the readings around each meal, and the readings cursor that moves
// forward through one diary run.
#include "report/DiaryWalker.h"

#include "store/Database.h"
#include "ui/core/Values.h"

namespace diary {

ReadingRows::ReadingRows(store::Recordset& r)
    : rs(r), when(r.fieldIndex(QStringLiteral("When"))), mmol(r.fieldIndex(QStringLiteral("Mmol"))),
      type(r.fieldIndex(QStringLiteral("Type"))), comment(r.fieldIndex(QStringLiteral("Comment"))) {}

bool ReadingRows::eof() const {
    return rs.eof();
}
QDateTime ReadingRows::When() const {
    return rs.value(when).toDateTime();
}

std::optional<double> ReadingRows::Mmol() const {
    const QVariant v = rs.value(mmol);
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toDouble();
}

QString ReadingRows::text(int field) const {
    return rs.value(field).toString();
}

void DiaryWalker::AddInsulinDetailsToDisplay(qint16 dose, Lines& list, double mealCarb) {
    list.push_back({text_.InsulinLine(dose, mealCarb), 0});
    list.push_back({DiaryText::ReadingsHeadingLine(), 0});
}

void DiaryWalker::PositionRSBeforeLastMeal(ReadingRows& readings, const QDateTime& firstMealTime) {
    placed_ = false;
    // No readings at all: the meals are shown without readings rather than failing.
    if (readings.rs.recordCount() == 0) return;
    readings.rs.moveFirst();
    const QDateTime first = readings.When();
    for (;;) {
        readings.rs.moveNext();
        if (readings.eof()) {
            // No reading after the first meal. Only a first reading that is itself later (a set of
            // one) still gives a place; otherwise the meals show no readings.
            readings.rs.moveFirst();
            placed_ = first > firstMealTime;
            return;
        }
        if (readings.When() > firstMealTime) break;
    }
    readings.rs.movePrevious();
    placed_ = true;
}

void DiaryWalker::AddPostMealResultToDisplay(Lines& list, ReadingRows& readings, const QDateTime& mealTime,
                                             MealRows& meals) {
    if (placed_) {
        const std::optional<double> base = readings.Mmol();
        // The next meal's time, or midnight ending this meal's day after the last meal.
        const QDateTime stop = meals.eof() ? values::MakeDate(mealTime.date().addDays(1)) : meals.When();
        for (;;) {
            const QDateTime when = readings.When();
            const bool preMeal = when <= mealTime;
            const std::optional<double> mmol = readings.Mmol();
            list.push_back({text_.ReadingLine(when, preMeal, mealTime, mmol, base,
                                              readings.text(readings.type), readings.text(readings.comment)),
                            ReadingStyle(preMeal, mmol, base)});
            readings.rs.moveNext();
            if (readings.eof()) break;
            if (readings.When() >= stop) break;
        }
        readings.rs.movePrevious();
    }
    list.push_back({QString(), 0});
}

} // namespace diary
