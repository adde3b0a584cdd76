// A cursor over the Meals table for correcting the time a stored meal was eaten.
#pragma once

#include "diary/TableCursor.h"

#include <QDateTime>

namespace diary {

class MealTimeCursor : public TableCursor {
  public:
    explicit MealTimeCursor(const QString& databasePath);

    QVariant time() const { return value(QStringLiteral("MealTime")); }
    QVariant typeCode() const { return value(QStringLiteral("MealDescription")); }
    void setTime(const QDateTime& time) { write({{QStringLiteral("MealTime"), time}}); }
};

} // namespace diary
