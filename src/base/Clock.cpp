/*
 * Gives the local wall-clock time cut to whole seconds and labelled UTC, or the fixed time while
 * one is set.
 */
#include "base/Clock.h"

namespace {
std::optional<QDateTime> fixedNow;
}

QDateTime Clock::now() {
    if (fixedNow) return *fixedNow;
    const QDateTime local = QDateTime::currentDateTime();
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()),
                     Qt::UTC);
}

void Clock::setNow(std::optional<QDateTime> fixed) {
    fixedNow = std::move(fixed);
}
