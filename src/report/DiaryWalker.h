// One run of a meal diary: the walk over the meals and readings, the operations it calls at
// fixed points, and the meal and day running totals those operations keep.
#pragma once

#include "report/DiaryLines.h"
#include "report/DoseLog.h"

#include "store/Database.h"

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace diary {

// The quantity and the per-100 g nutrients of one food row.
struct FoodValues {
    double quantity = 0; // Null counts as 0
    std::optional<double> kcal, carb, fat, prot;
};

// The meals recordset (MealDetails rows, forward-only) with its columns looked up once and the
// current row's fields read once.
struct MealRows {
    explicit MealRows(store::Recordset& rs);
    store::Recordset& rs;
    int when, dose, type, desc, qty, kcal, carb, fat, prot;

    bool eof() const;
    void moveNext();
    Seconds When() const;
    std::optional<double> number(int field) const { return row_[size_t(field)].number(); }
    const store::FieldValue& field(int field) const { return row_[size_t(field)]; }
    // The current row's food values: both the totals and the food line use them.
    const FoodValues& Food() const { return food_; }

  private:
    void read();
    std::vector<store::FieldValue> row_;
    FoodValues food_;
};

// The readings recordset (ExcelHistory rows, forward-only) with its columns looked up once. The
// walk steps back one reading at the end of each meal; the reading behind the cursor is kept for
// that, so no other reading is held however long the run.
class ReadingRows {
  public:
    explicit ReadingRows(store::Recordset& rs);

    bool eof() const { return !back_ && end_; }
    void moveNext();
    // Back to the reading read last; one step only.
    void movePrevious() { back_ = true; }

    Seconds When() const { return row().when; }
    std::optional<double> Mmol() const { return row().mmol; }
    // As stored (UTF-8); empty for Null.
    const std::string& Type() const { return row().type; }
    const std::string& Comment() const { return row().comment; }

  private:
    struct Row {
        Seconds when = NoTime;
        std::optional<double> mmol;
        std::string type, comment;
    };
    void read(Row& into);
    const Row& row() const { return rows_[back_ ? 1 - ahead_ : ahead_]; }

    store::Recordset& rs_;
    int when_, mmol_, type_, comment_;
    Row rows_[2];
    int ahead_ = 0; // the row the recordset stands on
    bool back_ = false, end_ = false;
};

class DiaryWalker {
  public:
    // Appends to list; nothing is written to a report list until the walk is done, unless the
    // lines are to be handed on as the walk goes.
    explicit DiaryWalker(Lines& list, GlucoseUnit units = GlucoseUnit::MmolPerL)
        : list_(list), units_(units), text_(units) {}
    // Hands the lines made so far to sink at the start of a meal once there are enough of them:
    // a day's totals only ever change lines of their own meal.
    void FlushTo(ReportSink& sink) { sink_ = &sink; }

    // The walk over every meal of the recordset (full, summary, or insulin-only).
    void DisplayDiary(MealRows& meals, ReadingRows& readings, bool includeFoods);
    void DisplayInsulinDiary(MealRows& meals, ReadingRows& readings);

    // Meal and food lines and totals.
    void AddMealHeaderToDisplay(Lines& list, MealRows& meals, Seconds mealTime);
    void AddFoodToMealCalcs(MealRows& meals);
    void AddFoodToDisplay(MealRows& meals, Lines& list);
    void AddMealTotalToDisplay(Lines& list, bool includeFoods);
    void AddMealTotalToDay();
    void AddDayTotalToDisplay(Lines& list, qint64 day, MealRows& meals);
    void DisplayTotals(Lines& list);

    // Insulin and the readings around each meal.
    void AddInsulinDetailsToDisplay(qint16 dose, Lines& list, double mealCarb);
    void PositionRSBeforeLastMeal(ReadingRows& readings, Seconds firstMealTime);
    void AddPostMealResultToDisplay(Lines& list, ReadingRows& readings, Seconds mealTime, MealRows& meals);

    double MealCarb = 0, MealProt = 0, MealFat = 0, MealKcal = 0;
    double DayCarb = 0, DayProt = 0, DayFat = 0, DayKcal = 0;

    // The logged doses to show at their times between the meals, earliest first; none unless set.
    void SetLoggedDoses(const std::vector<doselog::LoggedDose>& doses) { doses_ = &doses; }
    // Appends the logged doses not yet shown that come before until (or at it, with atToo).
    void AddLoggedDosesToDisplay(Lines& list, Seconds until, bool atToo);

  private:
    // The walk's steps up to the food loop, shared by both forms: dose, time, header, cleared totals.
    qint16 BeginMeal(MealRows& meals, Seconds& mealTime);

    void Flush();

    Lines& list_;
    ReportSink* sink_ = nullptr;
    GlucoseUnit units_;
    DiaryText text_;
    // False when no reading could be placed before the first meal; the meals then show no readings.
    bool placed_ = false;
    const std::vector<doselog::LoggedDose>* doses_ = nullptr;
    size_t nextDose_ = 0;
};

} // namespace diary
