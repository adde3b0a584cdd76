// Makes the benchmark data from a fixed seed: a diary database of some years of readings and
// meals, written through the store, and a continuous-glucose meter export in the import format.
//   glymora-bench-data DATABASE [YEARS=10] [METER_FILE]
// or ten years of a sensor: a reading every five minutes, the meals and some logged doses:
//   glymora-bench-data --sensor DATABASE
// or a large meter file of readings a minute apart, for the import's peak memory:
//   glymora-bench-data --large-meter FILE MEGABYTES
#include "base/Values.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

namespace {

// Draws from the engine's raw output so the data is the same with every standard library.
class Dice {
  public:
    // The seed and the order of the draws together fix the data. One more or one fewer draw
    // anywhere shifts every value drawn after it.
    explicit Dice(std::uint64_t seed) : engine_(seed) {}
    int between(int low, int high) { // both ends included
        // between(3, 5) takes the remainder by 3, which is 0 to 2, and gives 3 to 5. high must not
        // be below low: with high = low - 1 the divisor is zero.
        return low + int(engine_() % std::uint64_t(high - low + 1));
    }
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the factor is 1 /
    // 2^53. The result can be 0 but never reaches 1.
    double unit() { return double(engine_() >> 11) * (1.0 / 9007199254740992.0); }
    // As unit() stays below 1, a chance of 1 always comes true and a chance of 0 never does.
    bool chance(double p) { return unit() < p; }
    // Roughly normal: the sum of four uniforms.
    double around(double mean, double spread) {
        // The sum less 2 lies between -2 and 2 with a standard deviation of about 0.58. Times 1.7
        // that is close to 1, so spread acts as the standard deviation and no draw lies further
        // than 3.4 spreads from the mean.
        const double s = unit() + unit() + unit() + unit() - 2.0;
        return mean + spread * s * 1.7;
    }

