// File > Nightscout Sync...: the dialog syncs the diary and shows the summary; the secret is kept
// in the keyring and nowhere else, and asked for again where no keyring runs.
#include "app/frmMain.h"
#include "app/frmNightscoutSync.h"
#include "base/Preferences.h"
#include "base/Values.h"
#include "store/Database.h"
#include "support/FakeKeyring.h"
#include "support/NightscoutServer.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class NightscoutWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        QSettings().remove(QStringLiteral("Nightscout"));
        auto db = store::Database::open(diary.path());
        db->execute(QStringLiteral("Insert into BloodSugarLevels(ReadingTime, BloodSugerLevel, ReadingType) "
                                   "values(?, 6.5, 0)"),
                    {values::MakeDate(2024, 6, 10, 8, 0)});
    }
    void TearDown() override { QSettings().remove(QStringLiteral("Nightscout")); }

    // Opens File > Nightscout Sync..., lets act fill in and click, and returns the summary shown.
    QString runDialog(frmMain& window, const std::function<void(frmNightscoutSync&)>& act) {
        QString summary;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<frmNightscoutSync*>(QApplication::activeModalWidget());
            if (!dialog) return;
            act(*dialog);
            QTest::mouseClick(dialog->cmdSync, Qt::LeftButton);
            summary = dialog->lblSummary->text();
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        });
        window.mnuNightscoutSync->trigger();
        return summary;
    }

    NightscoutServer server;
    TestDb diary;
};

TEST_F(NightscoutWindow, SyncsAndKeepsTheSecretInTheKeyringOnly) {
    FakeKeyring keyring;
    frmMain window(diary.path());
    const QString first = runDialog(window, [&](frmNightscoutSync& d) {
        QTest::keyClicks(d.txtUrl, server.url());
        QTest::keyClicks(d.txtSecret, server.secret());
    });
    EXPECT_EQ(first, "1 reading and 0 treatments sent; 0 readings and 0 treatments received");
    EXPECT_EQ(keyring.secrets.value(server.url() + " secret"), server.secret());
    QSettings settings;
    settings.sync();
    for (const QString& key : settings.allKeys())
        EXPECT_FALSE(settings.value(key).toString().contains(server.secret())) << qPrintable(key);
    QFile file(settings.fileName());
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains(server.secret().toUtf8()));
    }
    auto db = store::Database::open(diary.path());
    auto rs = db->openRecordset(
        QStringLiteral("Select count(*) from SyncRecords where Fingerprint like ? or RemoteKey "
                       "like ? or Server like ?"),
        {"*Secret*", "*Secret*", "*Secret*"});
    EXPECT_EQ(rs->value(0).toInt(), 0) << "the diary keeps no secret";

    // Asked for once: the address is remembered and the secret comes from the keyring.
    const QString second = runDialog(window, [&](frmNightscoutSync& d) {
        EXPECT_EQ(d.txtUrl->text(), server.url());
        EXPECT_TRUE(d.txtSecret->text().isEmpty());
        EXPECT_EQ(d.txtSecret->placeholderText(), "(kept in the keyring)");
    });
    EXPECT_EQ(second, "0 readings and 0 treatments sent; 0 readings and 0 treatments received");
    // The remembered address is a setting like the others, not one the window reports as unknown.
    EXPECT_EQ(Preferences::instance().effective("Nightscout/Url"), server.url());
    EXPECT_TRUE(Preferences::instance().ignored().isEmpty())
        << qPrintable(Preferences::instance().ignored().join('\n'));
}

TEST_F(NightscoutWindow, WithoutAKeyringTheSecretIsAskedEachTime) {
    FakeKeyring keyring(false);
    frmMain window(diary.path());
    runDialog(window, [&](frmNightscoutSync& d) {
        QTest::keyClicks(d.txtUrl, server.url());
        QTest::keyClicks(d.txtSecret, server.secret());
    });
    const QString again = runDialog(window, [](frmNightscoutSync& d) {
        EXPECT_TRUE(d.lblKeyring->text().contains("asked for each time"));
    });
    EXPECT_EQ(again, "Type the API secret or the access token.");
    const QString wrong =
        runDialog(window, [](frmNightscoutSync& d) { QTest::keyClicks(d.txtSecret, "wrong"); });
    EXPECT_TRUE(wrong.contains("refused the API secret")) << qPrintable(wrong);
}

// Cancel during the sync stops it after the batch at hand; the next sync goes on.
TEST_F(NightscoutWindow, CancelStopsAfterTheBatchAtHand) {
    FakeKeyring keyring;
    auto db = store::Database::open(diary.path());
    for (int i = 1; i <= 600; ++i)
        db->execute(QStringLiteral("Insert into BloodSugarLevels(ReadingTime, BloodSugerLevel, ReadingType) "
                                   "values(?, 6.5, 0)"),
                    {values::MakeDate(2024, 6, 10, 8, 0).addSecs(i * 300)});
    db.reset();
    frmMain window(diary.path());
    const QString cancelled = runDialog(window, [&](frmNightscoutSync& d) {
        QTest::keyClicks(d.txtUrl, server.url());
        QTest::keyClicks(d.txtSecret, server.secret());
        // Clicked while the sync runs: the click waits in the queue for the first batch's end.
        QTimer::singleShot(0, d.cmdCancel, [&d] { QTest::mouseClick(d.cmdCancel, Qt::LeftButton); });
    });
    EXPECT_TRUE(cancelled.endsWith("cancelled, the next sync goes on from here")) << qPrintable(cancelled);
    EXPECT_LT(server.entries().size(), 601);
    const QString rest = runDialog(window, [](frmNightscoutSync&) {});
    EXPECT_TRUE(rest.endsWith("sent; 0 readings and 0 treatments received")) << qPrintable(rest);
    EXPECT_EQ(server.entries().size(), 601);
}

} // namespace
