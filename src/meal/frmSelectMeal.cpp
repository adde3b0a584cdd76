/*
 * Lists the stored meals, narrows the list as the filter is typed, and loads the selected meal
 * into the meal dialog or deletes it. Form_Load() reads the meals and formats a line for each;
 * ShowMeals() then picks the matching ones from that copy at every filter change. It fills the
 * model and the three Stored vectors in one pass, so a row number from selectedLine() indexes all
 * of them until the next call. LoadMeal() and cmdDelete_Click() depend on that match.
 */
#include "meal/frmSelectMeal.h"

#include "base/Guard.h"
#include "base/LineListModel.h"
#include "base/Prompt.h"
#include "base/Values.h"
#include "diary/Meals.h"
#include "diary/Undo.h"
#include "meal/frmAddMeal.h"
#include "ui/widgets/FitText.h"
#include "ui/widgets/NamedButton.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/Twips.h"

#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

// meal must not be null and must outlive the dialog, since loading and deleting both write to it.
frmSelectMeal::frmSelectMeal(const QString& databasePath, frmAddMeal* meal, QWidget* parent)
    : QDialog(parent ? parent : meal), databasePath_(databasePath), meal_(meal) {
    setObjectName("frmSelectMeal");
    setWindowTitle("Select Meal");
    setFixedSize(twips::toPixels(8820), twips::toPixels(3840));
    setFont(CompactDialogFont(font()));

    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName("txtFilter");
    txtFilter->setPlaceholderText(QStringLiteral("Filter by date (dd/mm/yyyy) or by food"));
    txtFilter->setClearButtonEnabled(true);

    model_ = new LineListModel(this);
    lstMeals = new TabListView(this);
    lstMeals->setObjectName("lstMeals");
    lstMeals->setLineModel(model_);
    lstMeals->setSelectionMode(QAbstractItemView::SingleSelection);
    // Day, time of day, type, dose and carbohydrate, each in a column of its own.
    model_->setTabStops({118, 148, 188, 228});

    cmdOK = NamedButton(this, "cmdOK", "OK", true);
    cmdCancel = NamedButton(this, "cmdCancel", "Cancel");
    cmdDelete = NamedButton(this, "cmdDelete", "Delete Meal");
    twips::place({
        {txtFilter, 120, 120, 7000, 315},
        {lstMeals, 120, 540, 7000, 3180},
        {cmdOK, 7245, 540, 1455, 495},
        {cmdCancel, 7245, 1140, 1455, 495},
        {cmdDelete, 7245, 1740, 1455, 495},
    });
    setTabOrder(txtFilter, lstMeals);

    connect(cmdOK, &QPushButton::clicked, this, &frmSelectMeal::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelectMeal::cmdCancel_Click);
    // The first click of the pair has already selected the line, so the OK handler finds it as the
    // selection.
    connect(lstMeals, &QAbstractItemView::doubleClicked, this, &frmSelectMeal::cmdOK_Click);
    connect(txtFilter, &QLineEdit::textChanged, this, &frmSelectMeal::txtFilter_Change);
    connect(cmdDelete, &QPushButton::clicked, this, &frmSelectMeal::cmdDelete_Click);

    // Runs after the controls are built because ShowMeals() reads the filter box and fills the
    // model.
    Form_Load();
}

frmSelectMeal::~frmSelectMeal() = default;

// Appends to lines_ without emptying it, so a caller that reloads must clear it first: lines_[i]
// has to describe meals_.meals[i].
void frmSelectMeal::Form_Load() {
    // No meal stored yet: the list stays empty and OK does nothing.
    meals_ = diary::Meals(databasePath_).listing();
    lines_.reserve(meals_.meals.size());
    for (const diary::ListedMeal& listed : meals_.meals) {
        const diary::StoredMeal& meal = listed.meal;
        // Tabs separate the five columns. A dose of 1 reads "1 unit", while 0 and 2 read "0 units"
        // and "2 units".
        lines_.push_back(values::Format(meal.time, QStringLiteral("dddd dd mmmm yyyy")) + QLatin1Char('\t') +
                         values::Format(meal.time, QStringLiteral("hh:mm")) + QLatin1Char('\t') + meal.type +
                         QLatin1Char('\t') + QString::number(meal.dose) +
                         (meal.dose == 1 ? QStringLiteral(" unit\t") : QStringLiteral(" units\t")) +
                         values::Format(listed.carb, QStringLiteral("0.0")) + QStringLiteral(" g carb"));
    }
    ShowMeals();
}

