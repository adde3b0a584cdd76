// Puts blood-sugar readings into a test database, and reads back what is stored.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <vector>

struct TestReading {
    QDateTime when;
    QVariant mmol; // a double, or an invalid QVariant for Null
    int type = 0;  // reading type code
    QString comment;
};

// Reading type codes.
enum : int { Unclassified = 0, GettingUp = 1, Meal = 2, Meal2 = 3, Meal3 = 4, PreBed = 5, Calibration = 6 };

void AddReadings(const QString& databasePath, const std::vector<TestReading>& readings);

// A stored reading as the import wrote it; comment is an invalid QVariant for Null.
struct StoredReading {
    QDateTime time;
    double level = 0;
    int type = 0;
    QVariant comment;
};

// Every stored reading, earliest first.
std::vector<StoredReading> StoredReadings(const QString& databasePath);
int StoredReadingCount(const QString& databasePath);
