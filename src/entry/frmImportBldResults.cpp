/*
 * Imports the readings of a meter file into the diary, either all of them or those after the bound
 * in the date box. The constructor builds the form and proposes a bound, and each change of the
 * path updates the label that tells the recognised layout. OK runs ImportFile, which checks the
 * file and the bound, then imports under a progress dialog and asks for the order of day and month
 * if the file leaves it open. Its result decides whether the dialog closes or stays for another
 * try.
 */
#include "entry/frmImportBldResults.h"

#include "base/Guard.h"
#include "base/Values.h"
#include "diary/Readings.h"
#include "exchange/MeterImport.h"
#include "ui/widgets/NamedButton.h"
#include "ui/widgets/Twips.h"
#include "ui/widgets/WaitCursor.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>

namespace {

// The order of day and month the user picks for a file that leaves it open; none cancels.
std::optional<meterimport::DateOrder> AskDateOrder(const meterimport::DateOrderOpen& open) {
    // The month is written as a name so that the two offers cannot be confused: 03/04/2005 is
    // offered as 03 Apr 2005 first and, if that is declined, as 04 Mar 2005. Declining both gives
    // no order at all.
    const QString pattern = QStringLiteral("dd mmm yyyy hh:mm");
    const QString question =
        QStringLiteral("No day in the file is above 12, and nothing in it tells whether its dates are "
                       "day-month or month-day (line %1: \"%2\").\r\n")
            .arg(QString::number(open.lineNumber()), open.stamp);
    if (AskYesNo(question + QStringLiteral("Read them day-month, \"%1\" as %2?")
                                .arg(open.stamp, values::Format(open.asDayMonth, pattern))))
        return meterimport::DateOrder::DayMonth;
    if (AskYesNo(question + QStringLiteral("Read them month-day, \"%1\" as %2?")
                                .arg(open.stamp, values::Format(open.asMonthDay, pattern))))
        return meterimport::DateOrder::MonthDay;
    return std::nullopt;
}

} // namespace

frmImportBldResults::frmImportBldResults(const QString& databasePath, const QString& meterFilePath,
                                         QWidget* parent)
    : QDialog(parent), databasePath_(databasePath) {
    setObjectName("frmImportBldResults");
    setWindowTitle(QStringLiteral("Import blood results from file "));
    setFixedSize(twips::toPixels(5175), twips::toPixels(2400));

    txtPath = new QLineEdit(meterFilePath, this);
    txtPath->setObjectName("txtPath");
    cmdPath = NamedButton(this, "cmdPath", QStringLiteral("..."));

    fraResults = new QGroupBox(QStringLiteral("Results from ..."), this);
    fraResults->setObjectName("fraResults");
    txtDate = new QLineEdit(fraResults);
    txtDate->setObjectName("txtDate");
    chkResults = new QCheckBox(QStringLiteral("All results"), fraResults);
    chkResults->setObjectName("chkResults");

    cmdOK = NamedButton(this, "cmdOK", QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdCancel = NamedButton(this, "cmdCancel", QStringLiteral("Cancel"));
    lblLayout = new QLabel(this);
    lblLayout->setObjectName("lblLayout");
    lblLayout->setWordWrap(true);

    // The date box and the check box are placed within the frame.
    twips::place({
        {txtPath, 120, 120, 4335, 285},
        {cmdPath, 4560, 120, 375, 285},
        {fraResults, 120, 540, 3375, 1215},
        {txtDate, 120, 330, 2175, 285},
        {chkResults, 120, 750, 2175, 285},
        {cmdOK, 3720, 660, 1215, 375},
        {cmdCancel, 3720, 1140, 1215, 375},
        {lblLayout, 120, 1800, 4815, 480},
    });

    // Each widget is chained to its successor, so the array's order is the tab order; the bound i
    // + 1 keeps the last one from reading past the end.
    QWidget* order[] = {txtPath, cmdPath, cmdOK, cmdCancel, chkResults, txtDate};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    ChooseFile = [this](const QString& current) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Meter file"), QFileInfo(current).path(),
                                            QStringLiteral("All files (*);;Exports (*.csv *.txt *.zip *.json "
                                                           "*.sqlite *.db)"));
    };
    connect(cmdPath, &QPushButton::clicked, this, &frmImportBldResults::cmdPath_Click);
    connect(cmdOK, &QPushButton::clicked, this, &frmImportBldResults::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmImportBldResults::cmdCancel_Click);
    connect(chkResults, &QCheckBox::clicked, this, &frmImportBldResults::chkResults_Click);
    // Connected after txtPath received its first text, so that text raises no signal; Form_Load
    // calls ShowLayout itself to cover it.
    connect(txtPath, &QLineEdit::textChanged, this, &frmImportBldResults::ShowLayout);

    Form_Load();
}

void frmImportBldResults::Form_Load() {
    txtDate->setText(meterimport::ProposedLowerBound(databasePath_));
    ShowLayout();
}

