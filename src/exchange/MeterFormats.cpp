#include "exchange/MeterFormats.h"

#include "base/Csv.h"
#include "base/Values.h"
#include "exchange/MeterText.h"
#include "report/GlucoseMetrics.h"
#include "store/TypeNames.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace meterimport {
namespace {

QStringView cell(const QStringList& fields, int column) {
    return column >= 0 && column < fields.size() ? QStringView(fields[column]).trimmed() : QStringView();
}

int columnOf(const QStringList& header, const QRegularExpression& name) {
    for (int i = 0; i < header.size(); ++i)
        if (name.match(header[i].trimmed()).hasMatch()) return i;
    return -1;
}

QRegularExpression headerName(const QString& pattern) {
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                              QRegularExpression::CaseInsensitiveOption);
}

bool isMgDl(const QString& headerCell) {
    return headerCell.contains(QStringLiteral("mg/dl"), Qt::CaseInsensitive);
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A level as plain digits with one decimal point, or a decimal comma where the layout uses them.
std::optional<double> levelNumber(QStringView text) {
    text = text.trimmed();
    QString number;
    number.reserve(text.size());
    bool point = false, digitsBefore = false, digitsAfter = false;
    for (QChar c : text) {
        if (isDigit(c)) {
            (point ? digitsAfter : digitsBefore) = true;
            number += c;
        } else if ((c == u'.' || c == u',') && !point && digitsBefore) {
            point = true;
            number += u'.';
        } else {
            return std::nullopt;
        }
    }
    if (!digitsBefore || (point && !digitsAfter)) return std::nullopt;
    return number.toDouble();
}

// "05-03-2024 14:30", "3/5/2024 2:30:15 PM", "2024-03-05T14:30:00", "05.03.2024 08:15": a date
// and a time, day-month or month-day as the file writes them.
std::optional<QDateTime> stampTime(QStringView text, bool dayFirst) {
    values::DateRules rules;
    rules.monthFirst = !dayFirst;
    rules.separators = u"-./";
    rules.timeRequired = true;
    return values::ParseDate(text, rules);
}

// A stamp that starts with its year, which leaves no doubt of the order of day and month.
bool isYearFirst(QStringView text) {
    text = text.trimmed();
    if (text.size() < 5) return false;
    for (int i = 0; i < 4; ++i)
        if (!isDigit(text[i])) return false;
    return !isDigit(text[4]);
}

MeterLine faulty(const QString& fault) {
    MeterLine line;
    line.kind = MeterLine::Faulty;
    line.fault = fault;
    return line;
}

MeterLine reading(const QDateTime& time, double level, int source, const QString& comment = {}) {
    MeterLine line;
    line.kind = MeterLine::Reading;
    line.time = time;
    line.level = level;
    line.source = source;
    line.comment = comment;
    return line;
}

// A level in mg/dL, converted; earlier imports kept it to one decimal, which still counts as stored.
MeterLine readingMgDl(const QDateTime& time, double mgdl, int source) {
    MeterLine line = reading(time, MgDlToMmol(mgdl), source);
    line.earlierLevel = std::round(line.level * 10) / 10;
    return line;
}

// A level in the file's unit.
MeterLine levelReading(const QDateTime& time, double level, bool mgdl, int source) {
    return mgdl ? readingMgDl(time, level, source) : reading(time, level, source);
}

// A logged amount (units, grams): a number in the cell, or nothing for an empty cell.
std::optional<double> amount(const QStringList& fields, int column, const QString& what, QString& fault) {
    const QStringView text = cell(fields, column);
    if (text.isEmpty()) return std::nullopt;
    const std::optional<double> value = levelNumber(text);
    if (!value) fault = QStringLiteral("the %1 \"%2\" is not a number").arg(what, Excerpt(text));
    return value;
}

MeterLine events(const QDateTime& time, std::vector<ImportedDose> doses, std::optional<double> carbohydrate) {
    MeterLine line;
    if (doses.empty() && !carbohydrate) return line;
    line.kind = MeterLine::Events;
    line.time = time;
    line.doses = std::move(doses);
    line.carbohydrate = carbohydrate;
    return line;
}

// LibreView: a title line, then "Device,Serial Number,Device Timestamp,Record Type,Historic
// Glucose mmol/L,Scan Glucose mmol/L,..."; record type 0 is a historic reading, 1 a scan, 2 a
// strip reading of the reader's own meter.
class LibreReader : public FormatReader {
  public:
    qint64 headerLine = 0;
    int timestamp = -1, recordType = -1, historic = -1, scan = -1, strip = -1;
    int rapid = -1, longActing = -1, mealInsulin = -1, correction = -1, carbohydrate = -1;
    bool historicMgDl = false, scanMgDl = false, stripMgDl = false, dayFirst = true;

    QString name() const override { return QStringLiteral("FreeStyle Libre / LibreView export"); }

    // Record type 0, 1 or 2, or -1 for the rows that hold no glucose (insulin, food, notes, ...).
    int readingKind(const QStringList& fields) const {
        const QStringView type = cell(fields, recordType);
        return type == u"0" ? 0 : type == u"1" ? 1 : type == u"2" && strip >= 0 ? 2 : -1;
    }

    MeterLine read(QStringView line, qint64 lineNumber) const override {
        if (lineNumber <= headerLine || line.isEmpty()) return {};
        const QStringList fields = csv::SplitLine(line);
        const int kind = readingKind(fields);
        if (kind < 0 && !holdsEvents(fields)) return {};
        const QString stampText = cell(fields, timestamp).toString();
        const std::optional<QDateTime> time = stampTime(stampText, dayFirst);
        if (!time)
            return faulty(
                QStringLiteral("the device timestamp \"%1\" is not a date and time").arg(Excerpt(stampText)));
        if (kind < 0) return readEvents(fields, *time);
        const QString what = kind == 0   ? QStringLiteral("historic glucose")
                             : kind == 1 ? QStringLiteral("scan glucose")
                                         : QStringLiteral("strip glucose");
        const int column = kind == 0 ? historic : kind == 1 ? scan : strip;
        if (column < 0)
            return faulty(QStringLiteral("a scan reading, but the file has no Scan Glucose column"));
        const QString levelText = cell(fields, column).toString();
        if (levelText.isEmpty()) return faulty(QStringLiteral("the %1 is missing").arg(what));
        const std::optional<double> level = levelNumber(levelText);
        if (!level)
            return faulty(QStringLiteral("the %1 \"%2\" is not a number").arg(what, Excerpt(levelText)));
        const bool mgdl = kind == 0 ? historicMgDl : kind == 1 ? scanMgDl : stripMgDl;
        const int source = kind == 0   ? types::SensorHistory
                           : kind == 1 ? types::SensorScan
                                       : types::MeterStrip;
        return levelReading(*time, *level, mgdl, source);
    }

    bool holdsEvents(const QStringList& fields) const {
        for (int column : {rapid, longActing, mealInsulin, correction, carbohydrate})
            if (!cell(fields, column).isEmpty()) return true;
        return false;
    }

    // The rapid-acting dose is what was injected; the meal and correction columns are the
    // calculator's parts of it, and stand for the dose only when it is not given.
    MeterLine readEvents(const QStringList& fields, const QDateTime& time) const {
        QString fault;
        const auto rapidUnits = amount(fields, rapid, QStringLiteral("rapid-acting insulin"), fault);
        const auto longUnits = amount(fields, longActing, QStringLiteral("long-acting insulin"), fault);
        const auto mealUnits = amount(fields, mealInsulin, QStringLiteral("meal insulin"), fault);
        const auto correctionUnits = amount(fields, correction, QStringLiteral("correction insulin"), fault);
        const auto grams = amount(fields, carbohydrate, QStringLiteral("carbohydrate"), fault);
        if (!fault.isEmpty()) return faulty(fault);
        std::vector<ImportedDose> doses;
        const bool onlyCorrection = correctionUnits.value_or(0) > 0 && mealUnits.value_or(0) == 0;
        if (rapidUnits.value_or(0) > 0) {
            doses.push_back({*rapidUnits, onlyCorrection ? types::Correction : types::Rapid});
        } else {
            if (mealUnits.value_or(0) > 0) doses.push_back({*mealUnits, types::Rapid});
            if (correctionUnits.value_or(0) > 0) doses.push_back({*correctionUnits, types::Correction});
        }
        if (longUnits.value_or(0) > 0) doses.push_back({*longUnits, types::LongActing});
        return events(time, std::move(doses), grams.value_or(0) > 0 ? grams : std::nullopt);
    }

    // Day-month or month-day, from a day above 12 in either place; both in one file is refused.
    qint64 dayFirstLine = 0, monthFirstLine = 0;
    QString sample, dayFirstSample, monthFirstSample;

    bool surveys() const override { return true; }

    void survey(QStringView line, qint64 number) override {
        if (number <= headerLine || (dayFirstLine && monthFirstLine)) return;
        const QStringList fields = csv::SplitLine(line);
        if (readingKind(fields) < 0) return;
        const QString stampText = cell(fields, timestamp).toString();
        const bool asDayMonth = stampTime(stampText, true).has_value();
        const bool asMonthDay = stampTime(stampText, false).has_value();
        if ((!asDayMonth && !asMonthDay) || isYearFirst(stampText)) return;
        if (sample.isEmpty()) sample = stampText;
        if (asDayMonth && !asMonthDay && !dayFirstLine) {
            dayFirstLine = number;
            dayFirstSample = stampText;
        }
        if (asMonthDay && !asDayMonth && !monthFirstLine) {
            monthFirstLine = number;
            monthFirstSample = stampText;
        }
    }

    void endSurvey() override {
        if (dayFirstLine && monthFirstLine)
            throw ImportRefused(std::max(dayFirstLine, monthFirstLine),
                                QStringLiteral("the dates are written both day-month (\"%1\", line %2) and "
                                               "month-day (\"%3\", line %4)")
                                    .arg(Excerpt(dayFirstSample))
                                    .arg(dayFirstLine)
                                    .arg(Excerpt(monthFirstSample))
                                    .arg(monthFirstLine));
        dayFirst = !monthFirstLine;
        if (!dayFirstLine && !monthFirstLine && !sample.isEmpty()) {
            const std::optional<QDateTime> asRead = stampTime(sample, true);
            notes << QStringLiteral(
                         "No day in the file is above 12, so its dates could be day-month or month-day; "
                         "they were read as day-month (\"%1\" as %2).")
                         .arg(Excerpt(sample),
                              asRead ? values::Format(*asRead, QStringLiteral("dd mmm yyyy hh:mm"))
                                     : QStringLiteral("no date"));
        }
    }
};

// Dexcom Clarity: "Index,Timestamp (YYYY-MM-DDThh:mm:ss),Event Type,...,Glucose Value (mg/dL),...",
// metadata rows, then the sensor readings as rows of event type EGV, and the fingerstick readings
// it was calibrated with as Calibration rows.
class DexcomReader : public FormatReader {
  public:
    qint64 headerLine = 0;
    int timestamp = -1, eventType = -1, value = -1;
    int subtype = -1, insulin = -1, carbs = -1;
    bool mgdl = false;

    QString name() const override { return QStringLiteral("Dexcom Clarity export"); }

    MeterLine read(QStringView line, qint64 lineNumber) const override {
        if (lineNumber <= headerLine || line.isEmpty()) return {};
        const QStringList fields = csv::SplitLine(line);
        const QStringView event = cell(fields, eventType);
        const bool isInsulin = event.compare(u"Insulin", Qt::CaseInsensitive) == 0 && insulin >= 0;
        const bool isCarbs = event.compare(u"Carbs", Qt::CaseInsensitive) == 0 && carbs >= 0;
        const bool isStrip = event.compare(u"Calibration", Qt::CaseInsensitive) == 0;
        if (event.compare(u"EGV", Qt::CaseInsensitive) != 0 && !isInsulin && !isCarbs && !isStrip) return {};
        const QString stampText = cell(fields, timestamp).toString();
        const std::optional<QDateTime> time =
            isYearFirst(stampText) ? stampTime(stampText, true) : std::nullopt;
        if (!time)
            return faulty(
                QStringLiteral("the timestamp \"%1\" is not a date and time").arg(Excerpt(stampText)));
        if (isInsulin || isCarbs) {
            QString fault;
            const auto number =
                amount(fields, isInsulin ? insulin : carbs,
                       isInsulin ? QStringLiteral("insulin value") : QStringLiteral("carb value"), fault);
            if (!fault.isEmpty()) return faulty(fault);
            if (!number || *number <= 0) return {};
            if (isCarbs) return events(*time, {}, number);
            const bool longActing = cell(fields, subtype).compare(u"Long-Acting", Qt::CaseInsensitive) == 0;
            return events(*time, {{*number, longActing ? types::LongActing : types::Rapid}}, std::nullopt);
        }
        const QString valueText = cell(fields, value).toString();
        const int source = isStrip ? types::MeterStrip : types::SensorHistory;
        // The sensor's limits: it reports beyond them only that the level is low or high.
        if (valueText.compare(u"Low", Qt::CaseInsensitive) == 0 && !isStrip)
            return reading(*time, 2.2, source, QStringLiteral("Sensor low limit"));
        if (valueText.compare(u"High", Qt::CaseInsensitive) == 0 && !isStrip)
            return reading(*time, 22.2, source, QStringLiteral("Sensor high limit"));
        if (valueText.isEmpty()) return faulty(QStringLiteral("the glucose value is missing"));
        const std::optional<double> level = levelNumber(valueText);
        if (!level)
            return faulty(QStringLiteral("the glucose value \"%1\" is not a number").arg(Excerpt(valueText)));
        return levelReading(*time, *level, mgdl, source);
    }
};

// Accu-Chek: "Date;Time;Result;Unit;...", dates dd.mm.yyyy, the unit on every line.
class AccuChekReader : public FormatReader {
  public:
    qint64 headerLine = 0;

    QString name() const override { return QStringLiteral("Accu-Chek report"); }

    MeterLine read(QStringView line, qint64 lineNumber) const override {
        if (lineNumber <= headerLine || line.isEmpty()) return {};
        const QStringList fields = csv::SplitLine(line, u';');
        // As in the meter's own layout, a line without a date in its first field is skipped.
        values::DateRules dotted;
        dotted.separators = u".";
        const std::optional<QDateTime> day = values::ParseDate(cell(fields, 0), dotted);
        if (!day) return {};
        const QDate date = day->date();
        if (fields.size() < 4)
            return faulty(QStringLiteral("too few fields (a date, a time, a result and a unit are needed)"));
        const QString timeText = cell(fields, 1).toString();
        const std::optional<QDateTime> clock = values::ParseDate(timeText);
        const QTime time = clock && clock->date() == QDate(1899, 12, 30) ? clock->time() : QTime();
        if (!time.isValid())
            return faulty(
                QStringLiteral("the time \"%1\" is not a time of day (hh:mm)").arg(Excerpt(timeText)));
        const QString resultText = cell(fields, 2).toString();
        if (resultText.isEmpty()) return faulty(QStringLiteral("the result is missing"));
        const std::optional<double> level = levelNumber(resultText);
        if (!level)
            return faulty(QStringLiteral("the result \"%1\" is not a number").arg(Excerpt(resultText)));
        const QString unit = cell(fields, 3).toString();
        if (unit.compare(u"mmol/L", Qt::CaseInsensitive) == 0)
            return reading(values::MakeDate(date, time), *level, types::MeterStrip);
        if (unit.compare(u"mg/dL", Qt::CaseInsensitive) == 0)
            return readingMgDl(values::MakeDate(date, time), *level, types::MeterStrip);
        return faulty(QStringLiteral("the unit \"%1\" is neither mmol/L nor mg/dL").arg(Excerpt(unit)));
    }
};

std::unique_ptr<FormatReader> libreFromHeader(const QStringList& header, qint64 number) {
    auto r = std::make_unique<LibreReader>();
    r->timestamp = columnOf(header, headerName(QStringLiteral("Device Timestamp")));
    r->recordType = columnOf(header, headerName(QStringLiteral("Record Type")));
    const QRegularExpression historic = headerName(QStringLiteral("Historic Glucose \\(?(mmol/L|mg/dL)\\)?"));
    const QRegularExpression scan = headerName(QStringLiteral("Scan Glucose \\(?(mmol/L|mg/dL)\\)?"));
    r->historic = columnOf(header, historic);
    r->scan = columnOf(header, scan);
    if (r->timestamp < 0 || r->recordType < 0 || r->historic < 0) return nullptr;
    r->strip = columnOf(header, headerName(QStringLiteral("Strip Glucose \\(?(mmol/L|mg/dL)\\)?")));
    r->historicMgDl = isMgDl(header[r->historic]);
    r->scanMgDl = r->scan >= 0 && isMgDl(header[r->scan]);
    r->stripMgDl = r->strip >= 0 && isMgDl(header[r->strip]);
    r->rapid = columnOf(header, headerName(QStringLiteral("Rapid-Acting Insulin \\(units\\)")));
    r->longActing = columnOf(header, headerName(QStringLiteral("Long-Acting Insulin( Value)? \\(units\\)")));
    r->mealInsulin = columnOf(header, headerName(QStringLiteral("Meal Insulin \\(units\\)")));
    r->correction = columnOf(header, headerName(QStringLiteral("Correction Insulin \\(units\\)")));
    r->carbohydrate = columnOf(header, headerName(QStringLiteral("Carbohydrates \\(grams\\)")));
    r->headerLine = number;
    return r;
}

std::unique_ptr<FormatReader> dexcomFromHeader(const QStringList& header, qint64 number) {
    auto r = std::make_unique<DexcomReader>();
    r->timestamp = columnOf(header, headerName(QStringLiteral("Timestamp( \\(.*\\))?")));
    r->eventType = columnOf(header, headerName(QStringLiteral("Event Type")));
    r->value = columnOf(header, headerName(QStringLiteral("Glucose Value \\((mg/dL|mmol/L)\\)")));
    if (r->timestamp < 0 || r->eventType < 0 || r->value < 0) return nullptr;
    r->mgdl = isMgDl(header[r->value]);
    r->subtype = columnOf(header, headerName(QStringLiteral("Event Subtype")));
    r->insulin = columnOf(header, headerName(QStringLiteral("Insulin Value \\(u(nits)?\\)")));
    r->carbs = columnOf(header, headerName(QStringLiteral("Carb Value \\(grams\\)")));
    r->headerLine = number;
    return r;
}

std::unique_ptr<FormatReader> accuChekFromHeader(const QStringList& header, qint64 number) {
    const char* const names[] = {"Date", "Time", "Result", "Unit"};
    if (header.size() < 4) return nullptr;
    for (int i = 0; i < 4; ++i)
        if (header[i].trimmed().compare(QLatin1String(names[i]), Qt::CaseInsensitive) != 0) return nullptr;
    auto r = std::make_unique<AccuChekReader>();
    r->headerLine = number;
    return r;
}

} // namespace

