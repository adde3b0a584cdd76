// The reports over the whole data, from opening the database to the last line in the list
// model, beside a bare step loop over the same rows; and the diary over 1, 5 and 10 years.
#include "bench_common.h"

#include "base/LineListModel.h"
#include "diary/ReportRegistry.h"

#include <memory>
#include <sqlite3.h>

namespace bench {
namespace {

void RunReport(benchmark::State& state, const QString& name, const QString& path) {
    const diary::NamedReport* report = diary::FindReport(name);
    Guarded(state, [&] {
        if (!report) throw std::runtime_error("no report " + name.toStdString());
        ReportContext context;
        context.databasePath = path;
        long long lines = 0;
        for (auto _ : state) {
            auto model = std::make_unique<LineListModel>();
            report->run(context, *model);
            lines = model->count();
            state.PauseTiming();
            model.reset(); // freeing the lines is not the report's time
            state.ResumeTiming();
        }
        state.counters["lines"] = double(lines);
    });
}

// The readings as the blood-sugar reports read them.
void ReadingsReference(benchmark::State& state, const QString& path) {
    Guarded(state, [&] {
        for (auto _ : state) {
            sqlite3* db = OpenBare(path);
            StepAll(db, "SELECT * FROM ExcelHistory");
            CloseBare(db);
        }
    });
}

// The meal rows, then the readings from the day before the first meal, as the diaries read them.
void DiaryReference(benchmark::State& state, const QString& path) {
    Guarded(state, [&] {
        for (auto _ : state) {
            sqlite3* db = OpenBare(path);
            StepAll(db, "SELECT * FROM MealDetails");
            StepAll(db, "SELECT * FROM ExcelHistory WHERE \"When\" > "
                        "datetime(date((SELECT min(MealTime) FROM Meals), '-1 day'))");
            CloseBare(db);
        }
    });
}

void Register(const std::string& name, const std::function<void(benchmark::State&)>& body, double minTime) {
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& s) { body(s); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(Repetitions)
        ->MinTime(minTime);
}

} // namespace

void RegisterReportBenchmarks() {
    const QString db10 = data().db10;
    const struct {
        const char* name;
        bool diary;
    } reports[] = {{"basic", false}, {"daily", false},  {"stats", false},
                   {"diary", true},  {"summary", true}, {"insulin", true}};
    for (const auto& r : reports) {
        const QString name = QString::fromLatin1(r.name);
        const std::string key = std::string("report_") + r.name;
        Register(
            key + "/glymora", [=](benchmark::State& s) { RunReport(s, name, db10); }, 0.5);
        if (r.diary)
            Register(
                key + "/reference", [=](benchmark::State& s) { DiaryReference(s, db10); }, 0.5);
        else
            Register(
                key + "/reference", [=](benchmark::State& s) { ReadingsReference(s, db10); }, 0.5);
        addRow({std::string("report ") + r.name + ", 10 years", key + "/glymora", key + "/reference", "<= 2x",
                2.0});
    }
    const struct {
        int years;
        QString path;
    } spans[] = {{1, data().db1}, {5, data().db5}, {10, data().db10}};
    for (const auto& span : spans) {
        const std::string key = "diary_" + std::to_string(span.years) + "y";
        const QString path = span.path;
        Register(
            key + "/glymora", [=](benchmark::State& s) { RunReport(s, QStringLiteral("diary"), path); }, 0.5);
        Register(
            key + "/reference", [=](benchmark::State& s) { DiaryReference(s, path); }, 0.5);
        addRow({"diary, " + std::to_string(span.years) + (span.years == 1 ? " year" : " years"),
                key + "/glymora", key + "/reference", "linear", 0});
    }
}

} // namespace bench
