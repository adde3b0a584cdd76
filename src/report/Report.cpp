#include "report/Report.h"

#include "base/Clock.h"
#include "base/Values.h"

QString DateRangeLine(const ReportContext& context) {
    if (context.filterClause.isEmpty()) return QStringLiteral("All dates");
    return QStringLiteral("From ") + context.fromText + QStringLiteral(" to ") + context.toText;
}

QString TitleBlock(const QString& heading, const ReportContext& context) {
    const QString br = QStringLiteral("\r\n");
    return heading + br + context.databasePath + br + DateRangeLine(context) + br +
           QStringLiteral("Printed - ") +
           values::Format(Clock::now(), QStringLiteral("dddd dd mmmm yyyy hh:mm")) + br + br;
}
