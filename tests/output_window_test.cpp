// The window's save dialogs: the diary, devices and FIFOs refused, and a disk that fills up said
// in a message box with the old file kept.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/Values.h"
#include "chart/frmGlucoseChart.h"
#include "report/Report.h"
#include "store/Database.h"
#include "support/FakePrompt.h"
#include "support/FileDialogAnswer.h"
#include "support/FileSizeLimit.h"
#include "support/Meals.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using values::MakeDate;

namespace {

// A file that cannot be opened reads as "<missing>", so a comparison tells a lost file from an
// empty one.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Uses lstat, so a symbolic link reports itself and not the file it points to; 0, which matches no
// file type, when nothing is there.
mode_t Kind(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

class WindowOutputs : public ::testing::Test {
  protected:
    void SetUp() override {
        // Forty daily readings from 1 March to 9 April 2004, all before the clock set below, with
        // levels cycling from 5.0 to 11.0: day 39 gets 5.0 + 4 = 9.0.
        std::vector<TestReading> readings;
        for (int d = 0; d < 40; ++d)
            readings.push_back({MakeDate(2004, 3, 1, 8, 0).addDays(d), 5.0 + d % 7, Meal, {}});
        AddReadings(db.path(), readings);
        for (int d = 0; d < 12; ++d)
            AddMeal(db.path(), MakeDate(2004, 3, 1, 12, 30).addDays(d), 2, 4, {{1001, 10}, {1077, 200}});
        Clock::setNow(MakeDate(2004, 4, 15, 10, 0));
        window = std::make_unique<frmMain>(db.path());
        // First of January reads the same in day-month and month-day order, and the range spans
        // all the readings and meals.
        window->txtFrom->setText("01/01/2004");
        window->txtTo->setText("01/01/2005");
        window->cmdApply_Click();
        window->mnuGlucoseSummary->trigger();
        prompt.calls.clear();
    }
    // The set time outlives the fixture, so without this it would carry over into later tests.
    void TearDown() override { Clock::setNow(std::nullopt); }
    QString path(const QString& name) const { return db.dir() + QLatin1Char('/') + name; }

    // Saves through one of the window's save dialogs, answered with target; the messages shown.
    std::string save(const QString& command, const QString& target) {
        prompt.calls.clear();
        // Must exist before the command starts: the dialog blocks in its own event loop, where
        // this object's timer finds it and fills it in.
        FileDialogAnswer answer(target);
        if (command == QLatin1String("chart")) {
            // The window is its parent, but the chart is destroyed at the end of this block, well
            // before the window could delete it.
            frmGlucoseChart chart(ReportContext{db.path(), window->FilterClause, {}, {}}, window.get());
            chart.cmdSave->click();
        } else {
            window->findChild<QAction*>(command)->trigger();
        }
        return prompt.messages().join('\n').toStdString();
    }

    // Members are destroyed in reverse order, so the window goes first, while the database folder
    // and the prompt still exist.
    FakePrompt prompt;
    TestDb db; // Nutrition.mdb
    std::unique_ptr<frmMain> window;
};

// command is the object name of a window action, or "chart" for the branch in save; what is the
// noun the refusal message uses.
const struct Saver {
    const char* command;
    const char* what;
} Savers[] = {
    {"mnuExportReadings", "export"},
    {"mnuExportMeals", "export"},
    {"mnuExportPdf", "PDF"},
    {"chart", "chart"},
};

} // namespace

TEST_F(WindowOutputs, SaveDialogsRefuseTheDiaryDevicesAndFifos) {
    // Two other names for the diary: the symbolic link can be resolved to its path, but the hard
    // link is a plain directory entry that shares just the inode.
    ASSERT_TRUE(QFile::link(db.path(), path("link.csv")));
    ASSERT_EQ(
        ::link(QFile::encodeName(db.path()).constData(), QFile::encodeName(path("hard.csv")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.csv")).constData(), 0600), 0);
    // Making a device node takes root; otherwise device is false and its row below gets an empty
    // target, which the loop skips.
    const bool device = ::geteuid() == 0 && ::mknod(QFile::encodeName(path("null.csv")).constData(),
                                                    S_IFCHR | 0666, makedev(1, 3)) == 0;
    const auto wal = QFile::encodeName(db.path() + "-wal");
    const struct {
        QString target;
        QString says;
    } targets[] = {
        {db.path(), " is the open diary"},
        {path("link.csv"), " is the open diary"},
        {path("hard.csv"), " is the open diary"},
        {db.path() + "-wal", " belongs to the open diary"},
        {path("fifo.csv"), " is not a regular file"},
        {device ? path("null.csv") : QString(), " is not a regular file"},
    };
    for (const Saver& saver : Savers) {
        for (const auto& target : targets) {
            if (target.target.isEmpty()) continue;
            SCOPED_TRACE(saver.command + (" " + target.target).toStdString());
            // For the PDF and the FIFO this expects "The PDF was not written: <dir>/fifo.csv is
            // not a regular file."
            EXPECT_EQ(save(saver.command, target.target),
                      (QStringLiteral("The %1 was not written: ").arg(saver.what) + target.target +
                       target.says + '.')
                          .toStdString());
        }
    }
    EXPECT_EQ(StoredReadingCount(db.path()), 40);
    // The length of 16 takes in the closing zero byte of SQLite's file header.
    EXPECT_TRUE(Read(db.path()).startsWith(QByteArray("SQLite format 3\0", 16)));
    // A save that replaced the link or the FIFO with a new file would show here as a regular file.
    EXPECT_EQ(Kind(path("link.csv")), mode_t(S_IFLNK));
    EXPECT_EQ(Kind(path("fifo.csv")), mode_t(S_IFIFO));
    if (device) {
        EXPECT_EQ(Kind(path("null.csv")), mode_t(S_IFCHR));
    }
}

TEST_F(WindowOutputs, AFullDiskIsToldAndTheOldFileKept) {
    // Held open, so that the diary's shared-memory file need not grow under the limit.
    auto holder = store::Database::open(db.path());
    // Opening alone is not enough, as SQLite attaches the shared memory at the first read.
    holder->openRecordset(QStringLiteral("Select * from BloodSugarLevels"));
    const struct {
        const char* command;
        const char* file;
        const char* says;
    } cases[] = {
        {"mnuExportReadings", "old.csv", "The export was not written: writing %1 failed: File too large."},
        {"mnuExportMeals", "old.csv", "The export was not written: writing %1 failed: File too large."},
        {"mnuExportPdf", "old.pdf",
         "The PDF was not written: writing %1 failed: the file came out incomplete."},
        {"chart", "old.png", "The chart was not written: writing %1 failed: File too large."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const QString target = path(c.file);
        // The first two cases share old.csv, so each case starts from a newly written file.
        QFile::remove(target);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
        old.close();
        // Hidden entries are listed too, so that a temporary file left by the failed save shows up
        // in the comparison below.
        const QStringList before =
            QDir(db.dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        std::string shown;
        {
            // The 12 bytes of the old file fit under 1024, the new output does not; the scope
            // lifts the limit before the checks run.
            FileSizeLimit limit(1024);
            shown = save(c.command, target);
        }
        EXPECT_EQ(shown, (QString::fromLatin1(c.says).arg(target) + " The old file was kept.").toStdString());
        EXPECT_EQ(Read(target), "the old file");
        EXPECT_EQ(QDir(db.dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
}
