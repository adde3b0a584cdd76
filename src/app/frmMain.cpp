/*
 * Builds the main window, holds the date range and runs reports into the list. Construction makes
 * the filter bar, the list and the menus, then Form_Load settles the diary's path and the first
 * range. Dates picked in the calendar change only the boxes until Apply turns them into
 * FilterClause. runReport gives a report the current context, keeps its title and print positions,
 * and records which reports fill the list so that they can be run again.
 */
#include "app/frmMain.h"

#include "app/WelcomePanel.h"
#include "base/Clock.h"
#include "base/Guard.h"
#include "base/LineListModel.h"
#include "base/Settings.h"
#include "base/Values.h"
#include "calendar/frmCalender.h"
#include "diary/RatioAdvisor.h"
#include "diary/Undo.h"
#include "report/Report.h"
#include "ui/widgets/ShowCentred.h"
#include "ui/widgets/TabListView.h"
#include "ui/widgets/Twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMenuBar>
#include <QResizeEvent>

namespace {
// The filter bar's places, in twips relative to the bar.
constexpr double BarHeight = 495;
// The last control, cmdClear, ends at 8040 + 855 = 8895 twips, which leaves 240 free at the right
// edge.
constexpr double BarWidth = 9135;
} // namespace

frmMain::frmMain(const QString& databasePath, QWidget* parent)
    : QMainWindow(parent), undoJournal_(std::make_unique<diary::UndoJournal>()) {
    setObjectName("frmMain");
    setWindowTitle("Glymora");
    auto* central = new QWidget(this);
    central->setObjectName("centralWidget");
    setCentralWidget(central);

    buildFilterBar();
    listModel = new LineListModel(this);
    lstView = new TabListView(central);
    lstView->setObjectName("lstView");
    lstView->setLineModel(listModel);
    QFont listFont = QApplication::font();
    listFont.setStyleHint(QFont::SansSerif);
    lstView->setFont(listFont);

    // The menus and the list must both exist before setupRecordCommands, which wires undo and
    // delete to them.
    buildMenus();
    setupRecordCommands();

    resize(twips::toPixels(BarWidth + 2000), twips::toPixels(8000));
    // Comes last because it writes to the filter bar's boxes.
    Form_Load(databasePath);
}

// Defined here and not in the header, where UndoJournal is only declared: unique_ptr needs the
// whole type to delete it.
frmMain::~frmMain() = default;