  private:
    std::mt19937_64 engine_;
};

double Level(double value) {
    // Limits first, then rounds to one decimal: 7.46 becomes 7.5 and 30 becomes 27.0.
    return std::round(std::clamp(value, 2.2, 27.0) * 10.0) / 10.0;
}

constexpr int FirstYear = 2014;

struct Reading {
    int minute; // of the day
    int type;
    double level;
};

// About six readings a day around the meals, with the occasional extra or missed one.
std::vector<Reading> DayReadings(Dice& dice) {
    // Four readings are certain and the six chances below add 2.16 on average, so a day has 4 to
    // 10 readings and about 6.2 in the mean.
    std::vector<Reading> day;
    // Drawn once a day, so that a day's readings run high or low together.
    const double base = dice.around(7.0, 1.5);
    // Braces evaluate their items from left to right, so the minute is always drawn before the
    // level. Ordinary call arguments would not promise that order.
    day.push_back({7 * 60 + dice.between(-40, 40), 1, Level(dice.around(base, 1.5))});       // Getting Up
    day.push_back({12 * 60 + 20 + dice.between(-30, 30), 2, Level(dice.around(base, 2.0))}); // Meal
    day.push_back({14 * 60 + 30 + dice.between(-20, 20), 3, Level(dice.around(base + 2.5, 2.5))}); // Meal + 2
    if (dice.chance(0.25))
        day.push_back({15 * 60 + 30 + dice.between(-15, 15), 4, Level(dice.around(base + 1.0, 2.0))});
    if (dice.chance(0.08)) day.push_back({16 * 60 + dice.between(0, 59), 7, Level(dice.around(5.5, 1.5))});
    day.push_back({18 * 60 + 20 + dice.between(-30, 30), 2, Level(dice.around(base, 2.0))}); // Meal
    if (dice.chance(0.85))
        day.push_back({20 * 60 + 30 + dice.between(-20, 20), 3, Level(dice.around(base + 2.5, 2.5))});
    if (dice.chance(0.05)) day.push_back({21 * 60 + dice.between(0, 40), 6, Level(dice.around(6.5, 1.0))});
    if (dice.chance(0.9))
        day.push_back({22 * 60 + 45 + dice.between(-30, 30), 5, Level(dice.around(base, 2.0))});
    if (dice.chance(0.03)) day.push_back({3 * 60 + dice.between(0, 59), 8, Level(dice.around(4.0, 1.0))});
    // The night reading is added last though it comes first in the day, and neighbouring times can
    // overlap, so the order is settled here.
    std::sort(day.begin(), day.end(), [](const Reading& a, const Reading& b) { return a.minute < b.minute; });
    return day;
}

// The callers draw an index from 0 to 5, so those limits must change along with the number of
// entries.
const char* const Comments[] = {"After a walk", "Felt low", "Party", "Sensor change", "Ill", "Late meal"};

std::vector<qint32> FoodNumbers(store::Database& db) {
    std::vector<qint32> foods;
    auto rs = db.openRecordset(QStringLiteral("NutritionalInformation"));
    // The field's position is looked up once, not by name for every food.
    const int ndb = rs->fieldIndex(QStringLiteral("NDB_No"));
    for (; !rs->eof(); rs->moveNext())
        foods.push_back(rs->value(ndb).toInt());
    return foods;
}

// A meal of three to five of the foods at random; gives the number of foods.
int AddMeal(store::Recordset& meals, store::Recordset& content, int mealNo, const std::vector<qint32>& foods,
            Dice& dice, const QDate& day, int minute, int type, int dose) {
    // The row is saved before its content is written, because the foods need the meal's number.
    meals.addNew();
    meals.setValue(QStringLiteral("MealTime"), values::MakeDate(day, QTime(minute / 60, minute % 60)));
    meals.setValue(QStringLiteral("MealDescription"), type);
    meals.setValue(QStringLiteral("Insulin Dosage"), dose);
    meals.update();
    meals.moveLast(); // the row just added
    // mealNo is the position of the field, not a meal's number; the number itself is read here.
    const QVariant id = meals.value(mealNo);
    const int count = dice.between(3, 5);
    for (int f = 0; f < count; ++f) {
        content.addNew();
        content.setValue(QStringLiteral("MealID"), id);
        // The list must not be empty, or between(0, -1) would divide by zero; both callers check
        // this before the first meal. The same food may be drawn twice for one meal.
        content.setValue(QStringLiteral("NDB_No"), foods[size_t(dice.between(0, int(foods.size()) - 1))]);
        // Gives 20 to 250 in steps of 5.
        content.setValue(QStringLiteral("Quantity"), double(5 * dice.between(4, 50)));
        content.update();
    }
    return count;
}

void MakeDatabase(const QString& path, int years, Dice& dice) {
    // An existing file is dropped first, so a second run starts over and does not add to the old
    // rows.
    QFile::remove(path);
    auto db = store::Database::open(path);
    const std::vector<qint32> foods = FoodNumbers(*db);
    if (foods.empty()) throw store::DbError(QStringLiteral("The new database has no foods."));

    auto readings =
        db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    auto meals = db->openRecordset(QStringLiteral("Select * from Meals where MealNo = -1"));
    auto content = db->openRecordset(QStringLiteral("Select * from MealContent where MealID = -1"));
    const int mealNo = meals->fieldIndex(QStringLiteral("MealNo"));

    // Each meal's usual time and dose range: breakfast, lunch, dinner, snack.
    const int mealMinute[4] = {7 * 60 + 30, 12 * 60 + 30, 18 * 60 + 30, 21 * 60 + 15};
    // Indexed like the minutes above: a breakfast dose is 4 to 12, while a snack's may be 0.
    const int doseLow[4] = {4, 3, 6, 0}, doseHigh[4] = {12, 10, 16, 4};

    qint64 readingCount = 0, mealCount = 0, foodCount = 0;
    for (int y = 0; y < years; ++y) {
        store::Transaction transaction(*db); // one per year
        const QDate first(FirstYear + y, 1, 1);
        // Runs until the year changes, so a leap year gets its 366 days.
        for (QDate day = first; day.year() == first.year(); day = day.addDays(1)) {
            // The list is made once, before the first pass, so all of the day's readings are drawn
            // before any of the seconds and comments below.
            for (const Reading& r : DayReadings(dice)) {
                readings->addNew();
                readings->setValue(QStringLiteral("BloodSugerLevel"), r.level);
                readings->setValue(
                    QStringLiteral("ReadingTime"),
                    values::MakeDate(day, QTime(r.minute / 60, r.minute % 60, dice.between(0, 59))));
                readings->setValue(QStringLiteral("ReadingType"), r.type);
                if (dice.chance(0.02))
                    readings->setValue(QStringLiteral("Comment"),
                                       QString::fromLatin1(Comments[dice.between(0, 5)]));
                readings->update();
                ++readingCount;
            }
            for (int m = 0; m < 4; ++m) {
                // Up to 35 minutes either way puts breakfast between 6:55 and 8:05. The ranges of
                // the four meals do not overlap, so meals are added in time order.
                const int minute = mealMinute[m] + dice.between(-35, 35);
                // The meal types count from 1 while the arrays count from 0.
                foodCount += AddMeal(*meals, *content, mealNo, foods, dice, day, minute, m + 1,
                                     dice.between(doseLow[m], doseHigh[m]));
                ++mealCount;
            }
        }
        transaction.commit();
    }
    std::printf("%s: %d years, %lld readings, %lld meals, %lld meal foods\n", qPrintable(path), years,
                static_cast<long long>(readingCount), static_cast<long long>(mealCount),
                static_cast<long long>(foodCount));
}

// A record id from the dice, so the file is the same at every run (the trigger would draw its own).
QString RecordId(Dice& dice) {
    // One word is 16 random bits, four hexadecimal digits; the masks below cut it to three where a
    // fixed digit takes the fourth place.
    const auto word = [&] { return unsigned(dice.between(0, 0xffff)); };
    char text[40];
    // This is the layout of a random (version 4) UUID: the third group starts with 4 and the
    // fourth with 8, 9, a or b. The text has 36 characters, which fit in the buffer with the
    // closing zero.
    std::snprintf(text, sizeof text, "%04x%04x-%04x-4%03x-%x%03x-%04x%04x%04x", word(), word(), word(),
                  word() & 0xfff, unsigned(dice.between(8, 11)), word() & 0xfff, word(), word(), word());
    return QString::fromLatin1(text);
}

constexpr int SensorDays = 3650; // 1,051,200 readings
// 24 hours of 60 minutes, divided by 5. Slot numbers below are the minute of the day divided by 5.
constexpr int SlotsPerDay = 288;

// Ten years of five-minute sensor history beside four meals a day (a late snack now and then), their
// foods, and a long-acting dose each evening with the odd correction. The readings at the meals,
// two and three hours after, on getting up and before bed are classified, as Classify leaves them.
void MakeSensorDatabase(const QString& path, Dice& dice) {
    QFile::remove(path);
    auto db = store::Database::open(path);
    const std::vector<qint32> foods = FoodNumbers(*db);
    if (foods.empty()) throw store::DbError(QStringLiteral("The new database has no foods."));

    auto readings =
        db->openRecordset(QStringLiteral("Select * from BloodSugarLevels where BloodSugerNo = -1"));
    auto meals = db->openRecordset(QStringLiteral("Select * from Meals where MealNo = -1"));
    auto content = db->openRecordset(QStringLiteral("Select * from MealContent where MealID = -1"));
    auto doses = db->openRecordset(QStringLiteral("Select * from InsulinDoses where DoseNo = -1"));
    // These positions are looked up once because the loop below uses them for more than a million
    // rows.
    const int level = readings->fieldIndex(QStringLiteral("BloodSugerLevel")),
              time = readings->fieldIndex(QStringLiteral("ReadingTime")),
              type = readings->fieldIndex(QStringLiteral("ReadingType")),
              comment = readings->fieldIndex(QStringLiteral("Comment")),
              source = readings->fieldIndex(QStringLiteral("Source")),
              id = readings->fieldIndex(QStringLiteral("RecordId")),
              changed = readings->fieldIndex(QStringLiteral("ChangedAt")),
              offset = readings->fieldIndex(QStringLiteral("UtcOffset"));
    const int mealNo = meals->fieldIndex(QStringLiteral("MealNo"));

    const int mealMinute[4] = {7 * 60 + 30, 12 * 60 + 30, 18 * 60 + 30, 21 * 60 + 15};
    const int doseLow[4] = {4, 3, 6, 0}, doseHigh[4] = {12, 10, 16, 4};
    // A fixed moment in place of the clock, so that the rows do not differ from run to run.
    const qint64 changedAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const QDate first(FirstYear, 1, 1);
    // Declared outside the day loop, so the curve runs on over midnight without a jump.
    double glucose = 6.5;
    qint64 readingCount = 0, mealCount = 0, foodCount = 0, doseCount = 0;
    // Optional, so that one transaction can stay open over many passes of the day loop and then be
    // replaced.
    std::optional<store::Transaction> transaction;
    for (int d = 0; d < SensorDays; ++d) {
        const QDate day = first.addDays(d);
        if (d % 365 == 0) transaction.emplace(*db); // a year's rows at a time
        int minutes[5];
        // The second chance is drawn only if the first fails: 3% of days have three meals, 9.7%
        // have five and the other 87.3% have four.
        const int mealsToday = dice.chance(0.03) ? 3 : dice.chance(0.1) ? 5 : 4;
        // All four times are drawn even on a day with three meals, which leaves the late snack
        // out.
        for (int m = 0; m < 4; ++m)
            minutes[m] = mealMinute[m] + dice.between(-35, 35);
        // The extra snack falls between 15:00 and 16:00, so the times in this array are not in
        // order.
        minutes[4] = 15 * 60 + dice.between(0, 60);
        // The classified slots: getting up, each main meal and two and three hours after, bed.
        int typeOf[SlotsPerDay] = {};
        // Getting up takes slot 78 to 84, and breakfast can begin in slot 83. If both land on the
        // same slot, the meal written afterwards wins.
        typeOf[(7 * 60 + dice.between(-30, 0)) / 5] = 1;
        for (int m = 0; m < 3; ++m) {
            typeOf[minutes[m] / 5] = 2;
            // The latest dinner is at 19:05, so its three-hour mark falls in slot 265, inside the
            // array and before the first possible bedtime slot, 267.
            typeOf[(minutes[m] + 120) / 5] = 3;
            // The mark three hours after lunch is left out about half the time; those after
            // breakfast and dinner are always set.
            if (m != 1 || dice.chance(0.5)) typeOf[(minutes[m] + 180) / 5] = 4;
        }
        typeOf[(22 * 60 + 45 + dice.between(-30, 30)) / 5] = 5;
        // One draw for the whole day keeps its readings exactly five minutes apart.
        const int second = dice.between(0, 59);
        for (int slot = 0; slot < SlotsPerDay; ++slot) {
            const int minute = slot * 5;
            bool rise = false;
            // Stops at four, so the extra afternoon snack is stored as a meal but does not raise
            // the curve.
            for (int m = 0; m < mealsToday && m < 4; ++m)
                rise = rise || minute / 5 == minutes[m] / 5;
            // Each step closes 3% of the gap to 6.8 and adds noise of up to 0.2 either way. From
            // 10.0 the pull is -0.096, so a meal's rise of about 3 fades over the following hours.
            glucose +=
                (6.8 - glucose) * 0.03 + (dice.unit() - 0.5) * 0.4 + (rise ? dice.around(3.0, 1.0) : 0.0);
            // The limited value is carried on to the next step, so the walk itself cannot drift
            // out of range.
            glucose = std::clamp(glucose, 2.2, 22.0);
            readings->addNew();
            readings->setValue(level, Level(glucose));
            readings->setValue(time, values::MakeDate(day, QTime(minute / 60, minute % 60, second)));
            // Slots that were not classified above keep type 0.
            readings->setValue(type, typeOf[slot]);
            if (dice.chance(0.002))
                readings->setValue(comment, QString::fromLatin1(Comments[dice.between(0, 5)]));
            readings->setValue(source, int(types::SensorHistory));
            readings->setValue(id, RecordId(dice));
            readings->setValue(changed, changedAt);
            readings->setValue(offset, 0);
            readings->update();
            ++readingCount;
        }
        for (int m = 0; m < mealsToday; ++m) {
            // With five meals, index 4 maps to 3, which gives the extra meal type 4 and the
            // snack's dose range.
            const int meal = mealsToday == 5 && m == 4 ? 3 : m; // the extra one is a snack
            foodCount += AddMeal(*meals, *content, mealNo, foods, dice, day, minutes[m], meal + 1,
                                 dice.between(doseLow[meal], doseHigh[meal]));
            ++mealCount;
        }
        // Captures by reference, so it writes to this day's date and adds to the shared count.
        const auto dose = [&](int minute, double units, int kind, const char* name) {
            doses->addNew();
            doses->setValue(QStringLiteral("DoseTime"),
                            values::MakeDate(day, QTime(minute / 60, minute % 60)));
            doses->setValue(QStringLiteral("Units"), units);
            doses->setValue(QStringLiteral("DoseKind"), kind);
            doses->setValue(QStringLiteral("InsulinName"), QString::fromLatin1(name));
            doses->update();
            ++doseCount;
        };
        // Half-unit steps from 14 to 20 units, taken between 22:00 and 22:30.
        dose(22 * 60 + dice.between(0, 30), 0.5 * dice.between(28, 40), types::LongActing, "Glargine");
        if (dice.chance(0.15))
            dose(16 * 60 + dice.between(0, 90), 0.5 * dice.between(2, 8), types::Correction, "Aspart");
        // Closes the block opened at d % 365 == 0. The second test would commit a shorter last
        // block if SensorDays were no multiple of 365.
        if (d % 365 == 364 || d == SensorDays - 1) transaction->commit();
    }
    std::printf("%s: %d days of sensor data, %lld readings, %lld meals, %lld meal foods, %lld logged doses\n",
                qPrintable(path), SensorDays, static_cast<long long>(readingCount),
                static_cast<long long>(mealCount), static_cast<long long>(foodCount),
                static_cast<long long>(doseCount));
}

// Five years at five-minute intervals: a slow random walk with meal rises, two header lines first.
void MakeMeterFile(const QString& path, Dice& dice) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    QByteArray text;
    // 5 * 365 * 288 is 525,600 lines. A line takes 29 or 30 bytes, so 32 for each leaves room for
    // the headers and saves growing the buffer on the way.
    text.reserve(525600 * 32);
    text += "\"Meter export\",\"Serial 0042\"\r\n";
    text += "\"Date\",\"Time\",\"mmol/L\"\r\n";
    const QDate first(FirstYear + 5, 1, 1);
    double level = 6.0;
    qint64 lines = 0;
    char line[64];
    for (int d = 0; d < 5 * 365; ++d) {
        const QDate day = first.addDays(d);
        for (int slot = 0; slot < 288; ++slot) {
            const int minute = slot * 5;
            // These minutes are multiples of 5, so each is met exactly once a day; a time between
            // two slots would never match.
            const bool mealRise = minute == 7 * 60 + 30 || minute == 12 * 60 + 30 || minute == 18 * 60 + 30;
            level +=
                (6.5 - level) * 0.03 + (dice.unit() - 0.5) * 0.4 + (mealRise ? dice.around(3.0, 1.0) : 0.0);
            level = std::clamp(level, 2.2, 22.0);
            const int n = std::snprintf(line, sizeof line, "\"%02d/%02d/%04d\",\"%02d:%02d:00\",%.1f\r\n",
                                        day.day(), day.month(), day.year(), minute / 60, minute % 60, level);
            text.append(line, n);
            ++lines;
        }
    }
    // A short write, as on a full disk, counts as a failure too.
    if (out.write(text) != text.size()) throw std::runtime_error("cannot write " + path.toStdString());
    std::printf("%s: %lld readings, 2 header lines\n", qPrintable(path), static_cast<long long>(lines));
}

