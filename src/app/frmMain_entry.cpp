// Recording blood sugar from the main window.
#include "app/frmMain.h"
#include "base/Guard.h"
#include "base/Settings.h"
#include "diary/Classify.h"
#include "entry/frmAddBloodSugar.h"
#include "entry/frmClassifyReadings.h"
#include "entry/frmEditBldSugar.h"
#include "entry/frmImportBldResults.h"
#include "report/Report.h"
#include "ui/widgets/ShowCentred.h"
#include "ui/widgets/WaitCursor.h"

void frmMain::mnuBloodSugar_Click() {
    RunGuarded([&] {
        // The dialog lives on the stack, so ShowCentred has to return only after it is closed.
        frmAddBloodSugar dialog(DatabasePath, this, Glucose.units);
        ShowCentred(&dialog, this);
    });
}

void frmMain::mnuImportBlood_Click() {
    RunGuarded([&] {
        frmImportBldResults dialog(DatabasePath, settings::DefaultMeterFilePath(), this);
        // Must be set before the dialog is shown. The journal belongs to the window, so what is
        // recorded there can still be undone after the dialog has gone.
        dialog.undoJournal = &undoJournal();
        ShowCentred(&dialog, this);
    });
}

void frmMain::mnuEditBloodSugar_Click() {
    RunGuarded([&] {
        frmEditBldSugar dialog(DatabasePath, this, Glucose.units);
        dialog.undoJournal = &undoJournal();
        ShowCentred(&dialog, this);
        // Deleted readings may still stand in the basic listing, so it is shown again; other edits
        // do not trigger this.
        if (dialog.DeletedReadings) refreshListing();
    });
}

void frmMain::mnuClassifyReadings_Click() {
    RunGuarded([&] {
        std::vector<diary::Proposal> proposal;
        {
            WaitCursor wait;
            // Looks only at readings in the applied range, not at dates picked since.
            proposal = diary::ProposeClassification(DatabasePath, FilterClause);
        }
        const QString range = RangeText(FilterClause);
        // Must be tested before the proposal is moved into the dialog.
        if (proposal.empty()) {
            MsgBox(diary::NothingToClassifyMessage(range));
            return;
        }
        frmClassifyReadings dialog(DatabasePath, std::move(proposal), range, this, Glucose.units);
        ShowCentred(&dialog, this);
    });
}