void frmMain::buildFilterBar() {
    fraToolBar = new QFrame(centralWidget());
    fraToolBar->setObjectName("fraToolBar");
    fraToolBar->setFrameShape(QFrame::StyledPanel);
    fraToolBar->setToolTip("SQL Filter Bar - Allows data to be sorted using SQL like Query Language");

    lblFilter = new QLabel("Filter:", fraToolBar);
    lblFilter->setObjectName("lblFilter");
    lblFrom = new QLabel("From .", fraToolBar);
    lblFrom->setObjectName("lblFrom");
    txtFrom = new QLineEdit(fraToolBar);
    txtFrom->setObjectName("txtFrom");
    // Disabled against typing, so the dates come from the calendar or from code, in the one format
    // dd/mm/yyyy.
    txtFrom->setEnabled(false);
    cmdFrom = new QPushButton("...", fraToolBar);
    cmdFrom->setObjectName("cmdFrom");
    lblTo = new QLabel("To ...", fraToolBar);
    lblTo->setObjectName("lblTo");
    txtTo = new QLineEdit(fraToolBar);
    txtTo->setObjectName("txtTo");
    txtTo->setEnabled(false);
    cmdTo = new QPushButton("...", fraToolBar);
    cmdTo->setObjectName("cmdTo");
    cboType = new QComboBox(fraToolBar);
    cboType->setObjectName("cboType");
    cboType->setPlaceholderText("Type");
    cmdApply = new QPushButton("Apply", fraToolBar);
    cmdApply->setObjectName("cmdApply");
    cmdClear = new QPushButton("Clear", fraToolBar);
    cmdClear->setObjectName("cmdClear");

    // The bar in the window; its controls within the bar.
    twips::place({
        {fraToolBar, 0, 0, BarWidth, BarHeight},
        {lblFilter, 120, 150, 975, 255},
        {lblFrom, 600, 150, 435, 195},
        {txtFrom, 1080, 120, 1335, 285},
        {cmdFrom, 2400, 135, 255, 255},
        {lblTo, 2760, 150, 375, 195},
        {txtTo, 3240, 120, 1335, 285},
        {cmdTo, 4560, 135, 255, 255},
        {cboType, 5280, 120, 1575, 315},
        {cmdApply, 7080, 120, 855, 285},
        {cmdClear, 8040, 120, 855, 285},
    });

    // The bar's controls are small; let each button and box keep its font readable.
    for (QWidget* w : fraToolBar->findChildren<QWidget*>())
        w->setFont(QApplication::font());
    // In that font a caption can need more than its place: it pushes the controls after it
    // along, so "Filter:" and "From" never run together.
    int shift = 0;
    int labelEnd = 0; // right edge of the caption before, 0 after any other control
    // The controls must be listed from left to right, since each one takes over the shift gathered
    // before it. Example in pixels: lblFilter at 8 with a caption 40 wide ends at 48. If lblFrom
    // is placed at 40, the gap is 48 + 4 - 40 = 12, so lblFrom moves to 52 and every control after
    // it moves by 12 as well.
    for (QWidget* w : std::initializer_list<QWidget*>{lblFilter, lblFrom, txtFrom, cmdFrom, lblTo, txtTo,
                                                      cmdTo, cboType, cmdApply, cmdClear}) {
        QRect place = w->geometry().translated(shift, 0);
        const int gap = labelEnd > 0 ? labelEnd + 4 - place.left() : 0;
        // A caption that fits gives zero or less, and then nothing moves: controls are pushed to
        // the right but not pulled back to the left.
        if (gap > 0) {
            shift += gap;
            place.translate(gap, 0);
        }
        // Only a caption can push its neighbour. After a box or button this stays 0, so the
        // designed spacing there is kept.
        labelEnd = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            place.setWidth(label->sizeHint().width());
            // QRect::right() is left + width - 1, so 1 is added to get the first free pixel.
            labelEnd = place.right() + 1;
        }
        w->setGeometry(place);
    }

    connect(cmdApply, &QPushButton::clicked, this, &frmMain::cmdApply_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmMain::cmdClear_Click);
    connect(cmdFrom, &QPushButton::clicked, this, &frmMain::cmdFrom_Click);
    connect(cmdTo, &QPushButton::clicked, this, &frmMain::cmdTo_Click);
}

