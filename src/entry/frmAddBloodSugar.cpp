#include "entry/frmAddBloodSugar.h"

#include "diary/Readings.h"
#include "diary/ValueChecks.h"
#include "store/TypeNames.h"
#include "ui/core/Clock.h"
#include "ui/core/Guard.h"
#include "ui/core/Values.h"
#include "ui/widgets/Twips.h"

#include <QFocusEvent>

namespace {

void place(QWidget* w, double left, double top, double width, double height) {
    w->setGeometry(twips::toPixels(left, top, width, height));
}

QLabel* caption(QWidget* parent, const QString& name, const QString& text, double left, double top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    place(label, left, top, 2175, 285);
    return label;
}

QLineEdit* textBox(QWidget* parent, const QString& name, double left, double top, double width) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    place(box, left, top, width, 285);
    return box;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, double top) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    place(b, 4080, top, 1215, 375);
    return b;
}

} // namespace

frmAddBloodSugar::frmAddBloodSugar(const QString& databasePath, QWidget* parent)
    : QDialog(parent), databasePath_(databasePath) {
    setObjectName("frmAddBloodSugar");
    setWindowTitle(QStringLiteral("Add Blood Suger reading "));
    setFixedSize(twips::toPixels(5415), twips::toPixels(2415));

    lblBloodSugar = caption(this, "lblBloodSugar", QStringLiteral("Blood Suger Level ....."), 120, 120);
    txtBloodSugar = textBox(this, "txtBloodSugar", 2400, 120, 1455);
    lblDate = caption(this, "lblDate", QStringLiteral("Date .........................."), 120, 525);
    txtDate = textBox(this, "txtDate", 2400, 525, 1455);
    lblTime = caption(this, "lblTime", QStringLiteral("Time .........................."), 120, 930);
    txtTime = textBox(this, "txtTime", 2400, 930, 1455);
    lblType = caption(this, "lblType", QStringLiteral("Type ......."), 120, 1335);
    cboType = new QComboBox(this);
    cboType->setObjectName("cboType");
    cboType->setEditable(false);
    place(cboType, 2400, 1335, 1455, 315);
    // Every type but the importer's Unclassified, in code order.
    for (int code = types::GettingUp; code <= types::Other; ++code)
        cboType->addItem(types::ReadingName(code), qint32(code));
    lblComment = caption(this, "lblComment", QStringLiteral("Comments - 50 characters or less"), 120, 1740);
    lblComment->resize(twips::toPixels(3735), lblComment->height());
    txtComment = textBox(this, "txtComment", 120, 2010, 5175);
    txtComment->setMaxLength(50);

    cmdOK = button(this, "cmdOK", QStringLiteral("OK"), 120);
    cmdOK->setDefault(true);
    cmdCancel = button(this, "cmdCancel", QStringLiteral("Cancel"), 600);
    cmdSave = button(this, "cmdSave", QStringLiteral("Save to DB"), 1080);

    // Labels take no focus; the rest in the dialog's tab order.
    for (QLabel* label : {lblBloodSugar, lblDate, lblTime, lblType, lblComment})
        label->setFocusPolicy(Qt::NoFocus);
    QWidget* order[] = {txtBloodSugar, txtDate, txtTime, cboType, txtComment, cmdOK, cmdCancel, cmdSave};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);

    for (QLineEdit* box : {txtBloodSugar, txtDate, txtTime, txtComment})
        box->installEventFilter(this);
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
    txtBloodSugar->setText(QStringLiteral("0.0"));
    txtDate->setText(values::Format(now, QStringLiteral("dd/mmm/yyyy")));
    txtTime->setText(values::Format(now, QStringLiteral("hh:mm")));
    const int hour = values::Format(now, QStringLiteral("hh")).toInt();
    const int type = hour < 9 ? types::GettingUp : hour < 22 ? types::Meal : types::PreBed;
    cboType->setCurrentIndex(cboType->findData(qint32(type)));
    // Last, so the defaults above leave the buttons disabled.
    cmdOK->setEnabled(false);
    cmdSave->setEnabled(false);
}

void frmAddBloodSugar::SelectAll(QWidget* ctl) {
    if (auto* box = qobject_cast<QLineEdit*>(ctl)) box->setSelection(0, int(box->text().length()));
}

void frmAddBloodSugar::EnableSave() {
    cmdOK->setEnabled(true);
    cmdSave->setEnabled(true);
}

bool frmAddBloodSugar::IsAcceptable(const QLineEdit* box) const {
    if (box == txtBloodSugar) return values::IsNumeric(box->text());
    if (box == txtDate || box == txtTime) return values::IsDate(box->text());
    return true;
}

QLineEdit* frmAddBloodSugar::FirstUnacceptableField() const {
    for (QLineEdit* box : {txtBloodSugar, txtDate, txtTime})
        if (!IsAcceptable(box)) return box;
    return nullptr;
}

bool frmAddBloodSugar::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusIn) {
        SelectAll(box);
    } else if (box && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window (another window, a menu) is not leaving the field.
        const bool leavesField = reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
        if (leavesField && isVisible() && !IsAcceptable(box)) {
            box->setFocus(Qt::OtherFocusReason);
            // A mouse click gives focus to the widget clicked after this event; take it back then.
            QMetaObject::invokeMethod(
                box,
                [box] {
                    if (box->isVisible()) box->setFocus(Qt::OtherFocusReason);
                },
                Qt::QueuedConnection);
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAddBloodSugar::SaveReading() {
    // The date box gives the day, the time box the time of day.
    const QDateTime day = values::CDate(txtDate->text());
    const QDateTime time = values::CDate(txtTime->text());
    diary::Readings(databasePath_)
        .add({values::CDbl(txtBloodSugar->text()), values::MakeDate(day.date(), time.time()),
              cboType->currentData().toInt(), txtComment->text()});
    // Emptied only once stored, so a refused save keeps what was typed.
    txtComment->clear();
}

bool frmAddBloodSugar::ReadyToSave() {
    // A field that cannot be converted keeps the focus and the click writes nothing.
    if (QLineEdit* bad = FirstUnacceptableField()) {
        bad->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Values that convert but cannot be a reading say why.
    const std::pair<QLineEdit*, QString> problems[] = {
        {txtBloodSugar, diary::checks::LevelProblem(values::CDbl(txtBloodSugar->text()))},
        {txtDate, diary::checks::DateBoxProblem(txtDate->text())},
        {txtTime, diary::checks::TimeBoxProblem(txtTime->text())},
    };
    for (const auto& [box, why] : problems)
        if (!why.isEmpty()) {
            MsgBox(why, AppTitle, MsgIcon::Critical);
            box->setFocus(Qt::OtherFocusReason);
            return false;
        }
    const QDateTime when =
        values::MakeDate(values::CDate(txtDate->text()).date(), values::CDate(txtTime->text()).time());
    if (diary::checks::MoreThanADayAhead(when, Clock::now()) &&
        !AskYesNo(QStringLiteral("The reading's time, %1, is more than a day from now. Store it anyway?")
                      .arg(values::GeneralDate(when)))) {
        txtDate->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

void frmAddBloodSugar::cmdSave_Click() {
    if (!ReadyToSave()) return;
    if (!RunGuarded([&] { SaveReading(); })) return;
    cmdOK->setEnabled(false);
    cmdSave->setEnabled(false);
}

void frmAddBloodSugar::cmdOK_Click() {
    if (!ReadyToSave()) return;
    if (RunGuarded([&] { SaveReading(); })) accept();
}

void frmAddBloodSugar::cmdCancel_Click() {
    reject();
}
