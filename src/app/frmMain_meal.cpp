// Meal planning from the main window.
#include "app/frmMain.h"

void frmMain::setupMealCommands() { mnuAddMeal->setEnabled(false); }

void frmMain::mnuAddMeal_Click() {}
