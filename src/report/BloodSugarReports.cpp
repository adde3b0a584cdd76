#include "report/BloodSugarReports.h"

#include "base/Clock.h"
#include "base/Values.h"
#include "report/GlucoseMetrics.h"
#include "report/PrintList.h"
#include "report/ReportLines.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <QStringList>
#include <optional>
#include <string_view>

namespace {

const QString Tab = QStringLiteral("\t");
const QString NotAvailable = QStringLiteral("n/a");

std::unique_ptr<store::Recordset> OpenReadings(store::Database& db, const DateRange& range,
                                               store::Cursor cursor = store::Cursor::Scrolling) {
    return OpenInRange(db, QStringLiteral("ExcelHistory"), range, cursor);
}

LineStyles ReadingStyle(const std::optional<double>& mmol, GlucoseUnit units) {
    return mmol ? LevelStyle(*mmol, units) : LineStyle::Blue; // a Null meets neither test
}

const std::vector<double> BasicStops = {30, 110, 160};
const std::vector<double> BasicPrintTabs = {1000, 2000, 4000, 5500, 6500, 7500};

QString BasicHeading(const store::Recordset& rs, GlucoseUnit units) {
    return FieldNamesLine(rs, rs.fieldIndex(QStringLiteral("Mmol")), units);
}

// The listing's lines: the field names, a blank line, a line per reading coloured by its level.
void AddBasicLines(store::Recordset& rs, ReportSink& list, GlucoseUnit units) {
    LineBatch lines(list);
    lines.push({BasicHeading(rs, units), LineStyle::Bold});
    lines.push({});
    const int mmol = rs.fieldIndex(QStringLiteral("Mmol"));
    for (; !rs.eof(); rs.moveNext())
        lines.push({RecordLine(rs, mmol, units), ReadingStyle(rs.field(mmol).number(), units)});
    lines.flush();
}

// A reading's value; Null (or anything not a number) gives none.
std::optional<double> Reading(const store::Recordset& rs, int mmolField) {
    return rs.field(mmolField).number();
}

} // namespace

ReportOutput DisplayBasicBloodSugar(const ReportContext& context, ReportSink& list) {
    ReportOutput out;
    out.setsTitle = true;
    out.title = TitleBlock(QStringLiteral("All Blood Sugar Readings"), context);

    auto db = store::Database::open(context.databasePath);
    auto rs = OpenReadings(*db, context.range, store::Cursor::ForwardOnly);

    list.clear();
    out.printTabs = BasicPrintTabs;
    SetTabStops(list, BasicStops, out.printTabs, BasicHeading(*rs, context.glucose.units));
    AddBasicLines(*rs, list, context.glucose.units);
    return out;
}

namespace {

// One set of the walk: the readings around one meal (or one morning).
struct MealSet {
    double gettingUp = 0;
    double meal = 0;
    double meal2 = 0;
    double meal3 = 0;
    bool complete() const { return meal2 != 0 && meal3 != 0 && (gettingUp != 0 || meal != 0); }
};

} // namespace

