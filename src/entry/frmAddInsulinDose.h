// The dialog that records one insulin dose in the log, or corrects a logged one; "Save to DB"
// keeps a new-dose dialog open for the next dose.
#pragma once

#include "report/DoseLog.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

class frmAddInsulinDose : public QDialog {
    Q_OBJECT
  public:
    // A new dose, its time proposed as now; with a logged dose, that dose to correct.
    explicit frmAddInsulinDose(const QString& databasePath, QWidget* parent = nullptr,
                               std::optional<doselog::LoggedDose> logged = std::nullopt);

    QLabel* lblUnits = nullptr;
    QLineEdit* txtUnits = nullptr;
    QLabel* lblDate = nullptr;
    QLineEdit* txtDate = nullptr;
    QLabel* lblTime = nullptr;
    QLineEdit* txtTime = nullptr;
    QLabel* lblKind = nullptr;
    QComboBox* cboKind = nullptr;
    QLabel* lblName = nullptr;
    QComboBox* cboName = nullptr; // the names used before, or a new one typed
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
    // Why the box's text cannot be stored, or "".
    QString Problem(const QLineEdit* box) const;
    // Checks the boxes as the reading dialog does; false, with the focus on the box, when one fails.
    bool ReadyToSave();
    void SaveDose();

    QString databasePath_;
    std::optional<doselog::LoggedDose> logged_;
};
