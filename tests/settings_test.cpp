// Preferences: every key held to its bounds with the reason named, the peak and duration taken
// only together, writes checked whole, the change signal, the dose suggestion that never goes past
// the dose limit, and glymora-cli settings.
#include "base/Preferences.h"
#include "diary/InsulinLog.h"
#include "support/CliRun.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs Preferences over config files written by the test and checks what is taken, what is ignored
// and why, and what a write leaves in the file. withFile must come first in each test, since there
// is no Preferences object until then, and a further call destroys the object that the earlier
// reference points to. Reads go through whyIgnored, ignored, glucose and insulin; writes go
// through set, which returns an empty text on success or "key=value: reason". The insulin settings
// then feed SuggestDose, and the last test has glymora-cli work on the same config file.
class SettingsTest : public ::testing::Test {
  protected:
    // A config file with these lines under [General], and preferences over it. Each call makes a
    // file of its own name: Qt keeps what it read of a file it has seen at the same size and time.
    Preferences& withFile(const QByteArray& lines) {
        preferences.reset();
        // The first call keeps the name that glymora-cli reads and leaves the counter at 1. The
        // second makes it 2 and writes Glymora2.conf.
        if (files++ > 0) name = QStringLiteral("Glymora/Glymora%1.conf").arg(files);
        QFile file(path());
        // An ASSERT can't be used here, because it returns without a value and this method returns
        // a reference.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + lines);
        // Closed first, so that the lines are on disk when Preferences reads them.
        file.close();
        preferences = std::make_unique<Preferences>(path());
        return *preferences;
    }
    QString path() const { return dir.filePath(name); }

    // QFile doesn't create missing directories, so the subdirectory has to exist before withFile
    // opens a file in it.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(dir.filePath("Glymora"))); }

    // Declared before preferences, so the directory is removed after the object that uses a file
    // in it is gone.
    QTemporaryDir dir;
    QString name = QStringLiteral("Glymora/Glymora.conf"); // the one glymora-cli reads there
    int files = 0;
    std::unique_ptr<Preferences> preferences;
};

// One line of a config file and the exact reason expected for it. The texts are compared word for
// word, so rewording a message in Preferences means changing it here too.
struct ValueCase {
    const char* key;
    const char* value;
    const char* reason; // "" when taken
};

} // namespace

TEST_F(SettingsTest, EachValueOutsideItsBoundsIsIgnoredWithTheReason) {
    // The bounds themselves are taken, as 0.2 and 150 show. Names of units and target groups match
    // in any case, and the groups also match in more than one spelling. Both "nan" and "inf" parse
    // as numbers and so get a reason other than that for "ten".
    const ValueCase cases[] = {
        {"InsulinPeak", "nan", "not a finite number"},
        {"InsulinPeak", "29", "outside 30 to 180 minutes"},
        {"InsulinPeak", "149", ""}, // half the default duration is 150
        {"InsulinDuration", "8.5", "outside 2 to 8 hours"},
        {"CorrectionFactor", "nan", "not a finite number"},
        {"CorrectionFactor", "1e-300", "outside 0.2 to 20 mmol/L per unit"},
        {"CorrectionFactor", "0.2", ""},
        {"CarbRatioSnack", "0.01", "outside 1 to 150 g/unit"},
        {"CarbRatioLunch", "inf", "not a finite number"},
        {"CarbRatioLunch", "ten", "not a number"},
        {"CarbRatioLunch", "150", ""},
        {"TargetLevel", "10.1", "outside 4 to 10 mmol/L"},
        {"Units", "MG/DL", ""},
        {"Units", "mg", "not one of mmol/L, mg/dL"},
        {"Targets", "older or high-risk", ""},
        {"Targets", "Older or high risk", ""},
        {"Targets", "type 1 and type 2", ""},
        {"Targets", "elderly", "not one of type 1 and 2, older or high risk, pregnancy"},
        {"BirthDate", "31/12/2999", "not a day from 1900 to today"},
        {"BirthDate", "5/3/1970", ""},
        {"Unknown", "1", "unknown key"},
    };
    for (const ValueCase& c : cases) {
        Preferences& p = withFile(QByteArray(c.key) + '=' + c.value + '\n');
        EXPECT_EQ(p.whyIgnored(c.key), c.reason) << c.key << '=' << c.value;
        const QString listed = QString(c.key) + '=' + c.value + ": " + c.reason;
        // Checks both directions: a refused value must be listed with its reason, and a taken one
        // must not be listed.
        EXPECT_EQ(p.ignored().contains(listed), *c.reason != 0) << listed.toStdString();
    }
}