ReportOutput DisplayDailyAnalysis(const ReportContext& context, ReportSink& list) {
    ReportOutput out;
    out.setsTitle = true;
    out.title = TitleBlock(QStringLiteral("Daily Blood Sugar Analysis"), context);

    auto db = store::Database::open(context.databasePath);
    // The walk goes from the latest reading back, so it reads them latest first and keeps none.
    auto rs = OpenReadingsLatestFirst(*db, context.range);

    list.clear();
    out.printTabs = {1000, 3000, 4000, 5000, 6000, 7000};
    const QString heading = QStringList{"Date / Time",
                                        types::ReadingName(types::Meal),
                                        types::ReadingName(types::MealPlus2),
                                        types::ReadingName(types::MealPlus3),
                                        "Delta 2",
                                        "Delta 3"}
                                .join(Tab);
    SetTabStops(list, {80, 115, 150, 185, 220}, out.printTabs, heading);

    // Handed on in blocks. Until a classified reading comes the walk is one set, a handful of lines,
    // so they are still held when all turn out unclassified.
    LineBatch lines(list);
    lines.push({heading});

    const int mmolField = rs->fieldIndex(QStringLiteral("Mmol"));
    const int typeField = rs->fieldIndex(QStringLiteral("Type"));
    const int whenField = rs->fieldIndex(QStringLiteral("When"));
    // No reading in the range: the header alone says so; there is no row to walk.
    bool passedFirst = rs->eof();

    const GlucoseUnit units = context.glucose.units;
    const auto level = [units](double mmol) { return GlucoseNumber(mmol, units, QStringLiteral("00.0")); };
    const auto change = [units](double from, double to) { return GlucoseChange(from, to, units); };
    std::optional<QDateTime> setTime;
    QString setDay;
    QString dayShownLast;
    int readings = 0;
    bool anyClassified = false;
    while (!passedFirst) {
        MealSet set;
        std::optional<double> lastValue;
        for (;;) {
            const std::optional<double> mmol = Reading(*rs, mmolField);
            const double value = mmol.value_or(0); // a Null reading counts as absent, as 0 does
            lastValue = mmol;
            const store::FieldValue typeValue = rs->field(typeField);
            const std::string_view type = typeValue.kind == store::FieldValue::Text
                                              ? std::string_view(typeValue.text, size_t(typeValue.length))
                                              : std::string_view();
            const auto takeSetTime = [&] { setTime = rs->value(whenField).toDateTime(); };
            ++readings;
            if (!anyClassified && type != types::ReadingNames[types::Unclassified]) anyClassified = true;
            if (type == types::ReadingNames[types::GettingUp]) {
                if (set.meal2 != 0 && set.meal3 != 0) {
                    set.gettingUp = value;
                    takeSetTime();
                }
            } else if (type == types::ReadingNames[types::Meal]) {
                set.meal = value;
                takeSetTime();
            } else if (type == types::ReadingNames[types::MealPlus2]) {
                set.meal2 = value;
            } else if (type == types::ReadingNames[types::MealPlus3]) {
                set.meal3 = value;
                set.meal2 = 0;
                set.meal = 0;
            } else if (type == types::ReadingNames[types::Calibration]) {
                if (set.meal3 == 0) set.meal3 = value;
            }
            rs->moveNext();
            if (rs->eof()) {
                passedFirst = true;
                break;
            }
            if (set.complete()) break;
        }
        if (set.meal == 0) set.meal = set.gettingUp;
        // The day of the set's time, formatted once per set rather than for every reading taken.
        if (setTime) setDay = values::Format(*setTime, QStringLiteral("dddd dd mmm yyyy"));

        if (setDay != dayShownLast) {
            dayShownLast = setDay;
            // The reading just before the set's earliest; none when the walk ran off the start.
            const std::optional<double> night = passedFirst ? std::nullopt : Reading(*rs, mmolField);
            const auto shown = [units](const std::optional<double>& mmol) {
                return mmol ? GlucoseNumber(*mmol, units) : NotAvailable;
            };
            lines.push({});
            lines.push({setDay});
            lines.push({});
            lines.push({QStringLiteral("This morning - ") + shown(lastValue) +
                        QStringLiteral("   Last night - ") + shown(night) + QStringLiteral("   Drop = ") +
                        (night && lastValue ? change(*lastValue, *night) : NotAvailable)});
            lines.push({});
        }
        const QString when =
            setTime ? values::Format(*setTime, QStringLiteral("dd mmm yyyy hh:mm")) : NotAvailable;
        const QString row = QStringList{when,
                                        level(set.meal),
                                        level(set.meal2),
                                        level(set.meal3),
                                        change(set.meal, set.meal2),
                                        change(set.meal, set.meal3)}
                                .join(Tab);
        lines.push({row});
    }
    // Imports arrive unclassified: a row of empty sets would only hide why.
    if (readings > 0 && !anyClassified) {
        const QString range = RangeText(context.range);
        lines.pending() = {
            {(readings == 1
                  ? QStringLiteral("The one reading (%1) is unclassified").arg(range)
                  : QStringLiteral("All %1 readings (%2) are unclassified").arg(readings).arg(range)) +
             QStringLiteral("; see Edit > Classify Readings by Meals")}};
    }
    lines.flush();
    return out;
}

