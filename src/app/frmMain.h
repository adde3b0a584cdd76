// The main window: the filter bar, the report list and the menus, and the state the reports and
// print commands share. The command handlers of each area live in their own frmMain_*.cpp.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <functional>
#include <memory>
#include <vector>

#include "base/DateRange.h"
#include "base/Settings.h"
#include "diary/Readings.h"
#include "report/Report.h"

class LineListModel;
class WelcomePanel;
class ReportList;
class TabListView;

namespace diary {
class UndoJournal;
} // namespace diary

class frmMain : public QMainWindow {
    Q_OBJECT
  public:
    // An empty databasePath applies the install-folder rule and the setting.
    explicit frmMain(const QString& databasePath = {}, QWidget* parent = nullptr);
    ~frmMain() override;

    // Shared state (read by the reports and dialogs).
    QString DatabasePath;
    // The range the filter bar's boxes gave at the last Apply (or start-up); all data after Clear.
    DateRange FilterClause;
    QString ReportTitle;
    std::vector<double> PrintTabs;
    QString FindText;
    int FindPosition = 0; // 32 bits, so Find works on long reports
    // Units, targets and name of the glucose reports, as the settings have them now.
    GlucoseOptions Glucose;

    // Picks a date for the box through the calendar.
    void ChangeDate(QLineEdit* box);

    ReportContext reportContext() const;
    // Keeps a report's title and print positions when it sets them.
    void keepReportOutput(const ReportOutput& output);
    using ReportRun = std::function<ReportOutput(const ReportContext&, ReportList&)>;
    // Runs a report into the list, keeps its output, and shows its first line at the top.
    void runReport(const ReportRun& report);

    LineListModel* model() const { return listModel; }
    // What Edit > Undo takes back, kept while the program runs.
    diary::UndoJournal& undoJournal() { return *undoJournal_; }

    // Controls.
    TabListView* lstView = nullptr;
    QFrame* fraToolBar = nullptr;
    QLabel* lblFilter = nullptr;
    QLabel* lblFrom = nullptr;
    QLineEdit* txtFrom = nullptr;
    QPushButton* cmdFrom = nullptr;
    QLabel* lblTo = nullptr;
    QLineEdit* txtTo = nullptr;
    QPushButton* cmdTo = nullptr;
    QComboBox* cboType = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdClear = nullptr;

    // Menu items.
    QAction* mnuExit = nullptr;
    QAction* mnuBloodSugar = nullptr;
    QAction* mnuImportBlood = nullptr;
    QAction* mnuAddMeal = nullptr;
    QAction* mnuAddIngredient = nullptr;
    QAction* mnuEditBloodSugar = nullptr;
    QAction* mnuEditMealTime = nullptr;
    QAction* mnuClassifyReadings = nullptr;
    QAction* mnuFind = nullptr;
    QAction* mnuFindNext = nullptr;
    QAction* mnuUndo = nullptr;
    QAction* mnuDeleteReadings = nullptr;
    QAction* mnuBasicBloodSugar = nullptr;
    QAction* mnuDailyAnalysis = nullptr;
    QAction* mnuDairy = nullptr;
    QAction* mnuDairySummary = nullptr;
    QAction* mnuInsulinDiary = nullptr;
    QAction* mnuStats = nullptr;
    QAction* mnuPrntBasicBloodSugar = nullptr;
    QAction* mnuPrintDailyAnalysis = nullptr;
    QAction* mnuPrintCurrent = nullptr;
    QAction* mnuSelCurr = nullptr;
    // Beyond the diary: metrics, charts, exports.
    QAction* mnuGlucoseSummary = nullptr;
    QAction* mnuGlucoseProfile = nullptr;
    QAction* mnuPrintGlucoseProfile = nullptr;
    QAction* mnuGlucoseChart = nullptr;
    QAction* mnuDailyPattern = nullptr;
    QAction* mnuExportReadings = nullptr;
    QAction* mnuExportMeals = nullptr;
    QAction* mnuExportDoses = nullptr;
    QAction* mnuExportPdf = nullptr;
    QAction* mnuNightscoutSync = nullptr;
    // The insulin log.
    QAction* mnuAddInsulinDose = nullptr;
    QAction* mnuEditInsulinDoses = nullptr;
    QAction* mnuDailyInsulin = nullptr;
    // Settings, help and the whole diary at once.
    QAction* mnuPreferences = nullptr;
    QAction* mnuAbout = nullptr;
    QAction* mnuAllDates = nullptr;
    // Names the stored settings that are not in effect; hidden when all are.
    QLabel* lblSettingsNotice = nullptr;
    // Over the list at a first start, until a report or an action fills it; null otherwise.
    WelcomePanel* fraWelcome = nullptr;

