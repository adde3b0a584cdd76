/*
 * Turns searches, quantities and an insulin dose into a worksheet of foods and stores it as a
 * meal. The lines live in mealModel_ and are changed through worksheet_; each food line carries
 * its food's number as item data. Changes of the lines, the date, the time or the meal type lead
 * to UpdateSuggestion, which relies on what UpdateOnBoard last read into onBoard_ and recentMmol_.
 * A save goes through Entry, ValidateMeal and SaveMeal; OldMealNo decides whether it adds a meal
 * (0) or replaces one. saved_ keeps what was stored, so that OK, Save and Cancel can tell whether
 * work is left to save.
 */
#include "meal/frmAddMeal.h"

#include "base/Clock.h"
#include "base/Guard.h"
#include "base/LineListModel.h"
#include "base/Prompt.h"
#include "base/Values.h"
#include "diary/Foods.h"
#include "diary/GoalSeek.h"
#include "diary/InsulinLog.h"
#include "diary/MealSave.h"
#include "diary/Meals.h"
#include "diary/RecipeFromMeal.h"
#include "diary/Undo.h"
#include "food/frmAddIngredient.h"
#include "meal/frmSelectMeal.h"
#include "report/PrintList.h"
#include "store/Database.h"
#include "store/TypeNames.h"
#include "ui/widgets/FitText.h"
#include "ui/widgets/QtPrinter.h"
#include "ui/widgets/ShowCentred.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/Twips.h"
#include "ui/widgets/WaitCursor.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <algorithm>

namespace {
// Sets the object name, by which Qt's findChild can look the widget up, and returns the same
// pointer with its own type, so that creating, naming and storing a control fit in one expression.
template <class W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* button = Named(new FitButton(caption, parent), name);
    // No button answers Enter: each box's own key handler decides what Enter does.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel* Label(QWidget* parent, const char* name, const QString& caption) {
    return Named(new QLabel(caption, parent), name);
}

// The ratio caption is wider than its first caption: the label reaches to the dose box, so that
// "Insulin 12.50 gms/unit" shows whole; only the dot leader is cut off at the box.
constexpr double RatioLabelWidth = 1620; // ends short of the dose box

QLineEdit* TextBox(QWidget* parent, const char* name, const QString& text) {
    return Named(new QLineEdit(text, parent), name);
}
} // namespace

// The order of the steps matters: the models come first, then the worksheet that writes into one
// of them, then the controls that show and watch both, and last the first values.
frmAddMeal::frmAddMeal(const QString& databasePath, std::function<void(QLineEdit*)> changeDate,
                       QWidget* parent, settings::InsulinSettings insulin)
    : QDialog(parent), databasePath_(databasePath), changeDate_(std::move(changeDate)),
      insulin_(std::move(insulin)) {
    setObjectName(QStringLiteral("frmAddMeal"));
    setWindowTitle(QStringLiteral("Add Meal"));
    printerFactory = [] { return CreateDefaultPrinter(); };
    mealModel_ = new LineListModel(this);
    searchModel_ = new LineListModel(this);
    // The worksheet works on the model by reference, so the model must exist first. On destruction
    // worksheet_ goes as a member before QObject deletes its children, the model among them.
    worksheet_ = std::make_unique<diary::MealWorksheet>(*mealModel_, databasePath_);
    buildControls();
    // Runs after the connections are made, so that filling the date and time boxes already works
    // out the insulin on board for the opening moment.
    Form_Load();
}

frmAddMeal::~frmAddMeal() = default;

