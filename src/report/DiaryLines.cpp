#include "report/DiaryLines.h"

#include "ui/core/Values.h"

#include <QStringBuilder>

#include <bit>
#include <cmath>

namespace diary {

namespace {

const QString Tab = QStringLiteral("\t");

QString Percent(double part, double energy) {
    // Shares of nothing are not a number; say so rather than divide by zero.
    if (energy == 0) return QStringLiteral("n/a");
    return values::Format(part / energy, QStringLiteral("#0%"));
}

qint64 SecondsWithinDay(const QDateTime& mealTime, const QDateTime& readingTime) {
    return std::llabs(readingTime.secsTo(mealTime)) % 86400;
}

} // namespace

QString FoodDescription(const QString& desc) {
    if (desc.isEmpty()) return desc;
    // Food names are nearly always plain ASCII: lower them in one copy. Anything else goes through
    // the full case mapping, which may change the length.
    QString out(desc.size(), Qt::Uninitialized);
    QChar* to = out.data();
    const QChar* from = desc.constData();
    to[0] = from[0];
    for (qsizetype i = 1; i < desc.size(); ++i) {
        const char16_t c = from[i].unicode();
        if (c >= 0x80) return desc.left(1) + desc.mid(1).toLower();
        to[i] = QChar(c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c);
    }
    return out;
}

double CalculatedEnergy(double carb, double fat, double prot) {
    double energy = carb * 4 + fat * 9;
    return energy + prot * 4;
}

QString TimeDistance(const QDateTime& mealTime, const QDateTime& readingTime) {
    return values::Format(values::MakeDate(1899, 12, 30).addSecs(SecondsWithinDay(mealTime, readingTime)),
                          QStringLiteral("h:mm"));
}

qint32 ReadingStyle(bool preMeal, const std::optional<double>& mmol, const std::optional<double>& base) {
    if (preMeal) return StyleGreen;
    // A reading or base without a value has no known change: not a large one.
    if (!mmol || !base) return StyleBlue;
    // Readings carry one decimal, so 8.1 - 5.1 must count as the 3.0 it is shown as, not 2.99999...
    return std::fabs(*mmol - *base) < 3 - 1e-9 ? StyleBlue : StyleRed;
}

QString DiaryText::Number(double value) {
    // By bit pattern: 0.0 and -0.0 compare equal but need not print alike.
    const quint64 bits = std::bit_cast<quint64>(value);
    NumberSlot& slot = numbers_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - NumberSlotBits)];
    if (slot.text.isNull() || slot.bits != bits) {
        slot.bits = bits;
        slot.text = values::Format(value, QStringLiteral("#0.0"));
    }
    return slot.text;
}

const QString& DiaryText::DayMemo::get(const QDateTime& when, const QString& pattern) {
    if (when.date() != day || text.isNull()) {
        day = when.date();
        text = values::Format(when, pattern);
    }
    return text;
}

QString DiaryText::DayText(const QDateTime& when) {
    return day_.get(when, QStringLiteral("dd/mmm/yyyy"));
}

QString DiaryText::ClockTime(const QDateTime& when) {
    const QTime t = when.time();
    QString& text = clockTimes_[size_t(t.hour() * 60 + t.minute())];
    if (text.isNull()) text = values::Format(when, QStringLiteral("hh:mm"));
    return text;
}

QString DiaryText::Distance(const QDateTime& mealTime, const QDateTime& when) {
    const qint64 seconds = SecondsWithinDay(mealTime, when);
    QString& text = distances_[size_t(seconds / 60)];
    if (text.isNull()) text = TimeDistance(mealTime, when);
    return text;
}

QString DiaryText::MealHeaderLine(const QString& mealType, const QDateTime& mealTime) {
    // "dddd dd mmmm yyyy hh:mm" is the day part, a blank and the clock time.
    return mealType % Tab % headerDay_.get(mealTime, QStringLiteral("dddd dd mmmm yyyy")) % QLatin1Char(' ') %
           ClockTime(mealTime) % QStringLiteral("\tkCal\tCarb\tFat\tProt\tGrams");
}

QString DiaryText::FoodLine(const QString& desc, const Nutrients& scaled, double quantity) {
    return Tab % FoodDescription(desc) % Tab % Number(scaled.kcal) % Tab % Number(scaled.carb) % Tab %
           Number(scaled.fat) % Tab % Number(scaled.prot) % Tab % Number(quantity);
}

QString DiaryText::MealTotalLine(double kcal, double carb, double fat, double prot) {
    return QStringLiteral("\tTotal\t") % Number(kcal) % Tab % Number(carb) % Tab % Number(fat) % Tab %
           Number(prot);
}

QString DiaryText::CalcTotalLine(double carb, double fat, double prot) {
    return QStringLiteral("\tCalc Total kCal/kCal/kCal/kCal\t") % Number(CalculatedEnergy(carb, fat, prot)) %
           Tab % Number(carb * 4) % Tab % Number(fat * 9) % Tab % Number(prot * 4);
}

QString DiaryText::PercentLine(const QString& caption, double carb, double fat, double prot) {
    const double energy = CalculatedEnergy(carb, fat, prot);
    return Tab % caption % Tab % Number(energy) % Tab % Percent(carb * 4, energy) % Tab %
           Percent(fat * 9, energy) % Tab % Percent(prot * 4, energy);
}

QString DiaryText::DayTotalLine(double kcal, double carb, double fat, double prot) {
    return QStringLiteral("\tDay Total kCal/gms/gms/gms\t") % Number(kcal) % Tab % Number(carb) % Tab %
           Number(fat) % Tab % Number(prot);
}

QString DiaryText::InsulinLine(qint16 dose, double carb) {
    if (dose == 0) return QStringLiteral("\tNo bosal insulin with this snack, Carbs = ") % Number(carb);
    return QStringLiteral("***\tInsulin (I) = ") % QString::number(dose) %
           QStringLiteral(" units, Carbs (C) = ") % Number(carb) % QStringLiteral(" g, C/I = ") %
           values::Format(carb / dose, QStringLiteral("#0.00"));
}

QString DiaryText::ReadingsHeadingLine() {
    return QStringLiteral("\t\tTime\tMmol\tDrop\tReading Type");
}

QString DiaryText::ReadingLine(const QDateTime& when, bool preMeal, const QDateTime& mealTime,
                               const std::optional<double>& mmol, const std::optional<double>& base,
                               const QString& type, const QString& comment) {
    std::optional<double> drop;
    if (mmol && base) drop = *mmol - *base;
    // "dd mmm hh:mm" is the day part, a blank and the clock time.
    return readingDay_.get(when, QStringLiteral("dd mmm")) % QLatin1Char(' ') % ClockTime(when) % Tab %
           (preMeal ? QStringLiteral(" pre meal by") : QString()) % Tab % Distance(mealTime, when) % Tab %
           Number(mmol) % Tab % Number(drop) % Tab % type % Tab % comment;
}

} // namespace diary
