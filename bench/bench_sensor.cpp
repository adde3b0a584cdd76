// Ten years of a sensor (a reading every five minutes): each command-line report, as its own
// process writing to nowhere, beside the sqlite3 shell printing the rows that report reads; and
// the window's first screen of each report.
#include "bench_common.h"

#include "app/frmMain.h"
#include "base/LineListModel.h"
#include "ui/widgets/TabListView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace bench {
namespace {

// One table drives both halves: an entry pairs the report name given to the command line with the
// window's slot and the SQL whose rows the sqlite3 shell prints. Registration walks the table
// twice, storing a closure for each benchmark and a result row that refers to it by key. The
// command-line pair start a process in every pass, so process start-up counts on both sides. The
// window benchmark supplies its own time, taken by an event filter on the list's viewport.
// ShowReportInWindow looks up the same table to show one report without timing it.
const char* const Readings = "SELECT * FROM ExcelHistory;";
const char* const Meals = "SELECT * FROM MealDetails;";
const char* const Doses = "SELECT * FROM InsulinDoses;";
// The readings the diaries walk: from the day before the first meal.
const char* const DiaryReadings = "SELECT * FROM ExcelHistory WHERE \"When\" > "
                                  "datetime(date((SELECT min(MealTime) FROM Meals), '-1 day'));";

// The two pointers refer to string literals, which live as long as the program. The SQL is a
// std::string because several statements may be joined for one report.
struct SensorReport {
    const char* name;
    const char* slot; // the window's menu command
    std::string rows; // what the shell reads for it
};

const std::vector<SensorReport>& SensorReports() {
    // Built at the first call and kept to the end, so a slot pointer taken from it still holds
    // when the benchmarks run. Joins start from std::string(Meals), as two plain character
    // pointers cannot be added.
    static const std::vector<SensorReport> reports = {
        {"basic", "mnuBasicBloodSugar_Click", Readings},
        {"daily", "mnuDailyAnalysis_Click", Readings},
        {"stats", "mnuStats_Click", Readings},
        {"summary-metrics", "mnuGlucoseSummary_Click", Readings},
        {"diary", "mnuDairy_Click", std::string(Meals) + DiaryReadings + Doses},
        {"summary", "mnuDairySummary_Click", std::string(Meals) + DiaryReadings + Doses},
        {"insulin", "mnuInsulinDiary_Click", std::string(Meals) + DiaryReadings + Doses},
        {"agp", "mnuGlucoseProfile_Click", std::string(Meals) + Readings},
        {"doses", "mnuDailyInsulin_Click", std::string(Meals) + Doses + Readings},
    };
    return reports;
}

// Runs a program to its end with its output thrown away, as a terminal's redirect would.
void RunQuiet(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Only standard output is redirected; standard error stays readable for the message thrown on
    // failure.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted()) throw std::runtime_error(program.toStdString() + " does not start");
    // The -1 lifts QProcess's default 30-second limit, which a long report could pass. The exit
    // code means something only after a normal exit, so a crash is tested for first.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + ": " + process.readAllStandardError().toStdString());
}

QString Cli() {
    // Found relative to the benchmark's own executable, so the build must keep that directory
    // beside src.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../src/glymora-cli");
}

void CliReport(benchmark::State& state, const QString& name) {
    Guarded(state, [&] {
        for (auto _ : state)
            RunQuiet(Cli(), {QStringLiteral("--db"), data().sensor, QStringLiteral("report"), name});
    });
}

void ShellReference(benchmark::State& state, const std::string& sql) {
    Guarded(state, [&] {
        for (auto _ : state)
            RunQuiet(QStringLiteral("sqlite3"), {data().sensor, QString::fromStdString(sql)});
    });
}

// Notes when the list is first drawn holding lines.
class FirstPaint : public QObject {
  public:
    FirstPaint(QWidget* viewport, const QAbstractItemModel& model) : viewport_(viewport), model_(model) {
        // Painting goes to the viewport rather than the list around it, so the filter sits there.
        // The window must outlive this object's use of the viewport and the model.
        viewport->installEventFilter(this);
    }
    void start() {
        clock_.start();
        // Zero stands for "no paint seen yet", so this arms the filter again for the next pass.
        seconds_ = 0;
    }
    double seconds() const { return seconds_; }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The clock is invalid until start(), which leaves out paints from showing the window.
        // Later paints fail the zero test, and a paint of a still empty list does not count. A
        // paint 1,500,000 ns after start gives 0.0015 s.
        if (watched == viewport_ && event->type() == QEvent::Paint && seconds_ == 0 && clock_.isValid() &&
            model_.rowCount() > 0)
            seconds_ = double(clock_.nsecsElapsed()) * 1e-9;
        // False lets the viewport go on to handle the event; true would swallow the paint.
        return false;
    }