// Creates, places and then connects the controls. The starting texts and the empty meal type are
// set before the connections, so no handler runs on a half-built dialog. The dialog is the parent
// of each control and deletes it; the member pointers own nothing.
void frmAddMeal::buildControls() {
    // Below the table's height, a line for the dose suggestion.
    setFixedSize(twips::toPixels(8430), twips::toPixels(6075));
    setFont(CompactDialogFont(font()));

    lstMeal = Named(new TabListView(this), "lstMeal");
    lstMeal->setLineModel(mealModel_);
    lstMeal->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this policy Qt delivers a right click as a plain mouse press and makes no context menu
    // event of it; eventFilter opens the menu from that press.
    lstMeal->setContextMenuPolicy(Qt::PreventContextMenu);
    // An item view gets its mouse events on the viewport, so a filter on the list itself would not
    // see the presses.
    lstMeal->viewport()->installEventFilter(this);

    cmdOK = Button(this, "cmdOK", QStringLiteral("OK"));
    cmdCancel = Button(this, "cmdCancel", QStringLiteral("Cancel"));
    cmdSave = Button(this, "cmdSave", QStringLiteral("Save to DB"));
    cmdSaveMealAsIngredient =
        Button(this, "cmdSaveMealAsIngredient", QStringLiteral("Save Meal as Ingredient"));
    cmdAddIngredient = Button(this, "cmdAddIngredient", QStringLiteral("Add Ingredient"));
    cmdAdd = Button(this, "cmdAdd", QStringLiteral("Add to Meal"));
    cmdPrintMeal = Button(this, "cmdPrintMeal", QStringLiteral("Print Meal"));
    cmdGetOldMeal = Button(this, "cmdGetOldMeal", QStringLiteral("Base on Old Meal"));
    cmdModifyOldMeal = Button(this, "cmdModifyOldMeal", QStringLiteral("Modify Old Meal"));
    txtSearch = TextBox(this, "txtSearch", QString());
    cmdSearch = Button(this, "cmdSearch", QStringLiteral("Search"));
    lstSearch = Named(new TabListView(this), "lstSearch");
    lstSearch->setLineModel(searchModel_);
    lstSearch->setSelectionMode(QAbstractItemView::SingleSelection);

    lblQuantity = Label(this, "lblQuantity", QStringLiteral("Quantity ..................."));
    txtQuantity = TextBox(this, "txtQuantity", QStringLiteral("100"));
    // Tells the dialog when the box loses the focus. QLineEdit's editingFinished would not do,
    // since it also fires on Enter.
    txtQuantity->installEventFilter(this);
    lblMealType = Label(this, "lblMealType", QStringLiteral("Meal Type ................"));
    cboMealType = Named(new QComboBox(this), "cboMealType");
    cboMealType->setEditable(false);
    // The code is stored as the item's data, and mealTypeCode reads it from there; the position in
    // the list need not match the code.
    for (int code = types::FirstMealType; code <= types::LastMealType; ++code)
        cboMealType->addItem(types::MealTypeName(code), code);
    // A combo box selects its first item by itself once one is added; this takes the choice back,
    // so that a meal type has to be picked.
    cboMealType->setCurrentIndex(-1);
    // A long ratio is drawn smaller rather than cut; the dots after it give way first.
    lblInsulinDosage =
        Named(new FitLabel(QStringLiteral("Insulin ......................"), this), "lblInsulinDosage");
    txtInsulinDosage = TextBox(this, "txtInsulinDosage", QString());
    cmdOptimise = Button(this, "cmdOptimise", QStringLiteral(".."));
    lblDate = Label(this, "lblDate", QStringLiteral("Date .........................."));
    txtDate = TextBox(this, "txtDate", QString());
    cmdDate = Button(this, "cmdDate", QStringLiteral(".."));
    lblTime = Label(this, "lblTime", QStringLiteral("Time .........................."));
    txtTime = TextBox(this, "txtTime", QString());
    lblOnBoard = Label(this, "lblOnBoard", QString());
    lblOnBoard->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblSuggested = Label(this, "lblSuggested", QString());

    // Left, top, width and height in twips. The ratio label ends at 120 + 1620 = 1740, 60 short of
    // the dose box at 1800; widening it or moving the box needs both figures checked.
    twips::place({
        {lstMeal, 120, 120, 6615, 2595},
        {cmdOK, 6840, 120, 1455, 495},
        {cmdCancel, 6840, 720, 1455, 495},
        {cmdSave, 6840, 1320, 1455, 495},
        {cmdSaveMealAsIngredient, 6840, 1920, 1455, 495},
        {cmdAddIngredient, 6840, 2520, 1455, 495},
        {cmdAdd, 120, 2760, 1455, 255},
        {cmdPrintMeal, 1680, 2760, 1455, 255},
        {cmdGetOldMeal, 120, 3120, 1455, 255},
        {cmdModifyOldMeal, 1680, 3120, 1455, 255},
        {txtSearch, 3240, 2760, 2535, 285},
        {cmdSearch, 5880, 2760, 855, 285},
        {lstSearch, 3240, 3120, 5055, 2595},
        {lblQuantity, 120, 3525, 1485, 195},
        {txtQuantity, 1800, 3480, 1335, 285},
        {lblMealType, 120, 4020, 1515, 195},
        {cboMealType, 1800, 3960, 1335, 315},
        {lblInsulinDosage, 120, 4500, RatioLabelWidth, 195},
        {txtInsulinDosage, 1800, 4440, 1080, 285},
        {cmdOptimise, 2895, 4470, 225, 240},
        {lblDate, 120, 4980, 1560, 195},
        {txtDate, 1800, 4920, 1065, 285},
        {cmdDate, 2895, 4950, 225, 240},
        {lblTime, 120, 5460, 1560, 195},
        {txtTime, 1800, 5400, 1335, 285},
        // Under the dose box, ending where its ".." ends, with room to its left for long figures.
        {lblOnBoard, 120, 4725, 3000, 195},
        {lblSuggested, 120, 5760, 8175, 195},
    });

    mnuPopUp = new QMenu(this);
    mnuPopUp->setObjectName(QStringLiteral("mnuPopUp"));
    mnuCarbGoalSeek = mnuPopUp->addAction(QStringLiteral("Carb Goal Seek"));
    mnuCarbGoalSeek->setObjectName(QStringLiteral("mnuCarbGoalSeek"));

    cmdDate->setEnabled(bool(changeDate_));

    connect(cmdOK, &QPushButton::clicked, this, &frmAddMeal::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddMeal::cmdCancel_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmAddMeal::cmdSave_Click);
    connect(cmdAddIngredient, &QPushButton::clicked, this, &frmAddMeal::cmdAddIngredient_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmAddMeal::cmdAdd_Click);
    connect(cmdPrintMeal, &QPushButton::clicked, this, &frmAddMeal::cmdPrintMeal_Click);
    connect(cmdGetOldMeal, &QPushButton::clicked, this, &frmAddMeal::cmdGetOldMeal_Click);
    connect(cmdSaveMealAsIngredient, &QPushButton::clicked, this, &frmAddMeal::cmdSaveMealAsIngredient_Click);
    connect(cmdModifyOldMeal, &QPushButton::clicked, this, &frmAddMeal::cmdModifyOldMeal_Click);
    connect(cmdDate, &QPushButton::clicked, this, &frmAddMeal::cmdDate_Click);
    connect(cmdSearch, &QPushButton::clicked, this, &frmAddMeal::cmdSearch_Click);
    connect(txtSearch, &QLineEdit::textChanged, this, &frmAddMeal::txtSearch_Change);
    connect(txtSearch, &QLineEdit::returnPressed, this, &frmAddMeal::txtSearch_KeyPress);
    connect(lstSearch, &QAbstractItemView::clicked, this, &frmAddMeal::lstSearch_Click);
    connect(txtQuantity, &QLineEdit::returnPressed, this, &frmAddMeal::txtQuantity_KeyPress);
    connect(txtQuantity, &QLineEdit::textChanged, this, &frmAddMeal::txtQuantity_Change);
    connect(lstMeal, &QAbstractItemView::doubleClicked, this, &frmAddMeal::lstMeal_DblClick);
    connect(txtInsulinDosage, &QLineEdit::textChanged, this, &frmAddMeal::txtInsulinDosage_Change);
    connect(mnuCarbGoalSeek, &QAction::triggered, this, &frmAddMeal::mnuCarbGoalSeek_Click);
    connect(cmdOptimise, &QPushButton::clicked, this, &frmAddMeal::cmdOptimise_Click);
    for (QLineEdit* box : {txtDate, txtTime})
        connect(box, &QLineEdit::textChanged, this, [this] {
            // First the insulin on board, then the suggestion: the second reads the members that
            // the first sets, and the other way round it would use those of the previous date or
            // time.
            UpdateOnBoard();
            UpdateSuggestion();
        });
    // The insulin on board depends on the date and time alone, so a new meal type or a changed
    // line needs only the suggestion and no new reading of the diary.
    connect(cboMealType, &QComboBox::currentIndexChanged, this, &frmAddMeal::UpdateSuggestion);
    // Every change of the worksheet may change its carbohydrate.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(mealModel_, signal, this, &frmAddMeal::UpdateSuggestion);
    connect(mealModel_, &QAbstractItemModel::dataChanged, this, &frmAddMeal::UpdateSuggestion);
    connect(mealModel_, &QAbstractItemModel::modelReset, this, &frmAddMeal::UpdateSuggestion);
}

