// The month calendar: layout of the days, month length, month and year moves, and picking a day.
#include "base/Clock.h"
#include "base/Values.h"
#include "calendar/frmCalender.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives one calendar dialog, created afresh for each test, through its public calls and its real
// controls, and reads the result back from the grid, the caption and the public members. A test
// first calls DoCalender with a date, then checks the layout or sends clicks and keys, and last
// looks at PickedDate and the dialog's result. Mouse tests need the window shown and exposed
// first, because click positions come from the laid-out grid. Grid row 0 holds the weekday names
// and rows 1 to 6 hold the weeks.
class CalendarTest : public testing::Test {
  protected:
    // Some tests fix the present time; dropping it here, even after a failed assertion, keeps it
    // from reaching later tests.
    void TearDown() override { Clock::setNow(std::nullopt); }

    QTableWidget* grid() { return dlg.findChild<QTableWidget*>("grdCalender"); }
    QComboBox* months() { return dlg.findChild<QComboBox*>("cboMonth"); }
    QString caption() { return dlg.findChild<QLabel*>("DateCaption")->text(); }
    QString cellText(int row, int column) {
        // A cell without an item reads as empty text, the same as an item with no text, so callers
        // need not tell the two apart.
        QTableWidgetItem* cell = grid()->item(row, column);
        return cell ? cell->text() : QString();
    }
    int weekRowsUsed() {
        int used = 0;
        // Starts below the heading row, which has text in every month, and counts a row once
        // however many days it holds.
        for (int row = 1; row < 7; ++row)
            for (int column = 0; column < 7; ++column)
                if (!cellText(row, column).isEmpty()) {
                    ++used;
                    break;
                }
        return used;
    }

    // Every day of the month sits in the column of its weekday, week by week, and every other
    // day cell is empty.
    void expectMonthLaidOut(int year, int month) {
        const QDate first(year, month, 1);
        // Qt numbers Monday 1 to Sunday 7, so the remainder by 7 turns Sunday into column 0 and
        // leaves Monday to Saturday at 1 to 6.
        const int firstColumn = first.dayOfWeek() % 7; // Sunday first
        for (int row = 1; row < 7; ++row) {
            for (int column = 0; column < 7; ++column) {
                // March 2005 starts on a Tuesday, so firstColumn is 2: row 1 column 2 gives 0 + 2
                // - 2 + 1 = 1, and row 1 column 0 gives -1, which has to be an empty cell.
                const int day = (row - 1) * 7 + column - firstColumn + 1;
                const QString expected =
                    day >= 1 && day <= first.daysInMonth() ? QString::number(day) : QString();
                EXPECT_EQ(cellText(row, column), expected)
                    << month << "/" << year << " row " << row << " column " << column;
            }
        }
    }

    void doubleClickCell(int row, int column) {
        QTableWidgetItem* cell = grid()->item(row, column);
        // A failed ASSERT leaves this helper, not the calling test, so callers still check the
        // outcome themselves.
        ASSERT_NE(cell, nullptr);
        // The rectangle is in viewport coordinates, which is why the mouse events below go to the
        // viewport and not to the table.
        const QPoint centre = grid()->visualItemRect(cell).center();
        // A real double click is a click followed by the double-click event; QTest's double
        // click alone leaves out the first press, which the view needs to know the cell.
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    // Gives the mouse and key tests a known, visible month: the 1st is in row 1 column 2 and the
    // 31st in row 5 column 4.
    void showMarch2005() {
        dlg.DoCalender(values::MakeDate(2005, 3, 5));
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }

    frmCalender dlg;
};

TEST_F(CalendarTest, OpensWithItsControlsAndHeadingRow) {
    EXPECT_EQ(dlg.windowTitle(), "Calender");
    EXPECT_EQ(dlg.findChild<QPushButton*>("PreviousYear")->text(), "Previous Year");
    EXPECT_EQ(dlg.findChild<QPushButton*>("NextYear")->text(), "Next Year");
    EXPECT_EQ(dlg.findChild<QLabel*>("Label1")->text(), "Double click on a date to select");
    ASSERT_NE(grid(), nullptr);
    EXPECT_EQ(grid()->rowCount(), 7);
    EXPECT_EQ(grid()->columnCount(), 7);

    const QStringList names = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(cellText(0, column), names[column]);
        EXPECT_EQ(dlg.DayNames[column], names[column]);
        // Headings are ordinary cells of the grid, so they must not be selectable or they could be
        // taken for days.
        EXPECT_FALSE(grid()->item(0, column)->flags() & Qt::ItemIsSelectable);
    }

    ASSERT_NE(months(), nullptr);
    EXPECT_FALSE(months()->isEditable());
    ASSERT_EQ(months()->count(), 12);
    EXPECT_EQ(months()->itemText(0), "Jan");
    EXPECT_EQ(months()->itemText(11), "Dec");
    // The item data is the month number from 1 to 12, one more than the item's index.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(months()->itemData(i).toInt(), i + 1);
}

