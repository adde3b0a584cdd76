// Edit > Preferences and the window: the dialog's look, OK writing what changed with the bounds
// held, the window following a change and naming ignored keys, moving the diary.
#include "app/WelcomePanel.h"
#include "app/frmMain.h"
#include "app/frmPreferences.h"
#include "base/Preferences.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/TestDb.h"
#include "ui/widgets/TabListView.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PreferencesDialogTest : public ::testing::Test {
  protected:
    // The instance is a plain pointer to a member of this fixture, so TearDown clears it before
    // the member is destroyed.
    void SetUp() override { Preferences::setInstance(&preferences); }
    void TearDown() override { Preferences::setInstance(nullptr); }
    // Values written beside the object's back, as glymora-cli would.
    void writeFile(const QByteArray& lines) {
        // Opening with WriteOnly replaces the whole file, so keys stored earlier are gone unless
        // lines repeats them. QSettings reads the keys of [General] without a prefix. The
        // Preferences object learns of the change at its next reload().
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\n" + lines);
    }
    // Reads the settings file through its own QSettings and not the object under test. A missing
    // key and an empty value both give an empty string, so tests for absence use contains().
    QString stored(const char* key) const {
        return QSettings(config, QSettings::IniFormat).value(key).toString();
    }

    // The order matters: config is built from dir, and preferences from config.
    QTemporaryDir dir;
    QString config = dir.filePath("Glymora.conf");
    Preferences preferences{config};
    FakePrompt prompt;
};

} // namespace

TEST_F(PreferencesDialogTest, ScreenshotShowsEveryGroupLaidOut) {
    // set returns an empty string when the values were taken, so a refusal shows its reason in the
    // test output.
    ASSERT_EQ(preferences.set({{"CarbRatioLunch", "10"}, {"InsulinPeak", "60"}}), "");
    frmPreferences dialog(preferences, "/tmp/diary.mdb");
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    const QString file = dir.filePath("preferences.png");
    ASSERT_TRUE(shot.save(file));
    qInfo("Preferences screenshot: %s", qPrintable(file));
    EXPECT_GE(shot.width(), 300);
    EXPECT_GE(shot.height(), 300);
    // A blank or unpainted dialog would have very few colours. Every fourth pixel in both
    // directions is enough to tell and keeps the loop short.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 10);
    // Every field fits its place in the layout.
    for (QWidget* field :
         std::initializer_list<QWidget*>{dialog.cboTargets, dialog.spnCorrectionFactor, dialog.txtDatabase,
                                         dialog.findChild<QWidget*>("curve")})
        EXPECT_GE(field->width(), field->minimumSizeHint().width()) << field->objectName().toStdString();
}

TEST_F(PreferencesDialogTest, OkWritesOnlyWhatChangedAndTheFieldsHoldTheBounds) {
    // One good value and one that can't be used: the factor must survive OK untouched, while the
    // peak is named as ignored and replaced by its default, 75.
    writeFile("CorrectionFactor=2\nInsulinPeak=nan\n");
    preferences.reload();
    frmPreferences dialog(preferences, "/tmp/diary.mdb");
    EXPECT_TRUE(dialog.lblIgnored->text().contains("InsulinPeak=nan: not a finite number"));
    EXPECT_EQ(dialog.spnInsulinPeak->value(), 75);
    EXPECT_EQ(dialog.spnInsulinPeak->minimum(), 30);
    EXPECT_EQ(dialog.spnInsulinDuration->maximum(), 8);
    // A ratio without a stored value shows as words, so it can't be taken for a number in effect.
    EXPECT_EQ(dialog.spnCarbRatio[3]->text(), "not set");

    // In mg/dL the factor is shown converted, and written back as it was when left alone.
    dialog.cboUnits->setCurrentIndex(1);
    // One mmol/L is shown as 18 mg/dL, so the stored 2 appears as 36, and the upper bound is
    // converted along with the value.
    EXPECT_EQ(dialog.spnCorrectionFactor->value(), 36);
    EXPECT_EQ(dialog.spnCorrectionFactor->maximum(), 360);
    dialog.spnCarbRatio[1]->setValue(500); // held at 150
    dialog.cboTargets->setCurrentIndex(1);
    dialog.cmdOK->click();

    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join('\n').toStdString();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(stored("Units"), "mg/dL");
    EXPECT_EQ(stored("Targets"), "older or high risk");
    EXPECT_EQ(stored("CarbRatioLunch"), "150");
    // The stored text is still "2", neither the 36 on screen nor a figure converted back, so
    // switching units doesn't shift a factor the user left alone.
    EXPECT_EQ(stored("CorrectionFactor"), "2");
    // The value not in effect gave way to the default the dialog showed: no key at all.
    EXPECT_FALSE(QSettings(config, QSettings::IniFormat).contains("InsulinPeak"));
    // A field that wasn't changed gets no key, so its default isn't frozen into the file.
    EXPECT_FALSE(QSettings(config, QSettings::IniFormat).contains("PdfFolder"));
    EXPECT_TRUE(preferences.ignored().isEmpty());
}

TEST_F(PreferencesDialogTest, OkRefusesAPeakNotBeforeHalfTheDuration) {
    frmPreferences dialog(preferences, "/tmp/diary.mdb");
    // Half of 3 hours is exactly 90 minutes, and the peak must be under it, so this tests the
    // boundary itself: equal is refused.
    dialog.spnInsulinPeak->setValue(90);
    dialog.spnInsulinDuration->setValue(3);
    dialog.cmdOK->click();
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(
        prompt.messages()[0].contains("the peak (90 minutes) must be under half the duration (3 hours)"));
    // The dialog isn't accepted and nothing is written, not even the values that are fine by
    // themselves.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(QSettings(config, QSettings::IniFormat).contains("InsulinPeak"));
}