// Refreshes onBoard_, recentMmol_ and the label, but not the suggestion; a caller that changes the
// meal's time must call UpdateSuggestion afterwards.
void frmAddMeal::UpdateOnBoard() {
    // Both are emptied first, so that a half-typed date or time does not leave the figures of the
    // earlier one standing.
    onBoard_.reset();
    recentMmol_.reset();
    const std::optional<QDateTime> at = diary::MealTimeOf(txtDate->text(), txtTime->text());
    if (at) {
        // Shown on every keystroke of the time: a diary that cannot be read shows nothing here,
        // and the save says why.
        try {
            onBoard_ = diary::InsulinOnBoard(databasePath_, *at, insulin_);
            recentMmol_ = diary::RecentReading(databasePath_, *at);
        } catch (const std::exception&) {
            // The first reading may have succeeded before the second threw. Without this reset a
            // dose could be suggested as though there were no recent reading, when in fact it
            // could not be read.
            onBoard_.reset();
        }
    }
    lblOnBoard->setText(onBoard_ ? diary::OnBoardText(*onBoard_) : QString());
}

// Writes the suggestion, or else a reason why there is none, or else nothing. Ignored settings are
// reported even while the date or time is not valid; the message about too large a dose needs
// onBoard_ and a ratio for the meal type. The clamp keeps the index within 0 to 4, and with no
// meal type chosen it is 0.
void frmAddMeal::UpdateSuggestion() {
    std::optional<diary::Suggestion> s;
    if (onBoard_)
        s = diary::SuggestDose(worksheet_->mealCarbohydrate(), mealTypeCode(), recentMmol_, *onBoard_,
                               insulin_);
    QString text;
    if (s)
        text = diary::SuggestionText(*s);
    else if (!insulin_.ignored.isEmpty())
        text = QStringLiteral("No suggestion: ") + insulin_.ignored.join(QStringLiteral("; "));
    else if (onBoard_ && insulin_.carbRatio[size_t(std::clamp(mealTypeCode(), 0, 4))])
        text = QStringLiteral("No suggestion: the figures give more than a dose of 100 units");
    // Also set when the text is empty, which removes a suggestion that no longer holds.
    lblSuggested->setText(text);
}

