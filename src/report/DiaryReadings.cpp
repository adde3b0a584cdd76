// The insulin line and the readings around each meal, and the readings cursor that moves
// forward through one diary run.
#include "report/DiaryWalker.h"

#include "base/Values.h"
#include "store/Database.h"

namespace diary {

ReadingRows::ReadingRows(store::Recordset& r)
    : rs(r), when(r.fieldIndex(QStringLiteral("When"))), mmol(r.fieldIndex(QStringLiteral("Mmol"))),
      type(r.fieldIndex(QStringLiteral("Type"))), comment(r.fieldIndex(QStringLiteral("Comment"))) {}

bool ReadingRows::eof() const {
    return rs.eof();
}
Seconds ReadingRows::When() const {
    const store::FieldValue v = rs.field(when);
    return v.kind == store::FieldValue::Date ? v.integer : NoTime;
}

std::optional<double> ReadingRows::Mmol() const {
    return rs.field(mmol).number();
}

store::FieldValue ReadingRows::field(int field) const {
    return rs.field(field);
}

void DiaryWalker::AddInsulinDetailsToDisplay(qint16 dose, Lines& list, double mealCarb) {
    // Neither ends a printed page: the readings follow them.
    list.push_back({text_.InsulinLine(dose, mealCarb), {}, 0, {}, true});
    list.push_back({DiaryText::ReadingsHeadingLine(), {}, 0, ReadingStops(), true});
}

void DiaryWalker::PositionRSBeforeLastMeal(ReadingRows& readings, Seconds firstMealTime) {
    placed_ = false;
    // No readings at all: the meals are shown without readings rather than failing.
    if (readings.rs.recordCount() == 0) return;
    readings.rs.moveFirst();
    const Seconds first = readings.When();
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

void DiaryWalker::AddPostMealResultToDisplay(Lines& list, ReadingRows& readings, Seconds mealTime,
                                             MealRows& meals) {
    if (placed_) {
        const std::optional<double> base = readings.Mmol();
        // The next meal's time, or midnight ending this meal's day after the last meal.
        const Seconds stop =
            meals.eof() ? (mealTime == NoTime ? NoTime : (DayOf(mealTime) + 1) * 86400) : meals.When();
        // Each reading's time is read once: it decides the stop, then its line.
        for (Seconds when = readings.When();;) {
            const bool preMeal = when <= mealTime;
            const std::optional<double> mmol = readings.Mmol();
            const store::FieldValue type = readings.field(readings.type);
            const store::FieldValue comment = readings.field(readings.comment);
            list.push_back({text_.ReadingLine(when, preMeal, mealTime, mmol, base, type.text, type.length,
                                              comment.text, comment.length),
                            ReadingStyle(preMeal, mmol, base), 0, ReadingStops()});
            readings.rs.moveNext();
            if (readings.eof()) break;
            when = readings.When();
            if (when >= stop) break;
        }
        readings.rs.movePrevious();
    }
    list.push_back({});
}

} // namespace diary
