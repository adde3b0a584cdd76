// What the benchmark program's parts share: where the data lies, the bare SQLite reference
// loops, and the registry of operations that the one result table is printed from.
#pragma once

#include <QString>
#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <vector>

struct sqlite3;

namespace bench {

// Each benchmark runs this often; the table shows the fastest run.
constexpr int Repetitions = 5;

struct Data {
    QString dir;
    QString db1, db5, db10; // one, five and ten years
    QString meter;          // 525,600 readings at five-minute intervals
    QString sensor;         // ten years of a reading every five minutes, with meals and doses
    QString scratch;        // a fresh copy for the writing benchmarks
};
const Data& data();
void setData(Data d);

// A table row: an operation with Glymora's benchmark and, where there is one, its reference.
struct Row {
    Row(std::string label_, std::string glymora_, std::string reference_, std::string target_ = {},
        double targetRatio_ = 0, double itemsPerIteration_ = 0, std::string itemName_ = {})
        : label(std::move(label_)), glymora(std::move(glymora_)), reference(std::move(reference_)),
          target(std::move(target_)), targetRatio(targetRatio_), itemsPerIteration(itemsPerIteration_),
          itemName(std::move(itemName_)) {}
    std::string label;
    std::string glymora;      // benchmark names
    std::string reference;    // "" when there is none
    std::string target;       // "<= 1.5x", "linear", ... or ""
    double targetRatio;       // 0: no ratio target
    double itemsPerIteration; // > 0: also print items per second
    std::string itemName;
    double limitSeconds = 0; // > 0: met when the operation takes no longer
};
void addRow(Row row);
const std::vector<Row>& rows();

// Runs body for every iteration; an exception ends the benchmark with its text.
void Guarded(benchmark::State& state, const std::function<void()>& body);

// A connection as the reference opens it: the store's settings, none of its code.
sqlite3* OpenBare(const QString& path);
void CloseBare(sqlite3* db);
// Steps through every row of sql and reads every column; returns the rows read.
long long StepAll(sqlite3* db, const char* sql, const std::vector<std::string>& textParameters = {});
// A copy of the file at to, without the old copy's log files.
void FreshCopy(const QString& from, const QString& to);

void RegisterReportBenchmarks();
void RegisterImportBenchmarks();
void RegisterMealBenchmarks();
void RegisterProfileBenchmarks();
void RegisterChartBenchmarks();
void RegisterSensorBenchmarks();
// The window with one report of the database shown, for its peak memory; the exit code.
int ShowReportInWindow(const QString& databasePath, const QString& name);
void RegisterSyncBenchmarks();

} // namespace bench
