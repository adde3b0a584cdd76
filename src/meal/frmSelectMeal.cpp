#include "meal/frmSelectMeal.h"

#include "diary/Meals.h"
#include "meal/frmAddMeal.h"
#include "ui/core/Guard.h"
#include "ui/core/LineListModel.h"
#include "ui/core/Values.h"
#include "ui/widgets/FitText.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/Twips.h"

#include <QComboBox>
#include <QLineEdit>

frmSelectMeal::frmSelectMeal(const QString& databasePath, frmAddMeal* meal, QWidget* parent)
    : QDialog(parent ? parent : meal), databasePath_(databasePath), meal_(meal) {
    setObjectName("frmSelectMeal");
    setWindowTitle("Select Meal");
    setFixedSize(twips::toPixels(6975), twips::toPixels(3420));
    setFont(CompactDialogFont(font()));

    model_ = new LineListModel(this);
    lstMeals = new TabListView(this);
    lstMeals->setObjectName("lstMeals");
    lstMeals->setLineModel(model_);
    lstMeals->setSelectionMode(QAbstractItemView::SingleSelection);

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setAutoDefault(false);
    twips::place({
        {lstMeals, 120, 120, 5175, 3180},
        {cmdOK, 5400, 120, 1455, 495},
        {cmdCancel, 5400, 720, 1455, 495},
    });

    connect(cmdOK, &QPushButton::clicked, this, &frmSelectMeal::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmSelectMeal::cmdCancel_Click);
    connect(lstMeals, &QAbstractItemView::doubleClicked, this, &frmSelectMeal::cmdOK_Click);

    Form_Load();
}

void frmSelectMeal::Form_Load() {
    // No meal stored yet: the list stays empty and OK does nothing.
    const std::vector<diary::StoredMeal> meals = diary::Meals(databasePath_).latestFirst();
    StoredDose.reserve(meals.size());
    StoredTime.reserve(meals.size());
    StoredType.reserve(meals.size());
    std::vector<ReportLine> lines;
    lines.reserve(meals.size());
    for (const diary::StoredMeal& meal : meals) {
        lines.push_back(
            {values::Format(meal.time, QStringLiteral("dddd dd mmmm yyyy")) + QLatin1Char('\t') + meal.type,
             {},
             meal.mealNo});
        StoredDose.push_back(meal.dose);
        StoredTime.push_back(meal.time);
        StoredType.push_back(meal.type);
    }
    model_->addLines(std::move(lines));
}

int frmSelectMeal::selectedLine() const {
    const QModelIndexList selected = lstMeals->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.front().row();
}

void frmSelectMeal::LoadMeal(int line) {
    const qint32 mealNo = model_->itemData(line);
    // Read the stored lines first, so a store error leaves the meal dialog as it was.
    const std::vector<diary::MealFood> foods = diary::Meals(databasePath_).foods(mealNo);

    meal_->resetWorksheet();
    for (const diary::MealFood& food : foods)
        meal_->AddIngredient(values::Str(food.quantity).trimmed(), food.ndb);
    meal_->OldMealNo = mealNo;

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

void frmSelectMeal::cmdOK_Click() {
    const int line = selectedLine();
    if (line < 0) {
        reject();
        return;
    }
    if (RunGuarded([&] { LoadMeal(line); })) accept();
}

void frmSelectMeal::cmdCancel_Click() {
    reject();
}
