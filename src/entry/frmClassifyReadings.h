// The types proposed for the unclassified readings of the filter range, shown as a list; OK
// stores them all in one transaction.
#pragma once

#include "diary/Classify.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <vector>

class LineListModel;
class TabListView;

class frmClassifyReadings : public QDialog {
    Q_OBJECT
  public:
    // range as RangeText gives it, for the caption and the message.
    frmClassifyReadings(const QString& databasePath, std::vector<diary::Proposal> proposal,
                        const QString& range, QWidget* parent = nullptr,
                        GlucoseUnit units = GlucoseUnit::MmolPerL);

    QLabel* lblProposal = nullptr;
    TabListView* lstProposal = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    LineListModel* proposalModel() const { return lines_; }

  public slots:
    void cmdOK_Click();
    void cmdCancel_Click();

  private:
    QString databasePath_;
    std::vector<diary::Proposal> proposal_;
    QString range_;
    LineListModel* lines_ = nullptr;
};
