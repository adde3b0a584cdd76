// The blood-sugar readings as the entry dialogs use them: adding one, the reading types, and a
// cursor for correcting the type and comment of stored readings.
#pragma once

#include "diary/TableCursor.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace diary {

struct NewReading {
    double mmol = 0;
    QDateTime when;
    qint32 type = 0; // a reading type code
    QString comment;
};

struct ReadingType {
    qint32 code = 0;
    QString text;
};

class Readings {
  public:
    explicit Readings(QString databasePath) : databasePath_(std::move(databasePath)) {}

    void add(const NewReading& reading) const;
    // The BloodSugarReadingTypes rows in table order.
    std::vector<ReadingType> types() const;

  private:
    QString databasePath_;
};

// Every stored reading in table order; level and time are read, type and comment corrected.
class ReadingCursor : public TableCursor {
  public:
    explicit ReadingCursor(const QString& databasePath);

    QVariant level() const { return value(QStringLiteral("BloodSugerLevel")); }
    QVariant type() const { return value(QStringLiteral("ReadingType")); }
    QVariant time() const { return value(QStringLiteral("ReadingTime")); }
    QVariant comment() const { return value(QStringLiteral("Comment")); }
    // Stores what is given into the current reading; nothing when an error is thrown.
    void correct(std::optional<int> type, std::optional<QString> comment);
};

} // namespace diary
