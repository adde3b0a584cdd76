#include "report/Report.h"

QString BuildFilterClause(const QString& fromText, const QString& toText)
{
    if (fromText.isEmpty() || toText.isEmpty()) return {};
    return QStringLiteral("where When > Cdate('") + fromText + QStringLiteral("') and When < Cdate('") + toText +
           QStringLiteral("')");
}
