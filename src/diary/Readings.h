// The blood-sugar readings as the entry dialogs and the command line use them: adding and
// deleting them, the reading types, and a cursor for correcting the type and comment of stored
// readings. Readings are stored through the gateway of ReadingStore.h.
#pragma once

#include "base/DateRange.h"
#include "diary/ReadingStore.h"
#include "diary/TableCursor.h"
#include "diary/Undo.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace diary {

struct NewReading {
    double mmol = 0;
    QDateTime when;
    qint32 type = 0; // a reading type code
    QString comment;
};

// Readings about to be deleted: how many, and the earliest and latest of their times.
struct ReadingSpan {
    int count = 0;
    QDateTime first;
    QDateTime last;
};

// "Delete 3 readings from 12/03/2005 to 14/03/2005?"
QString DeleteQuestion(const ReadingSpan& span);
// "3 readings deleted (12/03/2005 to 14/03/2005)", the days of the range.
QString ReadingsDeletedMessage(int count, const DateRange& range);

// The step that takes back an import: the readings it added, and the doses and the meals of
// logged carbohydrate a sensor export brought, each as the import left it.
UndoStep ImportUndoStep(const QString& databasePath, std::vector<RecordStamp> readings,
                        std::vector<RecordStamp> doses = {}, std::vector<RecordStamp> meals = {});

// A line of a listing: the reading's key, and its id to tell it from a later one under that key
// (null in a read-only diary made before ids). Sixteen bytes of id, not its text: a sensor's
// listing holds a million of them.
struct ListedReading {
    qint64 key = 0;
    QUuid id;
};

struct ReadingType {
    qint32 code = 0;
    QString text;
};

class Readings {
  public:
    explicit Readings(QString databasePath) : databasePath_(std::move(databasePath)) {}

    // A typed reading, at this machine's offset for its time; false when the same reading was
    // stored already.
    bool add(const NewReading& reading) const;
    // The BloodSugarReadingTypes rows in table order.
    std::vector<ReadingType> types() const;

    // The keys of the readings in the range, of the type when one is given, earliest first: the
    // lines of the basic listing of the range, in its order.
    std::vector<qint64> keysIn(const DateRange& range, std::optional<int> type = {}) const;
    ReadingSpan span(const std::vector<qint64>& keys) const;
    // Deletes the readings in one transaction; the step puts them back.
    UndoStep remove(const std::vector<qint64>& keys) const;

    // The readings of the range as a listing names them: key and id, in the listing's order.
    std::vector<ListedReading> listedIn(const DateRange& range) const;
    // Deletes listed readings, but only while each key still holds the reading listed (another
    // program may have deleted it and stored another under its key): otherwise nothing is
    // deleted and Refused says how many changed.
    UndoStep removeListed(const std::vector<ListedReading>& listed) const;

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
    // Stores what is given into the current reading; nothing when an error is thrown, such as
    // ChangedElsewhere when it is no longer the reading shown, as shown.
    void correct(std::optional<int> type, std::optional<QString> comment);
    // Moves to the earliest reading on or after the day; false (and no move) when there is none.
    bool jumpTo(const QDate& day);
    // Deletes the current reading, unless it changed since it was shown (ChangedElsewhere), and
    // stands on the next one; the step puts it back.
    UndoStep removeCurrent();
};

} // namespace diary
