/*
 * Puts a report's date range into words for its title and into the recordset it reads. When the
 * range covers all dates, the rows come from an unfiltered query. Otherwise start and stop are
 * bound as parameters, start included and stop excluded.
 */
#include "report/Report.h"

#include "base/Clock.h"
#include "base/Values.h"
#include "store/Database.h"

QString DateRangeLine(const ReportContext& context) {
    if (context.range.all()) return QStringLiteral("All dates");
    return QStringLiteral("From ") + RangeText(context.range);
}

std::unique_ptr<store::Recordset> OpenInRange(store::Database& db, const QString& query,
                                              const DateRange& range, store::Cursor cursor) {
    if (range.all()) return db.openRecordset(query, cursor);
    // The query goes in as a name after "from", so it must be a table or saved query with a When
    // column, not a Select text.
    return db.openRecordset(QStringLiteral("Select * from ") + query +
                                QStringLiteral(" where When >= ? and When < ?"),
                            {range.start(), range.stop()}, cursor);
}

std::unique_ptr<store::Recordset> OpenReadingsLatestFirst(store::Database& db, const DateRange& range) {
    // ExcelHistory's columns, in the reverse of its order (time, then the row key it does not show).
    const QString select = QStringLiteral(
        "Select b.BloodSugerLevel as Mmol, b.ReadingTime as [When], t.[Text] as [Type], b.Comment as Comment "
        "from BloodSugarLevels as b left join BloodSugarReadingTypes as t on t.[Type] = b.ReadingType");
    // The row key settles the order of readings with equal times. This part must follow any where
    // clause.
    const QString latest = QStringLiteral(" order by b.ReadingTime desc, b.BloodSugerNo desc");
    if (range.all()) return db.openRecordset(select + latest, store::Cursor::ForwardOnly);
    return db.openRecordset(select + QStringLiteral(" where b.ReadingTime >= ? and b.ReadingTime < ?") +
                                latest,
                            {range.start(), range.stop()}, store::Cursor::ForwardOnly);
}

QString TitleBlock(const QString& heading, const ReportContext& context) {
    const QString br = QStringLiteral("\r\n");
    return heading + br + context.databasePath + br + DateRangeLine(context) + br +
           QStringLiteral("Printed - ") +
           values::Format(Clock::now(), QStringLiteral("dddd dd mmmm yyyy hh:mm")) + br + br;
}