std::unique_ptr<FormatReader> DetectMeterFormat(const QStringList& firstLines) {
    std::unique_ptr<FormatReader> found;
    for (qsizetype i = 0; i < firstLines.size() && i < HeaderSearchLines && !found; ++i) {
        const QString& line = firstLines[i];
        const qint64 number = i + 1;
        if (line.startsWith(u"Date;", Qt::CaseInsensitive))
            found = accuChekFromHeader(csv::SplitLine(line, u';'), number);
        if (!found && line.contains(u"Timestamp", Qt::CaseInsensitive)) {
            const QStringList header = csv::SplitLine(line);
            found = libreFromHeader(header, number);
            if (!found) found = dexcomFromHeader(header, number);
        }
    }
    return found;
}

bool HoldsForeignDate(QStringView line) {
    static const QRegularExpression date(QStringLiteral(
        "(?<!\\d)(?:\\d{4}([-./])\\d{1,2}\\1\\d{1,2}|\\d{1,2}([-./])\\d{1,2}\\2\\d{2,4})(?!\\d)"));
    const qsizetype firstComma = line.indexOf(u',');
    const qsizetype firstFieldEnd = firstComma < 0 ? line.size() : firstComma;
    for (QRegularExpressionMatchIterator it = date.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool slashes = m.captured(0).contains(u'/');
        if (!(slashes && m.capturedEnd(0) <= firstFieldEnd)) return true;
    }
    return false;
}

QString UnrecognisedFileMessage() {
    return QStringLiteral(
        "The file is not a meter export: it is in no layout that can be imported. Understood are: the "
        "meter's own export "
        "(\"dd/mm/yyyy\",\"hh:mm:ss\",level lines), FreeStyle Libre / LibreView exports, Dexcom "
        "Clarity exports and Accu-Chek reports (Date;Time;Result;Unit).");
}

double MgDlToMmol(double mgdl) {
    return mgdl / MgPerMmol;
}

} // namespace meterimport
