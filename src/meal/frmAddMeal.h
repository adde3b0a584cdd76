// The meal dialog: the worksheet of foods with live totals, the food search, the insulin ratio
// and goal seek, and checking, storing and printing the meal.
#pragma once

#include "base/Settings.h"
#include "diary/MealSave.h"
#include "diary/MealWorksheet.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <functional>
#include <memory>

class LineListModel;
class Printer;

namespace diary {
class UndoJournal;
}
class TabListView;

class frmAddMeal : public QDialog {
    Q_OBJECT
  public:
    // changeDate picks a date into a box (the main window's ChangeDate); empty leaves the date
    // button inactive. insulin gives the curve of the insulin on board and the ratios of the dose
    // suggestion (none by default: no suggestion).
    frmAddMeal(const QString& databasePath, std::function<void(QLineEdit*)> changeDate,
               QWidget* parent = nullptr, settings::InsulinSettings insulin = {});
    ~frmAddMeal() override;

    // The surface the stored-meal dialog writes into.
    void AddIngredient(const QString& Quantity, qint32 NDB);
    void UpdateMenuListQty(double Factor, qint16 Index);
    // Clears the worksheet back to its heading, blank line and zero "Total" line.
    void resetWorksheet();
    qint32 OldMealNo = 0;
    // Where a modified or deleted meal is kept for Edit > Undo; none keeps nothing.
    diary::UndoJournal* undoJournal = nullptr;

    bool ValidateMeal();
    void SaveMeal();

    diary::MealWorksheet& worksheet() { return *worksheet_; }
    LineListModel* mealModel() const { return mealModel_; }
    LineListModel* searchModel() const { return searchModel_; }
    QString databasePath() const { return databasePath_; }
    // Where "Print Meal" prints; the system's default printer unless a test gives another.
    std::function<std::unique_ptr<Printer>()> printerFactory;

    // Controls.
    TabListView* lstMeal = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdSaveMealAsIngredient = nullptr;
    QPushButton* cmdAddIngredient = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdPrintMeal = nullptr;
    QPushButton* cmdGetOldMeal = nullptr;
    QPushButton* cmdModifyOldMeal = nullptr;
    QLineEdit* txtSearch = nullptr;
    QPushButton* cmdSearch = nullptr;
    TabListView* lstSearch = nullptr;
    QLabel* lblQuantity = nullptr;
    QLineEdit* txtQuantity = nullptr;
    QLabel* lblMealType = nullptr;
    QComboBox* cboMealType = nullptr;
    QLabel* lblInsulinDosage = nullptr;
    QLineEdit* txtInsulinDosage = nullptr;
    QPushButton* cmdOptimise = nullptr;
    QLabel* lblDate = nullptr;
    QLineEdit* txtDate = nullptr;
    QPushButton* cmdDate = nullptr;
    QLabel* lblTime = nullptr;
    QLineEdit* txtTime = nullptr;
    // Beside the dose: the insulin on board at the meal's time, and the suggested dose when
    // ratios are set. Neither ever fills the dose box.
    QLabel* lblOnBoard = nullptr;
    QLabel* lblSuggested = nullptr;
    QMenu* mnuPopUp = nullptr;
    QAction* mnuCarbGoalSeek = nullptr;

    // The selected line of a one-line-selectable list, -1 for none.
    static int SelectedLine(const TabListView* list);
    static void SelectLine(TabListView* list, int row);

  public slots:
    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdSave_Click();
    void cmdAddIngredient_Click();
    void cmdAdd_Click();
    void cmdPrintMeal_Click();
    void cmdGetOldMeal_Click();
    void cmdModifyOldMeal_Click();
    void cmdSaveMealAsIngredient_Click();
    void cmdDate_Click();
    void cmdSearch_Click();
    void txtSearch_Change();
    void txtSearch_KeyPress();
    void lstSearch_Click();
    void txtQuantity_KeyPress();
    void txtQuantity_Change();
    void txtQuantity_LostFocus();
    void lstMeal_DblClick();
    void lstMeal_MouseDown(Qt::MouseButton button, const QPoint& globalPos);
    void txtInsulinDosage_Change();
    void mnuCarbGoalSeek_Click();
    void cmdOptimise_Click();

    // Escape and Cancel: a worksheet with foods not yet saved is discarded only when the user
    // says so.
    void reject() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    int mealTypeCode() const;
    diary::MealEntry Entry() const;
    // Saved, and unchanged since.
    bool StoredAlready() const;
    // Reads the insulin on board and the latest reading at the meal's date and time.
    void UpdateOnBoard();
    void UpdateSuggestion();

    QString databasePath_;
    std::function<void(QLineEdit*)> changeDate_;
    LineListModel* mealModel_ = nullptr;
    LineListModel* searchModel_ = nullptr;
    std::unique_ptr<diary::MealWorksheet> worksheet_;
    // The search list holds foods, not the "No Results for - " line.
    bool searchFoundFoods_ = false;
    // The meal as last saved: unchanged, it is not stored again, and Cancel discards nothing.
    std::optional<diary::MealToStore> saved_;
    settings::InsulinSettings insulin_;
    std::optional<double> onBoard_; // none when the date or time is not one
    std::optional<double> recentMmol_;
};
