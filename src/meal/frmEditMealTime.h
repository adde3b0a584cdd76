// Stepping through the stored meals one at a time to correct the time a meal was eaten: a record
// navigator over the Meals table, the time box bound to MealTime and the meal type beside it.
#pragma once

#include "ui/widgets/RecordNavigator.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <memory>

namespace diary {
class MealTimeCursor;
}

class frmEditMealTime : public QDialog {
    Q_OBJECT
  public:
    // Opens the Meals table at databasePath; throws store::DbError when it cannot.
    explicit frmEditMealTime(const QString& databasePath, QWidget* parent = nullptr);
    ~frmEditMealTime() override;

    // The edited time is written back when the dialog closes, however it closes.
    void done(int result) override;

    // Controls.
    RecordNavigator* Data1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtMealTime = nullptr;
    QLabel* lblMealDesc = nullptr;
    QLabel* Label2 = nullptr;

  public slots:
    void Label2_Change();
    void Data1_MoveFirst();
    void Data1_MovePrevious();
    void Data1_MoveNext();
    void Data1_MoveLast();

  private:
    void Form_Load(const QString& databasePath);
    // Writes an edited time to the current meal; false (after a message) when the text is refused.
    bool writeBack();
    template <class Move> void move(Move&& step);
    void showCurrent();

    std::unique_ptr<diary::MealTimeCursor> meals_;
};
