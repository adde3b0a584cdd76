// Doses and carbohydrate that another program logged (a sensor export, a server's treatments),
// stored as the diary keeps them: a dose in the insulin log, and carbohydrate as a meal of the one
// logged-carbohydrate food without a dose of its own.
#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace store {
class Database;
class Recordset;
} // namespace store

namespace diary {

// The meal type such a meal gets by its time of day.
int MealTypeAt(const QTime& time);

// What identifies a stored record; what is not given, the diary's own triggers fill in.
struct RecordMark {
    std::optional<int> utcOffset;
    QString id;
    std::optional<qint64> changedAt;
};

// On the caller's connection and inside its transaction; its statements are prepared on first use.
class LoggedEventWriter {
  public:
    explicit LoggedEventWriter(store::Database& db);
    ~LoggedEventWriter();
    LoggedEventWriter(const LoggedEventWriter&) = delete;
    LoggedEventWriter& operator=(const LoggedEventWriter&) = delete;

    // The new DoseNo. kind is a types::DoseKind; name and comment "" for none.
    qint64 addDose(const QDateTime& when, double units, int kind, const QString& name = {},
                   const QString& comment = {}, const RecordMark& mark = {});
    // The new MealNo.
    qint64 addCarbohydrateMeal(const QDateTime& when, double grams, const RecordMark& mark = {});

  private:
    store::Database& db_;
    std::unique_ptr<store::Recordset> doses_, meals_, content_;
    std::optional<qint32> food_;
};

} // namespace diary
