/*
 * Lists the logged insulin doses and lets the chosen one be modified or deleted. Fill copies the
 * log into doses_ and builds one line per dose, each carrying the dose's index as item data;
 * chosenDose goes back from the current line to the dose through that index. Both click handlers
 * act on that dose through its key and then call Fill, so the list is rebuilt from the database
 * rather than patched.
 */
#include "entry/frmEditInsulinDoses.h"

#include "base/Guard.h"
#include "base/Prompt.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "entry/frmAddInsulinDose.h"
#include "store/TypeNames.h"
#include "ui/widgets/NamedButton.h"
#include "ui/widgets/Twips.h"

frmEditInsulinDoses::frmEditInsulinDoses(const QString& databasePath, QWidget* parent)
    : QDialog(parent), databasePath_(databasePath) {
    setObjectName("frmEditInsulinDoses");
    setWindowTitle(QStringLiteral("Modify Insulin Doses"));
    setFixedSize(twips::toPixels(8295), twips::toPixels(4095));

    lstDoses = new TabListView(this);
    lstDoses->setObjectName("lstDoses");
    lstDoses->setSelectionMode(QAbstractItemView::SingleSelection);
    lstDoses->setLineModel(&lines_);
    lines_.setTabStops({70, 120, 140, 185});

    cmdModify = NamedButton(this, "cmdModify", QStringLiteral("Modify"));
    cmdModify->setDefault(true);
    cmdDelete = NamedButton(this, "cmdDelete", QStringLiteral("Delete"));
    cmdClose = NamedButton(this, "cmdClose", QStringLiteral("Close"));
    twips::place({
        {lstDoses, 120, 120, 6615, 3855},
        {cmdModify, 6840, 120, 1335, 375},
        {cmdDelete, 6840, 600, 1335, 375},
        {cmdClose, 6840, 1080, 1335, 375},
    });

    connect(cmdModify, &QPushButton::clicked, this, &frmEditInsulinDoses::cmdModify_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmEditInsulinDoses::cmdDelete_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(lstDoses, &QListView::doubleClicked, this, &frmEditInsulinDoses::cmdModify_Click);
    // Comes last because Fill selects in the list and enables or disables the buttons made above.
    Fill();
}

void frmEditInsulinDoses::Fill(qint64 key) {
    // When the read throws, the assignment does not happen and doses_ keeps its earlier content.
    RunGuarded([&] { doses_ = diary::InsulinLog(databasePath_).doses(); });
    std::vector<ReportLine> lines;
    // The last dose is the fallback, and -1 for an empty log selects nothing. With five doses
    // chosen starts at 4; if key belongs to the third, the loop changes it to 2.
    int chosen = int(doses_.size()) - 1;
    for (size_t i = 0; i < doses_.size(); ++i) {
        const doselog::LoggedDose& d = doses_[i];
        lines.push_back({values::Format(d.when, QStringLiteral("dd/mm/yyyy hh:mm")) + QLatin1Char('\t') +
                             types::DoseKindName(d.kind) + QLatin1Char('\t') + doselog::UnitsText(d.units) +
                             QLatin1Char('\t') + d.name + QLatin1Char('\t') + d.comment,
                         {},
                         qint32(i)});
        if (d.key == key) chosen = int(i);
    }
    lines_.clear();
    lines_.addLines(std::move(lines));
    if (chosen >= 0) {
        lstDoses->setCurrentLine(chosen);
        lstDoses->selectLine(chosen);
        lstDoses->scrollTo(lines_.index(chosen));
    }
    cmdModify->setEnabled(!doses_.empty());
    cmdDelete->setEnabled(!doses_.empty());
}

const doselog::LoggedDose* frmEditInsulinDoses::chosenDose() const {
    const int line = lstDoses->currentLine();
    if (line < 0 || line >= lines_.count()) return nullptr;
    return &doses_[size_t(lines_.itemData(line))];
}

void frmEditInsulinDoses::cmdModify_Click() {
    const doselog::LoggedDose* dose = chosenDose();
    if (!dose) return;
    // A copy, because the pointer leads into doses_, which Fill replaces.
    const doselog::LoggedDose chosen = *dose;
    frmAddInsulinDose dialog(databasePath_, this, chosen);
    if (dialog.exec() == QDialog::Accepted) Fill(chosen.key);
}

void frmEditInsulinDoses::cmdDelete_Click() {
    const doselog::LoggedDose* dose = chosenDose();
    if (!dose) return;
    const doselog::LoggedDose chosen = *dose;
    const QString question =
        QStringLiteral("Delete the dose of %1 units of %2 insulin at %3?")
            .arg(doselog::UnitsText(chosen.units), types::DoseKindName(chosen.kind).toLower(),
                 values::Format(chosen.when, QStringLiteral("dd/mm/yyyy hh:mm")));
    if (!AskYesNo(question)) return;
    RunGuarded([&] {
        // The undo step exists only once remove has returned, so a delete that throws records
        // nothing.
        diary::UndoStep step = diary::InsulinLog(databasePath_).remove(chosen.key);
        if (undoJournal) undoJournal->record(std::move(step));
    });
    // Without a key the selection falls back to the last line, as the deleted dose has none.
    Fill();
}