void frmAddMeal::Form_Load() {
    // Read once for both boxes: two readings around midnight could pair the old date with the new
    // time.
    const QDateTime now = Clock::now();
    // This change already runs UpdateOnBoard, at opening with the time box still empty; the next
    // line runs it again with both boxes filled.
    txtDate->setText(values::Format(now, QStringLiteral("dd/mm/yyyy")));
    txtTime->setText(values::Format(now, QStringLiteral("hh:mm")));
    worksheet_->reset();
}

int frmAddMeal::SelectedLine(const TabListView* list) {
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// A row outside the list is ignored, so callers may pass -1 or count() - 1 of an empty list.
// Current line and selection move together, so the arrow keys go on from the line shown as
// selected.
void frmAddMeal::SelectLine(TabListView* list, int row) {
    if (row < 0 || row >= list->model()->rowCount()) return;
    list->selectionModel()->setCurrentIndex(list->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect);
}

// 0 means that no meal type is chosen.
int frmAddMeal::mealTypeCode() const {
    return cboMealType->currentIndex() < 0 ? 0 : cboMealType->currentData().toInt();
}

// ---- worksheet ------------------------------------------------------------------------------

void frmAddMeal::resetWorksheet() {
    worksheet_->reset();
}

void frmAddMeal::AddIngredient(const QString& Quantity, qint32 NDB) {
    worksheet_->AddIngredient(Quantity, NDB);
}

void frmAddMeal::UpdateMenuListQty(double Factor, qint16 Index) {
    worksheet_->UpdateMenuListQty(Factor, Index);
    // The line is selected again because txtQuantity_Change looks up the selected line on every
    // keystroke; if the selection were lost, the rest of a number being typed would no longer
    // reach the line.
    SelectLine(lstMeal, Index);
}

void frmAddMeal::cmdAdd_Click() {
    RunGuarded([&] {
        const int row = SelectedLine(lstSearch);
        // Nothing chosen, or only the "No Results for - " line: there is no food to add.
        if (row < 0 || !searchFoundFoods_) {
            MsgBox(QStringLiteral("Choose a food from the search results first, then Add to Meal."));
            return;
        }
        // The quantity goes over as typed, and the item data is the food number that
        // cmdSearch_Click stored with the result.
        AddIngredient(txtQuantity->text(), searchModel_->itemData(row));
    });
}

// ---- search and quantity --------------------------------------------------------------------

void frmAddMeal::cmdSearch_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        std::vector<ReportLine> found;
        for (diary::FoodMatch& match : diary::Foods(databasePath_).search(txtSearch->text()))
            found.push_back({diary::MealWorksheet::Description(match.shortDesc), {}, match.ndb});

        // The old results go only after the search has succeeded; if it throws, the list and
        // searchFoundFoods_ still belong together.
        searchModel_->clear();
        // Must be set before the lines are moved into the model, since found cannot be relied on
        // after that.
        searchFoundFoods_ = !found.empty();
        if (found.empty()) {
            searchModel_->addLine(QStringLiteral("No Results for - ") + txtSearch->text());
        } else {
            searchModel_->addLines(std::move(found)); // best match first
        }
        // No result counts as chosen after a search, so Add to Meal asks for a choice until a line
        // is picked.
        lstSearch->selectionModel()->clear();
    });
}

