// The insulin line and the readings around each meal, and the readings cursor that moves
// forward through one diary run.
#include "report/DiaryWalker.h"

#include "base/Values.h"
#include "store/Database.h"

namespace diary {

ReadingRows::ReadingRows(store::Recordset& r)
    : rs_(r), when_(r.fieldIndex(QStringLiteral("When"))), mmol_(r.fieldIndex(QStringLiteral("Mmol"))),
      type_(r.fieldIndex(QStringLiteral("Type"))), comment_(r.fieldIndex(QStringLiteral("Comment"))) {
    end_ = rs_.eof();
    if (!end_) read(rows_[ahead_]);
}

void ReadingRows::read(Row& into) {
    const store::FieldValue when = rs_.field(when_);
    into.when = when.kind == store::FieldValue::Date ? when.integer : NoTime;
    into.mmol = rs_.field(mmol_).number();
    const auto text = [&](int field, std::string& out) {
        const store::FieldValue v = rs_.field(field);
        out.assign(v.kind == store::FieldValue::Text ? v.text : "", size_t(v.length));
    };
    text(type_, into.type);
    text(comment_, into.comment);
}

void ReadingRows::moveNext() {
    if (back_) {
        back_ = false;
        return;
    }
    ahead_ = 1 - ahead_; // the row read last is now the one behind
    rs_.moveNext();
    end_ = rs_.eof();
    if (!end_) read(rows_[ahead_]);
}

void DiaryWalker::AddInsulinDetailsToDisplay(qint16 dose, Lines& list, double mealCarb) {
    // Neither ends a printed page: the readings follow them.
    list.push_back({text_.InsulinLine(dose, mealCarb), {}, 0, {}, true});
    list.push_back({text_.ReadingsHeadingLine(), {}, 0, ReadingStops(), true});
}

void DiaryWalker::PositionRSBeforeLastMeal(ReadingRows& readings, Seconds firstMealTime) {
    placed_ = false;
    // No readings at all: the meals are shown without readings rather than failing.
    if (readings.eof()) return;
    const Seconds first = readings.When();
    for (;;) {
        readings.moveNext();
        if (readings.eof()) {
            // No reading after the first meal. Only a first reading that is itself later (a set of
            // one, where the step back is onto it) still gives a place; otherwise the meals show
            // no readings.
            readings.movePrevious();
            placed_ = first > firstMealTime;
            return;
        }
        if (readings.When() > firstMealTime) break;
    }
    readings.movePrevious();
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
            const std::string& type = readings.Type();
            const std::string& comment = readings.Comment();
            list.push_back({text_.ReadingLine(when, preMeal, mealTime, mmol, base, type.data(),
                                              int(type.size()), comment.data(), int(comment.size())),
                            ReadingStyle(preMeal, mmol, base, units_), 0, ReadingStops()});
            readings.moveNext();
            if (readings.eof()) break;
            when = readings.When();
            if (when >= stop) break;
        }
        readings.movePrevious();
    }
    list.push_back({});
}

} // namespace diary
