// The meal diaries of the main window.
#include "app/frmMain.h"

#include "base/Guard.h"
#include "base/LineListModel.h"
#include "report/Diary.h"
#include "ui/widgets/WaitCursor.h"

void frmMain::mnuDairy_Click() {
    // DisplayDiary needs a kind as well, so the lambda fixes it and fits ReportRun. It captures
    // nothing, so runReport can keep it for later runs.
    RunGuarded([&] { runReport([](auto& c, auto& l) { return DisplayDiary(c, l, DiaryKind::Full); }); });
}

void frmMain::mnuDairySummary_Click() {
    RunGuarded([&] { runReport([](auto& c, auto& l) { return DisplayDiary(c, l, DiaryKind::Summary); }); });
}

void frmMain::mnuInsulinDiary_Click() {
    RunGuarded([&] {
        // Lasts until the report has filled the list.
        WaitCursor wait;
        runReport([](auto& c, auto& l) { return DisplayDiary(c, l, DiaryKind::Insulin); });
    });
}