TEST_F(CalendarTest, GridShowsEveryCellWithoutScrolling) {
    // July 2005 fills six week rows, so days reach the bottom row of the grid.
    dlg.DoCalender(values::MakeDate(2005, 7, 1));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect visible = grid()->viewport()->rect();
    for (int row = 0; row < 7; ++row)
        for (int column = 0; column < 7; ++column)
            EXPECT_TRUE(visible.contains(grid()->visualItemRect(grid()->item(row, column))))
                << row << "," << column;
}

TEST_F(CalendarTest, DaysFallInTheColumnsOfTheirWeekdays) {
    struct Case {
        int year, month, firstWeekday, rows;
    };
    // firstWeekday counts from Sunday as 1 to Saturday as 7. The row count follows from it:
    // January 2005 has one day in its first week, 28 in the next four and two left over, which
    // makes six rows.
    const Case cases[] = {
        {2005, 5, 1, 5}, // starts on a Sunday
        {2005, 1, 7, 6}, // starts on a Saturday, 31 days
        {2005, 7, 6, 6}, // 31 days from a Friday
        {2015, 2, 1, 4}, // common-year February from a Sunday
        {2004, 2, 1, 5}, // leap-year February from a Sunday
        {2005, 3, 3, 5},
    };
    for (const Case& c : cases) {
        dlg.DoCalender(values::MakeDate(c.year, c.month, 10));
        EXPECT_EQ(dlg.FirstWeekday, c.firstWeekday) << c.month << "/" << c.year;
        EXPECT_EQ(weekRowsUsed(), c.rows) << c.month << "/" << c.year;
        expectMonthLaidOut(c.year, c.month);
    }
    dlg.DoCalender(values::MakeDate(2005, 5, 1));
    EXPECT_EQ(cellText(1, 0), "1");
    dlg.DoCalender(values::MakeDate(2005, 1, 1));
    EXPECT_EQ(cellText(1, 6), "1");
    EXPECT_EQ(cellText(2, 0), "2");
}

TEST_F(CalendarTest, MonthLengthComesFromTheProbe) {
    struct Case {
        int year, month, days;
    };
    // The Februaries cover the century rule as well: 2000 divides by 400 and has 29 days, while
    // 1900 divides by 100 alone and has 28.
    const Case cases[] = {{2004, 2, 29}, {2005, 2, 28}, {2000, 2, 29}, {1900, 2, 28},
                          {2005, 4, 30}, {2005, 1, 31}, {2005, 12, 31}};
    for (const Case& c : cases) {
        dlg.DoCalender(values::MakeDate(c.year, c.month, 1));
        EXPECT_EQ(dlg.DaysInMonth, c.days) << c.month << "/" << c.year;
    }
}

TEST_F(CalendarTest, ShorterMonthAfterLongerLeavesNoStaleDays) {
    dlg.DoCalender(values::MakeDate(2005, 1, 31));
    // January put its 30th and 31st in row 6, and February 2005 ends in row 5 column 1, so the
    // cells after that must be blanked again.
    dlg.DoCalender(values::MakeDate(2005, 2, 1));
    expectMonthLaidOut(2005, 2);
    dlg.DoCalender(values::MakeDate(2005, 10, 31)); // six rows
    dlg.DoCalender(values::MakeDate(2015, 2, 1));   // four rows
    expectMonthLaidOut(2015, 2);
}

TEST_F(CalendarTest, ShowsCaptionMembersAndMonthListOfTheDate) {
    dlg.DoCalender(values::MakeDate(2005, 3, 5, 14, 30));
    EXPECT_EQ(caption(), "March 2005");
    EXPECT_EQ(dlg.ShownDay, 5);
    EXPECT_EQ(dlg.ShownMonth, 3);
    EXPECT_EQ(dlg.ShownYear, 2005);
    EXPECT_EQ(months()->currentIndex(), 2);
    EXPECT_TRUE(dlg.PickedDate.isEmpty());

    // A date given as text is read day first.
    dlg.DoCalender(QString("17/09/2006"));
    EXPECT_EQ(caption(), "September 2006");
    EXPECT_EQ(dlg.ShownDay, 17);
    EXPECT_EQ(months()->currentIndex(), 8);
}

TEST_F(CalendarTest, AnythingButADateShowsThePresentMonth) {
    Clock::setNow(values::MakeDate(2011, 8, 17, 10, 15));
    // The text for 31 February has the form of a date but names no real day, so it must count as
    // no date too.
    const QVariant notDates[] = {QString(""), QString("not a date"), QString("31/02/2005"), QVariant(),
                                 QDateTime()};
    for (const QVariant& date : notDates) {
        // Shows another month first, so a call that merely left the display alone would fail the
        // checks below.
        dlg.DoCalender(values::MakeDate(2005, 3, 5));
        dlg.DoCalender(date);
        EXPECT_EQ(caption(), "August 2011") << date.toString().toStdString();
        EXPECT_EQ(dlg.ShownDay, 17);
        EXPECT_EQ(months()->currentIndex(), 7);
        expectMonthLaidOut(2011, 8);
    }
}

