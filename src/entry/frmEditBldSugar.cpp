/*
 * Steps through the stored readings one at a time, letting the user change the type and comment,
 * jump to a date or delete. rs_ holds the current record and ShowRecord copies it into the boxes;
 * edits live in the boxes and the two edited flags until WriteBack stores them. Moving, jumping
 * and closing call WriteBack first, and the first two stop when it returns false; deleting drops
 * the edits. ShowRecord clears the flags, so pending edits must be written back before it runs.
 * showing_ marks text set by the program, which must not count as an edit.
 */
#include "entry/frmEditBldSugar.h"

#include "base/Guard.h"
#include "base/Prompt.h"
#include "base/Values.h"
#include "diary/Readings.h"
#include "diary/Undo.h"
#include "report/GlucoseMetrics.h"
#include "ui/widgets/NamedButton.h"
#include "ui/widgets/Twips.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace {

QLabel* caption(QWidget* parent, const QString& name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

QLineEdit* box(QWidget* parent, const QString& name) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    return b;
}

// A missing value gives an empty text. Fifteen significant digits show a double as it was typed:
// 5.6 stays 5.6, where 17 digits would give 5.5999999999999996.
QString fieldText(const QVariant& value) {
    if (!value.isValid()) return {};
    if (value.typeId() == QMetaType::QDateTime) return values::GeneralDate(value.toDateTime());
    if (value.typeId() == QMetaType::Double) return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// The time box keeps its place, so a long date and time gets a smaller font rather than being
// cut off at the left.
void fitText(QLineEdit* box, const QFont& normal) {
    // Starts from the normal font each time, so a short text gets its full size back after a long
    // one. From 9 pt it tries 8.5, 8 and so on, and stops at 6 even if the text is still too wide.
    QFont font = normal;
    const int room = box->width() - 10; // frame and inner margins
    while (font.pointSizeF() > 6 && QFontMetrics(font).horizontalAdvance(box->text()) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    box->setFont(font);
    box->setCursorPosition(0);
}

} // namespace

frmEditBldSugar::frmEditBldSugar(const QString& databasePath, QWidget* parent, GlucoseUnit units)
    : QDialog(parent), units_(units) {
    setObjectName("frmEditBldSugar");
    setWindowTitle(QStringLiteral("Modify Blood Sugar Readings"));
    setFixedSize(twips::toPixels(5205), twips::toPixels(3750));

    lblMmol = caption(this, "lblMmol",
                      units == GlucoseUnit::MgPerDl ? QStringLiteral("mg/dL ................")
                                                    : QStringLiteral("Mmol .................."));
    txtMmol = box(this, "txtMmol");
    lblType = caption(this, "lblType", QStringLiteral("Type .................."));
    txtType = box(this, "txtType");
    lblTime = caption(this, "lblTime", QStringLiteral("Time .................."));
    txtTime = box(this, "txtTime");
    txtComments = box(this, "txtComments");
    txtComments->setMaxLength(50);
    txtComments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Data1 = new RecordNavigator(QStringLiteral("Blood Sugar"), this);
    Data1->setObjectName("Data1");
    lblDesc = new QLabel(this);
    lblDesc->setObjectName("lblDesc");
    lblDesc->setTextFormat(Qt::PlainText);
    lblDesc->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDesc->setFocusPolicy(Qt::NoFocus);
    cmdDelete = NamedButton(this, "cmdDelete", QStringLiteral("Delete Reading"));
    lblPosition = new QLabel(this);
    lblPosition->setObjectName("lblPosition");
    txtGoTo = box(this, "txtGoTo");
    txtGoTo->setPlaceholderText(QStringLiteral("dd/mm/yyyy"));
    cmdGoTo = NamedButton(this, "cmdGoTo", QStringLiteral("Go to Date"));
    twips::place({
        {lblMmol, 120, 240, 1275, 285},
        {txtMmol, 1440, 240, 1815, 285},
        {lblType, 120, 720, 1275, 285},
        {txtType, 1440, 720, 1815, 285},
        {lblTime, 120, 1200, 1275, 285},
        {txtTime, 1440, 1200, 1815, 285},
        {txtComments, 120, 1680, 3135, 765},
        {Data1, 120, 2520, 3135, 345},
        {lblDesc, 3480, 120, 1575, 2295},
        {cmdDelete, 3480, 2520, 1575, 345},
        // A line of its own, so a count of years of readings is never covered by the date box.
        {lblPosition, 120, 2955, 3135, 285},
        {txtGoTo, 120, 3360, 1815, 285},
        {cmdGoTo, 1980, 3345, 1275, 315},
    });

    // Level and time are shown only, and take no focus.
    txtMmol->setEnabled(false);
    txtTime->setEnabled(false);
    setTabOrder(txtMmol, txtTime);
    setTabOrder(txtTime, txtType);
    setTabOrder(txtType, txtComments);
    setTabOrder(txtComments, txtGoTo);
    setTabOrder(txtGoTo, cmdGoTo);
    setTabOrder(cmdGoTo, cmdDelete);

    // setText emits textChanged too, so showing_ tells program writes from typing. Once set, the
    // flag stays set until ShowRecord or WriteBack clears it.
    connect(txtType, &QLineEdit::textChanged, this, [this] { typeEdited_ = typeEdited_ || !showing_; });
    connect(txtComments, &QLineEdit::textChanged, this,
            [this] { commentEdited_ = commentEdited_ || !showing_; });
    connect(Data1, &RecordNavigator::moveFirst, this, [this] { Move([this] { rs_->first(); }); });
    connect(Data1, &RecordNavigator::moveLast, this, [this] { Move([this] { rs_->last(); }); });
    connect(Data1, &RecordNavigator::moveNext, this, [this] { Move([this] { rs_->next(); }); });
    connect(Data1, &RecordNavigator::movePrevious, this, [this] { Move([this] { rs_->previous(); }); });
    connect(cmdGoTo, &QPushButton::clicked, this, &frmEditBldSugar::cmdGoTo_Click);
    connect(txtGoTo, &QLineEdit::returnPressed, this, &frmEditBldSugar::cmdGoTo_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmEditBldSugar::cmdDelete_Click);

    Form_Load(databasePath);
}

frmEditBldSugar::~frmEditBldSugar() = default;

void frmEditBldSugar::Form_Load(const QString& databasePath) {
    // An empty table gives an empty legend.
    for (const diary::ReadingType& type : diary::Readings(databasePath).types()) {
        // The codes are collected beside the legend text; WriteBack checks a typed type against
        // them, and with no codes it skips that check.
        LegendText += QString::number(type.code) + QStringLiteral(" - ") + type.text + QStringLiteral("\r\n");
        legendCodes_.insert(type.code);
    }
    lblDesc->setText(QString(LegendText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    rs_ = std::make_unique<diary::ReadingCursor>(databasePath);
    ShowRecord();
}

bool frmEditBldSugar::HasCurrent() const {
    return rs_ && rs_->hasCurrent();
}

void frmEditBldSugar::ShowRecord() {
    showing_ = true;
    const bool current = HasCurrent();
    // mmol/L as stored, to the last digit; mg/dL as the reports show it.
    const QVariant level = current ? rs_->level() : QVariant();
    // Without a current reading, level is an invalid QVariant, which fieldText turns into an empty
    // text in both units.
    txtMmol->setText(units_ == GlucoseUnit::MgPerDl && level.typeId() == QMetaType::Double
                         ? GlucoseNumber(level.toDouble(), units_)
                         : fieldText(level));
    txtType->setText(current ? fieldText(rs_->type()) : QString());
    txtTime->setText(current ? fieldText(rs_->time()) : QString());
    txtComments->setText(current ? fieldText(rs_->comment()) : QString());
    fitText(txtTime, font());
    txtMmol->setCursorPosition(0);
    txtType->setEnabled(current);
    txtComments->setEnabled(current);
    cmdDelete->setEnabled(current);
    // position() counts from 0, so the first of 12 readings is shown as 1 of 12.
    lblPosition->setText(current
                             ? QStringLiteral("Reading %1 of %2").arg(rs_->position() + 1).arg(rs_->count())
                             : QStringLiteral("No readings"));
    showing_ = false;
    typeEdited_ = commentEdited_ = false;
}

// True means the cursor may leave the record: nothing was edited, or the edits were stored. False
// means a refused type, a failed save or a record changed elsewhere.
bool frmEditBldSugar::WriteBack() {
    if (!HasCurrent() || (!typeEdited_ && !commentEdited_)) return true;

    bool typeRefused = false;
    int type = 0;
    if (typeEdited_) {
        bool whole = false;
        type = txtType->text().trimmed().toInt(&whole);
        const bool known = legendCodes_.isEmpty() || legendCodes_.contains(type);
        // "2.5" and an empty text fail toInt, 40000 is outside the 16-bit range, and a number
        // missing from the legend is not known. The range still holds when the legend is empty.
        typeRefused = !whole || type < -32768 || type > 32767 || !known;
    }

    bool stored = true;
    // The two fields are judged apart: with a refused type and a new comment, the comment is
    // stored first and the type is reported afterwards.
    if ((typeEdited_ && !typeRefused) || commentEdited_) {
        bool elsewhere = false;
        stored = RunGuarded([&] {
            try {
                rs_->correct(typeEdited_ && !typeRefused ? std::optional<int>(type) : std::nullopt,
                             commentEdited_ ? std::optional<QString>(txtComments->text()) : std::nullopt);
            } catch (const diary::ChangedElsewhere&) {
                // Noted and thrown on, so RunGuarded handles it like other errors while the code
                // below can tell it from them.
                elsewhere = true;
                throw;
            }
        });
        // The edit was meant for a record that is no longer there as shown: it goes, and the
        // reading is shown as stored now.
        if (elsewhere) {
            RunGuarded([&] { rs_->refresh(); });
            ShowRecord();
            return false;
        }
        // After another kind of failure nothing is cleared here, so the next WriteBack tries the
        // same edit again.
        if (stored) {
            commentEdited_ = false;
            if (!typeRefused) typeEdited_ = false;
        }
    }

    if (typeRefused) {
        QStringList codes;
        QList<int> sorted(legendCodes_.begin(), legendCodes_.end());
        std::sort(sorted.begin(), sorted.end());
        for (int code : sorted)
            codes << QString::number(code);
        MsgBox(QStringLiteral("The type \"%1\" was not stored: the type must be a whole number from the "
                              "list (%2). The reading keeps its type.")
                   .arg(txtType->text(), codes.join(QStringLiteral(", "))));
        // The stored type goes back into the box under showing_, so it does not count as a new
        // edit.
        showing_ = true;
        txtType->setText(fieldText(rs_->type()));
        showing_ = false;
        typeEdited_ = false;
        txtType->setFocus();
        txtType->selectAll();
        return false;
    }
    return stored;
}

void frmEditBldSugar::Move(const std::function<void()>& step) {
    if (!HasCurrent()) return;
    // A refused edit keeps the reading in view, so the user sees what was kept.
    if (!WriteBack()) return;
    RunGuarded(step);
    ShowRecord();
}

// QDialog's accept, reject and the window's close button end up here, so a pending edit is written
// back however the dialog is left. The result of WriteBack is not used: a refused type is reported
// and the dialog closes all the same.
void frmEditBldSugar::done(int result) {
    WriteBack();
    QDialog::done(result);
}

void frmEditBldSugar::cmdGoTo_Click() {
    const QString text = txtGoTo->text().trimmed();
    const auto day = values::IsDate(text) ? values::ParseDate(text) : std::nullopt;
    // Checked before WriteBack, so a mistyped date leaves pending edits and the current reading
    // alone.
    if (!day) {
        MsgBox(QStringLiteral("\"%1\" is not a date: type it as dd/mm/yyyy.").arg(text));
        txtGoTo->setFocus();
        return;
    }
    if (!HasCurrent() || !WriteBack()) return;
    bool found = false;
    RunGuarded([&] { found = rs_->jumpTo(day->date()); });
    if (!found)
        MsgBox(QStringLiteral("No reading on or after %1.")
                   .arg(values::Format(*day, QStringLiteral("dd/mm/yyyy"))));
    ShowRecord();
}

void frmEditBldSugar::cmdDelete_Click() {
    if (!HasCurrent()) return;
    diary::ReadingSpan span;
    // A span of one reading, with the same time as first and last, lets DeleteQuestion word the
    // question.
    span.count = 1;
    span.first = span.last = rs_->time().toDateTime();
    if (!AskYesNo(diary::DeleteQuestion(span))) return;
    // The reading goes, and with it any edit typed into it.
    bool elsewhere = false;
    const bool deleted = RunGuarded([&] {
        try {
            // The undo step is recorded when a journal is set; without one the reading is removed
            // all the same.
            diary::UndoStep step = rs_->removeCurrent();
            if (undoJournal) undoJournal->record(std::move(step));
        } catch (const diary::ChangedElsewhere&) {
            elsewhere = true;
            throw;
        }
    });
    if (deleted) DeletedReadings = true;
    // A conflict means the record shown is out of date, so it is read again before ShowRecord.
    // Edits typed but not stored are dropped whether or not the removal worked.
    if (elsewhere) RunGuarded([&] { rs_->refresh(); });
    ShowRecord();
}