  public slots:
    void cmdApply_Click();
    void cmdClear_Click();
    void cmdFrom_Click();
    void cmdTo_Click();
    void mnuExit_Click();

    // frmMain_reports.cpp
    void mnuBasicBloodSugar_Click();
    void mnuDailyAnalysis_Click();
    void mnuStats_Click();
    void mnuPrntBasicBloodSugar_Click();
    void mnuPrintDailyAnalysis_Click();
    void mnuPrintCurrent_Click();
    void mnuSelCurr_Click();
    void mnuFind_Click();
    void mnuFindNext_Click();
    // frmMain_diary.cpp
    void mnuDairy_Click();
    void mnuDairySummary_Click();
    void mnuInsulinDiary_Click();
    // frmMain_entry.cpp
    void mnuBloodSugar_Click();
    void mnuImportBlood_Click();
    void mnuEditBloodSugar_Click();
    void mnuClassifyReadings_Click();
    // frmMain_records.cpp
    void mnuUndo_Click();
    void mnuDeleteReadings_Click();
    // frmMain_meal.cpp
    void mnuAddMeal_Click();
    // frmMain_food.cpp
    void mnuAddIngredient_Click();
    void mnuEditMealTime_Click();
    // frmMain_extra.cpp
    void mnuGlucoseSummary_Click();
    void mnuGlucoseProfile_Click();
    void mnuPrintGlucoseProfile_Click();
    void mnuExportReadings_Click();
    void mnuExportMeals_Click();
    void mnuExportDoses_Click();
    void mnuExportPdf_Click();
    // frmMain_sync.cpp
    void mnuNightscoutSync_Click();
    // frmMain_insulin.cpp
    void mnuAddInsulinDose_Click();
    void mnuEditInsulinDoses_Click();
    void mnuDailyInsulin_Click();
    // frmMain_charts.cpp
    void mnuGlucoseChart_Click();
    void mnuDailyPattern_Click();
    // frmMain_settings.cpp
    void mnuPreferences_Click();
    void mnuAbout_Click();
    void mnuAllDates_Click();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // Coming back to the window reads the settings file again: glymora-cli may have changed it.
    void changeEvent(QEvent* event) override;

  private:
    void Form_Load(const QString& databasePath);
    void buildMenus();
    void buildFilterBar();
    void Form_Resize();
    // Wires the record commands (undo, delete) to the menus and the list.
    void setupRecordCommands();
    // After a change to the readings: the basic listing, when it is shown, is shown again.
    void refreshListing();
    void updateUndoText();
    // Follows the settings: the glucose options, the diary's place, the notice of keys ignored.
    void applyPreferences();
    void setupPreferences();
    // Runs the reports the list shows again, each over its own range, in the glucose options now.
    void redrawReports();
    void setupWelcome();

    LineListModel* listModel = nullptr;
    std::unique_ptr<diary::UndoJournal> undoJournal_;
    // The reading keys of the basic listing's lines from line 2 on; empty when another report
    // (or none) fills the list.
    std::vector<diary::ListedReading> listedKeys_;
    // The diary is the setting's (not a path given at start or the install folder's).
    bool followsDiarySetting_ = false;
    // The reports whose lines fill the list, in the order they came, with the list's size and
    // clear count after the last; empty when anything else has changed the list since.
    struct ShownReport {
        ReportRun run;
        ReportContext context;
    };
    std::vector<ShownReport> shownReports_;
    int shownCount_ = 0;
    quint64 shownClears_ = 0;
};
