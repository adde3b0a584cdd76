// View > "Glucose Chart": the readings of the filter range against time, over the target band,
// in the clinical colours of their glucose bands, with the meals' carbohydrate and the insulin
// doses marked along the time axis.
#pragma once

#include "chart/ChartDialog.h"
#include "diary/ReadingSeries.h"
#include "report/Report.h"

namespace chart {
class PlotMarks;
}

class frmGlucoseChart : public ChartDialog {
    Q_OBJECT
  public:
    explicit frmGlucoseChart(const ReportContext& context, QWidget* parent = nullptr);
    const std::vector<diary::ChartReading>& readings() const { return readings_; }
    const chart::PlotMarks* points() const { return points_; }
    const chart::PlotMarks* meals() const { return meals_; }

  private:
    std::vector<diary::ChartReading> readings_;
    chart::PlotMarks* points_ = nullptr;
    chart::PlotMarks* meals_ = nullptr;
};
