// The dialog that pages through the stored readings and corrects the type and comment of each;
// level (in the units chosen) and time are shown only. It shows where it stands, jumps to a date
// and deletes the reading shown.
#pragma once

#include "base/Settings.h"
#include "ui/widgets/RecordNavigator.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <functional>
#include <memory>

namespace diary {
class ReadingCursor;
class UndoJournal;
} // namespace diary

class frmEditBldSugar : public QDialog {
    Q_OBJECT
  public:
    explicit frmEditBldSugar(const QString& databasePath, QWidget* parent = nullptr,
                             GlucoseUnit units = GlucoseUnit::MmolPerL);
    ~frmEditBldSugar() override;

    // The legend as read: "1 - Getting Up\r\n" for each reading type.
    QString LegendText;

    QLabel* lblMmol = nullptr;
    QLineEdit* txtMmol = nullptr;
    QLabel* lblType = nullptr;
    QLineEdit* txtType = nullptr;
    QLabel* lblTime = nullptr;
    QLineEdit* txtTime = nullptr;
    QLineEdit* txtComments = nullptr;
    RecordNavigator* Data1 = nullptr;
    QLabel* lblDesc = nullptr;
    QLabel* lblPosition = nullptr; // "Reading n of N"
    QLineEdit* txtGoTo = nullptr;
    QPushButton* cmdGoTo = nullptr;
    QPushButton* cmdDelete = nullptr;

    // Where a deleted reading is kept for Edit > Undo; none keeps nothing.
    diary::UndoJournal* undoJournal = nullptr;
    // Whether a reading was deleted, so the caller can refresh what it shows.
    bool DeletedReadings = false;

    // A pending edit of the current reading is stored on closing.
    void done(int result) override;

  public slots:
    void cmdGoTo_Click();
    void cmdDelete_Click();

  private:
    void Form_Load(const QString& databasePath);
    void ShowRecord();
    // Stores the pending edit of the current reading; false when the type was refused.
    bool WriteBack();
    void Move(const std::function<void()>& step);
    bool HasCurrent() const;

    GlucoseUnit units_;
    std::unique_ptr<diary::ReadingCursor> rs_;
    QSet<int> legendCodes_;
    bool showing_ = false;
    bool typeEdited_ = false;
    bool commentEdited_ = false;
};
