// The meal dialog's food search beside the bare LIKE query, the worksheet's two line
// operations on a 30-food worksheet, filling the window's list with 300,000 lines, and Select
// Meal opening and filtering on ten years of meals.
#include "bench_common.h"

#include "base/LineListModel.h"
#include "diary/MealWorksheet.h"
#include "diary/ReportRegistry.h"
#include "meal/frmAddMeal.h"
#include "meal/frmSelectMeal.h"
#include "store/Database.h"
#include "ui/widgets/TabListView.h"

#include <QApplication>
#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {
namespace {

// The dialog is created and its search text set once, outside the loop, so only the click's work
// is timed.
void GlymoraSearch(benchmark::State& state, const QString& text) {
    Guarded(state, [&] {
        frmAddMeal dialog(data().db10, {});
        dialog.txtSearch->setText(text);
        for (auto _ : state)
            dialog.cmdSearch_Click();
        state.counters["foods"] = dialog.searchModel()->count();
    });
}

// The bare query for the words of text (one LIKE each, as many as there are blanks plus one).
void ReferenceSearch(benchmark::State& state, const std::string& text) {
    Guarded(state, [&] {
        // The first word has its condition here, and the loop adds one for each further word. For
        // "bread white" the patterns are %bread% and %white%, and the query ends in LIKE ?1 AND
        // Shrt_Desc LIKE ?2.
        std::string sql = "SELECT * FROM NutritionalInformation WHERE Shrt_Desc LIKE ?1";
        std::vector<std::string> patterns;
        // The test is <= so that an empty text still yields one pattern, %%, to bind to ?1.
        for (size_t from = 0; from <= text.size();) {
            // Without another blank, find returns npos; min turns that into the end of the text.
            // from then becomes size + 1 and the loop ends.
            const size_t blank = std::min(text.find(' ', from), text.size());
            patterns.push_back("%" + text.substr(from, blank - from) + "%");
            if (patterns.size() > 1) sql += " AND Shrt_Desc LIKE ?" + std::to_string(patterns.size());
            from = blank + 1;
        }
        long long found = 0;
        for (auto _ : state) {
            // The connection is opened and closed in every iteration, so its setup counts towards
            // the reference time.
            sqlite3* db = OpenBare(data().db10);
            found = StepAll(db, sql.c_str(), patterns);
            CloseBare(db);
        }
        state.counters["foods"] = double(found);
    });
}

// The first foods of the table, as a worksheet's lines.
std::vector<qint32> SomeFoods(int count) {
    // Takes the foods in the order the recordset gives them, and returns fewer than count if the
    // table is shorter.
    auto db = store::Database::open(data().db10);
    auto rs = db->openRecordset(QStringLiteral("NutritionalInformation"));
    std::vector<qint32> foods;
    for (; !rs->eof() && int(foods.size()) < count; rs->moveNext())
        foods.push_back(rs->value(QStringLiteral("NDB_No")).toInt());
    return foods;
}

// The order of the members matters: sheet is built on model, so model must come first, and foods
// must be filled before the constructor's body uses it. Of the 31 foods, 30 go on the worksheet
// and the last is kept for the timed add.
struct Worksheet {
    LineListModel model;
    diary::MealWorksheet sheet{model, data().db10};
    std::vector<qint32> foods = SomeFoods(31);
    Worksheet() {
        sheet.reset();
        // The quantities run from 50 to 195 in steps of 5.
        for (int i = 0; i < 30; ++i)
            sheet.AddIngredient(QStringLiteral("%1").arg(50 + 5 * i), foods[size_t(i)]);
    }
};

void AddIngredient(benchmark::State& state) {
    Guarded(state, [&] {
        Worksheet w;
        for (auto _ : state) {
            // The returned line number is what lets the untimed part below take this same line out
            // again.
            const int line = w.sheet.AddIngredient(QStringLiteral("125"), w.foods[30]);
            state.PauseTiming();
            w.model.removeLine(line); // back to 30 foods; the next add rebuilds the totals
            state.ResumeTiming();
        }
    });
}

void UpdateMenuListQty(benchmark::State& state) {
    Guarded(state, [&] {
        Worksheet w;
        int i = 0;
        for (auto _ : state) {
            w.sheet.UpdateMenuListQty(i % 2 ? 1.5 : 0.75, 2 + i % 30);
            ++i;
        }
    });
}

constexpr int ListLines = 300000;

// Diary lines over and over, as a long report gives them.
std::vector<ReportLine> ManyLines() {
    LineListModel diary;
    ReportContext context;
    context.databasePath = data().db1;
    diary::FindReport(QStringLiteral("diary"))->run(context, diary);
    // An empty diary would make the remainder below divide by zero.
    if (diary.count() == 0) throw std::runtime_error("the diary has no lines");
    const std::vector<ReportLine> year = diary.lines();
    std::vector<ReportLine> lines;
    lines.reserve(ListLines);
    while (int(lines.size()) < ListLines)
        lines.push_back(year[lines.size() % year.size()]);
    return lines;
}

void FillList(benchmark::State& state) {
    Guarded(state, [&] {
        const std::vector<ReportLine> source = ManyLines();
        LineListModel model;
        TabListView view;
        // The view works on model, which is declared first and so is destroyed after it.
        view.setLineModel(&model);
        model.setTabStops({40, 210, 240, 270, 300, 330});
        view.resize(900, 600);
        view.show();
        // Handles the first showing of the window before the loop, so that it is not counted as
        // filling.
        QApplication::processEvents();
        for (auto _ : state) {
            state.PauseTiming();
            // addLines receives the lines by move, so every iteration needs its own copy, made
            // while the timer is paused.
            std::vector<ReportLine> lines = source;
            model.clear();
            QApplication::processEvents();
            state.ResumeTiming();
            model.addLines(std::move(lines));
            // Going to the last line and repainting at once puts the view's own work into the
            // time, not just the storing of lines in the model.
            view.scrollToBottom();
            QApplication::processEvents();
            view.viewport()->repaint();
        }
        // The exact count also shows that each clear emptied the list; otherwise the lines of
        // several iterations would add up.
        if (model.count() != ListLines) throw std::runtime_error("the list holds the wrong count");
    });
}

void SelectMealOpen(benchmark::State& state) {
    Guarded(state, [&] {
        // The meal dialog is only needed as an argument for the dialog under test, so it is
        // created once and not timed.
        frmAddMeal meal(data().db10, {});
        int meals = 0;
        for (auto _ : state) {
            // Built, shown and destroyed in each iteration, so every opening starts from nothing.
            frmSelectMeal select(data().db10, &meal);
            select.show();
            QApplication::processEvents();
            meals = select.mealsModel()->count();
        }
        state.counters["meals"] = meals;
    });
}

// Each filter typed over the full list, and the box cleared again.
void SelectMealFilter(benchmark::State& state, const QString& filter) {
    Guarded(state, [&] {
        frmAddMeal meal(data().db10, {});
        frmSelectMeal select(data().db10, &meal);
        select.show();
        QApplication::processEvents();
        int shown = 0;
        for (auto _ : state) {
            select.txtFilter->setText(filter);
            QApplication::processEvents();
            // Must be read before the box is cleared, which brings back the full list.
            shown = select.mealsModel()->count();
            state.PauseTiming();
            // Cleared outside the time, so that each timed filter starts from the full list and
            // not from an already filtered one.
            select.txtFilter->clear();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        state.counters["meals"] = shown;
    });
}

} // namespace

void RegisterMealBenchmarks() {
    for (const char* text : {"ch", "bread", "bread white"}) {
        std::string key = std::string("search_") + text;
        // Keeps blanks out of the benchmark names: "bread white" becomes search_bread_white.
        std::replace(key.begin(), key.end(), ' ', '_');
        // q and t are captured by value because the benchmarks run after this loop has ended.
        const QString q = QString::fromLatin1(text);
        const std::string t = text;
        benchmark::RegisterBenchmark((key + "/glymora").c_str(),
                                     [q](benchmark::State& s) { GlymoraSearch(s, q); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(Repetitions)
            ->MinTime(0.5);
        benchmark::RegisterBenchmark((key + "/reference").c_str(),
                                     [t](benchmark::State& s) { ReferenceSearch(s, t); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(Repetitions)
            ->MinTime(0.5);
        // The two names must equal the registered ones exactly, or the table finds no result for
        // the row.
        addRow({"food search \"" + t + "\"", key + "/glymora", key + "/reference", "<= 1.2x", 1.2});
    }
    benchmark::RegisterBenchmark("worksheet_add/glymora", AddIngredient)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(Repetitions);
    benchmark::RegisterBenchmark("worksheet_qty/glymora", UpdateMenuListQty)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(Repetitions);
    addRow({"AddIngredient, 30-food worksheet", "worksheet_add/glymora", "", "", 0});
    addRow({"UpdateMenuListQty, 30-food worksheet", "worksheet_qty/glymora", "", "", 0});
    benchmark::RegisterBenchmark("list_fill/glymora", FillList)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(Repetitions)
        ->MinTime(0.5);
    // The number of lines per iteration makes the table print lines per second in place of a
    // verdict.
    addRow({"window list filled with 300,000 lines", "list_fill/glymora", "", "", 0, double(ListLines),
            "lines"});

    benchmark::RegisterBenchmark("select_meal_open/glymora", SelectMealOpen)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(Repetitions);
    addRow({"Select Meal opened, 10 years of meals", "select_meal_open/glymora", "", "<= 200 ms", 0});
    for (const auto& [key, filter] : std::vector<std::pair<std::string, QString>>{
             {"select_meal_filter_food", QStringLiteral("bread")},
             {"select_meal_filter_date", QStringLiteral("15/06/2020")}}) {
        // filter refers into a temporary vector that is gone when the benchmark runs, so the
        // lambda captures this copy.
        const QString f = filter;
        benchmark::RegisterBenchmark((key + "/glymora").c_str(),
                                     [f](benchmark::State& s) { SelectMealFilter(s, f); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(Repetitions);
        addRow({"Select Meal filtered by \"" + f.toStdString() + "\", 10 years", key + "/glymora", "",
                "<= 200 ms", 0});
    }
}

} // namespace bench
