// Recording blood sugar from the main window.
#include "app/frmMain.h"

void frmMain::setupEntryCommands()
{
    for (QAction* a : {mnuBloodSugar, mnuImportBlood, mnuEditBloodSugar}) a->setEnabled(false);
}

void frmMain::mnuBloodSugar_Click() {}
void frmMain::mnuImportBlood_Click() {}
void frmMain::mnuEditBloodSugar_Click() {}
