// View > "Daily Pattern": the readings of the filter range by time of day, with the hourly
// median and the 25-75 and 5-95 percentile bands over the target band, the readings in the
// clinical colours of their glucose bands.
#pragma once

#include "chart/ChartDialog.h"
#include "diary/ReadingSeries.h"
#include "report/Report.h"

namespace chart {
class PlotMarks;
}

class frmDailyPattern : public ChartDialog {
    Q_OBJECT
  public:
    explicit frmDailyPattern(const ReportContext& context, QWidget* parent = nullptr);
    const std::vector<diary::HourStats>& hours() const { return pattern_.hours; }
    qsizetype readingCount() const { return pattern_.readings; }
    const chart::PlotMarks* points() const { return points_; }

  private:
    diary::DailyPattern pattern_;
    chart::PlotMarks* points_ = nullptr;
};
