#include "report/DiaryLines.h"

#include "base/Values.h"
#include "report/GlucoseMetrics.h"
#include "report/ReportLines.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace diary {

const std::vector<double> DiaryTabStops = {40, 210, 240, 270, 300, 330};
const std::vector<double> DiaryPrintTabs = {500, 2000, 6000, 7000, 8000, 9000, 10000};

const SharedStops& ReadingStops() {
    static const SharedStops stops = MakeStops({62, 110, 135, 162, 190, 250}, DiaryPrintTabs);
    return stops;
}

namespace {

qint64 SecondsWithinDay(Seconds mealTime, Seconds readingTime) {
    // A Null time has no distance to show: it counts as none.
    if (mealTime == NoTime || readingTime == NoTime) return 0;
    return std::llabs(mealTime - readingTime) % 86400;
}

// "h:mm" of a distance within a day.
void AppendDistance(QString& out, qint64 seconds) {
    const int minutes = int(seconds / 60);
    char text[16];
    char* end = std::to_chars(text, text + sizeof text, minutes / 60).ptr;
    *end++ = ':';
    *end++ = char('0' + minutes % 60 / 10);
    *end++ = char('0' + minutes % 10);
    out += QLatin1StringView(text, end - text);
}

} // namespace

QString FoodDescription(const QString& desc) {
    // Food names are nearly always plain ASCII: lowered in one copy, since the full case mapping
    // of thousands of them took the food search past its bench target. Anything else goes
    // through the full mapping, which may change the length (a dotted capital I).
    QString out(desc.size(), Qt::Uninitialized);
    QChar* to = out.data();
    const QChar* from = desc.constData();
    for (qsizetype i = 0; i < desc.size(); ++i) {
        const char16_t c = from[i].unicode();
        if (c >= 0x80) return desc.left(1) + desc.mid(1).toLower();
        to[i] = QChar(i > 0 && c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c);
    }
    return out;
}

double CalculatedEnergy(double carb, double fat, double prot) {
    double energy = carb * 4 + fat * 9;
    return energy + prot * 4;
}

QString TimeDistance(const QDateTime& mealTime, const QDateTime& readingTime) {
    QString distance;
    AppendDistance(distance, std::llabs(readingTime.secsTo(mealTime)) % 86400);
    return distance;
}

LineStyles ReadingStyle(bool preMeal, const std::optional<double>& mmol, const std::optional<double>& base,
                        GlucoseUnit units) {
    if (preMeal) return LineStyle::Green;
    // A reading or base without a value has no known change: not a large one.
    if (!mmol || !base) return LineStyle::Blue;
    // On the levels as shown, and 8.1 - 5.1 must count as the 3.0 it is shown as, not 2.99999...
    const double change = ShownGlucose(*mmol, units) - ShownGlucose(*base, units);
    return std::fabs(change) < ShownGlucose(3, units) - 1e-9 ? LineStyle::Blue : LineStyle::Red;
}

// ---- Building a line --------------------------------------------------------------------------

void DiaryText::tab() {
    line_ += QLatin1Char('\t');
}

void DiaryText::text(const char* latin1) {
    line_.append(QLatin1StringView(latin1, qsizetype(std::strlen(latin1))));
}

void DiaryText::utf8(const char* text, int length) {
    line_ += QString::fromUtf8(text, length);
}

void DiaryText::number(double value) {
    oneDecimal_.append(line_, value);
}

void DiaryText::percent(double part, double energy) {
    // Shares of nothing are not a number; say so rather than divide by zero.
    if (energy == 0)
        text("n/a");
    else
        percent_.append(line_, part / energy);
}

void DiaryText::date(Seconds when, const values::FormatPattern& pattern) {
    if (when != NoTime) pattern.append(line_, values::DateOfSeconds(when));
}

const QString& DiaryText::description(const char* desc, int length) {
    // A food eaten in many meals has its description lowered once, not at every meal.
    const QByteArray stored = QByteArray::fromRawData(desc, length);
    if (const auto found = descriptions_.constFind(stored); found != descriptions_.cend()) return *found;
    return *descriptions_.insert(QByteArray(desc, length), FoodDescription(QString::fromUtf8(desc, length)));
}