// Written a block at a time; the levels cycle, so it takes little time to make.
void MakeLargeMeterFile(const QString& path, qint64 megabytes) {
    std::FILE* out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path.toStdString());
    std::fputs("\"Meter export\",\"Serial 0042\"\r\n\"Date\",\"Time\",\"mmol/L\"\r\n", out);
    // The target counts reading lines only, not the headers. At 0 neither loop runs and the file
    // holds just its two header lines.
    const qint64 bytes = megabytes * 1024 * 1024;
    qint64 written = 0, lines = 0;
    char line[64];
    for (QDate day(1990, 1, 1); written < bytes; day = day.addDays(1)) {
        const int d = day.day(), m = day.month(), y = day.year();
        // Both loops test the size, so writing stops within a day and passes the target by less
        // than one line.
        for (int minute = 0; minute < 1440 && written < bytes; ++minute, ++lines) {
            const int tenths = 40 + int((lines * 7) % 120);
            const int n = std::snprintf(line, sizeof line, "\"%02d/%02d/%04d\",\"%02d:%02d:00\",%d.%d\r\n", d,
                                        m, y, minute / 60, minute % 60, tenths / 10, tenths % 10);
            if (std::fwrite(line, 1, size_t(n), out) != size_t(n)) throw std::runtime_error("cannot write");
            written += n;
        }
    }
    // Closing writes out what is still buffered, so a full disk may show itself only here.
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path.toStdString());
    std::printf("%s: %lld readings, %lld MB\n", qPrintable(path), static_cast<long long>(lines),
                static_cast<long long>(megabytes));
}

} // namespace

