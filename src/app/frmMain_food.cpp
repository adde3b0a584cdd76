// The food table and meal times from the main window.
#include "app/frmMain.h"

void frmMain::setupFoodCommands()
{
    mnuAddIngredient->setEnabled(false);
    mnuEditMealTime->setEnabled(false);
}

void frmMain::mnuAddIngredient_Click() {}
void frmMain::mnuEditMealTime_Click() {}
