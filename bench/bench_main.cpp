// glymora-bench: every measured operation beside its reference, printed as one table.
//   glymora-bench --data=DIR [benchmark flags]   (DIR holds what glymora-bench-data made)
// or the window showing one report, for its peak memory:
//   glymora-bench --window=REPORT DATABASE
#include "bench_common.h"

#include "base/Prompt.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <map>

namespace {

// Nothing may wait for a click here: a message is printed and the run goes on.
class PrintingPrompt : public Prompt {
  public:
    // Messages go to stderr, which leaves stdout to the table.
    void message(const QString& text, const QString& title, MsgIcon) override {
        std::fprintf(stderr, "message box \"%s\": %s\n", qPrintable(title), qPrintable(text));
    }
    QString input(const QString& prompt, const QString&, const QString&) override {
        std::fprintf(stderr, "input box: %s\n", qPrintable(prompt));
        return {};
    }
    bool ask(const QString& question, const QString& title) override {
        std::fprintf(stderr, "question \"%s\": %s (No)\n", qPrintable(title), qPrintable(question));
        return false;
    }
};

// Zero seconds means that no run has been measured yet. A nonempty error takes precedence over any
// time when the table is printed.
struct Result {
    double seconds = 0; // per iteration
    std::string error;
};

// Collects the runs and prints nothing until all are done.
class TableReporter : public benchmark::BenchmarkReporter {
  public:
    // Returning false would make the library run no benchmarks.
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        // The fastest repetition: other work on the machine only ever adds time.
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and median; they
            // are no runs of their own and must not compete for the fastest time.
            if (run.run_type != Run::RT_Iteration) continue;
            // function_name is the name as registered, without the suffixes the library adds for
            // iterations or repetitions. It therefore matches the names in the table rows.
            Result& r = results_[run.run_name.function_name];
            if (run.error_occurred) {
                // One failed repetition marks the whole benchmark as an error, even if others
                // succeed.
                r.error = run.error_message;
                std::fprintf(stderr, "%s: %s\n", run.run_name.function_name.c_str(),
                             run.error_message.c_str());
            } else if (run.iterations > 0) {
                // The accumulated time covers all iterations of the run: 4 s over 2 iterations
                // gives 2 s.
                const double seconds = run.real_accumulated_time / double(run.iterations);
                if (r.seconds == 0 || seconds < r.seconds) r.seconds = seconds;
            }
        }
    }
    void Finalize() override;

  private:
    const Result* find(const std::string& name) const {
        const auto it = results_.find(name);
        return it == results_.end() ? nullptr : &it->second;
    }
    std::map<std::string, Result> results_;
};

// A null pointer means the benchmark did not run. The unit follows the size: 1.5 becomes "1.50 s",
// 0.0423 becomes "42.3 ms" and 0.00025 becomes "250 us".
std::string Time(const Result* r) {
    if (!r) return "-";
    if (!r->error.empty()) return "error";
    char text[32];
    if (r->seconds >= 1)
        std::snprintf(text, sizeof text, "%.2f s", r->seconds);
    else if (r->seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.1f ms", r->seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.0f us", r->seconds * 1e6);
    return text;
}