  private:
    QWidget* viewport_;
    const QAbstractItemModel& model_;
    QElapsedTimer clock_;
    double seconds_ = 0;
};

// From the menu command to the list's first picture with lines in it, as the person waits for it.
void FirstScreen(benchmark::State& state, const char* slot) {
    Guarded(state, [&] {
        frmMain window(data().sensor);
        window.FilterClause = {}; // all data, as after Clear
        window.resize(1000, 700);
        window.show();
        // Handles the events of showing the window before the first pass starts its clock.
        QApplication::processEvents();
        FirstPaint paint(window.lstView->viewport(), *window.model());
        int lines = 0;
        for (auto _ : state) {
            paint.start();
            // The direct connection runs the slot inside this call. The slot is found by name at
            // run time, so a renamed one shows up here as false, not when compiling.
            if (!QMetaObject::invokeMethod(&window, slot, Qt::DirectConnection))
                throw std::runtime_error(std::string("no command ") + slot);
            // A report drawn only once it is complete is drawn here.
            window.lstView->viewport()->repaint();
            // If the report had painted lines while running, that earlier time stands and the
            // repaint above changes nothing.
            state.SetIterationTime(paint.seconds());
            lines = window.model()->rowCount();
            // Without this the next pass would begin with old lines in the list, and a paint of
            // those would stop the clock.
            window.model()->clear();
            QApplication::processEvents();
        }
        if (lines == 0) throw std::runtime_error(std::string(slot) + " showed nothing");
        state.counters["lines"] = lines;
    });
}

void Register(const std::string& name, const std::function<void(benchmark::State&)>& body,
              bool manualTime = false) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& s) { body(s); })
                  ->Unit(benchmark::kMillisecond)
                  ->Repetitions(3)
                  ->Iterations(1);
    // Manual time makes the library use what SetIterationTime was given, which leaves out clearing
    // the list.
    if (manualTime)
        b->UseManualTime();
    else
        b->UseRealTime();
}

} // namespace

// Gives 0 when the report put lines in the list, 1 when it left the list empty and 2 for an
// unknown name.
int ShowReportInWindow(const QString& databasePath, const QString& name) {
    for (const SensorReport& r : SensorReports()) {
        if (name != QLatin1String(r.name)) continue;
        frmMain window(databasePath);
        window.FilterClause = {};
        window.resize(1000, 700);
        window.show();
        QApplication::processEvents();
        QMetaObject::invokeMethod(&window, r.slot, Qt::DirectConnection);
        // Rendering to a pixmap makes the viewport draw at once, without waiting for the event
        // loop.
        window.lstView->viewport()->grab();
        QApplication::processEvents();
        return window.model()->rowCount() > 0 ? 0 : 1;
    }
    return 2;
}

void RegisterSensorBenchmarks() {
    for (const SensorReport& r : SensorReports()) {
        const QString name = QString::fromLatin1(r.name);
        const std::string key = std::string("sensor_cli_") + r.name;
        // Copied so that the closure owns its text; it runs after this function has returned.
        const std::string sql = r.rows;
        Register(key + "/glymora", [=](benchmark::State& s) { CliReport(s, name); });
        Register(key + "/reference", [=](benchmark::State& s) { ShellReference(s, sql); });
        addRow({std::string("glymora-cli report ") + r.name + ", sensor 10 y (ref: sqlite3)",
                key + "/glymora", key + "/reference", "<= 2x", 2.0});
    }
    for (const SensorReport& r : SensorReports()) {
        const std::string key = std::string("sensor_window_") + r.name;
        const char* slot = r.slot;
        Register(
            key + "/glymora", [=](benchmark::State& s) { FirstScreen(s, slot); }, true);
        Row row{std::string("window's first screen: ") + r.name + ", sensor 10 y", key + "/glymora", "",
                "<= 300 ms"};
        row.limitSeconds = 0.3;
        addRow(row);
    }
}

} // namespace bench
