/*
 * Writes a date range as the text of a query condition and reads the same two texts back out of
 * it, so a message can name the range from the clause alone; the dates stay text and are not
 * parsed here.
 */
#include "base/FilterClause.h"

#include <QRegularExpression>
#include <QStringList>
#include <stdexcept>

QString BuildFilterClause(const QString& fromText, const QString& toText) {
    if (fromText.isEmpty() || toText.isEmpty()) return {};
    return QStringLiteral("where When > Cdate('") + fromText + QStringLiteral("') and When < Cdate('") +
           toText + QStringLiteral("')");
}

std::optional<FilterDates> ReadFilterClause(const QString& filterClause) {
    if (filterClause.isEmpty()) return std::nullopt;
    static const QRegularExpression cdate(QStringLiteral("Cdate\\('([^']*)'\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList dates;
    for (auto it = cdate.globalMatch(filterClause); it.hasNext();)
        dates << it.next().captured(1);
    // Matches come in text order, the start first and the end second; one date or three are
    // refused.
    if (dates.size() != 2) throw std::runtime_error("The filter range could not be read.");
    return FilterDates{dates[0], dates[1]};
}

QString FilterRangeText(const QString& filterClause) {
    const std::optional<FilterDates> dates = ReadFilterClause(filterClause);
    return dates ? dates->from + QStringLiteral(" to ") + dates->to : QStringLiteral("all dates");
}
