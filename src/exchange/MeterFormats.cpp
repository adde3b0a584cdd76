/*
 * Turns exports of glucose meters, sensors and diabetes apps into MeterLine records, one for each
 * line of text. A Detect function looks at the head of the file, finds the header and hands back a
 * FormatReader that holds the column numbers, units and header line found there. The reader's
 * read() then turns each line into a reading, a set of doses and carbohydrate, a skipped line with
 * its reason, or a faulty line with its message. LibreReader must first see the lines through
 * survey() and endSurvey(), because read() depends on the day-month order they settle. Files that
 * no detector takes fall to ClassicReader, which refuses them in finish() once it is known that no
 * reading came.
 */
#include "exchange/MeterFormats.h"

#include "base/Csv.h"
#include "base/Values.h"
#include "exchange/MeterText.h"
#include "exchange/formats/Formats.h"
#include "report/GlucoseMetrics.h"
#include "store/TypeNames.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace meterimport {
namespace {

// A column of -1 and a row too short for the column both give an empty view, so callers treat a
// missing column like an empty cell. The view points into fields, which must outlive it.
QStringView cell(const QStringList& fields, int column) {
    return column >= 0 && column < fields.size() ? QStringView(fields[column]).trimmed() : QStringView();
}

// The leftmost match wins when a name occurs twice; -1 means that the header lacks the column.
int columnOf(const QStringList& header, const QRegularExpression& name) {
    for (int i = 0; i < header.size(); ++i)
        if (name.match(header[i].trimmed()).hasMatch()) return i;
    return -1;
}

// The anchors make the whole cell match, so the pattern for "Timestamp" does not take "Device
// Timestamp". Alternatives in a pattern need their own brackets, or each anchor would bind to just
// one of them.
QRegularExpression headerName(const QString& pattern) {
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                              QRegularExpression::CaseInsensitiveOption);
}

// False means only that "mg/dl" is absent. The header patterns and unitOf() make sure that a
// glucose column names one of the two units before false is taken as mmol/L.
bool isMgDl(const QString& headerCell) {
    return headerCell.contains(QStringLiteral("mg/dl"), Qt::CaseInsensitive);
}

// ASCII digits only, unlike QChar::isDigit(), which also accepts the digits of other scripts.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// A level as plain digits with one decimal point, or a decimal comma where the layout uses them.
std::optional<double> levelNumber(QStringView text) {
    // Signs, exponents, units and inner spaces are refused, so "-3", "1e2" and "5.4 mmol" give
    // nothing. So do ".5" and "5.", since a digit is needed on both sides of a point.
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
    // Four digits and then something else: "2024-03-05" passes, "20240305" and "05-03-2024" do
    // not. The length test must come first, as text[4] is read below.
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

// The kind stays at its default, which the readers here take to be Skipped. A plain "return {}" is
// thus also a skipped line, but one without a reason.
MeterLine skipped(const QString& why) {
    MeterLine line;
    line.skipped = why;
    return line;
}

// An unquoted decimal comma splits a number in two, and the columns after it shift: such a row
// is refused rather than read from the wrong columns.
MeterLine tooManyFields(qsizetype fields, qsizetype columns) {
    return faulty(QStringLiteral("the line has %1 fields, the header %2: a number with a decimal comma "
                                 "(\"5,4\") must be quoted, or it is read as two")
                      .arg(fields)
                      .arg(columns));
}

// Control characters other than a tab: binary data, or text in a wider encoding.
bool holdsControl(QStringView line) {
    return std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
}

// The meter's own layout (ParseMeterLine). Lines it skips are counted once a reading has come, or
// before it when they start with a digit: a date it does not take, not a title or a header.
class ClassicReader : public FormatReader {
  public:
    // The first lines are kept only for Lookalike(), which words the refusal in finish().
    explicit ClassicReader(QStringList firstLines) : firstLines_(std::move(firstLines)) {}
    QString name() const override { return {}; }

    MeterLine read(QStringView text, qint64 lineNumber) override {
        MeterLine line = ParseMeterLine(text);
        if (line.kind == MeterLine::Reading) {
            seenReading_ = true;
            return line;
        }
        // Readings and faulty lines pass through as they are; only a skipped line with some text
        // on it is looked at further.
        if (line.kind != MeterLine::Skipped || text.trimmed().isEmpty()) return line;
        // Evidence is gathered only until the first reading, because finish() uses it only for a
        // file that gave none. A foreignDateLine_ of 0 means none was found, so line numbers must
        // start at 1.
        if (!seenReading_) {
            binary_ = binary_ || holdsControl(text);
            ownLine_ = ownLine_ || text.startsWith(u'"');
            textLine_ = true;
            if (!foreignDateLine_ && HoldsForeignDate(text)) foreignDateLine_ = lineNumber;
        }
        // An opening quote is passed over, so a quoted date counts as starting with a digit just
        // as a bare one does.
        const QStringView first = text.startsWith(u'"') ? text.mid(1) : text;
        if (seenReading_ || (!first.isEmpty() && isDigit(first[0])))
            line.skipped = QStringLiteral("no dd/mm/yyyy date");
        return line;
    }

    // A file without a reading is refused unless its lines are the meter's own titles and headers.
    void finish(qint64 readings) override {
        // Nothing is thrown for a file of blank lines, or for one with a line that starts with a
        // quote and no foreign date: that is an export without readings. Binary data is tested
        // first, since its text evidence would mean little.
        if (readings) return;
        if (binary_)
            throw ImportRefused(0, NotMeterExportMessage(QStringLiteral("it holds binary data, not text.")));
        // A foreign date outweighs a quoted line, because other exports quote their fields too.
        if (foreignDateLine_ || (textLine_ && !ownLine_))
            throw ImportRefused(0, UnrecognisedFileMessage(Lookalike(firstLines_)));
    }

  private:
    QStringList firstLines_;
    bool seenReading_ = false;
    qint64 foreignDateLine_ = 0; // the first line with a date in another layout
    bool binary_ = false, ownLine_ = false, textLine_ = false;
};

// The level is taken as mmol/L; one in mg/dL must come through readingMgDl().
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
    // The level keeps its full precision, while earlierLevel holds what a one-decimal import would
    // have stored: 5.53 gives 55.3, rounded to 55, so 5.5. The number as the file wrote it goes to
    // levelMgDl.
    MeterLine line = reading(time, MmolOf(mgdl, GlucoseUnit::MgPerDl), source);
    line.earlierLevel = std::round(line.level * 10) / 10;
    line.levelMgDl = mgdl;
    return line;
}

