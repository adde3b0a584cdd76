// View > "Glucose Chart": the readings of the filter range against time, over the target band,
// coloured by level as the basic listing colours its lines.
#pragma once

#include "chart/ChartDialog.h"
#include "diary/ReadingSeries.h"
#include "report/Report.h"

class frmGlucoseChart : public ChartDialog {
    Q_OBJECT
  public:
    explicit frmGlucoseChart(const ReportContext& context, QWidget* parent = nullptr);
    const std::vector<diary::ChartReading>& readings() const { return readings_; }

  private:
    std::vector<diary::ChartReading> readings_;
};
