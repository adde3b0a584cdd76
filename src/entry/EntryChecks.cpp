/*
 * Joins the texts of the date and time boxes into one moment and decides whether an entry may be
 * stored. ReadyToStore stops at the first box with a problem, and builds the moment after that
 * loop, once the boxes given have passed their checks.
 */
#include "entry/EntryChecks.h"

#include "base/Clock.h"
#include "base/Prompt.h"
#include "base/Values.h"
#include "diary/ValueChecks.h"

namespace entry {

QDateTime DateAndTime(const QLineEdit* date, const QLineEdit* time) {
    return values::MakeDate(values::CDate(date->text()).date(), values::CDate(time->text()).time());
}

bool ReadyToStore(std::initializer_list<QLineEdit*> boxes,
                  const std::function<QString(const QLineEdit*)>& problem, QLineEdit* date, QLineEdit* time,
                  const QString& what) {
    for (QLineEdit* box : boxes)
        if (const QString why = problem(box); !why.isEmpty()) {
            MsgBox(why, AppTitle, MsgIcon::Critical);
            box->setFocus(Qt::OtherFocusReason);
            return false;
        }
    const QDateTime when = DateAndTime(date, time);
    // A moment this far ahead comes from the day rather than the time, so a No puts the focus on
    // the date box.
    if (diary::checks::MoreThanADayAhead(when, Clock::now()) &&
        !AskYesNo(QStringLiteral("The %1's time, %2, is more than a day from now. Store it anyway?")
                      .arg(what, values::GeneralDate(when)))) {
        date->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

} // namespace entry