// A level in the file's unit.
MeterLine levelReading(const QDateTime& time, double level, bool mgdl, int source) {
    return mgdl ? readingMgDl(time, level, source) : reading(time, level, source);
}

// A logged amount (units, grams): a number in the cell, or nothing for an empty cell.
std::optional<double> amount(const QStringList& fields, int column, const QString& what, QString& fault) {
    // An empty result has two meanings: an empty cell leaves fault alone, a bad one sets it.
    // Callers must therefore test fault before they take the amount as not given. The function
    // does not clear fault, so several calls can share one string, and the last bad cell is the
    // one reported.
    const QStringView text = cell(fields, column);
    if (text.isEmpty()) return std::nullopt;
    const std::optional<double> value = levelNumber(text);
    if (!value) fault = QStringLiteral("the %1 \"%2\" is not a number").arg(what, Excerpt(text));
    return value;
}

// With no dose and no carbohydrate the line stays Skipped, which readEvents() tests for. A
// carbohydrate of 0 would still count as given, so callers must turn zero into nullopt first.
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
    qsizetype columns = 0;
    // Column numbers from the header, with -1 for one it lacks. Only timestamp, recordType and
    // historic are certain to be found, as no reader is built without them.
    int timestamp = -1, recordType = -1, historic = -1, scan = -1, strip = -1;
    int rapid = -1, longActing = -1, mealInsulin = -1, correction = -1, carbohydrate = -1;
    // The unit is held for each glucose column, since each names its own. dayFirst is final only
    // after endSurvey().
    bool historicMgDl = false, scanMgDl = false, stripMgDl = false, dayFirst = true;
    // A date in the lines above the header ("Generated on 04-26-2021"), when it tells the order.
    std::optional<DateOrder> titleOrder;
    // The text of that date, quoted in the note. It means something only when titleOrder is set,
    // for titleDateOrder() also fills it with dates that tell nothing.
    QString titleDate;

    QString name() const override { return QStringLiteral("FreeStyle Libre / LibreView export"); }

    // Record type 0, 1 or 2, or -1 for the rows that hold no glucose (insulin, food, notes, ...).
    int readingKind(const QStringList& fields) const {
        const QStringView type = cell(fields, recordType);
        return type == u"0" ? 0 : type == u"1" ? 1 : type == u"2" ? 2 : -1;
    }

    MeterLine read(QStringView line, qint64 lineNumber) override {
        if (lineNumber <= headerLine || line.trimmed().isEmpty()) return {};
        const QStringList fields = csv::SplitLine(line);
        // Only surplus fields are refused. A shorter row goes on, and the columns it lacks read as
        // empty cells.
        if (fields.size() > columns) return tooManyFields(fields.size(), columns);
        const int kind = readingKind(fields);
        // This comes before the timestamp is parsed, so a note or ketone row with an odd time is
        // skipped rather than reported as faulty.
        if (kind < 0 && !holdsEvents(fields)) return leftOut(cell(fields, recordType));
        const QString stampText = cell(fields, timestamp).toString();
        const std::optional<QDateTime> time = stampTime(stampText, dayFirst);
        if (!time)
            return faulty(
                QStringLiteral("the device timestamp \"%1\" is not a date and time").arg(Excerpt(stampText)));
        // Only rows whose record type is not 0, 1 or 2 are read for insulin and carbohydrate.
        if (kind < 0) return readEvents(fields, *time);
        const QString what = kind == 0   ? QStringLiteral("historic glucose")
                             : kind == 1 ? QStringLiteral("scan glucose")
                                         : QStringLiteral("strip glucose");
        // The historic column is present in every reader built here, so a missing column can only
        // be scan or strip, and the message below has just those two cases.
        const int column = kind == 0 ? historic : kind == 1 ? scan : strip;
        if (column < 0)
            return faulty(kind == 1
                              ? QStringLiteral("a scan reading, but the file has no Scan Glucose column")
                              : QStringLiteral("a strip reading, but the file has no Strip Glucose column"));
        const QString levelText = cell(fields, column).toString();
        // The record type promises a level, so an empty cell is a fault and not a row to skip.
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

    // Why a row that holds no glucose, dose or carbohydrate is left out.
    static MeterLine leftOut(QStringView type) {
        // Insulin and food rows come here when their amount cells are all empty, or from
        // readEvents() when every amount is zero.
        if (type == u"3") return skipped(QStringLiteral("record type 3 (ketone): ketones are not kept"));
        if (type == u"4") return skipped(QStringLiteral("record type 4 (insulin) without units"));
        if (type == u"5") return skipped(QStringLiteral("record type 5 (food) without grams"));
        if (type == u"6") return skipped(QStringLiteral("record type 6 (note): notes are not kept"));
        return skipped(QStringLiteral("record type \"%1\", which is not read").arg(Excerpt(type)));
    }

    bool holdsEvents(const QStringList& fields) const {
        // Any text counts, even "0" or a word. readEvents() then decides whether it is a dose, a
        // zero to leave out or a fault.
        for (int column : {rapid, longActing, mealInsulin, correction, carbohydrate})
            if (!cell(fields, column).isEmpty()) return true;
        return false;
    }

    // The rapid-acting dose is what was injected; the meal and correction columns are the
    // calculator's parts of it, and stand for the dose only when it is not given.
    MeterLine readEvents(const QStringList& fields, const QDateTime& time) const {
        // All five cells are read before fault is tested, and one bad cell refuses the whole row,
        // so no row is taken in part.
        QString fault;
        const auto rapidUnits = amount(fields, rapid, QStringLiteral("rapid-acting insulin"), fault);
        const auto longUnits = amount(fields, longActing, QStringLiteral("long-acting insulin"), fault);
        const auto mealUnits = amount(fields, mealInsulin, QStringLiteral("meal insulin"), fault);
        const auto correctionUnits = amount(fields, correction, QStringLiteral("correction insulin"), fault);
        const auto grams = amount(fields, carbohydrate, QStringLiteral("carbohydrate"), fault);
        if (!fault.isEmpty()) return faulty(fault);
        std::vector<ImportedDose> doses;
        // A dose counts as a correction only when the calculator gave no meal part. Rapid 2 with
        // correction 2 gives one Correction dose of 2; rapid 6 with meal 4 and correction 2 gives
        // one Rapid dose of 6, not 12 units in three doses.
        const bool onlyCorrection = correctionUnits.value_or(0) > 0 && mealUnits.value_or(0) == 0;
        if (rapidUnits.value_or(0) > 0) {
            doses.push_back({*rapidUnits, onlyCorrection ? types::Correction : types::Rapid});
        } else {
            // Without a rapid-acting amount each part is a dose of its own: meal 4 and correction
            // 2 give Rapid 4 and Correction 2.
            if (mealUnits.value_or(0) > 0) doses.push_back({*mealUnits, types::Rapid});
            if (correctionUnits.value_or(0) > 0) doses.push_back({*correctionUnits, types::Correction});
        }
        // Long-acting insulin is separate from the calculator's parts, so one row can give both a
        // rapid and a long-acting dose.
        if (longUnits.value_or(0) > 0) doses.push_back({*longUnits, types::LongActing});
        // Zero grams become nullopt here, so a row of zeros ends as Skipped and gets its reason
        // from leftOut().
        MeterLine line = events(time, std::move(doses), grams.value_or(0) > 0 ? grams : std::nullopt);
        if (line.kind == MeterLine::Skipped) return leftOut(cell(fields, recordType));
        return line;
    }

    // The order of day and month. A day above 12 settles it; short of one, the title's date,
    // consecutive sensor readings 15 minutes apart (which a wrong order puts a month apart where
    // the day changes), and last a 12-hour clock, as US exports write it.
    qint64 dayFirstLine = 0, monthFirstLine = 0;
    // The first stamp that proves each order, kept with its line number so that a file that mixes
    // the two can be refused with an example of both.
    QString dayFirstSample, monthFirstSample;
    qint64 openLine = 0; // the first stamp that reads differently either way
    QString openSample;
    bool clock12 = false;
    // The time of the last historic reading under each order, with the number of close neighbours
    // each order gives below. The two are kept side by side because the order is not yet known.
    std::optional<QDateTime> lastAsDayMonth, lastAsMonthDay;
    qint64 spacedDayMonth = 0, spacedMonthDay = 0;

    bool surveys() const override { return true; }

    void survey(QStringView line, qint64 number) override {
        // Once both orders are proved the file will be refused, so the remaining lines need no
        // parsing.
        if (number <= headerLine || (dayFirstLine && monthFirstLine)) return;
        const QStringList fields = csv::SplitLine(line);
        if (cell(fields, recordType).isEmpty()) return;
        const QString stampText = cell(fields, timestamp).toString();
        // Each stamp is parsed both ways. "26-04-2021 08:00" fits only day-month and proves it,
        // "04-26-2021 08:00" only month-day; "04-05-2021 08:00" fits both and is left to the
        // weaker evidence.
        const std::optional<QDateTime> asDayMonth = stampTime(stampText, true);
        const std::optional<QDateTime> asMonthDay = stampTime(stampText, false);
        if ((!asDayMonth && !asMonthDay) || isYearFirst(stampText)) return;
        if (asDayMonth && !asMonthDay && !dayFirstLine) {
            dayFirstLine = number;
            dayFirstSample = stampText;
        }
        if (asMonthDay && !asDayMonth && !monthFirstLine) {
            monthFirstLine = number;
            monthFirstSample = stampText;
        }
        // From here on both parsed times exist, which the dereferences below rely on.
        if (!asDayMonth || !asMonthDay) return;
        // A stamp such as "05-05-2021 08:00" is the same either way and leaves nothing open, so it
        // is not taken as the sample.
        if (*asDayMonth != *asMonthDay && !openLine) {
            openLine = number;
            openSample = stampText;
        }
        clock12 = clock12 || stampText.endsWith(u"AM", Qt::CaseInsensitive) ||
                  stampText.endsWith(u"PM", Qt::CaseInsensitive);
        // Only historic readings come at a regular spacing; scans and strip readings are made at
        // any moment and would blur the count.
        if (readingKind(fields) != 0) return;
        constexpr qint64 historicGap = 20 * 60;
        // The limit of 20 minutes leaves some slack around 15. The absolute value lets a file run
        // newest first, and a gap of 0, from a repeated time or the first reading, does not count.
        const auto spaced = [](const std::optional<QDateTime>& last, const QDateTime& now) {
            const qint64 gap = last ? std::abs(last->secsTo(now)) : 0;
            return gap > 0 && gap <= historicGap;
        };
        // Pairs within one day raise both counts alike; the change of day decides. "03-04-2021
        // 23:50" and then "04-04-2021 00:05" are 15 minutes apart as 3 and 4 April, but 31 days
        // apart as 4 March and 4 April, so only spacedDayMonth goes up.
        spacedDayMonth += spaced(lastAsDayMonth, *asDayMonth);
        spacedMonthDay += spaced(lastAsMonthDay, *asMonthDay);
        lastAsDayMonth = asDayMonth;
        lastAsMonthDay = asMonthDay;
    }

    void endSurvey(const ImportOptions& options) override {
        // The larger of the two line numbers is reported, as that is where the contradiction
        // shows.
        if (dayFirstLine && monthFirstLine)
            throw ImportRefused(std::max(dayFirstLine, monthFirstLine),
                                QStringLiteral("the dates are written both day-month (\"%1\", line %2) and "
                                               "month-day (\"%3\", line %4)")
                                    .arg(Excerpt(dayFirstSample))
                                    .arg(dayFirstLine)
                                    .arg(Excerpt(monthFirstSample))
                                    .arg(monthFirstLine));
        dayFirst = !monthFirstLine;
        // Nothing is left to settle when a day above 12 was seen or when no stamp differs between
        // the orders. A chosen order in the options is not looked at then, so it cannot override
        // what the dates prove.
        if (dayFirstLine || monthFirstLine || !openLine) return;

        std::vector<std::pair<DateOrder, QString>> evidence;
        if (titleOrder)
            evidence.push_back({*titleOrder, QStringLiteral("the title's date, \"%1\"").arg(titleDate)});
        // Equal counts, zero each included, say nothing: the file may hold no change of day or no
        // historic readings.
        if (spacedDayMonth != spacedMonthDay)
            evidence.push_back({spacedDayMonth > spacedMonthDay ? DateOrder::DayMonth : DateOrder::MonthDay,
                                QStringLiteral("the 15-minute spacing of the sensor readings")});
        // This is also true for an empty list, so the branch that uses front() tests for emptiness
        // as well.
        const bool agreed = std::all_of(evidence.begin(), evidence.end(),
                                        [&](const auto& e) { return e.first == evidence.front().first; });
        std::optional<DateOrder> order;
        QString why;
        // The chosen order comes first, then evidence that agrees. The 12-hour clock counts only
        // when there is no other evidence; it does not break a tie between the title and the
        // spacing, which leaves the order open.
        if (options.dates) {
            order = options.dates;
            why = QStringLiteral("as chosen");
        } else if (!evidence.empty() && agreed) {
            order = evidence.front().first;
            QStringList reasons;
            for (const auto& e : evidence)
                reasons << e.second;
            why = QStringLiteral("as %1 %2")
                      .arg(reasons.join(QStringLiteral(" and ")),
                           reasons.size() == 1 ? QStringLiteral("shows") : QStringLiteral("show"));
        } else if (evidence.empty() && clock12) {
            order = DateOrder::MonthDay;
            why = QStringLiteral("as the 12-hour clock (AM/PM) of US exports shows");
        }
        // Both parse, because survey() sets openSample only for a stamp that reads either way.
        const std::optional<QDateTime> asDayMonth = stampTime(openSample, true);
        const std::optional<QDateTime> asMonthDay = stampTime(openSample, false);
        // Nothing is guessed: the exception carries the sample and both its meanings, and a run
        // with options.dates set gets past this point.
        if (!order) throw DateOrderOpen(openLine, openSample, *asDayMonth, *asMonthDay);
        dayFirst = *order == DateOrder::DayMonth;
        const QDateTime asRead = dayFirst ? *asDayMonth : *asMonthDay;
        // Reached only when the order was inferred or chosen, so that the user can check one date
        // of the file against how it was read.
        notes << QStringLiteral("No day in the file is above 12; its dates were read %1 (\"%2\" as %3), %4.")
                     .arg(dayFirst ? QStringLiteral("day-month") : QStringLiteral("month-day"),
                          Excerpt(openSample), values::Format(asRead, QStringLiteral("dd mmm yyyy hh:mm")),
                          why);
    }
};

