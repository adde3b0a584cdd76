// File > Nightscout Sync...: the address is a setting, the secret is the keyring's.
#include "app/frmMain.h"

#include "app/Keyring.h"
#include "app/frmNightscoutSync.h"

#include <QSettings>

void frmMain::mnuNightscoutSync_Click() {
    QSettings settings;
    frmNightscoutSync dialog(DatabasePath, settings.value(QStringLiteral("Nightscout/Url")).toString(),
                             settings.value(QStringLiteral("Nightscout/Token")).toBool(), Keyring::instance(),
                             this);
    dialog.exec();
    if (!dialog.url().isEmpty()) {
        settings.setValue(QStringLiteral("Nightscout/Url"), dialog.url());
        settings.setValue(QStringLiteral("Nightscout/Token"), dialog.usesToken());
    }
    refreshListing();
}