// The library calls this after the last run, when results_ is complete. Rows appear in the order
// in which addRow received them.
void TableReporter::Finalize() {
    std::printf("%-44s %10s %10s %8s  %-10s %s\n", "operation", "Glymora", "reference", "ratio", "target",
                "");
    std::printf("%s\n", std::string(96, '-').c_str());
    for (const bench::Row& row : bench::rows()) {
        const Result* g = find(row.glymora);
        const Result* ref = row.reference.empty() ? nullptr : find(row.reference);
        if (!g && !ref) continue; // left out by --benchmark_filter
        std::string ratio = "-", verdict;
        // A ratio needs two successful times, and a reference above zero to divide by.
        if (g && ref && g->error.empty() && ref->error.empty() && ref->seconds > 0) {
            const double x = g->seconds / ref->seconds;
            char text[32];
            std::snprintf(text, sizeof text, "%.2fx", x);
            ratio = text;
            // The unrounded ratio is compared, so 1.304 against a target of 1.3 prints as 1.30x
            // and is still missed.
            if (row.targetRatio > 0) verdict = x <= row.targetRatio ? "met" : "MISSED";
        }
        // The verdict column holds one text: a time limit replaces the ratio's verdict, and the
        // item rate below replaces both.
        if (g && g->error.empty() && row.limitSeconds > 0)
            verdict = g->seconds <= row.limitSeconds ? "met" : "MISSED";
        if (g && g->error.empty() && row.itemsPerIteration > 0 && g->seconds > 0) {
            char text[64];
            // 300,000 lines in 0.5 s print as 600000 lines/s.
            std::snprintf(text, sizeof text, "%.0f %s/s", row.itemsPerIteration / g->seconds,
                          row.itemName.c_str());
            verdict = text;
        }
        std::printf("%-44s %10s %10s %8s  %-10s %s\n", row.label.c_str(), Time(g).c_str(),
                    row.reference.empty() ? "-" : Time(ref).c_str(), ratio.c_str(), row.target.c_str(),
                    verdict.c_str());
    }
    // Linear growth: time per year of data against the one-year run. Quadratic work would make the
    // ten-year rate ten times the one-year rate; a longer run's lines outgrowing the caches
    // accounts for some growth, so up to twice counts as linear.
    const Result* y1 = find("diary_1y/glymora");
    // The one-year run is the divisor for all three lines, so without it the whole section is left
    // out.
    if (y1 && y1->error.empty() && y1->seconds > 0) {
        std::printf("%s\n", std::string(96, '-').c_str());
        for (int years : {1, 5, 10}) {
            const Result* r = find("diary_" + std::to_string(years) + "y/glymora");
            if (!r || !r->error.empty()) continue;
            // If one year takes 0.2 s and ten years take 3 s, the rate is 3 / 10 / 0.2 = 1.5,
            // which counts as linear. Only the ten-year line gets a verdict.
            const double rate = r->seconds / years / y1->seconds;
            std::printf("diary over %2d years: %8.1f ms per year of data, %.2fx the one-year rate%s\n", years,
                        r->seconds * 1e3 / years, rate,
                        years == 10
                            ? (rate <= 2.0 ? "  (linear, quadratic would be 10x: met)" : "  (linear: MISSED)")
                            : "");
        }
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is created, which picks its platform then. A platform chosen
    // by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Removes the flags it recognises from argv and lowers argc, so the argument count tested
    // below covers only what is left.
    benchmark::Initialize(&argc, argv);
    QString dir, window;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--data="))) dir = arg.mid(7);
        if (arg.startsWith(QLatin1String("--window="))) window = arg.mid(9);
    }
    // The window mode takes exactly two arguments in this order, the flag and then the database,
    // since argv[2] is used as the path.
    if (!window.isEmpty() && argc == 3) {
        // Qt is given the program name alone. QApplication keeps a reference to this count, so it
        // is declared before app and outlives it.
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        PrintingPrompt prompt;
        Prompt::setInstance(&prompt);
        return bench::ShowReportInWindow(QString::fromLocal8Bit(argv[2]), window);
    }
    if (dir.isEmpty()) {
        std::fputs("usage: glymora-bench --data=DIR [--benchmark_filter=...]\n", stderr);
        return 2;
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    PrintingPrompt prompt;
    // Installed before any benchmark can show a message; prompt lives until main returns, longer
    // than all the runs.
    Prompt::setInstance(&prompt);

    bench::Data d;
    d.dir = dir;
    d.db1 = dir + QStringLiteral("/diary-1y.mdb");
    d.db5 = dir + QStringLiteral("/diary-5y.mdb");
    d.db10 = dir + QStringLiteral("/diary-10y.mdb");
    d.meter = dir + QStringLiteral("/meter-5y.csv");
    d.scratch = dir + QStringLiteral("/scratch.mdb");
    d.sensor = dir + QStringLiteral("/sensor-10y.mdb");
    // The scratch path is not checked because FreshCopy creates that file when it is needed.
    for (const QString& f : {d.db1, d.db5, d.db10, d.meter, d.sensor})
        if (!QFileInfo::exists(f)) {
            std::fprintf(stderr, "glymora-bench: %s is missing (make it with glymora-bench-data)\n",
                         qPrintable(f));
            return 2;
        }
    // Comes before the registrations because some of them copy the paths at once.
    bench::setData(d);

    bench::RegisterReportBenchmarks();
    bench::RegisterImportBenchmarks();
    bench::RegisterMealBenchmarks();
    bench::RegisterProfileBenchmarks();
    bench::RegisterChartBenchmarks();
    bench::RegisterSensorBenchmarks();
    bench::RegisterSyncBenchmarks();

    TableReporter table;
    // Runs what the filter selects and then has the reporter print the table. Missed targets and
    // failed benchmarks show there, not in the exit code.
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
