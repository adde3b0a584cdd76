// Deleting readings from the basic listing, and taking back the last changes.
#include "app/frmMain.h"

#include "base/Guard.h"
#include "base/LineListModel.h"
#include "base/Prompt.h"
#include "diary/Readings.h"
#include "diary/Undo.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/WaitCursor.h"

#include <QMenu>
#include <algorithm>

namespace {
// The listing's heading and the blank line under it come before the first reading.
constexpr int FirstReadingLine = 2;
} // namespace

void frmMain::setupRecordCommands() {
    for (QAction* a : {mnuUndo, mnuDeleteReadings})
        a->setEnabled(true);
    if (auto* edit = findChild<QMenu*>("mnuEdit"))
        connect(edit, &QMenu::aboutToShow, this, &frmMain::updateUndoText);
    // Any other report (or Apply, Clear) replaces the lines the keys belong to.
    connect(listModel, &QAbstractItemModel::modelReset, this, [this] { listedKeys_.clear(); });
}

void frmMain::updateUndoText() {
    const QString next = undoJournal_->nextText();
    mnuUndo->setText(next.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + next);
}

void frmMain::refreshListing() {
    // Only the basic listing carries keys; any other report stays as it is.
    if (listedKeys_.empty()) return;
    const int top = lstView->indexAt(QPoint(0, 0)).row();
    mnuBasicBloodSugar_Click();
    if (top > 0 && top < listModel->count())
        lstView->scrollTo(listModel->index(top), QAbstractItemView::PositionAtTop);
}

void frmMain::mnuDeleteReadings_Click() {
    std::vector<diary::ListedReading> listed;
    for (const QModelIndex& index : lstView->selectionModel()->selectedRows()) {
        const size_t at = size_t(index.row() - FirstReadingLine);
        if (index.row() >= FirstReadingLine && at < listedKeys_.size()) listed.push_back(listedKeys_[at]);
    }
    if (listed.empty()) {
        MsgBox(QStringLiteral("Select the readings to delete in Reports > Basic Blood Sugar Data first."));
        return;
    }
    std::sort(listed.begin(), listed.end(),
              [](const diary::ListedReading& a, const diary::ListedReading& b) { return a.key < b.key; });
    std::vector<qint64> keys;
    for (const diary::ListedReading& r : listed)
        keys.push_back(r.key);
    RunGuarded([&] {
        const diary::Readings readings(DatabasePath);
        const diary::ReadingSpan span = readings.span(keys);
        if (span.count == 0) {
            MsgBox(QStringLiteral("The selected readings are no longer stored."));
            return;
        }
        if (!AskYesNo(diary::DeleteQuestion(span))) return;
        WaitCursor wait;
        undoJournal_->record(readings.removeListed(listed));
        refreshListing();
    });
}

void frmMain::mnuUndo_Click() {
    if (!undoJournal_->canUndo()) {
        MsgBox(QStringLiteral("There is nothing to undo."));
        return;
    }
    RunGuarded([&] {
        WaitCursor wait;
        undoJournal_->undo();
        refreshListing();
    });
    updateUndoText();
}
