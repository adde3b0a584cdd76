/*
 * Shows a list of proposed reading types and stores the whole list when the user accepts. The
 * constructor turns the proposals into text lines for a LineListModel, while proposal_ keeps the
 * data itself; cmdOK_Click passes that data, not the lines, to diary::StoreClassification. Cancel
 * closes without storing.
 */
#include "entry/frmClassifyReadings.h"

#include "base/Guard.h"
#include "base/LineListModel.h"
#include "base/Prompt.h"
#include "report/GlucoseMetrics.h"
#include "ui/widgets/NamedButton.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/WaitCursor.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

frmClassifyReadings::frmClassifyReadings(const QString& databasePath, std::vector<diary::Proposal> proposal,
                                         const QString& range, QWidget* parent, GlucoseUnit units)
    : QDialog(parent), databasePath_(databasePath), proposal_(std::move(proposal)), range_(range) {
    setObjectName(QStringLiteral("frmClassifyReadings"));
    setWindowTitle(QStringLiteral("Classify Readings by Meals"));

    lblProposal = new QLabel(
        QStringLiteral(
            "Types proposed from the logged meals for the unclassified readings (%1). OK stores them.")
            .arg(range_),
        this);
    lblProposal->setObjectName(QStringLiteral("lblProposal"));
    lblProposal->setWordWrap(true);

    lines_ = new LineListModel(this);
    lstProposal = new TabListView(this);
    lstProposal->setObjectName(QStringLiteral("lstProposal"));
    lstProposal->setLineModel(lines_);
    lines_->setTabStops({80, 120});
    // The bold heading is a line of the model like the others, so proposal n, counted from 0,
    // stands at line n + 1. Its two tabs match the two tab stops.
    std::vector<ReportLine> lines{
        {QStringLiteral("Reading time\t") + GlucoseHeading(units) + QStringLiteral("\tProposed type"),
         LineStyle::Bold}};
    for (const diary::Proposal& p : proposal_)
        lines.push_back({diary::ProposalLine(p, units)});
    lines_->addLines(std::move(lines));

    cmdOK = NamedButton(this, QStringLiteral("cmdOK"), QStringLiteral("OK"), true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblProposal);
    layout->addWidget(lstProposal, 1);
    layout->addLayout(buttons);
    resize(520, 420);

    connect(cmdOK, &QPushButton::clicked, this, &frmClassifyReadings::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmClassifyReadings::cmdCancel_Click);
}

void frmClassifyReadings::cmdOK_Click() {
    // Message and accept are inside the guard, so an exception while storing skips both and the
    // dialog stays open with the list.
    RunGuarded([&] {
        int stored = 0;
        {
            // The inner block ends the wait cursor before MsgBox waits for the user.
            WaitCursor wait;
            stored = diary::StoreClassification(databasePath_, proposal_);
        }
        MsgBox(diary::ClassifiedMessage(stored, range_));
        accept();
    });
}

void frmClassifyReadings::cmdCancel_Click() {
    reject();
}
