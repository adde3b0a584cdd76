// Glucose metrics and exports from the main window.
#include "app/frmMain.h"

void frmMain::setupExtraCommands()
{
    for (QAction* a : {mnuGlucoseSummary, mnuExportReadings, mnuExportMeals, mnuExportPdf}) a->setEnabled(false);
}

void frmMain::mnuGlucoseSummary_Click() {}
void frmMain::mnuExportReadings_Click() {}
void frmMain::mnuExportMeals_Click() {}
void frmMain::mnuExportPdf_Click() {}
