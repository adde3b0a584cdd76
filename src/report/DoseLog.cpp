/*
 * Loads logged insulin doses and writes one of them as a diary line. Both readers give an empty
 * list when the table is missing and sort by time, then by key, an order the diary's forward walk
 * over the doses relies on. They differ in their bounds: the first leaves out both given times,
 * the second takes a report range with its start included and its stop left out.
 */
#include "report/DoseLog.h"

#include "base/Values.h"
#include "store/TypeNames.h"

#include <QStringList>

namespace doselog {

std::vector<LoggedDose> ReadDoses(store::Database& db, const QDateTime& from, const QDateTime& to) {
    std::vector<LoggedDose> out;
    if (!db.hasTable(QStringLiteral("InsulinDoses"))) return out;
    QStringList conditions;
    store::Params params;
    // A condition and its parameter are added together, so the question marks and the values stay
    // in the same order.
    if (from.isValid()) {
        conditions << QStringLiteral("DoseTime > ?");
        params.push_back(from);
    }
    if (to.isValid()) {
        conditions << QStringLiteral("DoseTime < ?");
        params.push_back(to);
    }
    const QString where = conditions.isEmpty()
                              ? QString()
                              : QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    auto rs = db.openRecordset(QStringLiteral("Select * from InsulinDoses") + where +
                                   QStringLiteral(" order by DoseTime, DoseNo"),
                               params, store::Cursor::ForwardOnly);
    // The values are listed in the order of LoggedDose's fields, which the braces fill by
    // position.
    for (; !rs->eof(); rs->moveNext())
        out.push_back({rs->value(QStringLiteral("DoseNo")).toLongLong(),
                       rs->value(QStringLiteral("DoseTime")).toDateTime(),
                       rs->value(QStringLiteral("Units")).toDouble(),
                       rs->value(QStringLiteral("DoseKind")).toInt(),
                       rs->value(QStringLiteral("InsulinName")).toString(),
                       rs->value(QStringLiteral("Comment")).toString()});
    return out;
}

std::vector<LoggedDose> ReadDoses(store::Database& db, const ReportContext& context) {
    std::vector<LoggedDose> out;
    if (!db.hasTable(QStringLiteral("InsulinDoses"))) return out;
    const QString select = QStringLiteral(
        "Select DoseNo, DoseTime as When, Units, DoseKind, InsulinName, Comment from InsulinDoses ");
    const QString order = QStringLiteral(" order by DoseTime, DoseNo");
    // A dose exactly at stop is left out, so two ranges that meet there do not both show it.
    auto rs =
        context.range.all()
            ? db.openRecordset(select + order, store::Cursor::ForwardOnly)
            : db.openRecordset(select + QStringLiteral("where DoseTime >= ? and DoseTime < ?") + order,
                               {context.range.start(), context.range.stop()}, store::Cursor::ForwardOnly);
    for (; !rs->eof(); rs->moveNext())
        out.push_back(
            {rs->value(QStringLiteral("DoseNo")).toLongLong(), rs->value(QStringLiteral("When")).toDateTime(),
             rs->value(QStringLiteral("Units")).toDouble(), rs->value(QStringLiteral("DoseKind")).toInt(),
             rs->value(QStringLiteral("InsulinName")).toString(),
             rs->value(QStringLiteral("Comment")).toString()});
    return out;
}

QString UnitsText(double units) {
    // A value equal to its whole part gets no decimal, so 14 gives "14"; others get one, so 2.5
    // stays "2.5" and 13.96 becomes "14.0".
    return QString::number(units, 'f', units == double(qint64(units)) ? 0 : 1);
}

ReportLine DiaryDoseLine(const LoggedDose& dose) {
    // Under the meal's date rather than in the readings' narrow first column, so the time shows
    // whole in bold; the insulin's name and the comment in the last column, which is never cut.
    // The units as U, as pens and charts write them: with the date the line then fits its
    // column on the page too.
    QString line = QLatin1Char('\t') + values::Format(dose.when, QStringLiteral("dd mmm hh:mm")) +
                   QStringLiteral("  ") + types::DoseKindName(dose.kind) + QLatin1Char(' ') +
                   UnitsText(dose.units) + QStringLiteral(" U");
    QStringList about;
    if (!dose.name.isEmpty()) about << dose.name;
    if (!dose.comment.isEmpty()) about << dose.comment;
    // The tab at the start and these five put the text in the seventh column; with neither name
    // nor comment no tabs are added.
    if (!about.isEmpty()) line += QStringLiteral("\t\t\t\t\t") + about.join(QStringLiteral(", "));
    return {line, LineStyle::Bold};
}

} // namespace doselog
