/*
 * Builds the dialog for one reading, proposes the current date and time and a likely type, and
 * stores what the user leaves in the boxes. A change to the level, date, time or type enables OK
 * and Save; a click on either runs ReadyToSave, which puts the boxes through Problem, and then
 * SaveReading under RunGuarded. Problem also feeds FieldCheck, so the message in the dialog and
 * the one at saving come from the same checks. The level is typed in units_ and converted just
 * before it is handed to diary::Readings.
 */
#include "entry/frmAddBloodSugar.h"

#include "base/Clock.h"
#include "base/Guard.h"
#include "base/Values.h"
#include "diary/Readings.h"
#include "diary/ValueChecks.h"
#include "entry/EntryChecks.h"
#include "report/GlucoseMetrics.h"
#include "store/TypeNames.h"
#include "ui/widgets/FieldCheck.h"
#include "ui/widgets/NamedButton.h"
#include "ui/widgets/Twips.h"

namespace {

QLabel* caption(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QLineEdit* textBox(QWidget* parent, const QString& name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

frmAddBloodSugar::frmAddBloodSugar(const QString& databasePath, QWidget* parent, GlucoseUnit units)
    : QDialog(parent), databasePath_(databasePath), units_(units) {
    setObjectName("frmAddBloodSugar");
    setWindowTitle(QStringLiteral("Add Blood Suger reading "));
    setFixedSize(twips::toPixels(5415), twips::toPixels(2880));

    lblBloodSugar = caption(this, "lblBloodSugar", QStringLiteral("Blood Suger Level ....."));
    txtBloodSugar = textBox(this, "txtBloodSugar");
    txtBloodSugar->setToolTip(units == GlucoseUnit::MgPerDl ? QStringLiteral("mg/dL, a whole number")
                                                            : QStringLiteral("mmol/L"));
    lblDate = caption(this, "lblDate", QStringLiteral("Date .........................."));
    txtDate = textBox(this, "txtDate");
    lblTime = caption(this, "lblTime", QStringLiteral("Time .........................."));
    txtTime = textBox(this, "txtTime");
    lblType = caption(this, "lblType", QStringLiteral("Type ......."));
    cboType = new QComboBox(this);
    cboType->setObjectName("cboType");
    cboType->setEditable(false);
    // Every type but the importer's Unclassified, in code order.
    for (int code = types::GettingUp; code <= types::Other; ++code)
        cboType->addItem(types::ReadingName(code), qint32(code));
    lblComment = caption(this, "lblComment", QStringLiteral("Comments - 50 characters or less"));
    txtComment = textBox(this, "txtComment");
    txtComment->setMaxLength(50);
    lblProblem = caption(this, "lblProblem", QString());

    cmdOK = NamedButton(this, "cmdOK", QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdCancel = NamedButton(this, "cmdCancel", QStringLiteral("Cancel"));
    cmdSave = NamedButton(this, "cmdSave", QStringLiteral("Save to DB"));

    twips::place({
        {lblBloodSugar, 120, 120, 2175, 285},
        {txtBloodSugar, 2400, 120, 1455, 285},
        {lblDate, 120, 525, 2175, 285},
        {txtDate, 2400, 525, 1455, 285},
        {lblTime, 120, 930, 2175, 285},
        {txtTime, 2400, 930, 1455, 285},
        {lblType, 120, 1335, 2175, 285},
        {cboType, 2400, 1335, 1455, 315},
        {lblComment, 120, 1740, 3735, 285},
        {txtComment, 120, 2010, 5175, 285},
        {lblProblem, 120, 2355, 5175, 465},
        {cmdOK, 4080, 120, 1215, 375},
        {cmdCancel, 4080, 600, 1215, 375},
        {cmdSave, 4080, 1080, 1215, 375},
    });

    // Labels take no focus; the rest in the dialog's tab order.
    for (QLabel* label : {lblBloodSugar, lblDate, lblTime, lblType, lblComment, lblProblem})
        label->setFocusPolicy(Qt::NoFocus);
    // Neighbours are chained pairwise, so the array alone sets the order; with eight controls the
    // loop makes seven links and stops before reading past the end.
    QWidget* order[] = {txtBloodSugar, txtDate, txtTime, cboType, txtComment, cmdOK, cmdCancel, cmdSave};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    auto* check = new FieldCheck(
        this, [this](const QLineEdit* box) { return Problem(box); }, lblProblem);
    for (QLineEdit* box : {txtBloodSugar, txtDate, txtTime, txtComment})
        check->watch(box);
    // The comment box is left out, so typing a comment alone does not enable the buttons.
    for (QLineEdit* box : {txtBloodSugar, txtDate, txtTime})
        connect(box, &QLineEdit::textChanged, this, &frmAddBloodSugar::EnableSave);
    connect(cboType, &QComboBox::currentIndexChanged, this, &frmAddBloodSugar::EnableSave);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddBloodSugar::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddBloodSugar::cmdCancel_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmAddBloodSugar::cmdSave_Click);

    Form_Load();
}

void frmAddBloodSugar::Form_Load() {
    const QDateTime now = Clock::now();
    // Zero is below the least level in both units, so a level box left untouched is refused by
    // LevelBoxProblem rather than stored.
    txtBloodSugar->setText(units_ == GlucoseUnit::MgPerDl ? QStringLiteral("0") : QStringLiteral("0.0"));
    txtDate->setText(values::Format(now, QStringLiteral("dd/mmm/yyyy")));
    txtTime->setText(values::Format(now, QStringLiteral("hh:mm")));
    const int hour = values::Format(now, QStringLiteral("hh")).toInt();
    // Judged by the hour alone: 08:59 gives GettingUp, as does 02:00; 09:00 to 21:59 gives Meal,
    // and 22:00 onwards PreBed.
    const int type = hour < 9 ? types::GettingUp : hour < 22 ? types::Meal : types::PreBed;
    // Looked up by the code stored with the item, so the proposal does not depend on where the
    // type stands in the list.
    cboType->setCurrentIndex(cboType->findData(qint32(type)));
    // Last, so the defaults above leave the buttons disabled.
    cmdOK->setEnabled(false);
    cmdSave->setEnabled(false);
}

void frmAddBloodSugar::SelectAll(QWidget* ctl) {
    if (auto* box = qobject_cast<QLineEdit*>(ctl)) box->setSelection(0, int(box->text().length()));
}

// Says no more than that something has changed; whether the texts can be stored is left to
// ReadyToSave at the click.
void frmAddBloodSugar::EnableSave() {
    cmdOK->setEnabled(true);
    cmdSave->setEnabled(true);
}

// The box is recognised by its pointer. The comment box falls through to the empty answer, its
// length being capped by setMaxLength.
QString frmAddBloodSugar::Problem(const QLineEdit* box) const {
    if (box == txtBloodSugar) return diary::checks::LevelBoxProblem(box->text(), units_);
    if (box == txtDate) return diary::checks::DateBoxProblem(box->text());
    if (box == txtTime) return diary::checks::TimeBoxProblem(box->text());
    return {};
}

// Expects ReadyToSave to have passed, since the texts are converted here without another check.
void frmAddBloodSugar::SaveReading() {
    const QDateTime when = entry::DateAndTime(txtDate, txtTime);
    // The level is handed over in mmol/L whatever the units typed: 90 mg/dL becomes about 5. A
    // false from add means the reading is there already, which the user is told but which is not
    // treated as a failure, so OK still closes the dialog.
    const bool added = diary::Readings(databasePath_)
                           .add({MmolOf(values::CDbl(txtBloodSugar->text()), units_), when,
                                 cboType->currentData().toInt(), txtComment->text()});
    if (!added)
        MsgBox(QStringLiteral("A reading of %1 at %2 is stored already, so it was not stored again.")
                   .arg(txtBloodSugar->text().trimmed() +
                            (units_ == GlucoseUnit::MgPerDl ? QStringLiteral(" mg/dL") : QString()),
                        values::Format(when, QStringLiteral("dd/mm/yyyy hh:mm"))));
    // Emptied only once stored, so a refused save keeps what was typed.
    txtComment->clear();
}

bool frmAddBloodSugar::ReadyToSave() {
    return entry::ReadyToStore(
        {txtBloodSugar, txtDate, txtTime}, [this](const QLineEdit* box) { return Problem(box); }, txtDate,
        txtTime, QStringLiteral("reading"));
}

void frmAddBloodSugar::cmdSave_Click() {
    if (!ReadyToSave()) return;
    if (!RunGuarded([&] { SaveReading(); })) return;
    // Off again until a box or the type changes, so a second click cannot send the same reading
    // twice. When RunGuarded gives false the buttons stay enabled for another try.
    cmdOK->setEnabled(false);
    cmdSave->setEnabled(false);
}

void frmAddBloodSugar::cmdOK_Click() {
    if (!ReadyToSave()) return;
    // Closes once the save has gone through; after a failure the dialog stays open with the texts
    // as typed.
    if (RunGuarded([&] { SaveReading(); })) accept();
}

void frmAddBloodSugar::cmdCancel_Click() {
    reject();
}
