// Edit > Preferences, Help > About and View > All Dates, and the window following the settings.
#include "app/frmMain.h"

#include "app/WelcomePanel.h"
#include "app/frmPreferences.h"
#include "base/Guard.h"
#include "base/LineListModel.h"
#include "base/Preferences.h"
#include "base/Prompt.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/WaitCursor.h"

#include <QEvent>
#include <QFileInfo>
#include <QStatusBar>

// The label has to exist before applyPreferences runs, because that writes into it. The direct
// call at the end is needed since the signal tells only of later changes.
void frmMain::setupPreferences() {
    lblSettingsNotice = new QLabel(this);
    lblSettingsNotice->setObjectName(QStringLiteral("lblSettingsNotice"));
    lblSettingsNotice->setWordWrap(true);
    statusBar()->addWidget(lblSettingsNotice, 1);
    connect(&Preferences::instance(), &Preferences::changed, this, &frmMain::applyPreferences);
    applyPreferences();
}

void frmMain::applyPreferences() {
    const Preferences& preferences = Preferences::instance();
    // Copied before Glucose is overwritten, so the last line can tell whether the reports on
    // screen need redrawing.
    const GlucoseOptions before = Glucose;
    Glucose = preferences.glucose();
    // A window whose diary path did not come from the setting keeps its path until the diary is
    // moved in Preferences.
    if (followsDiarySetting_) DatabasePath = preferences.databasePath();
    if (fraWelcome) fraWelcome->setDatabasePath(DatabasePath);
    const QStringList ignored = preferences.ignored();
    lblSettingsNotice->setText(QStringLiteral("Settings not in effect (Edit > Preferences): ") +
                               ignored.join(QStringLiteral("; ")));
    statusBar()->setVisible(!ignored.isEmpty());
    if (Glucose.units != before.units || Glucose.targets != before.targets) redrawReports();
}

void frmMain::redrawReports() {
    // The list must still hold just what the last reports left there. A clear or an added line
    // since then changes one of the two counters, and a redraw would throw those other lines away.
    if (shownReports_.empty() || listModel->clears() != shownClears_ || listModel->count() != shownCount_)
        return;
    const int top = lstView->indexAt(QPoint(0, 0)).row();
    const int current = lstView->currentIndex().row();
    const int lines = listModel->count();
    // Clearing the list lets go of the basic listing's keys; they hold while its lines are the
    // same readings.
    std::vector<diary::ListedReading> keys = std::move(listedKeys_);
    const bool redrawn = RunGuarded([&] {
        WaitCursor wait;
        listModel->clear();
        for (ShownReport& shown : shownReports_) {
            shown.context.glucose = Glucose;
            keepReportOutput(shown.run(shown.context, *listModel));
        }
    });
    // A redraw that failed part way leaves an incomplete list, so it is not taken as a base for
    // the next one.
    if (!redrawn) shownReports_.clear();
    // Keys belong to lines by position, so they come back only when the line count is the same as
    // before.
    if (redrawn && listModel->count() == lines) listedKeys_ = std::move(keys);
    // The redraw itself cleared and refilled the list; without new counters the next change of
    // units would be turned away at the top.
    shownCount_ = listModel->count();
    shownClears_ = listModel->clears();
    if (current >= 0 && current < listModel->count()) lstView->setCurrentLine(current);
    if (top > 0 && top < listModel->count())
        lstView->scrollTo(listModel->index(top), QAbstractItemView::PositionAtTop);
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Coming back to the window picks up settings changed elsewhere in the meantime.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Preferences::instance().reload();
}

void frmMain::mnuPreferences_Click() {
    frmPreferences dialog(Preferences::instance(), DatabasePath, this);
    dialog.exec();
    // The result of exec() does not matter here: a finished move counts even when the dialog is
    // then cancelled.
    if (!dialog.movedTo().isEmpty()) {
        DatabasePath = dialog.movedTo();
        followsDiarySetting_ = true;
        listModel->clear();
        if (fraWelcome) fraWelcome->setDatabasePath(DatabasePath);
    }
}

void frmMain::mnuAbout_Click() {
    MsgBox(QStringLiteral("Glymora %1\n\nDiary: %2\nSettings: %3")
               .arg(QStringLiteral(GLYMORA_VERSION), DatabasePath, Preferences::instance().fileName()),
           QStringLiteral("About Glymora"), MsgIcon::Information);
}

void frmMain::mnuAllDates_Click() {
    cmdClear_Click();
}

void frmMain::setupWelcome() {
    // A diary not made yet is a first start; the database is not opened to ask more.
    if (QFileInfo::exists(DatabasePath)) return;
    fraWelcome = new WelcomePanel(DatabasePath, centralWidget());
    // Can run more than once, as each insertion of rows calls it, hence the null check.
    // deleteLater is needed because a button of the panel may be the sender of the signal being
    // handled.
    auto leave = [this] {
        if (!fraWelcome) return;
        fraWelcome->hide();
        fraWelcome->deleteLater();
        fraWelcome = nullptr;
    };
    connect(fraWelcome->cmdAddReading, &QPushButton::clicked, this, [this, leave] {
        leave();
        mnuBloodSugar_Click();
    });
    connect(fraWelcome->cmdImport, &QPushButton::clicked, this, [this, leave] {
        leave();
        mnuImportBlood_Click();
    });
    connect(fraWelcome->cmdPreferences, &QPushButton::clicked, this, &frmMain::mnuPreferences_Click);
    // A report in the list takes the place.
    connect(listModel, &QAbstractItemModel::rowsInserted, this, leave);
    // A reset that leaves the list empty keeps the panel.
    connect(listModel, &QAbstractItemModel::modelReset, this, [this, leave] {
        if (listModel->count() > 0) leave();
    });
    // The panel lies over the list without a layout, so it takes the list's geometry and is raised
    // above it.
    fraWelcome->setGeometry(lstView->geometry());
    fraWelcome->raise();
}
