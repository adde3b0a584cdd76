// The logged insulin doses, one line each: the chosen one is corrected in the dose dialog or,
// once confirmed, deleted.
#pragma once

#include "base/LineListModel.h"
#include "report/DoseLog.h"
#include "ui/widgets/TabListView.h"

#include <QDialog>
#include <QPushButton>
#include <vector>

namespace diary {
class UndoJournal;
}

class frmEditInsulinDoses : public QDialog {
    Q_OBJECT
  public:
    explicit frmEditInsulinDoses(const QString& databasePath, QWidget* parent = nullptr);

    TabListView* lstDoses = nullptr;
    QPushButton* cmdModify = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdClose = nullptr;
    // Where a delete leaves its undo; none keeps no undo.
    diary::UndoJournal* undoJournal = nullptr;

    // The dose of the chosen line; nullptr when none is chosen.
    const doselog::LoggedDose* chosenDose() const;

  public slots:
    void cmdModify_Click();
    void cmdDelete_Click();

  private:
    // Reads the doses again and chooses the line of key (the latest dose when it is gone).
    void Fill(qint64 key = 0);

    QString databasePath_;
    LineListModel lines_;
    std::vector<doselog::LoggedDose> doses_;
};
