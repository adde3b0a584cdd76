// Picking one of the stored meals, newest first, and loading it into the meal dialog: its foods
// and quantities, type, dose, date and time, and its number (so saving can replace it). The list
// can be filtered by a date or a food, and a meal deleted with its foods.
#pragma once

#include "diary/Meals.h"

#include <QDateTime>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <vector>

class frmAddMeal;
class LineListModel;
class TabListView;

class frmSelectMeal : public QDialog {
    Q_OBJECT
  public:
    // Lists the stored meals; throws store::DbError when they cannot be read. The dialog is shown
    // over meal (ShowCentred(&dialog, meal)) and loads into it.
    frmSelectMeal(const QString& databasePath, frmAddMeal* meal, QWidget* parent = nullptr);

    ~frmSelectMeal() override;

    // Per line of lstMeals as filtered (the line's item data is the MealNo).
    std::vector<qint16> StoredDose;
    std::vector<QDateTime> StoredTime;
    std::vector<QString> StoredType;

    LineListModel* mealsModel() const { return model_; }

    // Controls.
    TabListView* lstMeals = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLineEdit* txtFilter = nullptr;
    QPushButton* cmdDelete = nullptr;

  public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void txtFilter_Change();
    void cmdDelete_Click();

  private:
    void Form_Load();
    int selectedLine() const;
    // Loads line into the meal dialog; throws on a store error before the dialog is changed.
    void LoadMeal(int line);

    // Shows the meals that pass the filter box.
    void ShowMeals();

    QString databasePath_;
    frmAddMeal* meal_;
    diary::MealListing meals_;
    std::vector<QString> lines_; // the list line of each of meals_
    LineListModel* model_ = nullptr;
};
