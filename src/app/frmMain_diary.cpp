// The meal diaries of the main window.
#include "app/frmMain.h"

#include "report/Diary.h"
#include "ui/core/Guard.h"
#include "ui/core/LineListModel.h"
#include "ui/widgets/WaitCursor.h"

void frmMain::mnuDairy_Click() {
    RunGuarded([&] { keepReportOutput(DisplayDiary(reportContext(), *model(), DiaryKind::Full)); });
}

void frmMain::mnuDairySummary_Click() {
    RunGuarded([&] { keepReportOutput(DisplayDiary(reportContext(), *model(), DiaryKind::Summary)); });
}

void frmMain::mnuInsulinDiary_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        keepReportOutput(DisplayDiary(reportContext(), *model(), DiaryKind::Insulin));
    });
}
