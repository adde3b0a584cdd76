// The list a report writes into: lines with a 32-bit style code, and tab stops in dialog units.
// The window's list model and the command line each implement it.
#pragma once

#include <QString>
#include <vector>

struct ReportLine {
    QString text;
    qint32 style = 0;
};

class ReportList {
public:
    virtual ~ReportList() = default;
    virtual void clear() = 0;
    virtual void addLine(const QString& text, qint32 style = 0) = 0;
    // Bulk append; reports use it so a long report fills in one step.
    virtual void addLines(std::vector<ReportLine> lines) = 0;
    virtual int count() const = 0;
    virtual QString text(int index) const = 0;
    virtual qint32 style(int index) const = 0;
    virtual void setTabStops(const std::vector<int>& stops) = 0;
    virtual bool isSelected(int /*index*/) const { return false; }
};