TEST_F(PreferencesDialogTest, WindowFollowsAChangeAndNamesIgnoredKeysOnce) {
    frmMain window("/tmp/diary.mdb");
    window.show();
    EXPECT_EQ(window.Glucose.units, GlucoseUnit::MmolPerL);
    // The bar stays hidden as long as there is no ignored key to name.
    EXPECT_FALSE(window.statusBar()->isVisible());

    // A change made through the object reaches the open window at once, without a reload.
    ASSERT_EQ(preferences.set({{"Units", "mg/dL"}, {"ReportName", "A. Person"}}), "");
    EXPECT_EQ(window.Glucose.units, GlucoseUnit::MgPerDl);
    EXPECT_EQ(window.Glucose.name, "A. Person");

    // Written by another program: seen when the window is read again.
    writeFile("Units=mg/dL\nCarbRatioSnack=0.01\nTypo=1\n");
    // The file written above has no ReportName any more, which is why the name is expected to be
    // empty again below.
    preferences.reload();
    EXPECT_TRUE(window.statusBar()->isVisible());
    // Each ignored key appears as key=value with its reason, and the entries are joined by "; ". A
    // known key out of range and an unknown key are both named.
    EXPECT_EQ(window.lblSettingsNotice->text(),
              "Settings not in effect (Edit > Preferences): CarbRatioSnack=0.01: outside 1 to 150 g/unit; "
              "Typo=1: unknown key");
    EXPECT_EQ(window.Glucose.name, "");
    EXPECT_EQ(window.DatabasePath, "/tmp/diary.mdb"); // given at start, not the setting's
}

TEST_F(PreferencesDialogTest, MovingTheDiaryCopiesItAndNeverReplacesAFile) {
    TestDb db;
    AddReadings(db.path(), {{QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC), 6.2, GettingUp, "kept"}});
    const QString target = dir.filePath("moved/Nutrition.mdb");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("moved")));

    {
        frmPreferences dialog(preferences, db.path());
        // Stands in for the file chooser, so the test picks the place without a user. The first
        // place is one where a file already exists.
        dialog.askDiaryPlace = [&](const QString&) { return db.path() + ".old"; };
        QFile existing(db.path() + ".old");
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("not mine");
        existing.close();
        prompt.yesNo = {true};
        dialog.cmdMoveDiary->click();
        ASSERT_EQ(prompt.messages().size(), 1);
        EXPECT_TRUE(prompt.messages()[0].contains("is there already; it is not replaced"));
        // movedTo stays empty after a refusal, which is how a caller can tell that the diary is
        // still where it was.
        EXPECT_TRUE(dialog.movedTo().isEmpty());
        ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
        // Checks the contents too, since a file emptied or overwritten would still exist.
        EXPECT_EQ(existing.readAll(), "not mine");
    }

    frmMain window(db.path());
    frmPreferences dialog(preferences, window.DatabasePath);
    dialog.askDiaryPlace = [&](const QString&) { return target; };
    // The answer for the second move; here the target's folder exists but holds no such file.
    prompt.yesNo = {true};
    dialog.cmdMoveDiary->click();
    EXPECT_EQ(dialog.movedTo(), target);
    EXPECT_EQ(dialog.txtDatabase->text(), target);
    // The new place is written to the settings as part of the move itself, with no click on OK.
    EXPECT_EQ(stored("DeveloperDatabasePath"), target);
    const std::vector<StoredReading> copied = StoredReadings(target);
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].comment.toString(), "kept");
    EXPECT_EQ(StoredReadings(db.path()).size(), 1u); // the old file is left as it was
}

TEST_F(PreferencesDialogTest, FirstStartShowsWhatToDoUntilAReportFillsTheList) {
    // Neither the file nor its folder "new" exists, which is what makes this a first start.
    const QString diary = dir.filePath("new/Nutrition.mdb");
    frmMain window(diary);
    window.show();
    ASSERT_NE(window.fraWelcome, nullptr);
    EXPECT_TRUE(window.fraWelcome->isVisible());
    EXPECT_TRUE(window.fraWelcome->lblDiary->text().contains(diary));
    EXPECT_TRUE(window.fraWelcome->cmdImport->text().contains("LibreView"));
    // The panel covers exactly the area of the list, so it has to follow the list's place when the
    // layout changes.
    EXPECT_EQ(window.fraWelcome->geometry(), window.lstView->geometry());
    // Adding a line to the model is enough to remove the panel. The pointer must be null straight
    // after, not merely lead to a hidden panel.
    window.model()->addLine("a report");
    EXPECT_EQ(window.fraWelcome, nullptr);

    // A diary that is there starts with the list alone.
    TestDb db;
    EXPECT_EQ(frmMain(db.path()).fraWelcome, nullptr);
}

TEST_F(PreferencesDialogTest, AboutNamesTheDiaryAndTheSettingsFile) {
    frmMain window("/tmp/diary.mdb");
    window.mnuAbout->trigger();
    ASSERT_EQ(prompt.messages().size(), 1);
    // The version is part of the expected text and has to be changed here along with the
    // program's.
    EXPECT_TRUE(prompt.messages()[0].startsWith("Glymora 0.1"));
    EXPECT_TRUE(prompt.messages()[0].contains("Diary: /tmp/diary.mdb"));
    EXPECT_TRUE(prompt.messages()[0].contains("Settings: " + config));

    // A filter is set first so that the reset has something to undo; both the filter and the date
    // field must return to their empty state.
    window.FilterClause = DateRange(QDate(2024, 1, 1), QDate(2024, 2, 1));
    window.mnuAllDates->trigger();
    EXPECT_EQ(window.FilterClause, DateRange());
    EXPECT_EQ(window.txtFrom->text(), "");
}
