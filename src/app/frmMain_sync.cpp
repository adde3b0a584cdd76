// File > Nightscout Sync...: the address is a setting, the secret is the keyring's.
#include "app/frmMain.h"

#include "app/Keyring.h"
#include "app/frmNightscoutSync.h"

#include "base/Preferences.h"

void frmMain::mnuNightscoutSync_Click() {
    Preferences& preferences = Preferences::instance();
    frmNightscoutSync dialog(DatabasePath, preferences.effective(QStringLiteral("Nightscout/Url")),
                             preferences.effective(QStringLiteral("Nightscout/Token")) ==
                                 QLatin1String("true"),
                             Keyring::instance(), this);
    dialog.exec();
    // The address and the kind of sign-in are stored even when the dialog was closed without a
    // sync. An empty address leaves both settings as they were, and the secret itself is not
    // written here.
    if (!dialog.url().isEmpty())
        preferences.set({{QStringLiteral("Nightscout/Url"), dialog.url()},
                         {QStringLiteral("Nightscout/Token"),
                          dialog.usesToken() ? QStringLiteral("true") : QStringLiteral("false")}});
    // New readings show up at once if the basic listing is on screen.
    refreshListing();
}
