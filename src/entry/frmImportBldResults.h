// The dialog that adds a meter export file's readings later than a lower bound, which it
// proposes as the latest reading already stored.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

namespace diary {
class UndoJournal;
}

class frmImportBldResults : public QDialog {
    Q_OBJECT
  public:
    frmImportBldResults(const QString& databasePath, const QString& meterFilePath, QWidget* parent = nullptr);

    QLineEdit* txtPath = nullptr;
    QPushButton* cmdPath = nullptr;
    QGroupBox* fraResults = nullptr;
    QLineEdit* txtDate = nullptr;
    QCheckBox* chkResults = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    // What the file in txtPath is read as, told by its content whatever its name.
    QLabel* lblLayout = nullptr;

    // The file chooser behind "..."; given the current path, returns the pick or "" (tests replace it).
    std::function<QString(const QString& current)> ChooseFile;
    // How long an import runs before its progress dialog shows.
    int ProgressDelayMs = 500;
    // Where the readings added are kept for Edit > Undo; none keeps nothing.
    diary::UndoJournal* undoJournal = nullptr;

  public slots:
    void cmdPath_Click();
    void cmdOK_Click();
    void cmdCancel_Click();
    void chkResults_Click();

  private:
    void Form_Load();
    void ShowLayout();
    // Runs the import; true when the dialog is done with.
    bool ImportFile();

    QString databasePath_;
};
