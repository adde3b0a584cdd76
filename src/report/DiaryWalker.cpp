/*
 * Turns time-ordered meal rows into diary lines, with readings and logged doses woven in by time.
 * Consecutive rows with the same time form one meal: its foods are summed into the Meal fields,
 * its lines are appended, and the sums then go into the Day fields, which are printed and cleared
 * when the next row lies on another day or there is none. Several steps depend on where the meal
 * cursor stands, so their order matters. The insulin form takes the same path without the totals.
 */
#include "report/DiaryWalker.h"

#include "base/Values.h"
#include "report/PrintList.h"
#include "report/ReportLines.h"
#include "store/Database.h"

#include <algorithm>
#include <climits>

namespace diary {

namespace {

// Null stays Null, so an unknown nutrient prints as an empty column rather than 0; 48 per 100 g
// with a quantity of 50 gives 24.
std::optional<double> Scaled(const std::optional<double>& per100g, double quantity) {
    if (!per100g) return std::nullopt;
    return *per100g * quantity / 100;
}

} // namespace

Seconds TimeOf(const store::FieldValue& v) {
    return v.kind == store::FieldValue::Date ? v.integer : NoTime;
}

MealRows::MealRows(store::Recordset& r)
    : rs(r), when(r.fieldIndex(QStringLiteral("When"))), dose(r.fieldIndex(QStringLiteral("InsulinDosage"))),
      type(r.fieldIndex(QStringLiteral("MealType"))), desc(r.fieldIndex(QStringLiteral("Desc"))),
      qty(r.fieldIndex(QStringLiteral("Quantity"))), kcal(r.fieldIndex(QStringLiteral("kCal"))),
      carb(r.fieldIndex(QStringLiteral("Carb"))), fat(r.fieldIndex(QStringLiteral("Fat"))),
      prot(r.fieldIndex(QStringLiteral("Prot"))) {
    read();
}

bool MealRows::eof() const {
    return rs.eof();
}
void MealRows::moveNext() {
    rs.moveNext();
    read();
}

void MealRows::read() {
    // At the end the fields keep the last row, and When() would go on giving its time; the walks
    // therefore test eof() before they compare times.
    if (rs.eof()) return;
    rs.fields(row_);
    food_ = FoodValues{number(qty).value_or(0), number(kcal), number(carb), number(fat), number(prot)};
}

Seconds MealRows::When() const {
    return TimeOf(row_[size_t(when)]);
}

namespace {

// Where a meal's logged doses end: at the next meal, or at midnight ending the meal's day when
// that comes first, so a dose after the last meal of a day stays above the day's totals.
Seconds DoseStop(Seconds mealTime, MealRows& meals) {
    // Without a next meal the midnight bound wins. After a 19:00 dinner with breakfast at 08:00
    // next, the stop is the midnight between them.
    const Seconds next = meals.eof() ? LLONG_MAX : meals.When();
    // A Null time has no day: DayOf gives LLONG_MIN, and the multiplication below would overflow.
    if (mealTime == NoTime) return next;
    return std::min(next, (DayOf(mealTime) + 1) * 86400);
}

} // namespace

// ---- The walk -------------------------------------------------------------------------------

void DiaryWalker::Flush() {
    if (!sink_ || list_.size() < LineBlock) return;
    sink_->addLines(std::move(list_));
    // A moved-from vector need not be empty, so it is cleared before more lines are appended.
    list_.clear();
}

// Must run while the cursor is on the meal's first row: dose, time and type are taken from there,
// and the food loop then moves on. A Null dose counts as 0.
qint16 DiaryWalker::BeginMeal(MealRows& meals, Seconds& mealTime) {
    const qint16 dose = values::CInt(meals.number(meals.dose).value_or(0));
    mealTime = meals.When();
    AddMealHeaderToDisplay(list_, meals, mealTime);
    MealCarb = MealProt = MealFat = MealKcal = 0;
    return dose;
}

void DiaryWalker::DisplayDiary(MealRows& meals, ReadingRows& readings, bool includeFoods) {
    PositionRSBeforeLastMeal(readings, meals.When());
    while (!meals.eof()) {
        Flush();
        AddLoggedDosesToDisplay(list_, meals.When(), true);
        Seconds mealTime;
        const qint16 dose = BeginMeal(meals, mealTime);
        const qint64 day = DayOf(mealTime);
        // Rows are taken until the time changes, so two meals stored at the same time become one
        // block with the first one's type and dose.
        do {
            AddFoodToMealCalcs(meals);
            if (includeFoods) AddFoodToDisplay(meals, list_);
            meals.moveNext();
        } while (!meals.eof() && meals.When() == mealTime);
        AddMealTotalToDisplay(list_, includeFoods);
        AddInsulinDetailsToDisplay(dose, list_, MealCarb);
        AddPostMealResultToDisplay(list_, readings, mealTime, meals);
        AddLoggedDosesToDisplay(list_, DoseStop(mealTime, meals), false);
        AddMealTotalToDay();
        AddDayTotalToDisplay(list_, day, meals);
    }
    AddLoggedDosesToDisplay(list_, LLONG_MAX, true);
}

void DiaryWalker::DisplayInsulinDiary(MealRows& meals, ReadingRows& readings) {
    PositionRSBeforeLastMeal(readings, meals.When());
    while (!meals.eof()) {
        Flush();
        AddLoggedDosesToDisplay(list_, meals.When(), true);
        Seconds mealTime;
        const qint16 dose = BeginMeal(meals, mealTime);
        do {
            AddFoodToMealCalcs(meals);
            meals.moveNext();
        } while (!meals.eof() && meals.When() == mealTime);
        AddInsulinDetailsToDisplay(dose, list_, MealCarb);
        AddPostMealResultToDisplay(list_, readings, mealTime, meals);
        AddLoggedDosesToDisplay(list_, DoseStop(mealTime, meals), false);
    }
    AddLoggedDosesToDisplay(list_, LLONG_MAX, true);
}

// nextDose_ carries on from call to call, so a dose is shown once, and the calls must come with
// rising times.
void DiaryWalker::AddLoggedDosesToDisplay(Lines& list, Seconds until, bool atToo) {
    if (!doses_) return;
    const size_t first = nextDose_;
    for (; nextDose_ < doses_->size(); ++nextDose_) {
        const Seconds when = (*doses_)[nextDose_].when.toSecsSinceEpoch();
        // With meals at 08:00 and 13:00, a dose at 13:00 is left by the call that ends the first
        // meal (atToo false) and shown by the next call, above the 13:00 header.
        if (when > until || (when == until && !atToo)) break;
        list.push_back(doselog::DiaryDoseLine((*doses_)[nextDose_]));
    }
    // The doses stand apart from the meal blocks around them.
    if (nextDose_ > first) list.push_back({});
}

// ---- Meal and food lines and totals ----------------------------------------------------------

void DiaryWalker::AddMealHeaderToDisplay(Lines& list, MealRows& meals, Seconds mealTime) {
    const store::FieldValue& type = meals.field(meals.type);
    // A printed page never ends on a meal's header.
    list.push_back({text_.MealHeaderLine(type.text, type.length, mealTime), LineStyle::Bold, 0, {}, true});
    list.push_back({{}, {}, 0, {}, true});
}

void DiaryWalker::AddFoodToMealCalcs(MealRows& meals) {
    const FoodValues& food = meals.Food();
    const double quantity = food.quantity;
    // The sums take unrounded amounts, so the foods as printed may add up to slightly different
    // totals. A Null nutrient adds nothing.
    if (auto v = food.carb) MealCarb += *v * quantity / 100;
    if (auto v = food.prot) MealProt += *v * quantity / 100;
    if (auto v = food.fat) MealFat += *v * quantity / 100;
    if (auto v = food.kcal) MealKcal += *v * quantity / 100;
}

void DiaryWalker::AddFoodToDisplay(MealRows& meals, Lines& list) {
    const FoodValues& food = meals.Food();
    const double quantity = food.quantity;
    Nutrients scaled;
    scaled.kcal = Scaled(food.kcal, quantity);
    scaled.carb = Scaled(food.carb, quantity);
    scaled.fat = Scaled(food.fat, quantity);
    scaled.prot = Scaled(food.prot, quantity);
    const store::FieldValue& desc = meals.field(meals.desc);
    list.push_back({text_.FoodLine(desc.text, desc.length, scaled, quantity)});
}

void DiaryWalker::AddMealTotalToDisplay(Lines& list, bool includeFoods) {
    if (includeFoods) list.push_back({});
    list.push_back({text_.MealTotalLine(MealKcal, MealCarb, MealFat, MealProt)});
    list.push_back({text_.CalcTotalLine(MealCarb, MealFat, MealProt)});
    list.push_back({text_.PercentLine("Total %", MealCarb, MealFat, MealProt), LineStyle::Bold});
    list.push_back({});
}

void DiaryWalker::AddMealTotalToDay() {
    DayCarb += MealCarb;
    DayProt += MealProt;
    DayFat += MealFat;
    DayKcal += MealKcal;
}

void DiaryWalker::AddDayTotalToDisplay(Lines& list, qint64 day, MealRows& meals) {
    // The cursor is already past this meal, so it tells whether the day goes on; eof is tested
    // first because there is then no next time to compare.
    if (meals.eof() || DayOf(meals.When()) != day) DisplayTotals(list);
}

void DiaryWalker::DisplayTotals(Lines& list) {
    // The day's totals never stand alone on a printed page: the last line shown above them goes
    // with them.
    for (auto line = list.rbegin(); line != list.rend(); ++line) {
        // Blank lines on the way are marked too, since one unmarked line would break the chain
        // that holds the block together.
        line->keepWithNext = true;
        if (!line->text.isEmpty()) break;
    }
    list.push_back({{}, {}, 0, {}, true});
    list.push_back({text_.DayTotalLine(DayKcal, DayCarb, DayFat, DayProt), LineStyle::Bold, 0, {}, true});
    list.push_back({text_.CalcTotalLine(DayCarb, DayFat, DayProt), LineStyle::Bold, 0, {}, true});
    list.push_back({text_.PercentLine("Day Total %", DayCarb, DayFat, DayProt), LineStyle::Bold});
    list.push_back({});
    list.push_back({RuleLine});
    list.push_back({});
    DayCarb = DayProt = DayFat = DayKcal = 0;
}

} // namespace diary
