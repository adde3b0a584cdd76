// The glucose profile's page over two weeks of five-minute readings, from opening the database to
// the finished PDF.
#include "bench_common.h"

#include "diary/GlucoseProfilePage.h"
#include "store/Database.h"
#include "ui/widgets/QtPrinter.h"

#include <QFile>
#include <cmath>

namespace bench {
namespace {

// A diary of its own: 14 days x 288 readings, a daily swing with a little noise.
QString TwoWeeksOfSensorData() {
    const QString path = data().dir + QStringLiteral("/sensor-2w.mdb");
    QFile::remove(path);
    auto db = store::Database::open(path);
    store::Transaction transaction(*db);
    auto rs = db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    const QDateTime first(QDate(2020, 3, 1), QTime(0, 0));
    for (int i = 0; i < 14 * 288; ++i) {
        rs->addNew();
        rs->setValue(QStringLiteral("ReadingTime"), first.addSecs(qint64(i) * 300));
        rs->setValue(QStringLiteral("BloodSugerLevel"),
                     std::round((8 + 4 * std::sin(i * 2 * M_PI / 288) + (i * 7919 % 13) * 0.15) * 10) / 10);
        rs->setValue(QStringLiteral("ReadingType"), 0);
        rs->update();
    }
    transaction.commit();
    return path;
}

void ProfilePage(benchmark::State& state) {
    Guarded(state, [&] {
        ReportContext context;
        context.databasePath = TwoWeeksOfSensorData();
        const QString pdf = data().dir + QStringLiteral("/profile.pdf");
        for (auto _ : state) {
            auto printer = CreatePdfPrinter(pdf);
            if (!diary::PrintGlucoseProfile(context, *printer))
                throw std::runtime_error("the page was not written");
        }
    });
}

} // namespace

void RegisterProfileBenchmarks() {
    benchmark::RegisterBenchmark("profile_page/glymora", ProfilePage)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(Repetitions)
        ->MinTime(0.5);
    addRow({"glucose profile page, two weeks at 5 min", "profile_page/glymora", "", "< 0.5 s"});
}

} // namespace bench