void frmAddMeal::txtSearch_Change() {
    cmdSearch->setEnabled(txtSearch->text().length() >= 2);
}

void frmAddMeal::txtSearch_KeyPress() {
    cmdSearch_Click();
}

// Clicking a result moves on to the quantity with its text selected: typing replaces the old
// figure, and Enter then adds the food.
void frmAddMeal::lstSearch_Click() {
    txtQuantity->setFocus(Qt::OtherFocusReason);
    txtQuantity->setSelection(0, int(txtQuantity->text().length()));
}

void frmAddMeal::txtQuantity_KeyPress() {
    // Enter after typing a worksheet line's new quantity ends that edit; it adds no food then.
    const bool foodChosen = searchFoundFoods_ && SelectedLine(lstSearch) >= 0;
    const int line = SelectedLine(lstMeal);
    const bool editingLine = line >= 0 && diary::MealWorksheet::IsFoodLine(mealModel_->text(line));
    // A chosen food is added even when a worksheet line is selected too. With neither,
    // cmdAdd_Click is still called, because it tells the user to choose a food.
    if (foodChosen || !editingLine) cmdAdd_Click();
    // Moving the focus away also runs txtQuantity_LostFocus through the event filter, which ends
    // the editing of the selected line.
    txtSearch->setFocus(Qt::OtherFocusReason);
    txtSearch->setSelection(0, int(txtSearch->text().length()));
}

// Writes each typed figure straight into the selected food line. Typing 150 passes through 1, 15
// and 150, so the line gets the factors 0.01, 0.15 and 1.5 in turn.
void frmAddMeal::txtQuantity_Change() {
    const QString text = txtQuantity->text();
    // A negative weight of food is no quantity either.
    if (!values::IsNumeric(text) || values::CDbl(text) < 0) {
        // Changing the text calls this slot again with 0, and that inner call updates the selected
        // line; the outer one has to stop here, as its own text is no number to work with.
        txtQuantity->setText(QStringLiteral("0"));
        return;
    }
    // Factors count in hundreds of the quantity, as food values are given per 100: 150 becomes
    // 1.5.
    const double factor = values::CDbl(text) / 100.0;
    const int row = SelectedLine(lstMeal);
    // The heading, the blank line and the total can be selected too, but have no quantity to
    // change.
    if (row < 0 || !diary::MealWorksheet::IsFoodLine(mealModel_->text(row))) return;
    RunGuarded([&] { UpdateMenuListQty(factor, qint16(row)); });
}

// Selects the last line, the total, which is not a food line. A quantity typed next, for a new
// food, then leaves the line edited before as it is.
void frmAddMeal::txtQuantity_LostFocus() {
    SelectLine(lstMeal, mealModel_->count() - 1);
}

void frmAddMeal::lstMeal_DblClick() {
    const int row = SelectedLine(lstMeal);
    if (row < 0 || !diary::MealWorksheet::IsFoodLine(mealModel_->text(row))) return;
    // If this changes the text, txtQuantity_Change runs and gives the line its own quantity back:
    // 150 comes back as the factor 1.5. From then on, typing in the box edits this line.
    txtQuantity->setText(diary::MealWorksheet::FirstColumn(mealModel_->text(row)));
}

