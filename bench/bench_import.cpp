// The meter import of 525,600 lines into a fresh copy of the ten-year database, beside the sqlite3
// shell storing the same rows into the same table in one transaction (.import of the rows as stored
// text, made from the meter file before timing).
#include "bench_common.h"

#include "exchange/MeterImport.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <charconv>
#include <sqlite3.h>
#include <stdexcept>

namespace bench {
namespace {

// Five years of 365 days with 288 readings a day. The check query in ReferenceImport repeats the
// number as a literal, so the two must change together.
constexpr long long MeterReadings = 525600;

// Each iteration imports into a new copy of the ten-year database; in a used one the readings
// would already be stored and there would be little left to add. The copying is not timed.
void GlymoraImport(benchmark::State& state) {
    Guarded(state, [&] {
        for (auto _ : state) {
            state.PauseTiming();
            FreshCopy(data().db10, data().scratch);
            state.ResumeTiming();
            const meterimport::ImportResult result =
                meterimport::ImportMeterFile(data().scratch, data().meter, meterimport::ImportOptions{});
            // One line of the meter file has the time and level of a reading in the diary.
            if (result.added + result.alreadyStored != MeterReadings)
                throw std::runtime_error("imported " + std::to_string(result.added) + " readings");
        }
    });
}

// Reads n characters without looking for an end, so the caller must have checked the length first.
bool Digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

// "dd/mm/yyyy","hh:mm:ss",level -> stored date text and level; false for any other line.
bool ParseLine(const char* p, const char* end, char stored[20], double& level) {
    // The length test comes first because the others index up to p[23]: 24 characters of fixed
    // layout, then at least one for the level. Only the shape is checked, so a month of 13 would
    // pass.
    if (end - p < 25 || p[0] != '"' || !Digits(p + 1, 2) || p[3] != '/' || !Digits(p + 4, 2) || p[6] != '/' ||
        !Digits(p + 7, 4) || p[11] != '"' || p[12] != ',' || p[13] != '"' || !Digits(p + 14, 2) ||
        p[16] != ':' || !Digits(p + 17, 2) || p[19] != ':' || !Digits(p + 20, 2) || p[22] != '"' ||
        p[23] != ',')
        return false;
    // Day, month and year change places: "05/03/2020","07:15:00" becomes 2020-03-05 07:15:00. That
    // is 19 characters, and the terminating zero fills the twentieth.
    const char parts[] = {p[7], p[8],  p[9],  p[10], '-',   p[4],  p[5], '-',   p[1], p[2],
                          ' ',  p[14], p[15], ':',   p[17], p[18], ':',  p[20], p[21]};
    std::copy(std::begin(parts), std::end(parts), stored);
    stored[19] = 0;
    // The level ends at the next comma or at the end of the line. from_chars stops at the first
    // character that is not part of the number, so a trailing carriage return does no harm, while
    // a missing number makes the line fail.
    const char* levelEnd = std::find(p + 24, end, ',');
    return std::from_chars(p + 24, levelEnd, level).ec == std::errc();
}

// The meter file's readings as the rows the table stores: "yyyy-mm-dd hh:mm:ss",level.
QString StoredRows() {
    const QString path = data().dir + QStringLiteral("/meter-5y-rows.csv");
    // An existing file is used as it is, so the conversion is done once for a data directory.
    if (QFile::exists(path)) return path;
    QFile file(data().meter);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the meter file");
    const QByteArray bytes = file.readAll();
    QByteArray rows;
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    char stored[20];
    while (p < end) {
        const char* lineEnd = std::find(p, end, '\n');
        double level = 0;
        if (ParseLine(p, lineEnd, stored, level)) {
            const char* levelEnd = std::find(p + 24, lineEnd, ',');
            // Without this a line ending in \r\n would carry the carriage return into the stored
            // level.
            while (levelEnd > p + 24 && (levelEnd[-1] == '\r'))
                --levelEnd;
            rows += '"';
            rows += stored;
            rows += "\",";
            // The level is copied as text; the parsed double only shows that the line is valid, so
            // no digits change through formatting.
            rows += QByteArray(p + 24, levelEnd - (p + 24));
            rows += '\n';
        }
        // After a last line without a newline p lies beyond end, which the loop test also accepts
        // as finished.
        p = lineEnd + 1;
    }
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(rows) != rows.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

void ReferenceImport(benchmark::State& state) {
    Guarded(state, [&] {
        const QString rows = StoredRows();
        // The rows go through a temporary table because each needs a ReadingType of 0, which the
        // file lacks. BEGIN comes before the import, so everything is committed together.
        const QByteArray script = "PRAGMA foreign_keys = ON;\n"
                                  "PRAGMA synchronous = FULL;\n"
                                  "BEGIN IMMEDIATE;\n"
                                  "CREATE TEMP TABLE meter(ReadingTime TEXT, BloodSugerLevel REAL);\n"
                                  ".import --csv --schema temp '" +
                                  QFile::encodeName(rows) +
                                  "' meter\n"
                                  "INSERT INTO BloodSugarLevels (ReadingTime, BloodSugerLevel, ReadingType) "
                                  "SELECT ReadingTime, BloodSugerLevel, 0 FROM temp.meter;\n"
                                  "COMMIT;\n";
        for (auto _ : state) {
            state.PauseTiming();
            FreshCopy(data().db10, data().scratch);
            state.ResumeTiming();
            QProcess shell;
            // With -bail the shell stops at the first failing statement and returns a nonzero exit
            // code, which the check below turns into an error.
            shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), data().scratch});
            if (!shell.waitForStarted()) throw std::runtime_error("the sqlite3 shell does not start");
            shell.write(script);
            // The shell reads its script until the end of input; with the channel left open, the
            // wait without a time limit would never return.
            shell.closeWriteChannel();
            if (!shell.waitForFinished(-1) || shell.exitCode() != 0)
                throw std::runtime_error("sqlite3: " + shell.readAllStandardError().toStdString());
        }
        // Checks the copy left by the last iteration. If the highest number is 1,000,000, the
        // query looks at those above 474,400, so a short import shows up as too few rows of type
        // 0.
        sqlite3* db = OpenBare(data().scratch);
        const long long added = StepAll(
            db, "SELECT * FROM BloodSugarLevels WHERE BloodSugerNo > (SELECT max(BloodSugerNo) - 525600 "
                "FROM BloodSugarLevels) AND ReadingType = 0");
        CloseBare(db);
        if (added < MeterReadings) throw std::runtime_error("stored " + std::to_string(added) + " rows");
    });
}

} // namespace

void RegisterImportBenchmarks() {
    // Each run imports twice, and the reporter divides the total by the iterations to get the time
    // of one import.
    for (auto [name, body] :
         {std::pair{"import/glymora", &GlymoraImport}, std::pair{"import/reference", &ReferenceImport}})
        benchmark::RegisterBenchmark(name, body)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Repetitions(Repetitions)
            ->Iterations(2);
    addRow({"import of 525,600 meter lines (ref: sqlite3 shell)", "import/glymora", "import/reference",
            "<= 1.3x", 1.3});
}

} // namespace bench