// section returns what stands before " Understood are:", or the whole text when the phrase does
// not occur, so a recognised layout is shown uncut.
void frmImportBldResults::ShowLayout() {
    // The refusal's first sentence: the list of layouts read would not fit.
    lblLayout->setText(
        meterimport::RecognisedLayout(txtPath->text()).section(QStringLiteral(" Understood are:"), 0, 0));
}

void frmImportBldResults::cmdPath_Click() {
    // An empty pick means the chooser was cancelled and leaves the path as it was. A new path
    // reaches ShowLayout through textChanged.
    const QString picked = ChooseFile ? ChooseFile(txtPath->text()) : QString();
    if (!picked.isEmpty()) txtPath->setText(picked);
}

// Ticking "All results" lifts the bound; the box shows it no longer applies.
void frmImportBldResults::chkResults_Click() {
    txtDate->setEnabled(!chkResults->isChecked());
}

void frmImportBldResults::cmdOK_Click() {
    // Stays false when ImportFile throws, so the dialog remains open with its entries.
    bool done = false;
    RunGuarded([&] { done = ImportFile(); });
    if (done) accept();
}

bool frmImportBldResults::ImportFile() {
    if (const QString problem = meterimport::MeterFileProblem(txtPath->text()); !problem.isEmpty()) {
        // The seed's words name no file: the file asked for goes on a line of its own.
        const bool missing = problem == meterimport::FileMissingMessage && !txtPath->text().isEmpty();
        MsgBox(missing ? problem + QStringLiteral("\r\n") + txtPath->text() : problem);
        return false;
    }
    meterimport::ImportOptions options;
    // With "All results" ticked the date text is not parsed at all, so a malformed date cannot
    // block the import and options.after keeps its initial value.
    if (!chkResults->isChecked() && !meterimport::ParseLowerBound(txtDate->text(), options.after)) {
        MsgBox(QStringLiteral("\"%1\" is not a date and time such as 12/03/2005 08:15. Correct it, empty it "
                              "or tick \"All results\".")
                   .arg(txtDate->text()));
        txtDate->setFocus();
        return false;
    }

    QProgressDialog progress(QStringLiteral("Importing readings..."), QStringLiteral("Cancel"), 0, 1000,
                             this);
    progress.setObjectName("progress");
    progress.setWindowTitle(AppTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(ProgressDelayMs);
    // Reaching the maximum must neither hide nor reset the dialog, since the import may still be
    // working or have to run again; the code below closes it on its own terms.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Scales the progress to the dialog's range of 0 to 1000: 250 of 2000 gives 125. A total of
    // zero shows 0 instead of dividing by it. Returning false tells the import that the user
    // pressed Cancel; because the dialog is modal, setValue also processes events, which lets that
    // click arrive.
    options.progress = [&progress](qint64 done, qint64 total) {
        progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
        return !progress.wasCanceled();
    };

    meterimport::ImportResult result;
    // Runs again only after an open date order was answered: the answer goes into options.dates
    // and the same file is imported anew. Success leaves by break, a refusal or a declined
    // question by return.
    for (;;) {
        try {
            // Lives inside the try block, so it is destroyed before a handler opens its question
            // or message.
            WaitCursor wait;
            result = meterimport::ImportMeterFile(databasePath_, txtPath->text(), options);
            break;
        } catch (const meterimport::DateOrderOpen& open) {
            // Hidden, not closed: closing would cancel the import asked about.
            progress.hide();
            options.dates = AskDateOrder(open);
            // Takes the bar back to its start for the next pass.
            progress.reset();
            if (!options.dates) {
                MsgBox(QStringLiteral("The import was cancelled; no readings were added."));
                return false;
            }
        } catch (const meterimport::ImportRefused& refused) {
            progress.close();
            MsgBox(QStringLiteral("The file was not imported.\r\n%1\r\nNo readings were added.")
                       .arg(refused.message()));
            return false;
        }
    }
    // Closing can mark the progress dialog itself as cancelled, so the test below relies on
    // result.cancelled, not on wasCanceled.
    progress.close();
    if (result.cancelled) {
        MsgBox(QStringLiteral("The import was cancelled; no readings were added."));
        return false;
    }
    // Reached only by an import that ran to its end; the refused and cancelled ones have returned
    // above and leave no undo step.
    if (undoJournal)
        undoJournal->record(diary::ImportUndoStep(databasePath_, std::move(result.readings),
                                                  std::move(result.doseRecords),
                                                  std::move(result.mealRecords)));
    // With 0 added and 12 at or before the bound, the result is false and the dialog stays. With 0
    // added and 0 at or before it, lifting the bound would gain nothing, so the dialog closes.
    MsgBox(meterimport::ImportReport(result));
    // Left open when the bound kept every reading out, so that All results can be ticked.
    return result.added > 0 || result.atOrBefore == 0;
}

void frmImportBldResults::cmdCancel_Click() {
    reject();
}
