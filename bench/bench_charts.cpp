// The two charts over ten years, from reading the data to the first picture of the window, and
// the ten-year diary printed to a PDF.
#include "bench_common.h"

#include "chart/frmDailyPattern.h"
#include "chart/frmGlucoseChart.h"
#include "report/Diary.h"
#include "report/PrintList.h"
#include "ui/widgets/QtPrinter.h"

#include <QApplication>
#include <QChartView>
#include <QFile>
#include <memory>

namespace bench {
namespace {

// Works for both chart dialogs, since each offers chartView and readingCount. The dialog is built
// inside the loop, so its construction is measured along with showing and drawing it.
template <class Dialog> void OpenChart(benchmark::State& state, const QString& path) {
    Guarded(state, [&] {
        ReportContext context;
        context.databasePath = path;
        qsizetype readings = 0;
        for (auto _ : state) {
            Dialog dialog(context);
            dialog.resize(960, 640);
            dialog.show();
            // The first picture: what the person waits for.
            const QPixmap picture = dialog.chartView->grab();
            benchmark::DoNotOptimize(picture.cacheKey());
            readings = dialog.readingCount();
            // Closing the dialog and handling its last events are left out of the time; its
            // destructor runs after the timer resumes and is counted.
            state.PauseTiming();
            dialog.close();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        state.counters["readings"] = double(readings);
    });
}

void PrintDiary(benchmark::State& state, const QString& path) {
    Guarded(state, [&] {
        ReportContext context;
        context.databasePath = path;
        LineStore list;
        // The diary is composed once, before the loop, so the time covers the printing alone.
        // DisplayDiary fills list and returns the tabs and title that go with those lines.
        const ReportOutput out = DisplayDiary(context, list, DiaryKind::Full);
        const QString pdf = data().dir + QStringLiteral("/diary-print.pdf");
        int pages = 0;
        for (auto _ : state) {
            auto printer = CreatePdfPrinter(pdf);
            PrintListBox(*printer, list, out.printTabs, out.title, false, true, [&](int, int all) {
                pages = all;
                return true;
            });
            // Destroying the printer here keeps any work of its destructor inside the measured
            // iteration.
            printer.reset();
        }
        QFile::remove(pdf);
        state.counters["lines"] = double(list.count());
        state.counters["pages"] = double(pages);
    });
}

void Register(const std::string& name, const std::function<void(benchmark::State&)>& body, int repetitions) {
    // The lambda holds its own copy of body, because it runs long after Register has returned.
    // With one iteration per repetition, each run is a single opening or printing.
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& s) { body(s); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(repetitions)
        ->Iterations(1);
}

} // namespace

void RegisterChartBenchmarks() {
    // Copied by value into the lambdas below. setData must have run before this, or the benchmarks
    // would keep empty paths.
    const QString db10 = data().db10;
    Register(
        "chart_glucose_10y/glymora", [=](benchmark::State& s) { OpenChart<frmGlucoseChart>(s, db10); },
        Repetitions);
    Row glucose{"glucose chart opens, 10 years", "chart_glucose_10y/glymora", "", "<= 300 ms"};
    // The verdict is decided by this number, in seconds; the target text is only printed. A run of
    // 0.25 s is met, one of 0.31 s is missed.
    glucose.limitSeconds = 0.3;
    addRow(glucose);
    Register(
        "chart_pattern_10y/glymora", [=](benchmark::State& s) { OpenChart<frmDailyPattern>(s, db10); },
        Repetitions);
    Row pattern{"daily pattern opens, 10 years", "chart_pattern_10y/glymora", "", "<= 300 ms"};
    pattern.limitSeconds = 0.3;
    addRow(pattern);
    // The same at sensor scale: a reading every five minutes for ten years.
    const QString sensor = data().sensor;
    Register(
        "chart_glucose_sensor/glymora", [=](benchmark::State& s) { OpenChart<frmGlucoseChart>(s, sensor); },
        Repetitions);
    Row glucoseSensor{"glucose chart opens, sensor 10 y", "chart_glucose_sensor/glymora", "", "<= 300 ms"};
    glucoseSensor.limitSeconds = 0.3;
    addRow(glucoseSensor);
    Register(
        "chart_pattern_sensor/glymora", [=](benchmark::State& s) { OpenChart<frmDailyPattern>(s, sensor); },
        Repetitions);
    Row patternSensor{"daily pattern opens, sensor 10 y", "chart_pattern_sensor/glymora", "", "<= 300 ms"};
    patternSensor.limitSeconds = 0.3;
    addRow(patternSensor);
    // Runs once, so the table shows this single time and not the fastest of several.
    Register(
        "print_diary_10y/glymora", [=](benchmark::State& s) { PrintDiary(s, db10); }, 1);
    addRow({"diary printed to PDF, 10 years", "print_diary_10y/glymora", ""});
}

} // namespace bench
