// Types proposed for unclassified readings (imports have none) from their times relative to the
// logged meals, and storing the proposal.
#pragma once

#include "base/DateRange.h"
#include "base/Settings.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace diary {

// The type each reading's time proposes, readings and meals each in time order; 0
// (Unclassified) where no rule holds. In the order they are tried:
//   - 0 to 30 minutes before a meal: Meal;
//   - 1.5 hours to under 2.5 hours after the latest meal: Meal + 2;
//   - 2.5 to 3.5 hours after it: Meal + 3;
//   - the first reading of a day, before that day's first meal: Getting Up;
//   - the last reading of a day, over 3.5 hours after that day's last meal: Pre Bed.
std::vector<int> ProposeTypes(const std::vector<QDateTime>& readings, const std::vector<QDateTime>& meals);

struct Proposal {
    qint32 reading = 0; // BloodSugerNo
    QDateTime when;
    std::optional<double> mmol;
    int type = 0; // the proposed reading type
};

// The unclassified readings of the range that a rule gives a type, in time
// order. Every reading of a day counts for its first and last, whatever its type.
std::vector<Proposal> ProposeClassification(const QString& databasePath, const DateRange& range);

// Stores the proposed types in one transaction; a reading classified since the proposal keeps
// its type. Returns the readings changed.
int StoreClassification(const QString& databasePath, const std::vector<Proposal>& proposals);

// "05/03/2004 07:40", the level "5.1" (or "92" in mg/dL) and the type's name, joined by tabs.
QString ProposalLine(const Proposal& proposal, GlucoseUnit units = GlucoseUnit::MmolPerL);
// What is said when the range gives nothing to classify; range as RangeText gives it.
QString NothingToClassifyMessage(const QString& range);
// "4 readings classified (05/03/2004 to 06/03/2004)"
QString ClassifiedMessage(int count, const QString& range);

} // namespace diary