ReportOutput DisplayStats(const ReportContext& context, ReportSink& list) {
    // One pass gives both means. Null readings are left out of both; a reading without a time
    // (only the whole diary has them) counts in the plain mean alone, first, as it sorts first.
    double sum = 0;
    int readings = 0;
    if (context.range.all()) {
        auto db = store::Database::open(context.databasePath);
        auto untimed = db->openRecordset(
            QStringLiteral("Select BloodSugerLevel from BloodSugarLevels where ReadingTime is null "
                           "order by BloodSugerNo"),
            store::Cursor::ForwardOnly);
        for (; !untimed->eof(); untimed->moveNext())
            if (const std::optional<double> mmol = untimed->field(0).number()) {
                sum += *mmol;
                ++readings;
            }
    }
    // Time-weighted: each interval between consecutive timed readings, weighted by its length in
    // days, counts the mean of its two ends (the trapezoid rule, as the glucose summary has it).
    std::optional<qint64> previousTime; // seconds
    double previousValue = 0;
    double weightedSum = 0;
    double totalWeight = 0;
    for (const GlucosePoint& point : ReadGlucosePoints(context.databasePath, context.range)) {
        sum += point.mmol;
        ++readings;
        const qint64 when = point.ms / 1000;
        if (previousTime) {
            const double weight = double(when - *previousTime) / 86400.0;
            weightedSum += weight * (point.mmol + previousValue) / 2;
            totalWeight += weight;
        }
        previousTime = when;
        previousValue = point.mmol;
    }

    const GlucoseUnit units = context.glucose.units;
    const auto mean = [units](double numerator, double denominator) {
        return denominator != 0
                   ? GlucoseNumber(numerator / denominator, units) + QLatin1Char(' ') + GlucoseHeading(units)
                   : NotAvailable;
    };
    std::vector<ReportLine> lines;
    lines.push_back(
        {QStringLiteral("Statistics for ") + context.fromText + QStringLiteral(" to ") + context.toText});
    lines.push_back({});
    lines.push_back({QStringLiteral("Average Blood Sugar Level = ") + mean(sum, readings)});
    lines.push_back({});
    lines.push_back(
        {QStringLiteral("Time Wt Average Blood Sugar Level = ") + mean(weightedSum, totalWeight)});
    list.addLines(std::move(lines));
    return {};
}

PrintJob PrintBasicBloodSugar(const ReportContext& context, Printer& printer, const PrintProgress& progress) {
    LineStore list;
    {
        auto db = store::Database::open(context.databasePath);
        auto rs = db->openRecordset(QStringLiteral("ExcelHistory"), store::Cursor::ForwardOnly);
        SetTabStops(list, BasicStops, BasicPrintTabs, BasicHeading(*rs, context.glucose.units));
        AddBasicLines(*rs, list, context.glucose.units);
    }
    ReportContext all = context;
    all.range = {};
    return PrintListBox(printer, list, BasicPrintTabs,
                        TitleBlock(QStringLiteral("All Blood Sugar Readings"), all), false, true, progress);
}

LineStyles LevelStyle(double mmol, GlucoseUnit units) {
    // On the level as the listing shows it: 3.96 shows as 04.0, which is not below 4; in mg/dL
    // the edges are 4 and 8 as shown there, 72 and 144.
    const double shown = ShownGlucose(mmol, units);
    if (shown < ShownGlucose(4, units)) return LineStyle::Red;
    if (shown > ShownGlucose(8, units)) return LineStyle::Green;
    return LineStyle::Blue;
}
