// The checks an entry dialog makes before it stores a timed entry (a reading, a dose): boxes whose
// text cannot be converted keep the focus silently, values that convert but cannot be stored say
// why, and a time over a day ahead is stored only when the user says so.
#pragma once

#include <QDateTime>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

namespace entry {

// The date box's day at the time box's time of day.
QDateTime DateAndTime(const QLineEdit* date, const QLineEdit* time);

// False, with the focus on the box, when a box cannot be converted or a value is refused (each
// problem is asked only once every box converts); what
// names the entry in the question about a time far ahead ("reading", "dose").
bool ReadyToStore(std::initializer_list<QLineEdit*> boxes,
                  const std::function<bool(const QLineEdit*)>& acceptable,
                  std::initializer_list<std::pair<QLineEdit*, std::function<QString()>>> problems,
                  QLineEdit* date, QLineEdit* time, const QString& what);

} // namespace entry
