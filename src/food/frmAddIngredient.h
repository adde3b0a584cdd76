// The add-food dialog: a description, one value box per nutrient column of the food table (read
// when it opens, so a new column shows up without a program change) and the recipe and
// ingredient flags; each save adds a food one key below the smallest.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRectF>
#include <QScrollArea>
#include <vector>

class frmAddIngredient : public QDialog {
    Q_OBJECT
  public:
    // Reads the table's columns; throws store::DbError when the database cannot be read.
    explicit frmAddIngredient(const QString& databasePath, QWidget* parent = nullptr);

    // Places of nutrient row i in twips (left, top, width, height): 15 rows to the left display
    // column, the rest to the right one, which starts 360 twips higher.
    static QRectF NutrientLabelPlace(int row);
    static QRectF NutrientValuePlace(int row);

    QString DatabasePath;

    // Controls.
    QLabel* lblDesc = nullptr;
    QLineEdit* txtDesc = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSave = nullptr;
    QCheckBox* chkIngredient = nullptr;
    QCheckBox* chkRecipe = nullptr;
    // Holds the description and the nutrient rows; scrolls when they run past the bottom.
    QScrollArea* scrNutrients = nullptr;
    std::vector<QLabel*> lblNutrient;
    std::vector<QLineEdit*> txtNutrientValue;

  public slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void cmdSave_Click();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Form_Load();
    void txtNutrientValue_LostFocus(int index);
    // Adds the food; false when it was refused or the store failed (the dialog then stays open).
    bool SaveFood();

    QWidget* panel_ = nullptr;
};
