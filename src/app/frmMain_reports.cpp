// Reports, printing and Find of the main window.
#include "app/frmMain.h"

void frmMain::setupReportCommands()
{
    for (QAction* a : {mnuBasicBloodSugar, mnuDailyAnalysis, mnuStats, mnuPrntBasicBloodSugar,
                       mnuPrintDailyAnalysis, mnuPrintCurrent, mnuSelCurr, mnuFind, mnuFindNext})
        a->setEnabled(false);
}

void frmMain::mnuBasicBloodSugar_Click() {}
void frmMain::mnuDailyAnalysis_Click() {}
void frmMain::mnuStats_Click() {}
void frmMain::mnuPrntBasicBloodSugar_Click() {}
void frmMain::mnuPrintDailyAnalysis_Click() {}
void frmMain::mnuPrintCurrent_Click() {}
void frmMain::mnuSelCurr_Click() {}
void frmMain::mnuFind_Click() {}
void frmMain::mnuFindNext_Click() {}
