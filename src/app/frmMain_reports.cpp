// Reports, printing and Find of the main window.
#include "app/frmMain.h"

#include "base/Guard.h"
#include "base/LineListModel.h"
#include "base/Prompt.h"
#include "diary/GlucoseProfilePage.h"
#include "diary/Readings.h"
#include "report/BloodSugarReports.h"
#include "report/PrintList.h"
#include "report/PrinterChoice.h"
#include "report/ReportLines.h"
#include "ui/widgets/PrintProgressDialog.h"
#include "ui/widgets/QtPrinter.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/Twips.h"
#include "ui/widgets/WaitCursor.h"

#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>
#include <functional>

namespace {

std::unique_ptr<Printer> OpenPrinter() {
    if (auto printer = MakeInstalledPrinter()) return printer;
    return CreateDefaultPrinter();
}

// Tells the user when the job failed, or where it went when it became a PDF file.
void ReportJob(const Printer& printer, bool ok) {
    const QString where = printer.destination();
    if (!ok) {
        MsgBox(JobFailure(printer), AppTitle, MsgIcon::Critical);
        return;
    }
    if (where.contains(QLatin1Char('/')) || where.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        MsgBox(QStringLiteral("There is no printer, so the printout was saved as ") + where, AppTitle,
               MsgIcon::Information);
}

// Shows a found line: current, selected (with the others), and ten lines below the top.
void ShowFound(TabListView* list, int position) {
    list->setCurrentLine(position);
    list->selectLine(position);
    list->setTopIndex(std::max(0, position - 10));
}

} // namespace

void frmMain::mnuBasicBloodSugar_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        runReport(DisplayBasicBloodSugar);
        // The keys of the lines, so selected lines can be deleted.
        listedKeys_ = diary::Readings(DatabasePath).listedIn(FilterClause);
        if (listedKeys_.size() + 2 != size_t(model()->count())) listedKeys_.clear();
    });
}

void frmMain::mnuDailyAnalysis_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        runReport(DisplayDailyAnalysis);
    });
}

void frmMain::mnuStats_Click() {
    RunGuarded([&] { runReport(DisplayStats); });
}

void frmMain::mnuPrntBasicBloodSugar_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        auto printer = OpenPrinter();
        PrintProgressDialog progress(this);
        const PrintJob job = PrintBasicBloodSugar(reportContext(), *printer, std::ref(progress));
        if (job != PrintJob::None && job != PrintJob::Cancelled) ReportJob(*printer, job == PrintJob::Sent);
    });
}

void frmMain::mnuPrintDailyAnalysis_Click() {
    RunGuarded([&] {
        // The page is a picture of the daily analysis from its first line: the heading and the
        // latest day.
        runReport(DisplayDailyAnalysis);
        auto printer = OpenPrinter();
        bool ok = false;
        {
            // The picture shows the report under the Edit menu alone, so every other menu goes.
            QList<QAction*> hidden;
            for (QAction* a : menuBar()->actions())
                if (a->menu() && a->menu()->objectName() != QLatin1String("mnuEdit") && a->isVisible())
                    hidden << a;
            // Caption, size, place and menus come back on every way out, errors included.
            struct Restore {
                frmMain* window;
                QString caption;
                QRect geometry;
                Qt::WindowStates states;
                QList<QAction*> menus;
                ~Restore() {
                    window->setWindowTitle(caption);
                    for (QAction* a : menus)
                        a->setVisible(true);
                    window->setWindowState(states);
                    if (!(states & (Qt::WindowMaximized | Qt::WindowFullScreen)))
                        window->setGeometry(geometry);
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                }
            } restore{this, windowTitle(), geometry(), windowState(), hidden};

            for (QAction* a : hidden)
                a->setVisible(false);
            setWindowTitle(QStringLiteral("Glymora - Daily Meal Blood Sugar Change"));
            setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
            resize(width(), std::max(1, twips::toPixels(printer->scaleHeight())));
            // Lets the window lay itself out at the new height; the user cannot start another command.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            lstView->setTopIndex(0);

            // The picture: the caption as the title bar shows it, above the window's inside.
            const QPixmap inside = grab();
            const int bar = fontMetrics().height() + 8;
            QImage picture(inside.width(), inside.height() + bar, QImage::Format_RGB32);
            picture.fill(palette().color(QPalette::Highlight));
            {
                QPainter painter(&picture);
                painter.setPen(palette().color(QPalette::HighlightedText));
                painter.drawText(QRect(6, 0, inside.width() - 12, bar), Qt::AlignVCenter | Qt::AlignLeft,
                                 windowTitle());
                painter.drawPixmap(0, bar, inside);
            }
            double w = twips::fromPixels(picture.width());
            double h = twips::fromPixels(picture.height());
            // Too large for the page: scaled down to fit, keeping its shape.
            const double scale = std::min({1.0, printer->scaleWidth() / w, printer->scaleHeight() / h});
            w *= scale;
            h *= scale;
            const double x = (printer->scaleWidth() - w) / 2;
            const double y = (printer->scaleHeight() - h) / 2;
            printer->setCurrentX(x);
            printer->setCurrentY(y);
            printer->paintPicture(picture, x, y, w, h);
            ok = printer->endDoc();
        }
        // Told once the window is back as it was.
        ReportJob(*printer, ok);
    });
}

void frmMain::mnuPrintCurrent_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        auto printer = OpenPrinter();
        PrintProgressDialog progress(this);
        const PrintJob job =
            PrintListBox(*printer, *model(), PrintTabs, ReportTitle, false, true, std::ref(progress));
        if (job != PrintJob::None && job != PrintJob::Cancelled) ReportJob(*printer, job == PrintJob::Sent);
    });
}

void frmMain::mnuSelCurr_Click() {
    if (lstView->selectedCount() == 0) {
        MsgBox(QStringLiteral("No lines are selected. Select the lines to print first (Ctrl+click or "
                              "Shift+click for several), then print the selected part."));
        return;
    }
    RunGuarded([&] {
        WaitCursor wait;
        auto printer = OpenPrinter();
        PrintProgressDialog progress(this);
        const PrintJob job =
            PrintListBox(*printer, *model(), PrintTabs, ReportTitle, true, true, std::ref(progress));
        if (job != PrintJob::None && job != PrintJob::Cancelled) ReportJob(*printer, job == PrintJob::Sent);
    });
}

void frmMain::mnuFind_Click() {
    RunGuarded([&] {
        FindText = InputBox(QStringLiteral("Find what?"), AppTitle, FindText);
        FindPosition = FindLine(*model(), FindText, 0);
        if (FindPosition < model()->count()) {
            ShowFound(lstView, FindPosition);
            return;
        }
        // A highlight left from the last search would pass for a match of this one.
        lstView->clearSelection();
        MsgBox(QStringLiteral("\"%1\" not found").arg(FindText));
    });
}

void frmMain::mnuFindNext_Click() {
    RunGuarded([&] {
        // Past the end stays past the end: Find Next never wraps to the top.
        const int start = FindPosition >= model()->count() ? model()->count() : FindPosition + 1;
        FindPosition = FindLine(*model(), FindText, start);
        if (FindPosition < model()->count()) ShowFound(lstView, FindPosition);
    });
}

void frmMain::mnuPrintGlucoseProfile_Click() {
    RunGuarded([&] {
        auto printer = OpenPrinter();
        bool ok = false;
        {
            WaitCursor wait;
            ok = diary::PrintGlucoseProfile(reportContext(), *printer);
        }
        ReportJob(*printer, ok);
    });
}
