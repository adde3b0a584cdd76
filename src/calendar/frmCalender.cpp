/*
 * Shows one month as a grid of days and hands back the chosen day as text. The constructor builds
 * the controls and Form_Load the empty cells; DoCalender then sets the shown day, month and year,
 * works out the first weekday and the month's length, and has FillDays write the numbers. The
 * month list and the year buttons change the shown values and come back to DoCalender through
 * ShowMonthKeepingDay. A double click and Enter share one handler, which fills PickedDate and
 * closes the dialog.
 */
#include "calendar/frmCalender.h"

#include "base/Clock.h"
#include "base/Values.h"
#include "ui/widgets/Twips.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QSignalBlocker>

namespace {

// One heading row and six weeks. A month of 31 days starting on a Saturday needs 6 + 31 = 37 of
// the 42 day cells, so every month fits.
constexpr int GridRows = 7;
constexpr int GridColumns = 7;

// Day, month and year texts the way the date pickers hand them round: " 5/ 3/ 2005".
QString DayMonthYear(const QString& day, qint16 month, qint16 year) {
    // values::Str puts a blank where a minus sign would go, hence the gaps before month and year.
    // The day comes as text so that callers choose its form.
    return day + "/" + values::Str(month) + "/" + values::Str(year);
}

} // namespace

frmCalender::frmCalender(QWidget* parent) : QDialog(parent) {
    setObjectName("frmCalender");
    setWindowTitle("Calender");
    setFixedSize(twips::toPixels(4215), twips::toPixels(2775));

    DateCaption = new QLabel(this);
    DateCaption->setObjectName("DateCaption");

    grdCalender = new QTableWidget(GridRows, GridColumns, this);
    grdCalender->setObjectName("grdCalender");

    cboMonth = new QComboBox(this);
    cboMonth->setObjectName("cboMonth");
    cboMonth->setEditable(false);
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        cboMonth->addItem(months[i], i + 1);

    PreviousYear = new QPushButton("Previous Year", this);
    PreviousYear->setObjectName("PreviousYear");

    NextYear = new QPushButton("Next Year", this);
    NextYear->setObjectName("NextYear");

    Label1 = new QLabel("Double click on a date to select", this);
    Label1->setObjectName("Label1");

    twips::place({
        {DateCaption, 120, 120, 1425, 225},
        {grdCalender, 120, 360, 3975, 1695},
        {cboMonth, 120, 2160, 1575, 315},
        {PreviousYear, 1800, 2160, 1215, 315},
        {NextYear, 3120, 2160, 975, 315},
        {Label1, 120, 2520, 3975, 195},
    });
    // The hint is centred under the grid across the whole width, so it is never cut.
    Label1->setAlignment(Qt::AlignCenter);
    Label1->resize(Label1->width(), std::max(Label1->height(), Label1->sizeHint().height()));

    // Enter belongs to the day grid here, not to whichever button last had the focus.
    PreviousYear->setAutoDefault(false);
    NextYear->setAutoDefault(false);

    // Connected after the months are added, because the first addItem moves the current index from
    // -1 to 0 and would call cboMonth_Click before there are any cells.
    connect(cboMonth, &QComboBox::currentIndexChanged, this, &frmCalender::cboMonth_Click);
    connect(PreviousYear, &QPushButton::clicked, this, &frmCalender::PreviousYear_Click);
    connect(NextYear, &QPushButton::clicked, this, &frmCalender::NextYear_Click);
    connect(grdCalender, &QTableWidget::cellDoubleClicked, this, &frmCalender::grdCalender_DblClick);
    grdCalender->installEventFilter(this);

    // Needs the grid to exist, so it comes last. It leaves the day cells empty; DoCalender fills
    // them.
    Form_Load();
}

void frmCalender::Form_Load() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }

    // Sunday comes first to agree with FirstWeekday, where 1 is Sunday; FillDays turns that number
    // directly into a column.
    DayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

    QTableWidget* grid = grdCalender;
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab moves on to the next control instead of walking through the cells.
    grid->setTabKeyNavigation(false);
    // Seven rows and columns share the place given, however small the font leaves it.
    for (QHeaderView* header : {grid->horizontalHeader(), grid->verticalHeader()}) {
        // Without this the style's own minimum could keep the sections wider or taller than their
        // share and push the last ones out of view.
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Stretch);
    }

    QFont headingFont = grid->font();
    headingFont.setBold(true);
    for (int row = 0; row < GridRows; ++row) {
        for (int column = 0; column < GridColumns; ++column) {
            auto* cell = new QTableWidgetItem;
            cell->setTextAlignment(Qt::AlignCenter);
            if (row == 0) {
                // The heading row looks like a header and cannot be picked.
                cell->setText(DayNames[column]);
                cell->setFlags(Qt::ItemIsEnabled);
                cell->setFont(headingFont);
                cell->setBackground(grid->palette().button());
                cell->setForeground(grid->palette().buttonText());
            } else {
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            }
            // The grid owns the item from here on. FillDays uses the items without a null check,
            // so each cell must get one.
            grid->setItem(row, column, cell);
        }
    }
}

// Counts up from 27 until a day no longer reads as a date: for April 30 passes, 31 fails, and 30
// is returned. If even the 27th fails, as with an unreadable year, the result is 26.
qint16 frmCalender::ProbeMonthLength(qint16 month, qint16 year) {
    int day = 27;
    while (day <= 32 && values::IsDate(DayMonthYear(values::Str(day), month, year)))
        ++day;
    return qint16(day - 1);
}