// Exits with 0 on success, 1 when making the data failed and 2 for wrong arguments. The two option
// forms are tried first, each with its exact number of arguments; what is left is read as a
// database path.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--large-meter")) {
        try {
            MakeLargeMeterFile(args[1], args[2].toLongLong());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "glymora-bench-data: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == QLatin1String("--sensor")) {
        try {
            // This seed is separate from the one for the plain diary, so the two kinds of data do
            // not depend on each other.
            Dice dice(20140101u);
            MakeSensorDatabase(args[1], dice);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "glymora-bench-data: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if (args.isEmpty() || args.size() > 3) {
        std::fputs("usage: glymora-bench-data DATABASE [YEARS=10] [METER_FILE]\n"
                   "       glymora-bench-data --sensor DATABASE\n"
                   "       glymora-bench-data --large-meter FILE MEGABYTES\n",
                   stderr);
        return 2;
    }
    bool ok = true;
    // toInt clears ok for text that is not a number, and the range test then covers values such as
    // 0 or 51.
    const int years = args.size() > 1 ? args[1].toInt(&ok) : 10;
    if (!ok || years < 1 || years > 50) {
        std::fputs("glymora-bench-data: YEARS must be a whole number from 1 to 50\n", stderr);
        return 2;
    }
    try {
        Dice dice(20040228u);
        MakeDatabase(args[0], years, dice);
        // Goes on with the same dice, so the meter file's values depend on YEARS as well as on the
        // seed.
        if (args.size() > 2) MakeMeterFile(args[2], dice);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glymora-bench-data: %s\n", e.what());
        return 1;
    }
    return 0;
}
