// The month calendar: one month as a grid of days, Sunday first, from which a day is picked by
// a double click (or Enter); the pick is left in PickedDate as day/month/year text.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QTableWidget>
#include <QVariant>
#include <array>

class frmCalender : public QDialog {
    Q_OBJECT
  public:
    explicit frmCalender(QWidget* parent = nullptr);

    // Shows the month of date: a QDateTime, or a text that reads as a date; anything else shows
    // the present month.
    void DoCalender(const QVariant& date);

    // "5/ 3/ 2005" for day 5 of March 2005; empty until a day is picked.
    QString PickedDate;

    qint16 ShownDay = 0;
    qint16 ShownMonth = 0;
    qint16 ShownYear = 0;
    qint16 FirstWeekday = 0; // 1 = Sunday ... 7 = Saturday
    qint16 DaysInMonth = 0;
    std::array<QString, 7> DayNames;

    // Controls.
    QLabel* DateCaption = nullptr;
    QTableWidget* grdCalender = nullptr;
    QComboBox* cboMonth = nullptr;
    QPushButton* PreviousYear = nullptr;
    QPushButton* NextYear = nullptr;
    QLabel* Label1 = nullptr;

  public slots:
    void Form_Load();
    void cboMonth_Click();
    void PreviousYear_Click();
    void NextYear_Click();
    void grdCalender_DblClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Day count of a month found by probing which day texts read as dates.
    static qint16 ProbeMonthLength(qint16 month, qint16 year);
    // Redraws ShownMonth of ShownYear, with the day moved back to the month's last day when the
    // month is shorter (the 31st into April, 29 February into a common year).
    void ShowMonthKeepingDay();
    void FillDays();
};
