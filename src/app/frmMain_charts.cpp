// Charts of the readings from the main window.
#include "app/frmMain.h"

void frmMain::setupChartCommands()
{
    for (QAction* a : {mnuGlucoseChart, mnuDailyPattern}) a->setEnabled(false);
}

void frmMain::mnuGlucoseChart_Click() {}
void frmMain::mnuDailyPattern_Click() {}
