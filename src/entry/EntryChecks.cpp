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
                  const std::function<bool(const QLineEdit*)>& acceptable,
                  std::initializer_list<std::pair<QLineEdit*, std::function<QString()>>> problems,
                  QLineEdit* date, QLineEdit* time, const QString& what) {
    for (QLineEdit* box : boxes)
        if (!acceptable(box)) {
            box->setFocus(Qt::OtherFocusReason);
            return false;
        }
    const auto refused = [](QLineEdit* box, const QString& why) {
        if (why.isEmpty()) return false;
        MsgBox(why, AppTitle, MsgIcon::Critical);
        box->setFocus(Qt::OtherFocusReason);
        return true;
    };
    for (const auto& [box, problem] : problems)
        if (refused(box, problem())) return false;
    if (refused(date, diary::checks::DateBoxProblem(date->text())) ||
        refused(time, diary::checks::TimeBoxProblem(time->text())))
        return false;
    const QDateTime when = DateAndTime(date, time);
    if (diary::checks::MoreThanADayAhead(when, Clock::now()) &&
        !AskYesNo(QStringLiteral("The %1's time, %2, is more than a day from now. Store it anyway?")
                      .arg(what, values::GeneralDate(when)))) {
        date->setFocus(Qt::OtherFocusReason);
        return false;
    }
    return true;
}

} // namespace entry
