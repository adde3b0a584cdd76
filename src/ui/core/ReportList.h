// The list a report writes into: lines with their style, and tab stops in dialog units.
// The window's list model and the command line each implement it.
#pragma once

#include "ui/core/LineStyle.h"

#include <QString>
#include <vector>

struct ReportLine {
    QString text;
    LineStyles style = {};
    // A number the list keeps for its owner (the food or meal a line shows); never printed.
    qint32 itemData = 0;
};

class ReportList {
public:
    virtual ~ReportList() = default;
    virtual void clear() = 0;
    virtual void addLine(const QString& text, LineStyles style = {}) = 0;
    // Bulk append; reports use it so a long report fills in one step.
    virtual void addLines(std::vector<ReportLine> lines) = 0;
    virtual int count() const = 0;
    virtual QString text(int index) const = 0;
    virtual LineStyles style(int index) const = 0;
    virtual qint32 itemData(int index) const = 0;
    virtual void setTabStops(const std::vector<int>& stops) = 0;
    virtual bool isSelected(int /*index*/) const { return false; }
};