void frmAddMeal::lstMeal_MouseDown(Qt::MouseButton button, const QPoint& globalPos) {
    if (button != Qt::RightButton) return;
    const int row = SelectedLine(lstMeal);
    if (row < 0 || !diary::MealWorksheet::IsFoodLine(mealModel_->text(row))) return;
    // popup needs screen coordinates and returns at once; the goal seek runs later from the menu's
    // action and looks up the selected line again.
    mnuPopUp->popup(globalPos);
}

bool frmAddMeal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtQuantity && event->type() == QEvent::FocusOut) {
        // Another window taking the focus (a menu, a message box) is not leaving the box.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) txtQuantity_LostFocus();
    } else if (watched == lstMeal->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // A right click does not select: the menu acts on the line already selected.
            lstMeal_MouseDown(mouse->button(), mouse->globalPosition().toPoint());
            // Passed on, the press would reach the list, which selects the line under the pointer.
            return true;
        }
    }
    // The quantity box must still get its own FocusOut, so that event is only watched and then
    // passed on.
    return QDialog::eventFilter(watched, event);
}

// ---- insulin ratio and goal seek ------------------------------------------------------------

void frmAddMeal::txtInsulinDosage_Change() {
    const QString doseText = txtInsulinDosage->text();
    if (!values::IsNumeric(doseText)) return;
    const double dose = values::CDbl(doseText);
    QString caption;
    // Heading, blank line and total make three lines, so more than three means at least one food.
    // A dose of 0 is left out because the ratio divides by it.
    if (mealModel_->count() > 3 && dose != 0) {
        const double carb = worksheet_->mealCarbohydrate();
        // A ratio needs a meal type; for a snack the label's present text is kept instead of a new
        // ratio.
        if (cboMealType->currentIndex() >= 0)
            caption =
                mealTypeCode() == types::Snack ? lblInsulinDosage->text() : diary::RatioText(carb, dose);
    }
    const QFontMetrics metrics(lblInsulinDosage->font());
    // The widths are measured in the label's own font; another font would make the caption come
    // out too long or too short for the label.
    lblInsulinDosage->setText(diary::FitCaption(caption, lblInsulinDosage->text(), [&](const QString& text) {
        return metrics.horizontalAdvance(text);
    }));
}

void frmAddMeal::cmdOptimise_Click() {
    mnuCarbGoalSeek_Click();
}

// Changes the quantity of the selected food so that the whole meal reaches a wanted ratio of
// carbohydrate to insulin. The dose stays as typed, and the checks come before the question, so
// that nobody types a target in vain.
void frmAddMeal::mnuCarbGoalSeek_Click() {
    RunGuarded([&] {
        const QString doseText = txtInsulinDosage->text();
        if (!values::IsNumeric(doseText) || values::CDbl(doseText) == 0) {
            MsgBox(QStringLiteral("Type the insulin dose first: the goal seek works out grams of "
                                  "carbohydrate per unit of it."),
                   diary::OptimiseTitle);
            return;
        }
        const int row = SelectedLine(lstMeal);
        if (row < 0 || !diary::MealWorksheet::IsFoodLine(mealModel_->text(row))) {
            MsgBox(QStringLiteral("Select the food line whose quantity the goal seek may change first."),
                   diary::OptimiseTitle);
            return;
        }

        const QString answer =
            InputBox(QStringLiteral("Please enter target ratio to adjust this quantity for?"), AppTitle,
                     QStringLiteral("11.55"));
        // Cancel (or an emptied box) stops without a word.
        if (answer.trimmed().isEmpty()) return;
        if (!values::IsNumeric(answer)) {
            MsgBox(QStringLiteral("Ratio must be numeric"), AppTitle, MsgIcon::Critical);
            return;
        }
        const double target = values::CDbl(answer);
        const double dose = values::CDbl(doseText);
        // The carbohydrate of the whole meal, not of the selected line: the ratio is that of the
        // meal.
        const double carb = worksheet_->mealCarbohydrate();

        // Looked up by the food number kept with the line. A food that has since been deleted
        // gives no value, and the worksheet then stays unchanged.
        const std::optional<double> carbPer100 =
            diary::Foods(databasePath_).carbohydrate(mealModel_->itemData(row));
        if (!carbPer100) throw store::DbError(QStringLiteral("The food of this line is no longer stored."));

        const double quantity = values::CDbl(diary::MealWorksheet::FirstColumn(mealModel_->text(row)));
        // A dose of 4 and a target of 11.55 call for 46.2 g of carbohydrate. If the meal has 60 g,
        // this food must give 13.8 g less; at 20 g per 100 that is 69 less of it, so 150 becomes
        // 81.
        const diary::GoalSeekResult result = diary::SeekQuantity(quantity, *carbPer100, dose, target, carb);
        switch (result.outcome) {
        case diary::GoalSeekResult::NoCarbohydrate:
            MsgBox(QStringLiteral("Ingredients with no carbohydrate can not be used"), diary::OptimiseTitle);
            break;
        // The other foods alone carry more carbohydrate than the target allows, so even leaving
        // this one out would not be enough.
        case diary::GoalSeekResult::Unreachable:
            MsgBox(QStringLiteral("This target ratio can not be reached by changing this food: it would "
                                  "need less than 0 g of it."),
                   diary::OptimiseTitle);
            break;
        case diary::GoalSeekResult::NewQuantity:
            // The result is a quantity and the worksheet takes a factor, so 81 becomes 0.81. The
            // dose box does not change here, so its handler has to be called by hand.
            UpdateMenuListQty(result.quantity / 100.0, qint16(row));
            txtInsulinDosage_Change(); // the ratio label shows the ratio reached
            break;
        }
    });
}