void frmSelectMeal::ShowMeals() {
    const diary::MealFilter filter(txtFilter->text(), meals_.foodNames);
    StoredDose.clear();
    StoredTime.clear();
    StoredType.clear();
    std::vector<ReportLine> lines;
    for (size_t i = 0; i < meals_.meals.size(); ++i) {
        // A meal that fails the filter gets no entry anywhere. If meals 0 and 2 of three pass, row
        // 1 is meal 2 and StoredDose[1] is its dose.
        if (!filter.matches(meals_.meals[i], lines_[i])) continue;
        const diary::StoredMeal& meal = meals_.meals[i].meal;
        // The meal number travels with the row, as the row number changes with the filter.
        lines.push_back({lines_[i], {}, meal.mealNo});
        StoredDose.push_back(meal.dose);
        StoredTime.push_back(meal.time);
        StoredType.push_back(meal.type);
    }
    model_->clear();
    model_->addLines(std::move(lines));
}

void frmSelectMeal::txtFilter_Change() {
    ShowMeals();
}

void frmSelectMeal::cmdDelete_Click() {
    const int line = selectedLine();
    if (line < 0) {
        MsgBox(QStringLiteral("Select the meal to delete."));
        return;
    }
    // Taken from the row's item data, which identifies the meal in the store whatever the filter
    // shows.
    const qint32 mealNo = model_->itemData(line);
    const QString question =
        QStringLiteral("Delete the %1 of %2 with its foods?")
            .arg(StoredType[size_t(line)],
                 values::Format(StoredTime[size_t(line)], QStringLiteral("dd/mm/yyyy hh:mm")));
    if (!AskYesNo(question)) return;
    const bool deleted = RunGuarded([&] {
        diary::UndoStep step = diary::Meals(databasePath_).remove(mealNo);
        // The journal is optional; without one the meal is deleted and no undo step is kept.
        if (meal_->undoJournal) meal_->undoJournal->record(std::move(step));
    });
    if (!deleted) return;
    // A loaded meal that is gone can only be saved as a new one.
    if (meal_->OldMealNo == mealNo) meal_->OldMealNo = 0;
    // Form_Load() appends, so lines left here would push the new ones out of step with their
    // meals.
    lines_.clear();
    // Reloading ends in ShowMeals(), so the filter text still applies.
    RunGuarded([&] { Form_Load(); });
    // Selects the meal that moved up into the deleted row, or the new last one: deleting row 4 of
    // five leaves four, and min(4, 3) selects row 3.
    if (model_->count() > 0) lstMeals->selectLine(std::min(line, model_->count() - 1));
}

// Gives -1 when nothing is selected; the list allows a single selection, so the first row is the
// only one.
int frmSelectMeal::selectedLine() const {
    const QModelIndexList selected = lstMeals->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.front().row();
}

void frmSelectMeal::LoadMeal(int line) {
    const qint32 mealNo = model_->itemData(line);
    // Read the stored lines first, so a store error leaves the meal dialog as it was.
    const std::vector<diary::MealFood> foods = diary::Meals(databasePath_).foods(mealNo);

    // Emptied before the foods are added, so they do not mix with those of the meal shown before.
    meal_->resetWorksheet();
    for (const diary::MealFood& food : foods)
        meal_->AddIngredient(values::Str(food.quantity).trimmed(), food.ndb);
    meal_->OldMealNo = mealNo;

    // The type is matched by its text. If no entry matches, the box keeps its present choice. The
    // references into the Stored vectors hold because nothing here filters the list again.
    const QString& type = StoredType[size_t(line)];
    for (int i = 0; i < meal_->cboMealType->count(); ++i)
        if (meal_->cboMealType->itemText(i) == type) {
            meal_->cboMealType->setCurrentIndex(i);
            break;
        }
    const QDateTime& time = StoredTime[size_t(line)];
    meal_->txtInsulinDosage->setText(QString::number(StoredDose[size_t(line)]));
    meal_->txtDate->setText(values::Format(time, QStringLiteral("dd/mm/yyyy")));
    meal_->txtTime->setText(values::Format(time, QStringLiteral("hh:mm")));
}

// OK without a selection closes as Cancel does and loads nothing.
void frmSelectMeal::cmdOK_Click() {
    const int line = selectedLine();
    if (line < 0) {
        reject();
        return;
    }
    // Accepts only after a complete load; on a failure the dialog stays open for another choice.
    if (RunGuarded([&] { LoadMeal(line); })) accept();
}

void frmSelectMeal::cmdCancel_Click() {
    reject();
}
