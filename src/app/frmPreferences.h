// Edit > Preferences: every setting of Preferences in three groups, each field held to the
// bounds of its key; OK writes what was changed, and moving the diary copies it at once.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <functional>

class Preferences;
class InsulinCurve;

class frmPreferences : public QDialog {
    Q_OBJECT
  public:
    // databasePath is the diary the window works on, the one a move copies.
    frmPreferences(Preferences& preferences, const QString& databasePath, QWidget* parent = nullptr);

    // Where the diary was moved to while the dialog was open; "" when it was not.
    QString movedTo() const { return movedTo_; }
    // Asks for the diary's new file; "" when cancelled. Tests answer it themselves.
    std::function<QString(const QString& current)> askDiaryPlace;

    QLabel* lblIgnored = nullptr;
    QComboBox* cboUnits = nullptr;
    QComboBox* cboTargets = nullptr;
    QLineEdit* txtReportName = nullptr;
    QLineEdit* txtBirthDate = nullptr;
    std::array<QDoubleSpinBox*, 4> spnCarbRatio{}; // breakfast, lunch, dinner, snack
    QDoubleSpinBox* spnCorrectionFactor = nullptr;
    QDoubleSpinBox* spnTargetLevel = nullptr;
    QDoubleSpinBox* spnInsulinPeak = nullptr;
    QDoubleSpinBox* spnInsulinDuration = nullptr;
    InsulinCurve* curve = nullptr;
    QLineEdit* txtPdfFolder = nullptr;
    QLineEdit* txtDatabase = nullptr;
    QPushButton* cmdMoveDiary = nullptr;
    QLineEdit* txtMeterFile = nullptr;
    QPushButton* cmdOK = nullptr;

  public slots:
    void cmdOK_Click();
    void cmdMoveDiary_Click();

  private:
    QWidget* glucoseGroup();
    QWidget* insulinGroup();
    QWidget* filesGroup();
    void load();
    // The correction factor and target follow the units chosen, their values converted.
    void showGlucoseIn(bool mgPerDl);
    // The key's value as the boxes hold it, as the file would hold it.
    QMap<QString, QString> shownValues() const;

    Preferences& preferences_;
    QString databasePath_;
    QString movedTo_;
    bool mgPerDl_ = false;
};
