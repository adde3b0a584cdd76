// A range of whole days as every report, export, classification and delete takes it: from 00:00
// of its first day up to, not including, 00:00 of the day after its last. Made once from the
// filter bar's two boxes or from --from/--to, bound as parameters, and printed by one function.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

class DateRange {
  public:
    // All data: no bound at either end.
    DateRange() = default;
    // From first up to, not including, end ("--to is the first day left out").
    DateRange(const QDate& first, const QDate& end) : first_(first), end_(end) {}

    // The range of two date texts as the boxes and the command line hold them ("05/03/2004"):
    // none when either text is not a date.
    static std::optional<DateRange> FromTexts(const QString& fromText, const QString& toText);

    bool all() const { return !first_.isValid(); }
    // A bounded range without a day in it (end on or before first).
    bool empty() const { return !all() && end_ <= first_; }
    QDate first() const { return first_; }
    QDate end() const { return end_; }
    QDate last() const { return end_.addDays(-1); }
    qint64 days() const { return all() ? 0 : first_.daysTo(end_); }

    // 00:00 of the first day and of the day after the last, as wall-clock date values to bind:
    // a time is in the range when start() <= time < stop().
    QDateTime start() const;
    QDateTime stop() const;

    bool operator==(const DateRange&) const = default;

  private:
    QDate first_;
    QDate end_;
};

// "24/12/2023 to 30/12/2023" (the first and the last day in it), "24/12/2023" for one day, or
// "all dates".
QString RangeText(const DateRange& range);
// "7 days", "1 day".
QString DaysText(qint64 days);