// ---- validation, saving, printing and the other buttons -------------------------------------

diary::MealEntry frmAddMeal::Entry() const {
    // The texts go over exactly as typed; diary::CheckMeal judges them, so an entry may hold a
    // date or dose that is not one.
    return {mealTypeCode(), txtInsulinDosage->text(), txtDate->text(), txtTime->text(), mealModel_->count()};
}

// Builds what a save would store now and compares it with what the last one stored. Before the
// first save saved_ is empty and the answer is false.
bool frmAddMeal::StoredAlready() const {
    return saved_ && *saved_ == diary::MealToStoreOf(OldMealNo, Entry(), *mealModel_);
}

bool frmAddMeal::ValidateMeal() {
    const auto refusal = diary::CheckMeal(Entry());
    if (!refusal) return true;
    // The message comes before the focus is set, so that the user returns from it straight to the
    // box to be corrected.
    MsgBox(refusal->message, diary::ValidationTitle);
    switch (refusal->focus) {
    case diary::MealField::MealType:
        cboMealType->setFocus(Qt::OtherFocusReason);
        break;
    case diary::MealField::Dose:
        txtInsulinDosage->setFocus(Qt::OtherFocusReason);
        break;
    case diary::MealField::Date:
        txtDate->setFocus(Qt::OtherFocusReason);
        break;
    case diary::MealField::Time:
        txtTime->setFocus(Qt::OtherFocusReason);
        break;
    case diary::MealField::None:
        break;
    }
    return false;
}

// Does not check the meal itself: callers run ValidateMeal first. If the store throws, neither the
// undo journal nor saved_ nor OldMealNo changes, so the meal still counts as unsaved. A new meal
// keeps OldMealNo at 0.
void frmAddMeal::SaveMeal() {
    const diary::MealEntry meal = Entry();
    diary::UndoStep undo;
    const qint32 mealNo = diary::Meals(databasePath_).save(OldMealNo, meal, *mealModel_, &undo);
    // Recorded only once the save has returned, so that Undo is not offered a step that did not
    // take place.
    if (undoJournal) undoJournal->record(std::move(undo));
    // The modified meal now stands under its new number: saving it again replaces that one.
    if (OldMealNo != 0) OldMealNo = mealNo;
    // Taken after OldMealNo has its new number, because StoredAlready compares using the current
    // one; built before, it could differ from an unchanged meal.
    saved_ = diary::MealToStoreOf(OldMealNo, meal, *mealModel_);
}

void frmAddMeal::cmdOK_Click() {
    RunGuarded([&] {
        // A meal that is stored and unchanged only closes the dialog; storing it again would be
        // pointless or would add it twice.
        if (!StoredAlready()) {
            if (!ValidateMeal()) return;
            SaveMeal();
        }
        // Reached only when the meal is stored; a refused check or an exception leaves the dialog
        // open with its contents.
        accept();
    });
}

