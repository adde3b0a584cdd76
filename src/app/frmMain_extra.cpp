// Glucose metrics and exports from the main window.
#include "app/frmMain.h"

#include "base/Guard.h"
#include "base/LineListModel.h"
#include "base/Prompt.h"
#include "diary/GlucoseProfile.h"
#include "exchange/Export.h"
#include "report/GlucoseMetrics.h"
#include "report/PrintList.h"
#include "ui/widgets/PrintProgressDialog.h"
#include "ui/widgets/QtPrinter.h"
#include "ui/widgets/WaitCursor.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <functional>

namespace {

// The file the user names, with the suffix added when left off; "" when cancelled.
QString AskSaveFile(QWidget* parent, const QString& caption, const QString& name, const QString& suffix,
                    const QString& filter) {
    // The dialog opens in the home folder with the given name filled in.
    QString path = QFileDialog::getSaveFileName(parent, caption, QDir::home().filePath(name), filter);
    // "march" becomes "march.csv", while "march.txt" stays as it is. So does "march.2024", because
    // 2024 counts as its suffix. A cancelled dialog must stay empty, as callers test for that, so
    // nothing is added to it.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + suffix;
    return path;
}

const QString CsvFilter = QStringLiteral("CSV files (*.csv);;All files (*)");

} // namespace

void frmMain::mnuGlucoseSummary_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        // GlucoseSummary already has the shape of a ReportRun, so it needs no lambda.
        runReport(GlucoseSummary);
    });
}

void frmMain::mnuGlucoseProfile_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        runReport(diary::GlucoseProfileReport);
    });
}

void frmMain::mnuExportReadings_Click() {
    const QString path = AskSaveFile(this, QStringLiteral("Export Readings"), QStringLiteral("readings.csv"),
                                     QStringLiteral("csv"), CsvFilter);
    // Cancelled: leaves before the diary is read or a file written.
    if (path.isEmpty()) return;
    RunGuarded([&] {
        // Declared outside the block so that the message can use it after the wait cursor has
        // ended.
        csvexport::Result done;
        {
            WaitCursor wait;
            done = csvexport::ExportReadings(DatabasePath, FilterClause, path, Glucose.units);
        }
        // Reached only when the export did not throw, so the message is not shown for a failed
        // one.
        MsgBox(csvexport::ReadingsExportedMessage(done) + QStringLiteral(" to ") + path, AppTitle,
               MsgIcon::Information);
    });
}

void frmMain::mnuExportMeals_Click() {
    const QString path = AskSaveFile(this, QStringLiteral("Export Meals"), QStringLiteral("meals.csv"),
                                     QStringLiteral("csv"), CsvFilter);
    if (path.isEmpty()) return;
    RunGuarded([&] {
        csvexport::Result done;
        {
            WaitCursor wait;
            // Covers the applied range, as the readings export does, but takes no glucose units.
            done = csvexport::ExportMeals(DatabasePath, FilterClause, path);
        }
        MsgBox(csvexport::MealsExportedMessage(done) + QStringLiteral(" to ") + path, AppTitle,
               MsgIcon::Information);
    });
}

void frmMain::mnuExportDoses_Click() {
    const QString path = AskSaveFile(this, QStringLiteral("Export Doses"), QStringLiteral("doses.csv"),
                                     QStringLiteral("csv"), CsvFilter);
    if (path.isEmpty()) return;
    RunGuarded([&] {
        csvexport::Result done;
        {
            WaitCursor wait;
            // Exports from the diary itself, so the doses need not be shown in the list.
            done = csvexport::ExportDoses(DatabasePath, FilterClause, path);
        }
        MsgBox(csvexport::DosesExportedMessage(done) + QStringLiteral(" to ") + path, AppTitle,
               MsgIcon::Information);
    });
}

// Prints the lines now in the list, with the title and print positions last kept by
// keepReportOutput. No report is run again, so the filter bar has no say here.
void frmMain::mnuExportPdf_Click() {
    const QString path =
        AskSaveFile(this, QStringLiteral("Export Report as PDF"), QStringLiteral("report.pdf"),
                    QStringLiteral("pdf"), QStringLiteral("PDF files (*.pdf);;All files (*)"));
    if (path.isEmpty()) return;
    RunGuarded([&] {
        // Kept outside the block so that the printer, the progress dialog and the wait cursor are
        // all gone before a message appears.
        QString failure;
        {
            WaitCursor wait;
            auto printer = CreatePdfPrinter(path, DatabasePath);
            // Handed over with std::ref, so PrintListBox reports to this dialog and not to a copy.
            PrintProgressDialog progress(this);
            // A cancelled export leaves no file and nothing to tell.
            if (PrintListBox(*printer, *model(), PrintTabs, ReportTitle, false, true, std::ref(progress)) ==
                PrintJob::Cancelled)
                return;
            // Has to be read while the printer still exists; it is destroyed at the end of the
            // block.
            failure = printer->failure();
        }
        // An empty text means the printer reported no failure.
        if (!failure.isEmpty()) {
            MsgBox(failure, AppTitle, MsgIcon::Critical);
            return;
        }
        MsgBox(QStringLiteral("Report exported to ") + path, AppTitle, MsgIcon::Information);
    });
}
