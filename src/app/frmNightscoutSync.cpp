/*
 * Asks for a server address and a secret, then runs the sync from inside the dialog. A change of
 * address or sign-in kind makes lookUpKeptSecret ask the keyring, and its answer waits in kept_
 * until cmdSync_Click needs it; a typed secret goes first. The sync runs within the click handler,
 * and its progress callback lets events through so that a click on Cancel can set cancelled_.
 * Meanwhile syncing_ bars a second start and turns the closing button into a cancelling one.
 */
#include "app/frmNightscoutSync.h"

#include "app/Keyring.h"
#include "exchange/NightscoutSync.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString KeptText = QStringLiteral("(kept in the keyring)");
}

frmNightscoutSync::frmNightscoutSync(QString databasePath, const QString& url, bool token, Keyring& keyring,
                                     QWidget* parent)
    : QDialog(parent), databasePath_(std::move(databasePath)), keyring_(keyring) {
    setWindowTitle(QStringLiteral("Nightscout Sync"));
    // Returns the widget with its own type, so each one can be created, named and stored in a
    // single expression.
    auto make = [this](auto* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    txtUrl = make(new QLineEdit(url, this), "txtUrl");
    txtUrl->setPlaceholderText(QStringLiteral("https://my-site.example"));
    optSecret = make(new QRadioButton(QStringLiteral("API secret"), this), "optSecret");
    optToken = make(new QRadioButton(QStringLiteral("Access token"), this), "optToken");
    (token ? optToken : optSecret)->setChecked(true);
    txtSecret = make(new QLineEdit(this), "txtSecret");
    txtSecret->setEchoMode(QLineEdit::Password);
    lblKeyring = make(new QLabel(this), "lblKeyring");
    lblKeyring->setWordWrap(true);
    prgSync = make(new QProgressBar(this), "prgSync");
    // A range of 0 to 1 at value 0 draws an empty bar, the idle state before the first sync.
    prgSync->setRange(0, 1);
    prgSync->setValue(0);
    prgSync->setTextVisible(false);
    lblSummary = make(new QLabel(this), "lblSummary");
    lblSummary->setWordWrap(true);
    cmdSync = make(new QPushButton(QStringLiteral("Sync"), this), "cmdSync");
    cmdSync->setDefault(true);
    cmdCancel = make(new QPushButton(QStringLiteral("Close"), this), "cmdCancel");

    auto* kind = new QHBoxLayout;
    kind->addWidget(optSecret);
    kind->addWidget(optToken);
    kind->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Address:"), txtUrl);
    form->addRow(QStringLiteral("Sign in with:"), kind);
    form->addRow(QStringLiteral("Secret:"), txtSecret);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSync);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblKeyring);
    layout->addWidget(prgSync);
    layout->addWidget(lblSummary);
    layout->addLayout(buttons);
    resize(480, sizeHint().height());

    connect(cmdSync, &QPushButton::clicked, this, &frmNightscoutSync::cmdSync_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmNightscoutSync::cmdCancel_Click);
    connect(txtUrl, &QLineEdit::editingFinished, this, &frmNightscoutSync::lookUpKeptSecret);
    // The two radio buttons exclude each other, so one of them is enough: every switch toggles
    // optToken exactly once.
    connect(optToken, &QRadioButton::toggled, this, &frmNightscoutSync::lookUpKeptSecret);
    lookUpKeptSecret();
}

QString frmNightscoutSync::url() const {
    return txtUrl->text().trimmed();
}

bool frmNightscoutSync::usesToken() const {
    return optToken->isChecked();
}

// The suffix lets one server have both a secret and a token in the keyring. An address that
// ServerKey rejects gives an empty key, which lookUpKeptSecret takes as nothing to look up.
QString frmNightscoutSync::keyringKey() const {
    try {
        return nightscout::ServerKey(url()) +
               (usesToken() ? QStringLiteral(" token") : QStringLiteral(" secret"));
    } catch (const nightscout::SyncError&) {
        return {};
    }
}

void frmNightscoutSync::lookUpKeptSecret() {
    // Dropped before the new answer arrives, so the secret of the previous address or kind is not
    // used for this one.
    kept_.reset();
    txtSecret->setPlaceholderText(QString());
    const QString key = keyringKey();
    if (key.isEmpty()) return;
    // The answer may come after the dialog is gone; the QPointer is null by then.
    QPointer<frmNightscoutSync> self(this);
    keyring_.read(key, [self, key](std::optional<QString> secret, bool available) {
        // An answer to an outdated question is dropped. If the address changes from A to B before
        // the answer for A arrives, the keys differ and only the answer for B counts.
        if (!self || self->keyringKey() != key) return;
        self->keyringRuns_ = available;
        self->kept_ = secret;
        self->txtSecret->setPlaceholderText(secret ? KeptText : QString());
        self->lblKeyring->setText(
            available ? QStringLiteral("The secret is kept in the system's keyring.")
                      : QStringLiteral("No keyring runs here: the secret is asked for each time."));
    });
}

void frmNightscoutSync::cmdSync_Click() {
    // The progress callback processes events, so this handler could otherwise be entered again
    // during a sync.
    if (syncing_) return;
    const QString typed = txtSecret->text();
    const QString secret = typed.isEmpty() ? kept_.value_or(QString()) : typed;
    if (url().isEmpty() || secret.isEmpty()) {
        lblSummary->setText(url().isEmpty() ? QStringLiteral("Type the server's address.")
                                            : QStringLiteral("Type the API secret or the access token."));
        return;
    }
    // An empty kept_ differs from any typed text, so a first secret is written too. Typing the
    // kept one again writes nothing.
    if (!typed.isEmpty() && keyringRuns_ && typed != kept_) {
        kept_ = typed;
        keyring_.write(keyringKey(), typed, [](bool) {});
    }
    txtSecret->clear();
    if (kept_ && keyringRuns_) txtSecret->setPlaceholderText(KeptText);

    nightscout::SyncOptions options;
    options.url = url();
    options.credential = {usesToken() ? nightscout::Credential::Token : nightscout::Credential::Secret,
                          secret};
    // Returning false is how the callback asks the sync to stop.
    options.progress = [this](const QString& stage) {
        lblSummary->setText(stage + QStringLiteral("..."));
        QCoreApplication::processEvents(); // a click on Cancel
        return !cancelled_;
    };
    syncing_ = true;
    // Without this reset, a cancelled run would stop the next one at its first progress call.
    cancelled_ = false;
    cmdSync->setEnabled(false);
    cmdCancel->setText(QStringLiteral("Cancel"));
    // A range of 0 to 0 makes Qt show a busy bar, as the callback names stages but gives no
    // amounts.
    prgSync->setRange(0, 0);
    lblSummary->setText(QStringLiteral("Syncing..."));
    QString summary;
    // Both kinds of error end up as the summary text, so the buttons and the bar below are put
    // back after a failure as well.
    try {
        summary = nightscout::SummaryLine(nightscout::Sync(databasePath_, options));
    } catch (const nightscout::SyncError& e) {
        summary = e.message();
    } catch (const store::DbError& e) {
        summary = e.message();
    }
    syncing_ = false;
    prgSync->setRange(0, 1);
    prgSync->setValue(1);
    cmdSync->setEnabled(true);
    cmdCancel->setText(QStringLiteral("Close"));
    lblSummary->setText(summary);
}

void frmNightscoutSync::cmdCancel_Click() {
    // During a sync the click only sets the flag, which takes effect when the progress callback
    // returns; the dialog stays open to show the summary.
    if (syncing_)
        cancelled_ = true;
    else
        reject();
}
