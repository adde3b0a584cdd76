// View > "Daily Pattern": the readings of the filter range by time of day, with the hourly
// median and the 25-75 and 5-95 percentile bands over the target band.
#pragma once

#include "chart/ChartDialog.h"
#include "diary/ReadingSeries.h"
#include "report/Report.h"

class frmDailyPattern : public ChartDialog {
    Q_OBJECT
  public:
    explicit frmDailyPattern(const ReportContext& context, QWidget* parent = nullptr);
    const std::vector<diary::HourStats>& hours() const { return hours_; }

  private:
    std::vector<diary::ChartReading> readings_;
    std::vector<diary::HourStats> hours_;
};
