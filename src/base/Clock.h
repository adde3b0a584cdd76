// The one source of "now", so tests can fix the time.
#pragma once

#include <QDateTime>
#include <optional>

class Clock {
  public:
    // Wall-clock now (a date value as in Values.h), or the time a test has set.
    static QDateTime now();
    static QDate today() { return now().date(); }
    static void setNow(std::optional<QDateTime> fixed);
};
