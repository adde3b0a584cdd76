// Edit > Classify Readings by Meals in the window: the proposal as a list, OK storing it and
// Cancel leaving the readings as they were.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/LineListModel.h"
#include "base/Values.h"
#include "entry/frmClassifyReadings.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "support/FakePrompt.h"
#include "support/Readings.h"
#include "support/TestDb.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using values::MakeDate;

namespace {

class ClassifyInWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The clock is set before the window is built, as its filter dates come from it.
        Clock::setNow(MakeDate(2004, 3, 6, 10, 0)); // the filter: 04/03/2004 to 07/03/2004
        {
            // The block releases the database before the readings are added and the window opens
            // the same file.
            auto d = store::Database::open(db.path());
            auto meal = d->openRecordset("Select * from Meals where MealNo = -999999");
            meal->addNew();
            meal->setValue("MealTime", MakeDate(2004, 3, 5, 8, 0));
            meal->setValue("MealDescription", int(types::Breakfast));
            meal->setValue("Insulin Dosage", 4);
            meal->update();
        }
        // Around the 08:00 meal, these lie 15 minutes before, two hours after and three hours
        // after, one for each type the proposal should give.
        AddReadings(db.path(), {{MakeDate(2004, 3, 5, 7, 45), 5.5, Unclassified, {}},
                                {MakeDate(2004, 3, 5, 10, 0), 9.0, Unclassified, {}},
                                {MakeDate(2004, 3, 5, 11, 0), 7.5, Unclassified, {}}});
        window = std::make_unique<frmMain>(db.path());
    }
    void TearDown() override { Clock::setNow(std::nullopt); }

    // Runs the action on the dialog once the menu item has shown it.
    void onDialog(const std::function<void(frmClassifyReadings*)>& action) {
        // trigger() does not return while the modal dialog is open, so the action is queued
        // beforehand and runs inside the dialog's own event loop. It is captured by value because
        // onDialog has returned by then.
        QTimer::singleShot(0, [action] {
            auto* dialog = qobject_cast<frmClassifyReadings*>(QApplication::activeModalWidget());
            // Leaves the lambda alone, not the test; the action is skipped if some other window is
            // on top.
            ASSERT_NE(dialog, nullptr);
            action(dialog);
        });
    }
    std::vector<int> storedTypes() const {
        std::vector<int> out;
        for (const StoredReading& r : StoredReadings(db.path()))
            out.push_back(r.type);
        return out;
    }

    FakePrompt prompt;
    TestDb db;
    // Declared last and so destroyed first, while the database and the prompt it uses still exist.
    std::unique_ptr<frmMain> window;
};

} // namespace

TEST_F(ClassifyInWindow, OkStoresTheListedProposal) {
    QStringList shown;
    onDialog([&](frmClassifyReadings* d) {
        // Row 0 is the heading, followed by one row for each reading.
        for (int i = 0; i < d->proposalModel()->count(); ++i)
            shown << d->proposalModel()->text(i);
        d->cmdOK->click();
    });
    window->mnuClassifyReadings->trigger();
    EXPECT_EQ(shown, (QStringList{"Reading time\tMmol\tProposed type", "05/03/2004 07:45\t5.5\tMeal",
                                  "05/03/2004 10:00\t9.0\tMeal + 2", "05/03/2004 11:00\t7.5\tMeal + 3"}));
    // The stored types match the listed ones, in order of reading time.
    EXPECT_EQ(storedTypes(), (std::vector<int>{types::Meal, types::MealPlus2, types::MealPlus3}));
    // The last day named is 6 March, the day the clock is set to.
    EXPECT_EQ(prompt.messages(), QStringList{"3 readings classified (04/03/2004 to 06/03/2004)"});

    // Nothing is left to propose; the menu says so instead of showing an empty list.
    window->mnuClassifyReadings->trigger();
    // No action is queued for this second trigger, because no dialog should open.
    EXPECT_EQ(
        prompt.messages().last(),
        "Nothing to classify (04/03/2004 to 06/03/2004): no unclassified reading lies near a logged meal.");
}

TEST_F(ClassifyInWindow, CancelStoresNothing) {
    onDialog([](frmClassifyReadings* d) { d->cmdCancel->click(); });
    window->mnuClassifyReadings->trigger();
    // The proposal was made but not written, so the three readings are still unclassified.
    EXPECT_EQ(storedTypes(), (std::vector<int>{Unclassified, Unclassified, Unclassified}));
    EXPECT_TRUE(prompt.messages().isEmpty());
}
