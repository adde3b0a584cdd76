// Recording blood sugar from the main window.
#include "app/frmMain.h"
#include "entry/frmAddBloodSugar.h"
#include "entry/frmEditBldSugar.h"
#include "entry/frmImportBldResults.h"
#include "ui/core/Guard.h"
#include "ui/core/Settings.h"
#include "ui/widgets/ShowCentred.h"

void frmMain::mnuBloodSugar_Click() {
    RunGuarded([&] {
        frmAddBloodSugar dialog(DatabasePath, this);
        ShowCentred(&dialog, this);
    });
}

void frmMain::mnuImportBlood_Click() {
    RunGuarded([&] {
        frmImportBldResults dialog(DatabasePath, settings::DefaultMeterFilePath(), this);
        dialog.undoJournal = &undoJournal();
        ShowCentred(&dialog, this);
    });
}

void frmMain::mnuEditBloodSugar_Click() {
    RunGuarded([&] {
        frmEditBldSugar dialog(DatabasePath, this);
        dialog.undoJournal = &undoJournal();
        ShowCentred(&dialog, this);
        if (dialog.DeletedReadings) refreshListing();
    });
}