void frmCalender::DoCalender(const QVariant& date) {
    QDateTime shown;
    if (date.metaType().id() == QMetaType::QDateTime) {
        shown = date.toDateTime();
    } else if (date.metaType().id() == QMetaType::QDate) {
        shown = values::MakeDate(date.toDate());
    } else if (date.metaType().id() == QMetaType::QString && values::IsDate(date.toString())) {
        shown = values::CDate(date.toString());
    }
    // Catches other types, unreadable text and invalid dates alike.
    if (!shown.isValid()) shown = Clock::now();

    ShownMonth = qint16(shown.date().month());
    ShownYear = qint16(shown.date().year());
    ShownDay = qint16(shown.date().day());

    // Writes the first of the month in full, as 01/03/2005, before it is read back for its
    // weekday.
    const QString first = values::Format(DayMonthYear("1", ShownMonth, ShownYear), "dd/mm/yyyy");
    FirstWeekday = qint16(values::Weekday(values::CDate(first).date()));

    DateCaption->setText(values::Format(shown, "mmmm yyyy"));

    // FillDays reads ShownMonth, ShownYear, FirstWeekday and DaysInMonth, so all four must be set
    // before it runs.
    DaysInMonth = ProbeMonthLength(ShownMonth, ShownYear);
    FillDays();

    // The list follows the shown month without drawing it a second time.
    const QSignalBlocker quiet(cboMonth);
    cboMonth->setCurrentIndex(ShownMonth - 1);
}

void frmCalender::FillDays() {
    // Each day cell is reset first, as the month shown before may have used other cells and left
    // today's mark on one. The heading row is not touched.
    for (int row = 1; row < GridRows; ++row)
        for (int column = 0; column < GridColumns; ++column) {
            QTableWidgetItem* cell = grdCalender->item(row, column);
            cell->setText({});
            cell->setFont(grdCalender->font());
            // An empty value removes the background, so the cell goes back to the grid's own
            // colour.
            cell->setData(Qt::BackgroundRole, {});
            cell->setToolTip({});
        }

    // Today stands out, bold on the highlight's colour, when its month is shown.
    const QDate today = Clock::now().date();
    // Zero matches no day, so nothing is marked in other months.
    const int todayShown = today.month() == ShownMonth && today.year() == ShownYear ? today.day() : 0;
    // 1 March 2005 was a Tuesday, so FirstWeekday is 3 and the 1st goes into column 2 of the first
    // week.
    int column = FirstWeekday - 1;
    int row = 1;
    for (int day = 1; day <= DaysInMonth && row < GridRows; ++day) {
        QTableWidgetItem* cell = grdCalender->item(row, column);
        cell->setText(QString::number(day));
        if (day == todayShown) {
            QFont bold = grdCalender->font();
            bold.setBold(true);
            cell->setFont(bold);
            cell->setBackground(grdCalender->palette().color(QPalette::Highlight).lighter(170));
            cell->setToolTip(QStringLiteral("Today"));
        }
        if (column + 1 == GridColumns) {
            column = 0;
            ++row;
        } else {
            ++column;
        }
    }
}

void frmCalender::ShowMonthKeepingDay() {
    // A day past the end of the target month moves to its last day rather than losing the
    // user's month and year to the present one.
    if (ShownMonth >= 1 && ShownMonth <= 12) {
        const qint16 last = ProbeMonthLength(ShownMonth, ShownYear);
        // A result under 28 means that the probe failed and not that the month is short, so the
        // day is left alone. Otherwise the 31st moved into April becomes the 30th.
        if (last >= 28 && ShownDay > last) ShownDay = last;
    }
    DoCalender(DayMonthYear(values::Str(ShownDay), ShownMonth, ShownYear));
}

void frmCalender::cboMonth_Click() {
    const QVariant month = cboMonth->currentData();
    // Without a current entry there is no month to show.
    if (!month.isValid()) return;
    ShownMonth = qint16(month.toInt());
    ShowMonthKeepingDay();
}

void frmCalender::PreviousYear_Click() {
    ShownYear = qint16(ShownYear - 1);
    ShowMonthKeepingDay();
}

void frmCalender::NextYear_Click() {
    ShownYear = qint16(ShownYear + 1);
    ShowMonthKeepingDay();
}

void frmCalender::grdCalender_DblClick() {
    // Takes the current cell and not the clicked one from the signal, so that Enter, which has no
    // click, can use the same code.
    const int row = grdCalender->currentRow();
    const int column = grdCalender->currentColumn();
    // Row 0 holds the weekday names, and -1 means there is no current cell.
    if (row < 1 || column < 0) return;
    QTableWidgetItem* cell = grdCalender->item(row, column);
    // Cells before the first and after the last day have no text and cannot be picked.
    if (!cell || cell->text().isEmpty() || !cell->isSelected()) return;
    // Set before done, so the pick is in place when the dialog reports that it was accepted.
    PickedDate = DayMonthYear(cell->text(), ShownMonth, ShownYear);
    done(QDialog::Accepted);
}

bool frmCalender::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grdCalender && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            grdCalender_DblClick();
            // The key is used up here even if no day was picked, so it does not go on to the grid
            // or the dialog.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
