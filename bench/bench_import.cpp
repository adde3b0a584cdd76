// The meter import of 525,600 lines into a fresh copy of the ten-year database, beside a bare
// prepared-statement insert loop in one transaction that reads and parses the same file.
#include "bench_common.h"

#include "report/MeterImport.h"

#include <QFile>
#include <algorithm>
#include <charconv>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {
namespace {

constexpr long long MeterReadings = 525600;

void GlymoraImport(benchmark::State& state) {
    Guarded(state, [&] {
        for (auto _ : state) {
            state.PauseTiming();
            FreshCopy(data().db10, data().scratch);
            state.ResumeTiming();
            const meterimport::ImportResult result =
                meterimport::ImportMeterFile(data().scratch, data().meter, meterimport::ImportOptions{});
            if (result.added != MeterReadings)
                throw std::runtime_error("imported " + std::to_string(result.added) + " readings");
        }
    });
}

bool Digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// "dd/mm/yyyy","hh:mm:ss",level -> stored date text and level; false for any other line.
bool ParseLine(const char* p, const char* end, char stored[20], double& level) {
    if (end - p < 25 || p[0] != '"' || !Digits(p + 1, 2) || p[3] != '/' || !Digits(p + 4, 2) || p[6] != '/' ||
        !Digits(p + 7, 4) || p[11] != '"' || p[12] != ',' || p[13] != '"' || !Digits(p + 14, 2) ||
        p[16] != ':' || !Digits(p + 17, 2) || p[19] != ':' || !Digits(p + 20, 2) || p[22] != '"' ||
        p[23] != ',')
        return false;
    const char parts[] = {p[7], p[8],  p[9],  p[10], '-',   p[4],  p[5], '-',   p[1], p[2],
                          ' ',  p[14], p[15], ':',   p[17], p[18], ':',  p[20], p[21]};
    std::copy(std::begin(parts), std::end(parts), stored);
    stored[19] = 0;
    const char* levelEnd = std::find(p + 24, end, ',');
    return std::from_chars(p + 24, levelEnd, level).ec == std::errc();
}

void ReferenceImport(benchmark::State& state) {
    Guarded(state, [&] {
        for (auto _ : state) {
            state.PauseTiming();
            FreshCopy(data().db10, data().scratch);
            state.ResumeTiming();
            QFile file(data().meter);
            if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the meter file");
            const QByteArray bytes = file.readAll();
            sqlite3* db = OpenBare(data().scratch);
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db,
                               "INSERT INTO BloodSugarLevels (ReadingTime, BloodSugerLevel, ReadingType) "
                               "VALUES (?1, ?2, 0)",
                               -1, &insert, nullptr);
            long long added = 0;
            const char* p = bytes.constData();
            const char* const end = p + bytes.size();
            char stored[20];
            while (p < end) {
                const char* lineEnd = std::find(p, end, '\n');
                double level = 0;
                if (ParseLine(p, lineEnd, stored, level)) {
                    sqlite3_bind_text(insert, 1, stored, 19, SQLITE_STATIC);
                    sqlite3_bind_double(insert, 2, level);
                    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
                    sqlite3_reset(insert);
                    ++added;
                }
                p = lineEnd + 1;
            }
            sqlite3_finalize(insert);
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                throw std::runtime_error(sqlite3_errmsg(db));
            CloseBare(db);
            if (added != MeterReadings)
                throw std::runtime_error("inserted " + std::to_string(added) + " rows");
        }
    });
}

} // namespace

void RegisterImportBenchmarks() {
    for (auto [name, body] :
         {std::pair{"import/glymora", &GlymoraImport}, std::pair{"import/reference", &ReferenceImport}})
        benchmark::RegisterBenchmark(name, body)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(Repetitions)
            ->Iterations(2);
    addRow({"import of 525,600 meter lines", "import/glymora", "import/reference", "<= 1.5x", 1.5});
}

} // namespace bench