void frmAddMeal::cmdSave_Click() {
    RunGuarded([&] {
        if (StoredAlready()) {
            MsgBox(QStringLiteral("This meal is stored already, so it was not stored again."));
            return;
        }
        if (!ValidateMeal()) return;
        SaveMeal();
        MsgBox(QStringLiteral("Meal Saved"));
    });
}

void frmAddMeal::cmdCancel_Click() {
    reject();
}

// QDialog sends Escape and the window's close button here as well, so the question cannot be
// passed by.
void frmAddMeal::reject() {
    // Only the foods count: a changed date, time or dose alone is dropped without asking. With
    // three lines or fewer there is no food to lose.
    const bool unsaved =
        mealModel_->count() > 3 && (!saved_ || saved_->foods != diary::FoodsToStore(*mealModel_));
    if (unsaved && !AskYesNo(QStringLiteral("Discard this meal? Its foods have not been saved."))) return;
    QDialog::reject();
}

void frmAddMeal::cmdPrintMeal_Click() {
    RunGuarded([&] {
        WaitCursor wait;
        // The meal's own date and time stand under the title, as a report's range does.
        const QString title = QStringLiteral("Meal Compiled - ") +
                              values::Format(Clock::now(), QStringLiteral("dddd dd mmmm yyyy hh:mm")) +
                              QStringLiteral("\r\nMeal of ") + txtDate->text() + QLatin1Char(' ') +
                              txtTime->text();
        std::unique_ptr<Printer> printer = printerFactory();
        const std::vector<double> tabs{1000, 2000, 4000, 5500, 6500, 7500};
        // A failed job ends here with the printer's own message; the other outcomes go on to the
        // check of the destination.
        if (PrintListBox(*printer, *mealModel_, tabs, title, false, false) == PrintJob::Failed) {
            MsgBox(JobFailure(*printer), AppTitle, MsgIcon::Critical);
            return;
        }
        // Only a destination ending in .pdf is reported, so that the user knows where to find the
        // file; a job sent to a real printer needs no message.
        const QString destination = printer->destination();
        if (destination.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            MsgBox(QStringLiteral("There is no printer, so the meal was written to ") + destination);
    });
}

void frmAddMeal::cmdAddIngredient_Click() {
    RunGuarded([&] {
        // Creating the dialog already reads the food table and may throw, so this too belongs
        // inside the guard. A food added there can be found by the next search, which reads the
        // database afresh.
        frmAddIngredient dialog(databasePath_, this);
        ShowCentred(&dialog, this);
    });
}

// OldMealNo is cleared after the dialog because the dialog may write it; cleared before, the
// chosen meal's number would remain and a save would replace that meal.
void frmAddMeal::cmdGetOldMeal_Click() {
    RunGuarded([&] {
        frmSelectMeal select(databasePath_, this, this);
        ShowCentred(&select, this);
    });
    // A copy of the stored meal: saving adds it as a new meal.
    OldMealNo = 0;
}

// Unlike cmdGetOldMeal_Click, this leaves OldMealNo as the dialog set it, so that SaveMeal
// replaces the stored meal.
void frmAddMeal::cmdModifyOldMeal_Click() {
    RunGuarded([&] {
        frmSelectMeal select(databasePath_, this, this);
        ShowCentred(&select, this);
    });
    // The stored meal keeps its time, whether or not one was chosen; the calendar button would
    // write into the locked date box, so it goes too.
    for (QWidget* w : std::initializer_list<QWidget*>{lblDate, lblTime, txtDate, txtTime, cmdDate})
        w->setEnabled(false);
}

void frmAddMeal::cmdSaveMealAsIngredient_Click() {
    // Works from the worksheet's lines alone. saved_ stays as it is, so the meal still counts as
    // unsaved when the dialog is cancelled.
    RunGuarded([&] { diary::SaveMealAsIngredient(databasePath_, *mealModel_); });
}

void frmAddMeal::cmdDate_Click() {
    // The button is inactive without a function, but the slot can be called directly, and calling
    // an empty std::function throws. A date written into the box refreshes the insulin on board
    // through textChanged.
    if (changeDate_) RunGuarded([&] { changeDate_(txtDate); });
}
