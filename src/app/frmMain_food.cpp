// The food table and meal times from the main window.
#include "app/frmMain.h"

#include "base/Guard.h"
#include "food/frmAddIngredient.h"
#include "meal/frmEditMealTime.h"
#include "ui/widgets/ShowCentred.h"

void frmMain::mnuAddIngredient_Click() {
    RunGuarded([&] {
        frmAddIngredient dialog(DatabasePath, this);
        ShowCentred(&dialog, this);
    });
}

void frmMain::mnuEditMealTime_Click() {
    RunGuarded([&] {
        frmEditMealTime dialog(DatabasePath, this);
        ShowCentred(&dialog, this);
    });
}