// One bad value leaves its neighbours alone: units, targets and peak are still taken from the same
// file.
TEST_F(SettingsTest, IgnoredValuesGiveTheDefaultsAndNoSuggestion) {
    Preferences& p = withFile("Units=mg/dL\nTargets=older or high-risk\nCarbRatioLunch=10\n"
                              "CorrectionFactor=nan\nTargetLevel=6\nInsulinPeak=60\n");
    EXPECT_EQ(p.glucose().units, GlucoseUnit::MgPerDl);
    EXPECT_EQ(p.glucose().targets, TargetGroup::OlderOrHighRisk);
    const settings::InsulinSettings insulin = p.insulin();
    EXPECT_EQ(insulin.peakMinutes, 60);
    // The factor is left empty and not replaced by some number, which is how SuggestDose can tell
    // that no correction can be worked out.
    EXPECT_FALSE(insulin.correctionFactor);
    EXPECT_EQ(insulin.ignored, QStringList{"CorrectionFactor=nan: not a finite number"});
    // A correction the user asked for and that cannot be worked out: no suggestion at all.
    EXPECT_FALSE(diary::SuggestDose(45, 2, 9.0, 0, insulin));
}

// Half of 3 hours is 90 minutes, and the peak must be under that, so being equal is already
// refused. Each value is within its own bounds; it is the pair that fails, so both fall back to
// their defaults of 75 and 300 minutes.
TEST_F(SettingsTest, APeakNotBeforeHalfTheDurationIgnoresBothKeys) {
    Preferences& p = withFile("InsulinPeak=90\nInsulinDuration=3\n");
    const QString reason = "the peak (90 minutes) must be under half the duration (3 hours)";
    EXPECT_EQ(p.whyIgnored("InsulinPeak"), reason);
    EXPECT_EQ(p.whyIgnored("InsulinDuration"), reason);
    const settings::InsulinSettings insulin = p.insulin();
    EXPECT_EQ(insulin.peakMinutes, 75);
    EXPECT_EQ(insulin.durationMinutes, 300);
    EXPECT_EQ(insulin.ignored.size(), 2);

    // The same pair is refused as a write; a longer duration makes the peak good.
    EXPECT_EQ(p.set("InsulinDuration", "2"),
              "InsulinDuration=2: the peak (90 minutes) must be under half the duration (2 hours)");
    EXPECT_EQ(p.set("InsulinDuration", "4"), "");
    EXPECT_EQ(p.insulin().peakMinutes, 90);
    EXPECT_EQ(p.insulin().durationMinutes, 240);
    EXPECT_TRUE(p.ignored().isEmpty());
}

// The valid "8" in the first call must not be written, because the second value in the same call
// is refused. The file keeps "12" and no signal is sent.
TEST_F(SettingsTest, SetChecksEveryValueWritesAllOrNoneAndSignalsOnce) {
    Preferences& p = withFile("CarbRatioLunch=12\n");
    QSignalSpy changed(&p, &Preferences::changed);
    EXPECT_EQ(p.set({{"CarbRatioLunch", "8"}, {"CorrectionFactor", "1e-300"}}),
              "CorrectionFactor=1e-300: outside 0.2 to 20 mmol/L per unit");
    EXPECT_EQ(p.stored("CarbRatioLunch"), "12");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(p.set({{"Nonsense", "1"}}), "Nonsense=1: unknown key");

    // An empty text removes the key. The other values are stored in one standard form: the group
    // in its listed spelling, and " 6.50 " as "6.5". Three changes in one call give one signal.
    EXPECT_EQ(p.set({{"CarbRatioLunch", ""}, {"Targets", "Older or High-Risk"}, {"TargetLevel", " 6.50 "}}),
              "");
    EXPECT_EQ(changed.count(), 1);
    // Read through QSettings and not through Preferences, to see the stored text itself.
    const QSettings file(path(), QSettings::IniFormat);
    EXPECT_FALSE(file.contains("CarbRatioLunch"));
    EXPECT_EQ(file.value("Targets").toString(), "older or high risk");
    EXPECT_EQ(file.value("TargetLevel").toString(), "6.5");
}

