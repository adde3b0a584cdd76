// The list a report writes into: lines with their style and their column stops. The window's
// list model, the command line's output and the tests' store each implement it.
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

// What a report writes. Lines may go out as they are added (the command line prints them), so a
// report never reads back what it wrote.
class ReportSink {
  public:
    virtual ~ReportSink() = default;
    virtual void clear() = 0;
    virtual void addLine(const QString& text, LineStyles style = {}) = 0;
    // Appends in bulk; a long report hands its lines over a block at a time.
    virtual void addLines(std::vector<ReportLine> lines) = 0;
    // The stops of the lines added from now on; lines already there keep theirs.
    virtual void setStops(SharedStops stops) = 0;
    void setTabStops(const std::vector<int>& stops) {
        setStops(std::make_shared<const ColumnStops>(ColumnStops{stops, {}, {}}));
    }
};

// A sink that keeps its lines, so they can be found, selected and printed.
class ReportList : public ReportSink {
  public:
    virtual int count() const = 0;
    virtual QString text(int index) const = 0;
    virtual LineStyles style(int index) const = 0;
    virtual qint32 itemData(int index) const = 0;
    // None: the line has no stops of its own.
    virtual SharedStops stops(int index) const = 0;
    virtual bool keepWithNext(int index) const = 0;
    virtual bool isSelected(int /*index*/) const { return false; }
    ReportLine line(int index) const;
};

// A list that keeps its lines in memory as they were given, for the worksheet and the tests.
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
    void setStops(SharedStops stops) override { stops_ = std::move(stops); }
    int count() const override { return int(lines_.size()); }
    QString text(int index) const override { return at(index).text; }
    LineStyles style(int index) const override { return at(index).style; }
    qint32 itemData(int index) const override { return at(index).itemData; }
    SharedStops stops(int index) const override { return at(index).stops; }
    bool keepWithNext(int index) const override { return at(index).keepWithNext; }
    const std::vector<ReportLine>& lines() const { return lines_; }
    const std::vector<int>& tabStops() const {
        static const std::vector<int> none;
        return stops_ ? stops_->list : none;
    }

  private:
    const ReportLine& at(int index) const { return lines_.at(size_t(index)); }
    std::vector<ReportLine> lines_;
    SharedStops stops_;
};

inline ReportLine ReportList::line(int index) const {
    return {text(index), style(index), itemData(index), stops(index), keepWithNext(index)};
}
