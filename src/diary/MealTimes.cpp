/*
 * Binds the general table cursor to Meals, keyed by MealNo.
 */
#include "diary/MealTimes.h"

namespace diary {

MealTimeCursor::MealTimeCursor(const QString& databasePath)
    : TableCursor(databasePath, QStringLiteral("Meals"), QStringLiteral("MealNo")) {}

} // namespace diary