// Dexcom Clarity: "Index,Timestamp (YYYY-MM-DDThh:mm:ss),Event Type,...,Glucose Value (mg/dL),...",
// metadata rows, then the sensor readings as rows of event type EGV, and the fingerstick readings
// it was calibrated with as Calibration rows.
class DexcomReader : public FormatReader {
  public:
    qint64 headerLine = 0;
    int timestamp = -1, eventType = -1, value = -1;
    // These columns may be missing (-1). Without the insulin or carbs column such events are
    // skipped as a type that is not read, and without the subtype column insulin counts as rapid.
    int subtype = -1, insulin = -1, carbs = -1;
    qsizetype columns = 0;
    bool mgdl = false;
    QChar separator = u','; // a tab in the .txt export

    QString name() const override { return QStringLiteral("Dexcom Clarity export"); }

    MeterLine read(QStringView line, qint64 lineNumber) override {
        if (lineNumber <= headerLine || line.trimmed().isEmpty()) return {};
        const QStringList fields = csv::SplitLine(line, separator);
        if (fields.size() > columns) return tooManyFields(fields.size(), columns);
        const QStringView event = cell(fields, eventType);
        const bool isInsulin = event.compare(u"Insulin", Qt::CaseInsensitive) == 0 && insulin >= 0;
        const bool isCarbs = event.compare(u"Carbs", Qt::CaseInsensitive) == 0 && carbs >= 0;
        const bool isStrip = event.compare(u"Calibration", Qt::CaseInsensitive) == 0;
        const QString stampText = cell(fields, timestamp).toString();
        if (event.compare(u"EGV", Qt::CaseInsensitive) != 0 && !isInsulin && !isCarbs && !isStrip) {
            // The rows before the readings name the patient and the device, without a time.
            if (stampText.isEmpty()) return {};
            return skipped(QStringLiteral("event type \"%1\", which is not read").arg(Excerpt(event)));
        }
        // Only year-first stamps are taken, so "03/05/2024 08:00" is a fault and no order has to
        // be guessed. The true passed for dayFirst has no bearing on them.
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
            // An event without a positive amount is skipped, not faulty; text that is no number
            // was already refused above.
            if (!number || *number <= 0)
                return skipped(isInsulin ? QStringLiteral("an insulin event without units")
                                         : QStringLiteral("a carbs event without grams"));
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
        // A Calibration row with "Low" or "High" passes the limits above and fails as a number,
        // since those words are a sensor's report and not a meter's result.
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

    MeterLine read(QStringView line, qint64 lineNumber) override {
        if (lineNumber <= headerLine || line.trimmed().isEmpty()) return {};
        const QStringList fields = csv::SplitLine(line, u';');
        // As in the meter's own layout, a line without a date in its first field is skipped.
        values::DateRules dotted;
        // Only dots are accepted between the parts, so a line with a slashed or dashed date is
        // skipped like a title.
        dotted.separators = u".";
        const std::optional<QDateTime> day = values::ParseDate(cell(fields, 0), dotted);
        if (!day) return skipped(QStringLiteral("no dd.mm.yyyy date"));
        const QDate date = day->date();
        // cell() would give empty views for the missing fields; counting them first makes the
        // message tell of the short line and not of a bad time.
        if (fields.size() < 4)
            return faulty(QStringLiteral("too few fields (a date, a time, a result and a unit are needed)"));
        const QString timeText = cell(fields, 1).toString();
        // A time on its own parses to the day 30 December 1899. "08:15" therefore passes, while a
        // cell that holds a date as well has another day and is refused.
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
        // The unit is read from each line, so one file may mix the two. Any other unit is a fault,
        // as the number cannot be placed without it.
        if (unit.compare(u"mmol/L", Qt::CaseInsensitive) == 0)
            return reading(values::MakeDate(date, time), *level, types::MeterStrip);
        if (unit.compare(u"mg/dL", Qt::CaseInsensitive) == 0)
            return readingMgDl(values::MakeDate(date, time), *level, types::MeterStrip);
        return faulty(QStringLiteral("the unit \"%1\" is neither mmol/L nor mg/dL").arg(Excerpt(unit)));
    }
};

// The order a date of the lines above a header tells, when one of its first two parts is above 12.
std::optional<DateOrder> titleDateOrder(const QStringList& lines, QString& date) {
    // The look-around keeps the match from starting or ending inside a longer number, and the year
    // must come last with four digits.
    static const QRegularExpression pattern(
        QStringLiteral("(?<!\\d)(\\d{1,2})[-./](\\d{1,2})[-./]\\d{4}(?!\\d)"));
    for (const QString& line : lines) {
        for (QRegularExpressionMatchIterator it = pattern.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int first = m.captured(1).toInt(), second = m.captured(2).toInt();
            date = m.captured(0);
            // "26-04-2021" gives day-month and "04-26-2021" month-day. "04-05-2021" tells nothing
            // and the search goes on, so the first date that decides wins.
            if (first > 12 && second >= 1 && second <= 12) return DateOrder::DayMonth;
            if (second > 12 && first >= 1 && first <= 12) return DateOrder::MonthDay;
        }
    }
    return std::nullopt;
}

std::unique_ptr<FormatReader> libreFromHeader(const QStringList& header, qint64 number,
                                              const QStringList& above) {
    // Gives nullptr when a column it cannot do without is missing, and the caller then tries the
    // Dexcom header. The lines above the header are searched for a date that tells the order.
    auto r = std::make_unique<LibreReader>();
    r->columns = header.size();
    r->titleOrder = titleDateOrder(above, r->titleDate);
    r->timestamp = columnOf(header, headerName(QStringLiteral("Device Timestamp")));
    r->recordType = columnOf(header, headerName(QStringLiteral("Record Type")));
    const QRegularExpression historic = headerName(QStringLiteral("Historic Glucose \\(?(mmol/L|mg/dL)\\)?"));
    const QRegularExpression scan = headerName(QStringLiteral("Scan Glucose \\(?(mmol/L|mg/dL)\\)?"));
    r->historic = columnOf(header, historic);
    r->scan = columnOf(header, scan);
    // This test must come before header[r->historic] is read below. Scan and strip may be missing,
    // so their units are looked up only when the index is not -1.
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

// A LibreView header in another language: the columns stand where the English ones do, with the
// units of the glucose columns in their names. Checked by that shape, then read by position.
std::unique_ptr<FormatReader> libreByPosition(const QStringList& header, qint64 number,
                                              const QStringList& above) {
    const auto unitOf = [&](int column) -> int { // 1 mg/dL, 0 mmol/L, -1 neither
        const QString& name = header[column];
        return isMgDl(name) ? 1 : name.contains(QStringLiteral("mmol/L"), Qt::CaseInsensitive) ? 0 : -1;
    };
    // Also guards the fixed indexes, of which 17 is the highest.
    if (header.size() < 18 || header.size() > 19) return nullptr;
    // Four columns must name a glucose or ketone unit at these places, or the table is taken for
    // something else. Column 15 serves only for this check and is not read afterwards.
    for (int column : {4, 5, 14, 15})
        if (unitOf(column) < 0) return nullptr;
    auto r = std::make_unique<LibreReader>();
    r->columns = header.size();
    r->titleOrder = titleDateOrder(above, r->titleDate);
    r->timestamp = 2;
    r->recordType = 3;
    r->historic = 4;
    r->scan = 5;
    r->rapid = 7;
    r->carbohydrate = 9;
    r->longActing = 12;
    r->strip = 14;
    r->mealInsulin = 16;
    r->correction = 17;
    r->historicMgDl = unitOf(4) == 1;
    r->scanMgDl = unitOf(5) == 1;
    r->stripMgDl = unitOf(14) == 1;
    r->headerLine = number;
    // The user is told, because positions are weaker ground than names.
    r->notes << QStringLiteral("Its header is not in English: the columns were read by their places.");
    return r;
}

std::unique_ptr<FormatReader> dexcomFromHeader(const QStringList& header, qint64 number) {
    auto r = std::make_unique<DexcomReader>();
    r->columns = header.size();
    // The bracketed format hint after the name is optional. The anchors keep "Device Timestamp"
    // out, so a LibreView header is not taken for this one.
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
    // The first four names must stand in this order, since read() uses fixed positions 0 to 3.
    // Further columns are allowed.
    if (header.size() < 4) return nullptr;
    for (int i = 0; i < 4; ++i)
        if (header[i].trimmed().compare(QLatin1String(names[i]), Qt::CaseInsensitive) != 0) return nullptr;
    auto r = std::make_unique<AccuChekReader>();
    r->headerLine = number;
    return r;
}

} // namespace

// Tries the layouts from the most telling header to the least and stops at the first that fits.
// The result is not null: ClassicReader takes whatever is left and refuses it later if no reading
// comes.
std::unique_ptr<FormatReader> DetectMeterFormat(const QStringList& firstLines) {
    std::unique_ptr<FormatReader> found;
    for (qsizetype i = 0; i < firstLines.size() && i < HeaderSearchLines && !found; ++i) {
        const QString& line = firstLines[i];
        const qint64 number = i + 1;
        if (line.startsWith(u"Date;", Qt::CaseInsensitive))
            found = accuChekFromHeader(csv::SplitLine(line, u';'), number);
        if (!found && line.contains(u"Timestamp", Qt::CaseInsensitive)) {
            const QChar separator = line.contains(u'\t') ? u'\t' : u',';
            const QStringList header = csv::SplitLine(line, separator);
            // With a tab as separator the LibreView header is not tried, so whatever is found must
            // be a DexcomReader. The static_cast below depends on that: a new tab-separated format
            // here would need its own handling.
            if (separator == u',') found = libreFromHeader(header, number, firstLines.mid(0, i));
            if (!found) found = dexcomFromHeader(header, number);
            if (found && separator == u'\t') static_cast<DexcomReader&>(*found).separator = separator;
        }
        // A title line must stand above, so the first line is left out. 17 commas make the 18
        // columns libreByPosition() needs at least; commas within quotes are counted too, and it
        // checks the real number after splitting.
        if (!found && i > 0 && line.count(u',') >= 17)
            found = libreByPosition(csv::SplitLine(line), number, firstLines.mid(0, i));
    }
    for (const auto detect : {formats::XDripCsv, formats::MySugrCsv})
        if (!found) found = detect(firstLines);
    if (!found) found = std::make_unique<ClassicReader>(firstLines);
    return found;
}

bool ReadsAsLines(const QByteArray& firstBytes) {
    // The length of 16 takes in the zero byte that ends the SQLite signature, which a plain string
    // comparison would drop.
    if (firstBytes.startsWith(QByteArrayView("SQLite format 3\0", 16))) return false;
    // The byte-order mark is cut off first, as trimmed() does not remove it and it would hide a
    // bracket behind it.
    const QByteArray start = firstBytes.startsWith("\xEF\xBB\xBF") ? firstBytes.mid(3) : firstBytes;
    const QByteArray trimmed = start.left(256).trimmed();
    // A bracket or brace as the first visible character means JSON. An empty file reads as lines
    // and ends with the ClassicReader.
    return !(trimmed.startsWith('[') || trimmed.startsWith('{'));
}

std::unique_ptr<FormatReader> DetectFileFormat(const FileHead& head) {
    if (ReadsAsLines(head.bytes)) return DetectMeterFormat(head.lines);
    // Each detector gives null for a file that is not its own, and the first that accepts wins.
    for (const auto detect : {formats::XDripDatabase, formats::NightscoutFile, formats::TidepoolFile})
        if (auto found = detect(head)) return found;
    // Only a SQLite database or JSON gets this far, as ReadsAsLines() sent the rest away, so the
    // signature alone tells which message fits.
    throw ImportRefused(
        0, UnrecognisedFileMessage(head.bytes.startsWith("SQLite format 3")
                                       ? QStringLiteral("a SQLite database, but not an xDrip+ export "
                                                        "(it has no BgReadings table)")
                                       : QStringLiteral("a JSON file, but neither Nightscout entries "
                                                        "or treatments nor a Tidepool export")));
}

// Serves only to word a refusal, so a rough match of shape is enough. It looks at each pair of
// neighbouring lines as a header and its first row, and gives an empty string when nothing fits.
QString Lookalike(const QStringList& firstLines) {
    for (qsizetype i = 0; i + 1 < firstLines.size(); ++i) {
        const QStringList header = csv::SplitLine(firstLines[i]);
        const QStringList row = csv::SplitLine(firstLines[i + 1]);
        // LibreView: a device, a serial number, a timestamp and a record type, glucose in a unit.
        const bool glucoseUnit = std::any_of(header.begin(), header.end(), [](const QString& name) {
            return isMgDl(name) || name.contains(QStringLiteral("mmol/L"), Qt::CaseInsensitive);
        });
        // The size tests come first because row[2] and row[3] are read after them. A single digit
        // in the fourth column stands for the record type.
        if (header.size() >= 5 && row.size() >= 5 && glucoseUnit &&
            stampTime(row[2].trimmed(), true).has_value() && row[3].trimmed().size() == 1 &&
            isDigit(row[3].trimmed()[0]))
            return QStringLiteral(
                       "a LibreView export in a language or version not read yet (its header has %1 "
                       "columns)")
                .arg(header.size());
        // mySugr: quoted names, then a date with the month's name and a time.
        if (i == 0 && firstLines[0].startsWith(u'"') && header.size() >= 4 && glucoseUnit &&
            row.size() >= 2 && HoldsForeignDate(row[0]))
            return QStringLiteral("a mySugr export in a language not read yet");
    }
    return {};
}
bool HoldsForeignDate(QStringView line) {
    // The back-references ask for the same separator twice, so "1-2/3" is no date.
    static const QRegularExpression date(QStringLiteral(
        "(?<!\\d)(?:\\d{4}([-./])\\d{1,2}\\1\\d{1,2}|\\d{1,2}([-./])\\d{1,2}\\2\\d{2,4})(?!\\d)"));
    // "Aug 7, 2017", "7. aug. 2017", "7 August 2017": month names in any language start so.
    static const QRegularExpression named(QStringLiteral(
        "(?<![\\w])(?:\\p{L}{3,}\\.? \\d{1,2},? \\d{4}|\\d{1,2}\\.? \\p{L}{3,}\\.? \\d{4})(?!\\d)"));
    if (named.match(line).hasMatch()) return true;
    // Slashed dates in the first field are the meter's own layout and do not count:
    // "05/03/2024",5.4 gives false. The same date after the first comma does count, as in
    // "1,05/03/2024 08:15", and so does "05-03-2024" anywhere. Without a comma the whole line is
    // the first field.
    const qsizetype firstComma = line.indexOf(u',');
    const qsizetype firstFieldEnd = firstComma < 0 ? line.size() : firstComma;
    for (QRegularExpressionMatchIterator it = date.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool slashes = m.captured(0).contains(u'/');
        if (!(slashes && m.capturedEnd(0) <= firstFieldEnd)) return true;
    }
    return false;
}

// The list of layouts is kept by hand, so a reader added to one of the Detect functions needs its
// name here too.
QString UnrecognisedFileMessage(const QString& looksLike) {
    return QStringLiteral("The file is not a meter export: ") +
           (looksLike.isEmpty()
                ? QStringLiteral("it is in no layout that can be imported.")
                : QStringLiteral("it looks like %1, which cannot be imported.").arg(looksLike)) +
           QStringLiteral(
               " Understood are: the meter's own export (\"dd/mm/yyyy\",\"hh:mm:ss\",level lines), "
               "FreeStyle Libre / LibreView exports, Dexcom Clarity exports (CSV or tab-delimited "
               "text), Accu-Chek reports (Date;Time;Result;Unit), xDrip+ CSV exports (zipped or not) "
               "and database exports, mySugr CSV exports in English, Nightscout entries.json and "
               "treatments.json files, and Tidepool JSON exports.");
}

namespace records {

// The functions in records lend the local helpers to the readers in other files, so that all
// formats share the same rules for numbers, faults and units.
std::optional<double> PlainNumber(QStringView text) {
    return levelNumber(text);
}
MeterLine Faulty(const QString& fault) {
    return faulty(fault);
}
MeterLine Skipped(const QString& why) {
    return skipped(why);
}
MeterLine Reading(const QDateTime& time, double level, bool mgdl, int source) {
    return levelReading(time, level, mgdl, source);
}
MeterLine Events(const QDateTime& time, std::vector<ImportedDose> doses, std::optional<double> carbohydrate) {
    return events(time, std::move(doses), carbohydrate);
}
int KindOfInsulin(const QString& name) {
    // Parts of names, found anywhere and in any case: "glargin" also takes "Insulin glargine". A
    // name that matches none, or an empty one, counts as rapid-acting.
    static const char* const longActing[] = {"basal",  "long",      "lantus",  "levemir", "tresiba",
                                             "toujeo", "abasaglar", "semglee", "glargin", "degludec"};
    for (const char* word : longActing)
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive)) return types::LongActing;
    return types::Rapid;
}

