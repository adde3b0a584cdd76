// The list a report writes into: lines with their style and their column stops. The window's
// list model and the command line each implement it.
#pragma once

#include "base/LineStyle.h"

#include <QString>
#include <memory>
#include <vector>

// Where a line's columns start. On screen column i + 1 starts at list[i] dialog units (column 0
// at the left edge); on paper column i starts at print[i] twips (none: the job's positions).
// A heading, when set, is the column heading printed again at the top of every later page.
struct ColumnStops {
    std::vector<int> list;
    std::vector<double> print;
    QString heading;
};
using SharedStops = std::shared_ptr<const ColumnStops>;

struct ReportLine {
    QString text;
    LineStyles style = {};
    // A number the list keeps for its owner (the food or meal a line shows); never printed.
    qint32 itemData = 0;
    // The stops the line was written with; none takes the list's stops as the line is added.
    SharedStops stops = {};
    // A printed page never ends right after this line (a day's totals stay with its meals).
    bool keepWithNext = false;
};

class ReportList {
  public:
    virtual ~ReportList() = default;
    virtual void clear() = 0;
    virtual void addLine(const QString& text, LineStyles style = {}) = 0;
    // Bulk append; reports use it so a long report fills in one step.
    virtual void addLines(std::vector<ReportLine> lines) = 0;
    virtual int count() const = 0;
    virtual const ReportLine& line(int index) const = 0;
    QString text(int index) const { return line(index).text; }
    LineStyles style(int index) const { return line(index).style; }
    qint32 itemData(int index) const { return line(index).itemData; }
    // The stops of the lines added from now on; lines already there keep theirs.
    virtual void setStops(SharedStops stops) = 0;
    void setTabStops(const std::vector<int>& stops) {
        setStops(std::make_shared<const ColumnStops>(ColumnStops{stops, {}, {}}));
    }
    virtual bool isSelected(int /*index*/) const { return false; }
};

// A list that keeps its lines in memory, for the command line and the tests.
class LineStore : public ReportList {
  public:
    void clear() override { lines_.clear(); }
    void addLine(const QString& text, LineStyles style = {}) override {
        lines_.push_back({text, style, 0, stops_});
    }
    void addLines(std::vector<ReportLine> lines) override {
        for (ReportLine& l : lines) {
            if (!l.stops) l.stops = stops_;
            lines_.push_back(std::move(l));
        }
    }
    int count() const override { return int(lines_.size()); }
    const ReportLine& line(int index) const override { return lines_.at(size_t(index)); }
    void setStops(SharedStops stops) override { stops_ = std::move(stops); }
    const std::vector<int>& tabStops() const {
        static const std::vector<int> none;
        return stops_ ? stops_->list : none;
    }

  private:
    std::vector<ReportLine> lines_;
    SharedStops stops_;
};
