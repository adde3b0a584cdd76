// Meal planning from the main window.
#include "app/frmMain.h"
#include "base/Guard.h"
#include "base/Settings.h"
#include "meal/frmAddMeal.h"
#include "ui/widgets/ShowCentred.h"

void frmMain::mnuAddMeal_Click() {
    RunGuarded([&] {
        // The callback lends the dialog this window's ChangeDate for its date boxes; the insulin
        // settings are fetched again on each click.
        frmAddMeal dialog(
            DatabasePath, [this](QLineEdit* box) { ChangeDate(box); }, this, settings::Insulin());
        dialog.undoJournal = &undoJournal();
        ShowCentred(&dialog, this);
    });
}
