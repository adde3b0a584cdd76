// The insulin log from the main window: adding and correcting doses, and the Daily Insulin report.
#include "app/frmMain.h"
#include "base/Guard.h"
#include "base/LineListModel.h"
#include "diary/InsulinLog.h"
#include "entry/frmAddInsulinDose.h"
#include "entry/frmEditInsulinDoses.h"
#include "ui/widgets/ShowCentred.h"
#include "ui/widgets/WaitCursor.h"

void frmMain::mnuAddInsulinDose_Click() {
    RunGuarded([&] {
        frmAddInsulinDose dialog(DatabasePath, this);
        ShowCentred(&dialog, this);
    });
}

void frmMain::mnuEditInsulinDoses_Click() {
    RunGuarded([&] {
        frmEditInsulinDoses dialog(DatabasePath, this);
        // The dialog gets a pointer to the window's own undo journal, so it has to be set before
        // ShowCentred runs the dialog and must not outlive the window.
        dialog.undoJournal = &undoJournal();
        ShowCentred(&dialog, this);
    });
}

void frmMain::mnuDailyInsulin_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        // The report writes its lines into the window's list model, and its result goes through
        // keepReportOutput, as in redrawReports.
        keepReportOutput(diary::DisplayDailyInsulin(reportContext(), *model()));
    });
}
