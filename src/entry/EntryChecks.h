// The checks an entry dialog makes before it stores a timed entry (a reading, a dose): a box whose
// text cannot be stored says why in a message and takes the focus, and a time over a day ahead is
// stored only when the user says so.
#pragma once

#include <QDateTime>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <initializer_list>

namespace entry {

// The date box's day at the time box's time of day.
QDateTime DateAndTime(const QLineEdit* date, const QLineEdit* time);

// False, with the focus on the box, when a box's text is refused (boxes in tab order, problem
// as for FieldCheck) or the time far ahead is not confirmed; what names the entry in that
// question ("reading", "dose").
bool ReadyToStore(std::initializer_list<QLineEdit*> boxes,
                  const std::function<QString(const QLineEdit*)>& problem, QLineEdit* date, QLineEdit* time,
                  const QString& what);

} // namespace entry
