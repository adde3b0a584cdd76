/*
 * Builds a range of whole days from two date texts and turns it back into bounds to bind or text
 * to print.
 */
#include "base/DateRange.h"

#include "base/Dates.h"
#include "base/Values.h"

std::optional<DateRange> DateRange::FromTexts(const QString& fromText, const QString& toText) {
    const std::optional<QDateTime> from = values::ParseDate(fromText);
    const std::optional<QDateTime> to = values::ParseDate(toText);
    if (!from || !to) return std::nullopt;
    // Only the days are kept, so a time of day in either text has no effect.
    return DateRange(from->date(), to->date());
}

QDateTime DateRange::start() const {
    return values::MakeDate(first_);
}

QDateTime DateRange::stop() const {
    return values::MakeDate(end_);
}

QString RangeText(const DateRange& range) {
    if (range.all()) return QStringLiteral("all dates");
    const QString day = QStringLiteral("dd/mm/yyyy");
    const QString first = values::Format(range.start(), day);
    if (range.days() == 1) return first;
    // The end day itself is outside: 24/12/2023 up to 31/12/2023 prints "24/12/2023 to
    // 30/12/2023".
    return first + QStringLiteral(" to ") + values::Format(values::MakeDate(range.last()), day);
}

QString DaysText(qint64 days) {
    return days == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(days);
}
