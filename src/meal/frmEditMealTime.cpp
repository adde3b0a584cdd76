/*
 * Shows one stored meal at a time and writes a corrected time back before leaving it. The
 * navigator slots go through move(), which calls writeBack(), then steps the cursor, then calls
 * showCurrent() to refill the controls. Closing the dialog takes the same writeBack() path through
 * done(). The modified flag of the time box ties these together: showing a meal or storing its
 * time clears it, and writeBack() has nothing to do while it is clear.
 */
#include "meal/frmEditMealTime.h"

#include "base/Guard.h"
#include "base/Prompt.h"
#include "base/Values.h"
#include "diary/MealTimes.h"
#include "diary/ValueChecks.h"
#include "store/TypeNames.h"
#include "ui/widgets/FitText.h"
#include "ui/widgets/Twips.h"

namespace {
// A time typed alone reads as a time on 30/12/1899, day 0 of the date count.
const QDate DayZero(1899, 12, 30);
} // namespace

frmEditMealTime::frmEditMealTime(const QString& databasePath, QWidget* parent) : QDialog(parent) {
    setObjectName("frmEditMealTime");
    setWindowTitle("Edit Meal Time");
    setFixedSize(twips::toPixels(4200), twips::toPixels(1500));
    setFont(CompactDialogFont(font()));

    Data1 = new RecordNavigator("Meal Time", this);
    Data1->setObjectName("Data1");
    Label1 = new QLabel("Meal Time ...", this);
    Label1->setObjectName("Label1");
    txtMealTime = new QLineEdit(this);
    txtMealTime->setObjectName("txtMealTime");
    lblMealDesc = new QLabel(this);
    lblMealDesc->setObjectName("lblMealDesc");
    Label2 = new QLabel(this);
    Label2->setObjectName("Label2");
    twips::place({
        {Data1, 120, 960, 3015, 345},
        {Label1, 120, 645, 915, 195},
        {txtMealTime, 1200, 600, 1935, 285},
        // Wide enough for "Breakfast"; it still ends before the code label.
        {lblMealDesc, 2520, 240, 900, 195},
        {Label2, 3480, 240, 480, 195},
    });

    connect(Data1, &RecordNavigator::moveFirst, this, &frmEditMealTime::Data1_MoveFirst);
    connect(Data1, &RecordNavigator::movePrevious, this, &frmEditMealTime::Data1_MovePrevious);
    connect(Data1, &RecordNavigator::moveNext, this, &frmEditMealTime::Data1_MoveNext);
    connect(Data1, &RecordNavigator::moveLast, this, &frmEditMealTime::Data1_MoveLast);

    // Comes last because loading fills the text box and labels, which must exist by then.
    Form_Load(databasePath);
}

frmEditMealTime::~frmEditMealTime() = default;

void frmEditMealTime::Form_Load(const QString& databasePath) {
    meals_ = std::make_unique<diary::MealTimeCursor>(databasePath);
    showCurrent();
}

void frmEditMealTime::showCurrent() {
    // With no current meal the box is disabled and blank, so no text can be typed that has no meal
    // to go to.
    const bool onMeal = meals_ && meals_->hasCurrent();
    txtMealTime->setEnabled(onMeal);
    const QVariant time = onMeal ? meals_->time() : QVariant();
    txtMealTime->setText(time.isValid() ? values::GeneralDate(time.toDateTime()) : QString());
    // Typing sets the flag again, so a meal that is merely passed over is not rewritten.
    txtMealTime->setModified(false);
    const QVariant code = onMeal ? meals_->typeCode() : QVariant();
    Label2->setText(code.isValid() ? code.toString() : QString());
    // QLabel has no signal for a changed text, so the description is refreshed by hand.
    Label2_Change();
}

// The code is compared as text; an empty one, as when there is no current meal, matches no type
// and gives "Error".
void frmEditMealTime::Label2_Change() {
    const QString code = Label2->text();
    for (int type = types::FirstMealType; type <= types::LastMealType; ++type)
        if (code == QString::number(type)) {
            lblMealDesc->setText(types::MealTypeName(type));
            return;
        }
    lblMealDesc->setText("Error");
}

bool frmEditMealTime::writeBack() {
    // True means the caller may go on, not that something was written.
    if (!txtMealTime->isModified() || !meals_ || !meals_->hasCurrent()) return true;
    const QString typed = txtMealTime->text();
    auto time = values::ParseDate(typed);
    if (!time) {
        MsgBox(QStringLiteral("\"%1\" is not a date and time, so the meal keeps its time. Type it as "
                              "day/month/year and hours:minutes, for example 05/03/2004 14:30.")
                   .arg(typed));
        return false;
    }
    // A time typed without a date moves the meal within its own day, not back to 1899.
    if (time->date() == DayZero) {
        // With 05/03/2004 12:00 stored, typing 14:30 parses as 30/12/1899 14:30 and becomes
        // 05/03/2004 14:30. A meal without a stored time has no day to lend, so the 1899 date goes
        // on to the year check.
        const QDateTime stored = meals_->time().toDateTime();
        if (stored.isValid()) time = values::MakeDate(stored.date(), time->time());
    }
    // Checked after the day is filled in, so a time typed alone is judged by the meal's year.
    if (const QString why = diary::checks::YearProblem(*time); !why.isEmpty()) {
        MsgBox(why + QStringLiteral(" The meal keeps its time."));
        return false;
    }
    meals_->setTime(*time);
    // Cleared only once setTime() has returned: if it throws, the text still counts as unsaved.
    txtMealTime->setModified(false);
    return true;
}

// The typed text belongs to the cursor's current meal, so it has to be written before step()
// changes which meal that is.
template <class Move> void frmEditMealTime::move(Move&& step) {
    RunGuarded([&] {
        if (!writeBack()) return; // stay, so the typed text can be corrected
        if (meals_->isEmpty()) return;
        step();
        showCurrent();
    });
}

void frmEditMealTime::Data1_MoveFirst() {
    move([this] { meals_->first(); });
}

void frmEditMealTime::Data1_MovePrevious() {
    move([this] { meals_->previous(); });
}

void frmEditMealTime::Data1_MoveNext() {
    move([this] { meals_->next(); });
}

void frmEditMealTime::Data1_MoveLast() {
    move([this] { meals_->last(); });
}

// QDialog's accept() and reject() both end here, and the window's close button goes through
// reject().
void frmEditMealTime::done(int result) {
    // A refused time has been reported; the dialog still closes and the meal keeps its time.
    RunGuarded([&] { writeBack(); });
    QDialog::done(result);
}