// The same contract as amount(), for text that does not come from a column: nullopt with fault
// untouched means empty, nullopt with fault set means not a number.
std::optional<double> Amount(QStringView text, const QString& what, QString& fault) {
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const std::optional<double> value = levelNumber(text);
    if (!value) fault = QStringLiteral("the %1 \"%2\" is not a number").arg(what, Excerpt(text));
    return value;
}

} // namespace records

void SetInstant(MeterLine& line, qint64 msSinceEpochUtc, std::optional<int> utcOffsetMinutes) {
    // Rounds down to whole seconds before 1970 as well. Plain division would turn -1 ms into 0;
    // here (-1 - 999) / 1000 gives -1, and -1000 ms still gives -1.
    const qint64 seconds = msSinceEpochUtc >= 0 ? msSinceEpochUtc / 1000 : (msSinceEpochUtc - 999) / 1000;
    // Without an offset from the file, this computer's time zone is used as it was at that
    // instant, so summer time follows the date of the reading and not today's.
    const int offset = utcOffsetMinutes
                           ? *utcOffsetMinutes
                           : QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime).offsetFromUtc() / 60;
    // The offset is added to get wall-clock time, as the other layouts give it: 0 ms with an
    // offset of 120 minutes becomes second 7200, two in the morning. The offset is kept beside it,
    // so the instant can be worked out again.
    line.time = values::DateOfSeconds(seconds + qint64(offset) * 60);
    line.utcOffset = offset;
}

} // namespace meterimport
