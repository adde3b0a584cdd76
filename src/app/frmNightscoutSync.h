// File > Nightscout Sync...: the server's address and its secret or token, asked for once and the
// secret kept in the keyring (asked for each time where none runs), then the sync with progress,
// Cancel and the summary line.
#pragma once

#include <QDialog>
#include <optional>

class Keyring;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class frmNightscoutSync : public QDialog {
    Q_OBJECT
  public:
    frmNightscoutSync(QString databasePath, const QString& url, bool token, Keyring& keyring,
                      QWidget* parent = nullptr);

    QString url() const;
    bool usesToken() const;

    QLineEdit* txtUrl = nullptr;
    QRadioButton* optSecret = nullptr;
    QRadioButton* optToken = nullptr;
    QLineEdit* txtSecret = nullptr;
    QLabel* lblKeyring = nullptr;
    QProgressBar* prgSync = nullptr;
    QLabel* lblSummary = nullptr;
    QPushButton* cmdSync = nullptr;
    QPushButton* cmdCancel = nullptr;

  public slots:
    void cmdSync_Click();
    void cmdCancel_Click();

  private:
    QString keyringKey() const;
    void lookUpKeptSecret();

    QString databasePath_;
    Keyring& keyring_;
    std::optional<QString> kept_; // the secret the keyring holds for the address shown
    bool keyringRuns_ = true;
    bool syncing_ = false;
    bool cancelled_ = false;
};
