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
