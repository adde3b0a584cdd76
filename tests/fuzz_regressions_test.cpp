// Replays the fuzz targets' seed corpus and every input that once failed them through the same
// checks (tests/fuzz/FuzzChecks.h), so a fault the fuzzer found stays fixed in the ordinary suite.
#include "fuzz/FuzzChecks.h"
#include "store/Schema.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString FuzzDir = QStringLiteral(GLYMORA_TEST_DATA "/../fuzz");

// Every input of the target: its seed corpus and tests/fuzz/regressions/<target>/.
std::vector<std::pair<QString, QByteArray>> Inputs(const QString& target) {
    std::vector<std::pair<QString, QByteArray>> inputs;
    for (const QString& folder : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
        const QDir dir(FuzzDir + QLatin1Char('/') + folder + QLatin1Char('/') + target);
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                inputs.emplace_back(folder + QLatin1Char('/') + name, file.readAll());
        }
    }
    return inputs;
}

void Replay(const QString& target, const std::function<std::string(const QByteArray&)>& check) {
    const auto inputs = Inputs(target);
    ASSERT_FALSE(inputs.empty()) << "no inputs for " << target.toStdString();
    for (const auto& [name, bytes] : inputs)
        EXPECT_EQ(check(bytes), std::string()) << target.toStdString() << " " << name.toStdString();
}

} // namespace

TEST(FuzzRegressions, MeterLineInputsPass) {
    Replay(QStringLiteral("meterline"), fuzzchecks::CheckMeterLine);
}

TEST(FuzzRegressions, ValuesInputsPass) {
    Replay(QStringLiteral("values"), fuzzchecks::CheckValues);
}

TEST(FuzzRegressions, FormatInputsPass) {
    Replay(QStringLiteral("format"), fuzzchecks::CheckFormat);
}

TEST(FuzzRegressions, JetSqlInputsPass) {
    TestDb db;
    auto database = store::Database::open(db.path());
    const store::detail::SchemaInfo schema = store::detail::ReadSchema(database->handle());
    Replay(QStringLiteral("jetsql"), [&](const QByteArray& bytes) {
        return fuzzchecks::CheckJetSql(bytes, schema, database->handle());
    });
}

// The import reads a plain level ("5.4") by a shorter route than other levels; both must agree.
TEST(FuzzRegressions, MeterLevelsReadAsTheNumberReaderReadsThem) {
    const struct {
        const char* level;
        bool reading;
        double value;
    } cases[] = {{"5.4", true, 5.4}, {"5.", true, 5.0},    {".5", true, 0.5},   {"007.50", true, 7.5},
                 {"12", true, 12.0}, {" 6.1 ", true, 6.1}, {"1e1", true, 10.0}, {"1.2.3", false, 0},
                 {".", false, 0},    {"HI", false, 0},     {"", false, 0},      {"1e400", false, 0}};
    for (const auto& c : cases) {
        const QString line = QStringLiteral("\"12/03/2005\",\"08:15:00\",") + QLatin1String(c.level);
        const meterimport::MeterLine parsed = meterimport::ParseMeterLine(line);
        EXPECT_EQ(parsed.kind, c.reading ? meterimport::MeterLine::Reading : meterimport::MeterLine::Faulty)
            << c.level;
        if (c.reading) {
            EXPECT_DOUBLE_EQ(parsed.level, c.value) << c.level;
        }
        EXPECT_EQ(fuzzchecks::CheckMeterLine(line.toLatin1()), std::string()) << c.level;
    }
}
