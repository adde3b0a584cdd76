// Report lines made from recordsets, the list's tab stops, and the line search of Find.
#pragma once

#include "base/ReportList.h"
#include "base/Settings.h"
#include "store/Database.h"

#include <QString>
#include <vector>

// Sets the tab stops (dialog units, each rounded to a whole unit with halves to even) of the
// lines added from now on, with their print positions (twips) and the column heading that
// printed pages repeat.
void SetTabStops(ReportSink& list, const std::vector<double>& stops,
                 const std::vector<double>& printTabs = {}, const QString& heading = {});
// The same stops as a value a line can carry.
SharedStops MakeStops(const std::vector<double>& stops, const std::vector<double>& printTabs = {},
                      const QString& heading = {});

// The lines a long report hands over at once.
inline constexpr size_t LineBlock = 4096;

// Lines on their way to a sink, handed over a block at a time: a long report neither holds all its
// lines nor pays for a call per line.
class LineBatch {
  public:
    explicit LineBatch(ReportSink& sink) : sink_(sink) {}
    void push(ReportLine line) {
        lines_.push_back(std::move(line));
        if (lines_.size() >= LineBlock) flush();
    }
    void flush();
    std::vector<ReportLine>& pending() { return lines_; }

  private:
    ReportSink& sink_;
    std::vector<ReportLine> lines_;
};

// The names of all fields, in field order, joined by tabs; the glucose field, if one is given,
// is named by its unit's heading.
QString FieldNamesLine(const store::Recordset& rs, int glucoseField = -1,
                       GlucoseUnit units = GlucoseUnit::MmolPerL);
// The current row's values joined by tabs: doubles "00.0", dates in the general form, Null "";
// the glucose field, if one is given, in the units.
QString RecordLine(const store::Recordset& rs, int glucoseField = -1,
                   GlucoseUnit units = GlucoseUnit::MmolPerL);
// The first line from start on whose text holds text (case-insensitive); count() when none.
int FindLine(const ReportList& list, const QString& text, int start);