TEST_F(SettingsTest, ReloadSignalsAChangeAnotherProgramWrote) {
    Preferences& p = withFile("Units=mmol/L\n");
    QSignalSpy changed(&p, &Preferences::changed);
    // Nothing has changed in the file, so this reload must stay silent.
    p.reload();
    EXPECT_EQ(changed.count(), 0);
    // A second object on the same path plays the other program. The first one doesn't learn of its
    // write until it reloads.
    Preferences other(path());
    ASSERT_EQ(other.set("Units", "mg/dL"), "");
    p.reload();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(p.glucose().units, GlucoseUnit::MgPerDl);
}

// The largest dose is 100 units. At 1 g per unit, 100 g just reaches it and 100.5 g goes past it,
// which gives no suggestion instead of one cut down to 100.
TEST(DoseSuggestionBound, NeverMoreThanADoseMayBe) {
    settings::InsulinSettings s;
    s.carbRatio[4] = 1;
    EXPECT_EQ(diary::SuggestDose(100, 4, std::nullopt, 0, s)->units, 100);
    EXPECT_FALSE(diary::SuggestDose(100.5, 4, std::nullopt, 0, s));
    s.correctionFactor = 0.2;
    s.targetLevel = 5;
    // The correction is (30 - 5) / 0.2 = 125 units. The 90 units for food alone would pass, so the
    // limit must be applied to the sum.
    EXPECT_FALSE(diary::SuggestDose(90, 4, 30.0, 0, s)); // 90 + 125
}

TEST_F(SettingsTest, CliListsEveryKeyAndSetsOneChecked) {
    // This has to be the only withFile call in the test, because a second one would write a file
    // that glymora-cli doesn't read.
    withFile("InsulinPeak=nan\nFoo=1\nUnits=mg/dL\n");
    // The program runs as a separate process and inherits this variable, which leads it to the
    // test's directory instead of the user's own settings.
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    const CliRun list = RunCli({"settings"});
    EXPECT_EQ(list.code, 0) << list.err.toStdString();
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), "Key\tValue\tDefault\tState");
    // One heading, one line for each known key, and one for the unknown Foo.
    EXPECT_EQ(lines.size(), 1 + int(Preferences::keys().size()) + 1);
    EXPECT_TRUE(lines.contains("InsulinPeak\tnan\t75\tignored: not a finite number"));
    EXPECT_TRUE(lines.contains("Units\tmg/dL\tmmol/L\tin effect"));
    // An empty value column means that the key isn't in the file. A key without a default, such as
    // CarbRatioLunch, is "not set" and has two empty columns.
    EXPECT_TRUE(lines.contains("InsulinDuration\t\t5\tdefault"));
    EXPECT_TRUE(lines.contains("CarbRatioLunch\t\t\tnot set"));
    EXPECT_TRUE(lines.contains("Foo\t1\t\tignored: unknown key"));

    // A good write replaces the unusable "nan". 60 is under half of the default 5 hours, so the
    // pair passes as well.
    const CliRun set = RunCli({"settings", "set", "InsulinPeak", "60"});
    EXPECT_EQ(set.code, 0) << set.err.toStdString();
    EXPECT_EQ(set.out, "InsulinPeak=60\n");
    const CliRun bounds = RunCli({"settings", "set", "CorrectionFactor", "1e-300"});
    // Exit code 2 stands for input that was refused: a value out of bounds, an unknown key or a
    // missing value.
    EXPECT_EQ(bounds.code, 2);
    EXPECT_TRUE(bounds.err.contains("CorrectionFactor=1e-300: outside 0.2 to 20 mmol/L per unit"));
    const CliRun unknown = RunCli({"settings", "set", "Peak", "60"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.contains("unknown key Peak"));
    EXPECT_EQ(RunCli({"settings", "set", "InsulinPeak"}).code, 2);

    // Read after the refused calls too, so it also shows that they wrote nothing.
    const QSettings file(path(), QSettings::IniFormat);
    EXPECT_EQ(file.value("InsulinPeak").toString(), "60");
    EXPECT_FALSE(file.contains("CorrectionFactor"));
}
