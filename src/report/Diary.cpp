/*
 * Builds a diary by handing the meals of the range, the glucose readings and the logged doses to a
 * DiaryWalker, which produces the lines. The title and print positions are set first, so a range
 * without meals still returns them.
 */
#include "report/Diary.h"

#include "base/Clock.h"
#include "base/Values.h"
#include "report/DiaryWalker.h"
#include "report/DoseLog.h"
#include "report/ReportLines.h"
#include "store/Database.h"

QString DiaryTitle(DiaryKind kind, const ReportContext& context) {
    return TitleBlock(
        kind == DiaryKind::Insulin ? QStringLiteral("Insulin Diary") : QStringLiteral("Meal Diary"), context);
}

ReportOutput DisplayDiary(const ReportContext& context, ReportSink& list, DiaryKind kind) {
    ReportOutput out;
    out.setsTitle = true;
    out.title = DiaryTitle(kind, context);

    auto db = store::Database::open(context.databasePath);
    out.printTabs = diary::DiaryPrintTabs;
    SetTabStops(list, diary::DiaryTabStops, out.printTabs);

    auto mealsRs = OpenInRange(*db, QStringLiteral("MealDetails"), context.range, store::Cursor::ForwardOnly);
    if (mealsRs->recordCount() == 0) return out;
    mealsRs->moveFirst();
    diary::MealRows meals(*mealsRs);

    // Read while the cursor is on the first meal. For a meal at 05/03/2004 08:00 the bound is
    // 04/03/2004: the clock time is dropped, so it does not depend on the meal's hour.
    const QDateTime dayBefore = mealsRs->value(meals.when).toDateTime().addDays(-1);
    // A first meal stored without a time has no day before it: the readings start at the first.
    auto readingsRs = dayBefore.isValid()
                          ? db->openRecordset(QStringLiteral("Select * from ExcelHistory where When > ?"),
                                              {dayBefore.date()}, store::Cursor::ForwardOnly)
                          : db->openRecordset(QStringLiteral("ExcelHistory"), store::Cursor::ForwardOnly);
    diary::ReadingRows readings(*readingsRs);

    // Declared before the walker, like lines, so both outlive it.
    const std::vector<doselog::LoggedDose> doses = doselog::ReadDoses(*db, context);
    diary::Lines lines;
    diary::DiaryWalker walker(lines, context.glucose.units);
    walker.FlushTo(list);
    walker.SetLoggedDoses(doses);
    if (kind == DiaryKind::Insulin)
        walker.DisplayInsulinDiary(meals, readings);
    else
        walker.DisplayDiary(meals, readings, kind == DiaryKind::Full);
    // Adds the lines the walk has left in the buffer.
    list.addLines(std::move(lines));
    return out;
}
