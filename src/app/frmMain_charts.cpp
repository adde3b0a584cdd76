// Charts of the readings from the main window; both follow the filter bar.
#include "app/frmMain.h"

#include "base/Guard.h"
#include "chart/frmDailyPattern.h"
#include "chart/frmGlucoseChart.h"
#include "ui/widgets/ShowCentred.h"
#include "ui/widgets/WaitCursor.h"

#include <memory>

// The chart is built under the wait cursor, and the inner block ends that cursor before the dialog
// appears.
void frmMain::mnuGlucoseChart_Click() {
    RunGuarded([&] {
        // Declared outside the block so that the dialog outlives it; the pointer frees it when the
        // lambda ends.
        std::unique_ptr<frmGlucoseChart> dialog;
        {
            WaitCursor wait;
            dialog = std::make_unique<frmGlucoseChart>(reportContext(), this);
        }
        ShowCentred(dialog.get(), this);
    });
}

void frmMain::mnuDailyPattern_Click() {
    RunGuarded([&] {
        std::unique_ptr<frmDailyPattern> dialog;
        {
            WaitCursor wait;
            // Gets the window's current context, so an applied range holds here too.
            dialog = std::make_unique<frmDailyPattern>(reportContext(), this);
        }
        ShowCentred(dialog.get(), this);
    });
}