TEST_F(CalendarTest, MonthListAndYearButtonsMoveTheShownMonth) {
    dlg.DoCalender(values::MakeDate(2005, 3, 5));
    // Index 9 is October. Changing the list moves the month at once and keeps the day at 5.
    months()->setCurrentIndex(9);
    EXPECT_EQ(caption(), "October 2005");
    EXPECT_EQ(dlg.ShownMonth, 10);
    EXPECT_EQ(dlg.ShownDay, 5);
    expectMonthLaidOut(2005, 10);

    QTest::mouseClick(dlg.findChild<QPushButton*>("NextYear"), Qt::LeftButton);
    EXPECT_EQ(caption(), "October 2006");
    expectMonthLaidOut(2006, 10);
    EXPECT_EQ(months()->currentIndex(), 9);

    QTest::mouseClick(dlg.findChild<QPushButton*>("PreviousYear"), Qt::LeftButton);
    QTest::mouseClick(dlg.findChild<QPushButton*>("PreviousYear"), Qt::LeftButton);
    EXPECT_EQ(caption(), "October 2004");
    EXPECT_EQ(dlg.ShownYear, 2004);
    expectMonthLaidOut(2004, 10);
}

TEST_F(CalendarTest, DayMissingFromTargetMonthMovesToItsLastDay) {
    Clock::setNow(values::MakeDate(2011, 8, 17)); // a fallback to now would show August 2011

    dlg.DoCalender(values::MakeDate(2005, 1, 31));
    // April has no 31st, so the day drops to 30 instead of running over into May.
    months()->setCurrentIndex(3);
    EXPECT_EQ(caption(), "April 2005");
    EXPECT_EQ(dlg.ShownDay, 30);
    EXPECT_EQ(months()->currentIndex(), 3);
    expectMonthLaidOut(2005, 4);

    dlg.DoCalender(values::MakeDate(2004, 2, 29));
    // 2005 is not a leap year, so 29 February becomes the 28th.
    dlg.NextYear_Click();
    EXPECT_EQ(caption(), "February 2005");
    EXPECT_EQ(dlg.ShownDay, 28);
    EXPECT_EQ(months()->currentIndex(), 1);

    dlg.DoCalender(values::MakeDate(2004, 2, 29));
    dlg.PreviousYear_Click();
    EXPECT_EQ(caption(), "February 2003");
    EXPECT_EQ(dlg.ShownDay, 28);
}

TEST_F(CalendarTest, DoubleClickOnADayPicksItAndEndsTheModalWait) {
    dlg.DoCalender(values::MakeDate(2005, 3, 20));
    // Neither Accepted nor Rejected, so the check below shows that exec gave the value.
    int result = -1;
    // Queued before exec, which blocks until the dialog closes; the lambda then runs inside the
    // dialog's own event loop.
    QTimer::singleShot(0, &dlg, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_EQ(cellText(1, 6), "5");
        doubleClickCell(1, 6);
        if (dlg.isVisible()) dlg.reject(); // keeps a failing test from hanging
    });
    result = dlg.exec();
    EXPECT_EQ(result, QDialog::Accepted);
    // The picked text has a space before the month and the year; values::Format must still read it
    // as a date, as checked below.
    EXPECT_EQ(dlg.PickedDate, "5/ 3/ 2005");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(values::Format(dlg.PickedDate, "dd/mm/yyyy"), "05/03/2005");
}

TEST_F(CalendarTest, DoubleClickOnEmptyCellOrHeadingDoesNothing) {
    showMarch2005();
    ASSERT_EQ(cellText(1, 0), ""); // March 2005 starts on a Tuesday
    doubleClickCell(1, 0);
    // Row 6 column 6 would be day 40 of March, so it is blank like the cell before the 1st.
    doubleClickCell(6, 6);
    doubleClickCell(0, 3);
    EXPECT_TRUE(dlg.PickedDate.isEmpty());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(CalendarTest, EnterPicksTheSelectedDayAndEscapePicksNothing) {
    showMarch2005();
    grid()->setFocus();
    grid()->setCurrentCell(3, 2); // Tuesday 15th
    ASSERT_EQ(cellText(3, 2), "15");
    QTest::keyClick(grid(), Qt::Key_Return);
    EXPECT_EQ(dlg.PickedDate, "15/ 3/ 2005");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // The first dialog is closed and already holds a pick, so Escape is tried on a new one.
    frmCalender other;
    other.DoCalender(values::MakeDate(2005, 3, 5));
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    auto* otherGrid = other.findChild<QTableWidget*>("grdCalender");
    otherGrid->setFocus();
    // This cell holds the 8th, so a valid day is current and Escape must still leave PickedDate
    // empty.
    otherGrid->setCurrentCell(2, 2);
    QTest::keyClick(otherGrid, Qt::Key_Escape);
    EXPECT_TRUE(other.PickedDate.isEmpty());
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(other.result(), QDialog::Rejected);
}

TEST_F(CalendarTest, ClosingTheWindowLeavesNoPick) {
    showMarch2005();
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.PickedDate.isEmpty());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

} // namespace
