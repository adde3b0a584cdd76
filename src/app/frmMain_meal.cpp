// Meal planning from the main window.
#include "app/ShowCentred.h"
#include "app/frmMain.h"
#include "meal/frmAddMeal.h"
#include "ui/core/Guard.h"

void frmMain::setupMealCommands() {
    mnuAddMeal->setEnabled(true);
}

void frmMain::mnuAddMeal_Click() {
    RunGuarded([&] {
        frmAddMeal dialog(
            DatabasePath, [this](QLineEdit* box) { ChangeDate(box); }, this);
        ShowCentred(&dialog, this);
    });
}
