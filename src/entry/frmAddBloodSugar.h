// The dialog that records one blood-sugar reading typed in by the user, in the units chosen
// (mg/dL as a whole number); "Save to DB" keeps it open for the next reading.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "base/Settings.h"

class frmAddBloodSugar : public QDialog {
    Q_OBJECT
  public:
    explicit frmAddBloodSugar(const QString& databasePath, QWidget* parent = nullptr,
                              GlucoseUnit units = GlucoseUnit::MmolPerL);

    // Selects the whole text of a text box, so typing replaces it; other controls are left alone.
    void SelectAll(QWidget* ctl);

    QLabel* lblBloodSugar = nullptr;
    QLineEdit* txtBloodSugar = nullptr;
    QLabel* lblDate = nullptr;
    QLineEdit* txtDate = nullptr;
    QLabel* lblTime = nullptr;
    QLineEdit* txtTime = nullptr;
    QLabel* lblType = nullptr;
    QComboBox* cboType = nullptr;
    QLabel* lblComment = nullptr;
    QLineEdit* txtComment = nullptr;
    QLabel* lblProblem = nullptr; // why the box left last cannot be stored
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSave = nullptr;

  public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdSave_Click();

  private:
    void Form_Load();
    void EnableSave();
    // The boxes checked against what a reading can be; false leaves the focus on the box refused.
    bool ReadyToSave();
    // Why the box's text cannot be stored, or "".
    QString Problem(const QLineEdit* box) const;
    void SaveReading();

    QString databasePath_;
    GlucoseUnit units_;
};