QString DiaryText::take() {
    // Each line is built in the one buffer and kept at its own size: a ten-year diary holds a quarter
    // of a million.
    QString line(line_.constData(), line_.size());
    line_.resize(0);
    return line;
}

// ---- The lines ------------------------------------------------------------------------------

QString DiaryText::MealHeaderLine(const char* mealType, int typeLength, Seconds mealTime) {
    utf8(mealType, typeLength);
    tab();
    // A Null time prints as the blank between its day and its time.
    if (mealTime == NoTime)
        line_ += QLatin1Char(' ');
    else
        date(mealTime, mealDate_);
    text("\tkCal\tCarb\tFat\tProt\tGrams");
    return take();
}

QString DiaryText::FoodLine(const char* desc, int descLength, const Nutrients& scaled, double quantity) {
    tab();
    line_ += description(desc, descLength);
    tab();
    number(scaled.kcal);
    tab();
    number(scaled.carb);
    tab();
    number(scaled.fat);
    tab();
    number(scaled.prot);
    tab();
    number(quantity);
    return take();
}

QString DiaryText::TotalsLine(const char* caption, double a, double b, double c, double d) {
    text(caption);
    for (double value : {a, b, c}) {
        number(value);
        tab();
    }
    number(d);
    return take();
}

QString DiaryText::MealTotalLine(double kcal, double carb, double fat, double prot) {
    return TotalsLine("\tTotal\t", kcal, carb, fat, prot);
}

QString DiaryText::CalcTotalLine(double carb, double fat, double prot) {
    return TotalsLine("\tCalc Total kCal/kCal/kCal/kCal\t", CalculatedEnergy(carb, fat, prot), carb * 4,
                      fat * 9, prot * 4);
}

QString DiaryText::PercentLine(const char* caption, double carb, double fat, double prot) {
    const double energy = CalculatedEnergy(carb, fat, prot);
    tab();
    text(caption);
    tab();
    number(energy);
    tab();
    percent(carb * 4, energy);
    tab();
    percent(fat * 9, energy);
    tab();
    percent(prot * 4, energy);
    return take();
}

QString DiaryText::DayTotalLine(double kcal, double carb, double fat, double prot) {
    return TotalsLine("\tDay Total kCal/gms/gms/gms\t", kcal, carb, fat, prot);
}

QString DiaryText::InsulinLine(qint16 dose, double carb) {
    if (dose == 0) {
        text("\tNo bosal insulin with this snack, Carbs = ");
        number(carb);
        return take();
    }
    text("***\tInsulin (I) = ");
    line_ += QString::number(dose);
    text(" units, Carbs (C) = ");
    number(carb);
    text(" g, C/I = ");
    twoDecimals_.append(line_, carb / dose);
    return take();
}

QString DiaryText::ReadingsHeadingLine() const {
    return QStringLiteral("\t\tTime\t") + GlucoseHeading(units_) + QStringLiteral("\tDrop\tReading Type");
}

QString DiaryText::ReadingLine(Seconds when, bool preMeal, Seconds mealTime,
                               const std::optional<double>& mmol, const std::optional<double>& base,
                               const char* type, int typeLength, const char* comment, int commentLength) {
    // A Null time prints as the blank between its day and its time.
    if (when == NoTime)
        line_ += QLatin1Char(' ');
    else
        date(when, readingDate_);
    tab();
    if (preMeal) text(" pre meal by");
    tab();
    AppendDistance(line_, SecondsWithinDay(mealTime, when));
    tab();
    if (mmol) AppendGlucose(line_, *mmol, units_, oneDecimal_);
    tab();
    if (mmol && base) AppendGlucoseChange(line_, *base, *mmol, units_, oneDecimal_);
    tab();
    utf8(type, typeLength);
    tab();
    utf8(comment, commentLength);
    return take();
}

} // namespace diary
