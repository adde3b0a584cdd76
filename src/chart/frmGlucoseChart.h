// View > "Glucose Chart": the readings against time, over the target band, in the clinical
// colours of their glucose bands, with the meals' carbohydrate and the insulin doses marked along
// the time axis. It opens on the filter range and zooms and pans over the whole diary: a window
// of a week or less shows each reading, meal and dose; a wider one a band per day and each day's
// totals.
#pragma once

#include "chart/ChartDialog.h"
#include "chart/ChartParts.h"
#include "diary/ReadingSeries.h"
#include "report/Report.h"

#include <optional>

class QAbstractAxis;
class QCategoryAxis;
class QKeyEvent;

class frmGlucoseChart : public ChartDialog {
    Q_OBJECT
  public:
    explicit frmGlucoseChart(const ReportContext& context, QWidget* parent = nullptr);

    // The widest window that shows each reading; wider ones show the days.
    static constexpr int FineDays = 7;

    // The window, as wall-clock date values; it is kept inside the diary's readings (or the
    // filter range) and between two hours and all of them.
    QDateTime viewStart() const;
    QDateTime viewEnd() const;
    void setView(const QDateTime& from, const QDateTime& to);
    // factor < 1 zooms in, about the place at a share of the window's width (its middle).
    void zoom(double factor, double at = 0.5);
    // By a share of the window's width: negative is earlier.
    void pan(double fraction);
    // The window of the buttons: days wide about its middle; 0 for all the readings.
    void showDays(int days);
    // The window moved to the first or the last reading, its width kept.
    void showFirst();
    void showLast();

    // The time axis's ticks between two wall-clock times: at most `most`, on round times.
    struct Tick {
        QDateTime when;
        QString label;
    };
    static std::vector<Tick> TicksOf(const QDateTime& from, const QDateTime& to, int most);

    // True when the window shows a band per day rather than each reading.
    bool showsDays() const { return coarse_; }
    // The readings in the window; none while it shows days.
    std::vector<diary::ChartReading> readingsInView() const;
    // What the window covers: its readings, one by one or in its days.
    qsizetype readingCount() const;

    const chart::PlotMarks* points() const { return points_; }
    const chart::PlotMarks* meals() const { return events_; }
    const chart::DayBands* bands() const { return bands_; }

    QPushButton* cmdDay = nullptr;
    QPushButton* cmdWeek = nullptr;
    QPushButton* cmdTwoWeeks = nullptr;
    QPushButton* cmdThreeMonths = nullptr;
    QPushButton* cmdAll = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Window positions are the x axis's: milliseconds of the local instant (AxisPosition).
    void moveTo(qint64 from, qint64 to);
    bool key(QKeyEvent* event);
    void loadWindow();
    void loadDays();
    void raiseTop(double highest);
    void retick();
    void retitle();

    ReportContext context_;
    std::optional<diary::TimeSpan> span_;
    qint64 extentFrom_ = 0, extentTo_ = 0;
    qint64 from_ = 0, to_ = 0;
    bool coarse_ = false;
    bool shownOnce_ = false;

    // Read for the window with a margin either side, again when the window leaves it.
    std::optional<DateRange> loaded_;
    std::vector<diary::ChartReading> readings_;
    std::vector<chart::PlotMarks::Mark> eventMarks_;
    // Read once, at the first window wider than FineDays.
    std::optional<std::vector<diary::DaySummary>> days_;
    std::vector<chart::PlotMarks::Mark> dayMarks_;

    QCategoryAxis* x_ = nullptr;
    QAbstractAxis* y_ = nullptr;
    double top_ = 0;
    chart::PlotMarks* points_ = nullptr;
    chart::PlotMarks* events_ = nullptr;
    chart::DayBands* bands_ = nullptr;

    bool dragging_ = false;
    qreal dragX_ = 0;
    qint64 dragFrom_ = 0, dragTo_ = 0;
};
