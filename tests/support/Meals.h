// Puts meals and foods into a test database.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

// A meal with its food lines (food number, grams); an invalid dose stores Null. Returns its MealNo.
qint32 AddMeal(const QString& databasePath, const QDateTime& when, int type, const QVariant& dose,
               const std::vector<std::pair<int, double>>& foods);
void AddFood(const QString& databasePath, int number, const QString& description, double carb, double kcal);
