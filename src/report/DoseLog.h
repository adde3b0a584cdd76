// The insulin log (InsulinDoses) as the reports and the domain library read it, and the line a
// meal diary shows for one logged dose.
#pragma once

#include "report/Report.h"
#include "store/Database.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace doselog {

struct LoggedDose {
    qint64 key = 0; // DoseNo
    QDateTime when;
    double units = 0;
    int kind = 0; // types::DoseKind
    QString name;
    QString comment;
};

// The doses with from < time < to, earliest first; an invalid bound is open. A read-only diary
// made before the log has none.
std::vector<LoggedDose> ReadDoses(store::Database& db, const QDateTime& from = {}, const QDateTime& to = {});
// The doses of a report's range, earliest first.
std::vector<LoggedDose> ReadDoses(store::Database& db, const ReportContext& context);

// Units as they are written: "14", "2.5".
QString UnitsText(double units);
// "12 Mar 22:00", "Long-acting insulin 14 units", then the name and the comment in the columns
// of a reading's type and comment.
ReportLine DiaryDoseLine(const LoggedDose& dose);

} // namespace doselog
