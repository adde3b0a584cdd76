// The meal diaries of the main window.
#include "app/frmMain.h"

void frmMain::setupDiaryCommands()
{
    for (QAction* a : {mnuDairy, mnuDairySummary, mnuInsulinDiary}) a->setEnabled(false);
}

void frmMain::mnuDairy_Click() {}
void frmMain::mnuDairySummary_Click() {}
void frmMain::mnuInsulinDiary_Click() {}
