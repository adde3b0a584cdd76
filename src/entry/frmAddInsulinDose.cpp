/*
 * Runs the insulin dose dialog in one of two modes, chosen by whether logged_ holds a dose.
 * Form_Load fills the boxes from that dose, or proposes the present time, the Rapid kind and the
 * first known insulin name. From there both modes share one path: a change enables the buttons,
 * ReadyToSave checks units, date and time through Problem, and SaveDose builds a diary::Dose and
 * either edits the entry under the logged key or adds a new one. An error while storing keeps the
 * dialog open.
 */
#include "entry/frmAddInsulinDose.h"

#include "base/Clock.h"
#include "base/Guard.h"
#include "base/Values.h"
#include "diary/InsulinLog.h"
#include "diary/ValueChecks.h"
#include "entry/EntryChecks.h"
#include "store/TypeNames.h"
#include "ui/widgets/FieldCheck.h"
#include "ui/widgets/NamedButton.h"
#include "ui/widgets/Twips.h"

namespace {

QLabel* caption(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QLineEdit* textBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

// The logged parameter is moved from here, so the body and Form_Load read logged_ instead.
frmAddInsulinDose::frmAddInsulinDose(const QString& databasePath, QWidget* parent,
                                     std::optional<doselog::LoggedDose> logged)
    : QDialog(parent), databasePath_(databasePath), logged_(std::move(logged)) {
    setObjectName("frmAddInsulinDose");
    setWindowTitle(logged_ ? QStringLiteral("Modify Insulin Dose") : QStringLiteral("Add Insulin Dose"));
    setFixedSize(twips::toPixels(5415), twips::toPixels(3285));

    lblUnits = caption(this, "lblUnits", QStringLiteral("Units ......................."));
    txtUnits = textBox(this, "txtUnits");
    lblDate = caption(this, "lblDate", QStringLiteral("Date .........................."));
    txtDate = textBox(this, "txtDate");
    lblTime = caption(this, "lblTime", QStringLiteral("Time .........................."));
    txtTime = textBox(this, "txtTime");
    lblKind = caption(this, "lblKind", QStringLiteral("Kind ........................."));
    cboKind = new QComboBox(this);
    cboKind->setObjectName("cboKind");
    for (int code = types::FirstDoseKind; code <= types::LastDoseKind; ++code)
        cboKind->addItem(types::DoseKindName(code), qint32(code));
    lblName = caption(this, "lblName", QStringLiteral("Insulin ....................."));
    cboName = new QComboBox(this);
    cboName->setObjectName("cboName");
    cboName->setEditable(true);
    // A typed name stays in the edit field; without NoInsert, Enter would also add it to the list,
    // before the dose is known to be stored.
    cboName->setInsertPolicy(QComboBox::NoInsert);
    // lineEdit() is null until the combo box is editable, so setEditable has to come first.
    cboName->lineEdit()->setMaxLength(types::MaxDoseText);
    lblComment = caption(this, "lblComment", QStringLiteral("Comments - 50 characters or less"));
    txtComment = textBox(this, "txtComment");
    txtComment->setMaxLength(types::MaxDoseText);
    lblProblem = caption(this, "lblProblem", QString());

    cmdOK = NamedButton(this, "cmdOK", QStringLiteral("OK"));
    cmdOK->setDefault(true);
    cmdCancel = NamedButton(this, "cmdCancel", QStringLiteral("Cancel"));
    cmdSave = NamedButton(this, "cmdSave", QStringLiteral("Save to DB"));
    twips::place({
        {lblUnits, 120, 120, 2175, 285},
        {txtUnits, 2400, 120, 1455, 285},
        {lblDate, 120, 525, 2175, 285},
        {txtDate, 2400, 525, 1455, 285},
        {lblTime, 120, 930, 2175, 285},
        {txtTime, 2400, 930, 1455, 285},
        {lblKind, 120, 1335, 2175, 285},
        {cboKind, 2400, 1335, 1455, 315},
        {lblName, 120, 1740, 2175, 285},
        {cboName, 2400, 1740, 1455, 315},
        {lblComment, 120, 2145, 3735, 285},
        {txtComment, 120, 2415, 5175, 285},
        {lblProblem, 120, 2760, 5175, 465},
        {cmdOK, 4080, 120, 1215, 375},
        {cmdCancel, 4080, 600, 1215, 375},
        {cmdSave, 4080, 1080, 1215, 375},
    });
    // A correction replaces one dose: there is no next one to save.
    cmdSave->setVisible(!logged_);

    QWidget* order[] = {txtUnits, txtDate, txtTime, cboKind, cboName, txtComment, cmdOK, cmdCancel, cmdSave};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    auto* check = new FieldCheck(
        this, [this](const QLineEdit* box) { return Problem(box); }, lblProblem);
    for (QLineEdit* box : {txtUnits, txtDate, txtTime, txtComment})
        check->watch(box);
    // The comment counts as a change here, so a correction can consist of the comment alone.
    for (QLineEdit* box : {txtUnits, txtDate, txtTime, txtComment})
        connect(box, &QLineEdit::textChanged, this, &frmAddInsulinDose::EnableSave);
    connect(cboName, &QComboBox::currentTextChanged, this, &frmAddInsulinDose::EnableSave);
    connect(cboKind, &QComboBox::currentIndexChanged, this, &frmAddInsulinDose::EnableSave);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddInsulinDose::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddInsulinDose::cmdCancel_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmAddInsulinDose::cmdSave_Click);

    Form_Load();
}

void frmAddInsulinDose::Form_Load() {
    // Guarded on its own: if the names cannot be read, the dialog still opens with an empty list
    // and a name can be typed.
    RunGuarded([&] { cboName->addItems(diary::InsulinLog(databasePath_).names()); });
    const QDateTime when = logged_ ? logged_->when : Clock::now();
    txtDate->setText(values::Format(when, QStringLiteral("dd/mmm/yyyy")));
    txtTime->setText(values::Format(when, QStringLiteral("hh:mm")));
    if (logged_) {
        txtUnits->setText(doselog::UnitsText(logged_->units));
        cboKind->setCurrentIndex(cboKind->findData(qint32(logged_->kind)));
        // The combo box is editable, so this shows the logged name even when the list does not
        // hold it.
        cboName->setCurrentText(logged_->name);
        txtComment->setText(logged_->comment);
    } else {
        // Index 0 below relies on names() giving the latest insulin first; with an empty list, -1
        // leaves the name blank.
        cboKind->setCurrentIndex(cboKind->findData(qint32(types::Rapid)));
        // The insulin used last is the likeliest next.
        cboName->setCurrentIndex(cboName->count() ? 0 : -1);
    }
    // Last, so the values above leave the buttons disabled.
    cmdOK->setEnabled(false);
    cmdSave->setEnabled(false);
}

void frmAddInsulinDose::EnableSave() {
    cmdOK->setEnabled(true);
    cmdSave->setEnabled(true);
}

QString frmAddInsulinDose::Problem(const QLineEdit* box) const {
    // ParseUnits decides; the Dose is built merely to obtain the wording. DoseFault must give a
    // text for whatever ParseUnits refuses, because an empty answer here counts as a pass and
    // SaveDose then dereferences what ParseUnits returns.
    if (box == txtUnits) {
        if (diary::ParseUnits(box->text())) return {};
        // The log's own words, so the box and the log refuse a dose alike.
        diary::Dose dose;
        dose.units = values::ParseNumber(box->text()).value_or(0);
        return diary::DoseFault(dose);
    }
    if (box == txtDate) return diary::checks::DateBoxProblem(box->text());
    if (box == txtTime) return diary::checks::TimeBoxProblem(box->text());
    return {};
}

bool frmAddInsulinDose::ReadyToSave() {
    return entry::ReadyToStore(
        {txtUnits, txtDate, txtTime}, [this](const QLineEdit* box) { return Problem(box); }, txtDate, txtTime,
        QStringLiteral("dose"));
}

void frmAddInsulinDose::SaveDose() {
    // The dereference relies on ReadyToSave having just put the same text through ParseUnits, so
    // SaveDose must not be called without it.
    const diary::Dose dose{entry::DateAndTime(txtDate, txtTime), *diary::ParseUnits(txtUnits->text()),
                           cboKind->currentData().toInt(), cboName->currentText().trimmed(),
                           txtComment->text()};
    const diary::InsulinLog log(databasePath_);
    // The key is the one the dose had when the dialog was opened, so the edit replaces that entry
    // instead of adding a second.
    if (logged_)
        log.edit(logged_->key, dose);
    else
        log.add(dose);
    // Emptied only once stored, so a refused save keeps what was typed.
    txtComment->clear();
}

void frmAddInsulinDose::cmdSave_Click() {
    if (!ReadyToSave()) return;
    if (!RunGuarded([&] { SaveDose(); })) return;
    // Must follow SaveDose: clearing a comment there emits textChanged, which enables both buttons
    // again. Disabled here, they wait for the next change, so a second click does not log the same
    // dose twice.
    cmdOK->setEnabled(false);
    cmdSave->setEnabled(false);
}

// Saves in both modes, and is the one way to save a correction, since cmdSave is hidden then.
void frmAddInsulinDose::cmdOK_Click() {
    if (!ReadyToSave()) return;
    if (RunGuarded([&] { SaveDose(); })) accept();
}

void frmAddInsulinDose::cmdCancel_Click() {
    reject();
}
