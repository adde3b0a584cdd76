/*
 * Builds a column with a title, three flat buttons and a label that names the diary's place. The
 * panel connects none of its buttons; they are public, so the window that owns it can wire them.
 * The path can be changed later through setDatabasePath, without building the panel again.
 */
#include "app/WelcomePanel.h"

#include <QVBoxLayout>

namespace {

QPushButton* Action(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setStyleSheet(QStringLiteral("text-align: left"));
    return button;
}

} // namespace

WelcomePanel::WelcomePanel(const QString& databasePath, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fraWelcome"));
    // The panel lies over the report list, so it must paint its own background or the list would
    // show through.
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("<b>The diary is empty.</b> To begin:"), this);
    layout->addWidget(title);
    cmdAddReading = Action(this, "cmdWelcomeAddReading", QStringLiteral("Add a blood-sugar reading"));
    cmdImport = Action(this, "cmdWelcomeImport",
                       QStringLiteral("Import a meter or sensor file (the meter's own CSV, FreeStyle Libre / "
                                      "LibreView, Dexcom Clarity or Accu-Chek exports)"));
    cmdPreferences = Action(this, "cmdWelcomePreferences",
                            QStringLiteral("Open Preferences (units, targets, insulin, files)"));
    for (QPushButton* button : {cmdAddReading, cmdImport, cmdPreferences})
        layout->addWidget(button);
    lblDiary = new QLabel(this);
    lblDiary->setObjectName(QStringLiteral("lblWelcomeDiary"));
    lblDiary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDiary->setWordWrap(true);
    layout->addWidget(lblDiary);
    // The stretch takes the spare height and keeps the rows together at the top.
    layout->addStretch(1);
    // Must stay after lblDiary is created, because it writes to that label.
    setDatabasePath(databasePath);
}

void WelcomePanel::setDatabasePath(const QString& path) {
    lblDiary->setText(QStringLiteral("The diary lives in %1. Reports cover the dates of the filter bar; "
                                     "View > All Dates shows everything.")
                          .arg(path));
}
