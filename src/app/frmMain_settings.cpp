// Edit > Preferences, Help > About and View > All Dates, and the window following the settings.
#include "app/frmMain.h"

#include "app/frmPreferences.h"
#include "base/LineListModel.h"
#include "base/Preferences.h"
#include "base/Prompt.h"

#include <QEvent>
#include <QStatusBar>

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
    Glucose = preferences.glucose();
    if (followsDiarySetting_) DatabasePath = preferences.databasePath();
    const QStringList ignored = preferences.ignored();
    lblSettingsNotice->setText(QStringLiteral("Settings not in effect (Edit > Preferences): ") +
                               ignored.join(QStringLiteral("; ")));
    statusBar()->setVisible(!ignored.isEmpty());
}

void frmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Preferences::instance().reload();
}

void frmMain::mnuPreferences_Click() {
    frmPreferences dialog(Preferences::instance(), DatabasePath, this);
    dialog.exec();
    if (!dialog.movedTo().isEmpty()) {
        DatabasePath = dialog.movedTo();
        followsDiarySetting_ = true;
        listModel->clear();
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