void frmMain::buildMenus() {
    auto menu = [this](const char* name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        m->setObjectName(name);
        return m;
    };
    // The slots take no arguments, so connect drops the checked flag that triggered carries.
    // Without a key the action gets no shortcut. The object name is set from a literal that
    // matches the member's name, so rename both together.
    auto item = [this](QMenu* m, const char* name, const QString& caption, void (frmMain::*slot)(),
                       const QKeySequence& key = {}) {
        QAction* a = m->addAction(caption);
        a->setObjectName(name);
        if (!key.isEmpty()) a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto separator = [](QMenu* m, const char* name) { m->addSeparator()->setObjectName(name); };

    QMenu* file = menu("mnuFile", "&File");
    mnuExportReadings =
        item(file, "mnuExportReadings", "Export Readings...", &frmMain::mnuExportReadings_Click);
    mnuExportMeals = item(file, "mnuExportMeals", "Export Meals...", &frmMain::mnuExportMeals_Click);
    mnuExportDoses = item(file, "mnuExportDoses", "Export Doses...", &frmMain::mnuExportDoses_Click);
    mnuNightscoutSync =
        item(file, "mnuNightscoutSync", "Nightscout Sync...", &frmMain::mnuNightscoutSync_Click);
    separator(file, "mnuSepFile");
    mnuExit = item(file, "mnuExit", "E&xit", &frmMain::mnuExit_Click);

    QMenu* add = menu("mnuAdd", "&Add");
    mnuBloodSugar = item(add, "mnuBloodSugar", "Blood Sugar Reading", &frmMain::mnuBloodSugar_Click);
    mnuImportBlood = item(add, "mnuImportBlood", "Import Blood Sugar Data", &frmMain::mnuImportBlood_Click);
    mnuAddMeal = item(add, "mnuAddMeal", "Meal", &frmMain::mnuAddMeal_Click);
    mnuAddIngredient = item(add, "mnuAddIngredient", "Ingredient", &frmMain::mnuAddIngredient_Click);
    mnuAddInsulinDose = item(add, "mnuAddInsulinDose", "Insulin Dose", &frmMain::mnuAddInsulinDose_Click);

    QMenu* edit = menu("mnuEdit", "&Edit");
    mnuUndo = item(edit, "mnuUndo", "Undo", &frmMain::mnuUndo_Click, QKeySequence(Qt::CTRL | Qt::Key_Z));
    separator(edit, "mnuSepUndo");
    mnuEditBloodSugar = item(edit, "mnuEditBloodSugar", "Blood Sugar", &frmMain::mnuEditBloodSugar_Click);
    mnuEditMealTime = item(edit, "mnuEditMealTime", "Meal Time", &frmMain::mnuEditMealTime_Click);
    mnuEditInsulinDoses =
        item(edit, "mnuEditInsulinDoses", "Insulin Doses", &frmMain::mnuEditInsulinDoses_Click);
    mnuDeleteReadings = item(edit, "mnuDeleteReadings", "Delete Readings", &frmMain::mnuDeleteReadings_Click,
                             QKeySequence(Qt::Key_Delete));
    mnuClassifyReadings =
        item(edit, "mnuClassifyReadings", "Classify Readings by Meals", &frmMain::mnuClassifyReadings_Click);
    separator(edit, "mnuSep4");
    mnuFind = item(edit, "mnuFind", "Find", &frmMain::mnuFind_Click, QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuFindNext =
        item(edit, "mnuFindNext", "Find Next", &frmMain::mnuFindNext_Click, QKeySequence(Qt::Key_F3));

    QMenu* reports = menu("mnuReports", "&Reports");
    mnuBasicBloodSugar =
        item(reports, "mnuBasicBloodSugar", "Basic Blood Sugar Data", &frmMain::mnuBasicBloodSugar_Click);
    mnuDailyAnalysis = item(reports, "mnuDailyAnalysis", "Daily Analysis", &frmMain::mnuDailyAnalysis_Click);
    separator(reports, "mnuSep2");
    mnuDairy = item(reports, "mnuDairy", "Overall Diary - Inc Meal", &frmMain::mnuDairy_Click);
    mnuDairySummary =
        item(reports, "mnuDairySummary", "Overall Diary - Summary", &frmMain::mnuDairySummary_Click);
    separator(reports, "mnuSep3");
    mnuInsulinDiary = item(reports, "mnuInsulinDiary", "Insulin Diary", &frmMain::mnuInsulinDiary_Click);
    mnuDailyInsulin = item(reports, "mnuDailyInsulin", "Daily Insulin", &frmMain::mnuDailyInsulin_Click);
    mnuStats = item(reports, "mnuStats", "Stats", &frmMain::mnuStats_Click);
    mnuGlucoseSummary =
        item(reports, "mnuGlucoseSummary", "Glucose Summary", &frmMain::mnuGlucoseSummary_Click);
    mnuGlucoseProfile =
        item(reports, "mnuGlucoseProfile", "Glucose Profile", &frmMain::mnuGlucoseProfile_Click);
    // item accepts only a slot of this class. This action runs a lambda instead, so it is wired by
    // hand, and with no member for it, it can be reached only through its object name.
    QAction* advisor = reports->addAction(QStringLiteral("Ratio Advisor"));
    advisor->setObjectName("mnuRatioAdvisor");
    connect(advisor, &QAction::triggered, this,
            [this] { RunGuarded([&] { runReport(diary::advisor::RatioAdvisorReport); }); });

    QMenu* print = menu("mnuPrntReports", "&Print Reports");
    mnuPrntBasicBloodSugar = item(print, "mnuPrntBasicBloodSugar", "Basic Blood Sugar Data",
                                  &frmMain::mnuPrntBasicBloodSugar_Click);
    mnuPrintDailyAnalysis =
        item(print, "mnuPrintDailyAnalysis", "Daily Analysis", &frmMain::mnuPrintDailyAnalysis_Click);
    separator(print, "mnuSep");
    mnuPrintCurrent =
        item(print, "mnuPrintCurrent", "Currently Displayed Report", &frmMain::mnuPrintCurrent_Click);
    mnuSelCurr = item(print, "mnuSelCurr", "Selected Part of Current Report", &frmMain::mnuSelCurr_Click);
    mnuPrintGlucoseProfile =
        item(print, "mnuPrintGlucoseProfile", "Glucose Profile", &frmMain::mnuPrintGlucoseProfile_Click);
    separator(print, "mnuSepExport");
    mnuExportPdf = item(print, "mnuExportPdf", "Export Report as PDF...", &frmMain::mnuExportPdf_Click);

    QMenu* view = menu("mnuView", "&View");
    mnuGlucoseChart = item(view, "mnuGlucoseChart", "Glucose Chart", &frmMain::mnuGlucoseChart_Click);
    mnuDailyPattern = item(view, "mnuDailyPattern", "Daily Pattern", &frmMain::mnuDailyPattern_Click);
    separator(view, "mnuSepView");
    mnuAllDates = item(view, "mnuAllDates", "All Dates", &frmMain::mnuAllDates_Click);

    // Added after the other menus were filled, but edit still points to the Edit menu, so
    // Preferences lands at its end, below Find Next.
    separator(edit, "mnuSepPreferences");
    mnuPreferences = item(edit, "mnuPreferences", "Preferences...", &frmMain::mnuPreferences_Click,
                          QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // On macOS Qt uses this role, and AboutRole below, to move the item into the application menu.
    mnuPreferences->setMenuRole(QAction::PreferencesRole);
    QMenu* help = menu("mnuHelp", "&Help");
    mnuAbout = item(help, "mnuAbout", "About Glymora", &frmMain::mnuAbout_Click);
    mnuAbout->setMenuRole(QAction::AboutRole);
}

void frmMain::Form_Load(const QString& databasePath) {
    // A path given by the caller wins; only an empty one is worked out from the program's own
    // folder.
    DatabasePath =
        databasePath.isEmpty()
            ? settings::DatabasePathFor(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()))
            : databasePath;
    // Both tests are needed: a path given at start does not count as the setting's, even when it
    // is the same file.
    followsDiarySetting_ = databasePath.isEmpty() && DatabasePath == settings::DeveloperDatabasePath();
    setupPreferences();
    setupWelcome();
    // Read once for both boxes, so that midnight cannot fall between them. A start on 10 March
    // 2024 gives 08/03/2024 to 11/03/2024.
    const QDateTime now = Clock::now();
    txtFrom->setText(values::Format(now.addDays(-2), "dd/mm/yyyy"));
    txtTo->setText(values::Format(now.addDays(1), "dd/mm/yyyy"));
    cboType->setEnabled(false);
    // The first range is read from the box texts, just as Apply does it, so the boxes and the
    // range agree from the start. If the texts gave no range, the default one would cover all
    // data.
    FilterClause = DateRange::FromTexts(txtFrom->text(), txtTo->text()).value_or(DateRange());
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

// Places the bar, the list and the welcome panel by hand, so a new widget in the central area
// needs its place set here too. The bar keeps its height and takes the full width; the list gets
// what is left below it.
void frmMain::Form_Resize() {
    QWidget* inner = centralWidget();
    fraToolBar->setGeometry(0, 0, inner->width(), fraToolBar->height());
    // A minimised window leaves the list at its last place.
    if (isMinimized()) return;
    // In a window lower than the bar the difference is negative, so it is held at 0.
    const int listHeight = std::max(0, inner->height() - fraToolBar->height());
    lstView->setGeometry(0, fraToolBar->height(), inner->width(), listHeight);
    // Null once the panel is no longer wanted. While it is there it must cover the list exactly.
    if (fraWelcome) fraWelcome->setGeometry(lstView->geometry());
}

void frmMain::cmdApply_Click() {
    // An empty box keeps the range there was.
    if (const std::optional<DateRange> range = DateRange::FromTexts(txtFrom->text(), txtTo->text()))
        FilterClause = *range;
    // The old lines belong to the former range. No report is run here, so the user chooses one to
    // fill the list again.
    listModel->clear();
}

void frmMain::cmdClear_Click() {
    // The default range covers the whole diary. The boxes are emptied with it, so an Apply
    // straight afterwards finds no dates and keeps this range.
    FilterClause = {};
    txtFrom->clear();
    txtTo->clear();
    listModel->clear();
}

void frmMain::cmdFrom_Click() {
    ChangeDate(txtFrom);
}

void frmMain::cmdTo_Click() {
    ChangeDate(txtTo);
}

// Changes only the box. FilterClause, and with it the reports, stays as it was until Apply is
// pressed.
void frmMain::ChangeDate(QLineEdit* box) {
    frmCalender calendar(this);
    calendar.setWindowTitle("Double click to select date");
    const QString text = box->text();
    // CDate is called only on text that IsDate accepts; other text goes to the calendar as it
    // stands.
    if (values::IsDate(text))
        calendar.DoCalender(QVariant(values::CDate(text)));
    else
        calendar.DoCalender(QVariant(text));
    ShowCentred(&calendar, this);
    // Closed without a pick (Escape, the close box): the box keeps its date.
    if (calendar.PickedDate.isEmpty()) return;
    box->setText(values::Format(calendar.PickedDate, "dd/mm/yyyy"));
}

void frmMain::mnuExit_Click() {
    close();
}

ReportContext frmMain::reportContext() const {
    return ReportContext{DatabasePath, FilterClause, txtFrom->text(), txtTo->text(), Glucose};
}

void frmMain::runReport(const ReportRun& report) {
    const int before = listModel->count();
    // The line count alone cannot show a clear: a report that removes 40 lines and writes 40 new
    // ones leaves it unchanged. The number of clears tells the two apart.
    const quint64 clears = listModel->clears();
    // Appended to lines that are all the shown reports' own (or to none), the list can be made again.
    const bool follows = before == 0 || (clears == shownClears_ && before == shownCount_);
    // Needs a name to last until the method returns; an unnamed object would be gone at the end of
    // this line.
    const TabListView::EarlyFirstScreen early(*lstView);
    // The same context is stored with the report below, so a later run uses the range it was first
    // made with, not the one then in the filter bar.
    const ReportContext context = reportContext();
    // If the report throws after adding lines, the record below is not updated. Its count then no
    // longer matches the list, so the next report that appends empties the record instead of
    // joining it.
    keepReportOutput(report(context, *listModel));
    // A cleared or empty list now holds this report alone. Lines added to a known list extend the
    // record; lines added to anything else make it useless, so it is emptied.
    if (listModel->clears() != clears || before == 0)
        shownReports_ = {{report, context}};
    else if (follows)
        shownReports_.push_back({report, context});
    else
        shownReports_.clear();
    shownCount_ = listModel->count();
    shownClears_ = listModel->clears();
    const int first = listModel->clears() != clears ? 0 : before;
    // A report that added nothing leaves the selection and the scroll position alone.
    if (first < listModel->count()) {
        lstView->setCurrentLine(first);
        lstView->setTopIndex(first);
    }
}

void frmMain::keepReportOutput(const ReportOutput& output) {
    // Such a report leaves the title and print positions of an earlier one in place. The two are
    // replaced together, so they come from the same report.
    if (!output.setsTitle) return;
    ReportTitle = output.title;
    PrintTabs = output.printTabs;
}
