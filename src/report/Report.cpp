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
    return db.openRecordset(QStringLiteral("Select * from ") + query +
                                QStringLiteral(" where When >= ? and When < ?"),
                            {range.start(), range.stop()}, cursor);
}

QString TitleBlock(const QString& heading, const ReportContext& context) {
    const QString br = QStringLiteral("\r\n");
    return heading + br + context.databasePath + br + DateRangeLine(context) + br +
           QStringLiteral("Printed - ") +
           values::Format(Clock::now(), QStringLiteral("dddd dd mmmm yyyy hh:mm")) + br + br;
}
