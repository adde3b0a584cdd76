/*
 * Recognises the export layouts of glucose meters and sensors and turns their lines into readings
 * in mmol/L. The bytes first go through NormaliseMeterText; DetectMeterFormat then looks for a
 * known header line and returns a reader set up with that header's line number and, where the
 * layout needs them, its column positions and units. From then on read takes one line at a time
 * and gives a reading, a fault with its wording, or an empty MeterLine for a line to pass over.
 * Since read is const, whatever spans lines, such as the order of day and month, has to be settled
 * during detection.
 */
#include "report/MeterFormats.h"

#include "ui/core/Values.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <limits>

namespace meterimport {
namespace {

// A header may stand below a title or metadata lines, so more than the first line is tried; the
// bound keeps a large file of another kind from being searched to its end.
constexpr int headerSearchLines = 50;

// The fields of a line, with quoting: "a,b" is one field and "" inside quotes is one quotation
// mark. Fields after the first `wanted` are not split off. Views into the line where it has no
// quotes, so the usual sensor line costs no copies.
class Fields {
  public:
    // Without a quotation mark the fields are views into the caller's line, which must then
    // outlive this object. An empty line still gives one field, an empty one.
    Fields(QStringView line, QChar separator, int wanted = std::numeric_limits<int>::max()) {
        if (!line.contains(u'"')) {
            qsizetype start = 0;
            for (;;) {
                const qsizetype end = line.indexOf(separator, start);
                if (end < 0 || views_.size() + 1 == wanted) {
                    views_.append(line.mid(start, end < 0 ? -1 : end - start));
                    return;
                }
                views_.append(line.mid(start, end - start));
                start = end + 1;
            }
        }
        QString field;
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (quoted) {
                // The doubled mark has to be tested before the closing one, or "a""b" would end
                // its quoting at the second mark instead of giving a"b.
                if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                    field += c;
                    ++i;
                } else if (c == u'"') {
                    quoted = false;
                } else {
                    field += c;
                }
            } else if (c == u'"') {
                // Quoting may also begin inside a field; the marks themselves are dropped, so
                // a"b,c"d is the single field ab,cd.
                quoted = true;
            } else if (c == separator && owned_.size() + 1 < wanted) {
                owned_ << field;
                field.clear();
            } else {
                field += c;
            }
        }
        // No separator follows the last field, so it is added here; a line that ends in a
        // separator gets an empty last field.
        owned_ << field;
        for (const QString& f : owned_)
            views_.append(f);
    }
    // Not copyable, as the views are tied to this object's own strings or to the caller's line.
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    qsizetype size() const { return views_.size(); }
    QStringView operator[](qsizetype i) const { return views_[i]; }
    // Deep copies, so a header list stays valid after the line and the Fields it came from are
    // gone.
    QStringList toList() const {
        QStringList list;
        for (QStringView v : views_)
            list << v.toString();
        return list;
    }

  private:
    QStringList owned_; // complete before views_ points into it
    QVarLengthArray<QStringView, 24> views_;
};

// A column the header lacks (-1) and a line too short to reach it both give an empty view, so
// callers have one case for "missing".
QStringView cell(const Fields& fields, int column) {
    return column >= 0 && column < fields.size() ? fields[column].trimmed() : QStringView();
}

// The first matching column wins; -1 when there is none.
int columnOf(const QStringList& header, const QRegularExpression& name) {
    for (int i = 0; i < header.size(); ++i)
        if (name.match(header[i].trimmed()).hasMatch()) return i;
    return -1;
}

// The anchors make the whole heading match: "Timestamp" must not be found within "Device
// Timestamp". Alternatives in a pattern need their own parentheses, as ^ and $ would otherwise
// bind to the outer ones only.
QRegularExpression headerName(const QString& pattern) {
    return QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$"),
                              QRegularExpression::CaseInsensitiveOption);
}

bool isMgDl(const QString& headerCell) {
    return headerCell.contains(QStringLiteral("mg/dl"), Qt::CaseInsensitive);
}

// ASCII digits only. QChar::isDigit also accepts the digits of other scripts, for which the
// subtraction of '0' in digits() would give wrong numbers.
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
            // Signs, exponents, units and inner blanks end here too, so a cell is taken whole or
            // not at all.
            return std::nullopt;
        }
    }
    // Refuses an empty text and "5."; ".5" has already failed at its point, which needs a digit
    // before it.
    if (!digitsBefore || (point && !digitsAfter)) return std::nullopt;
    return number.toDouble();
}

// The parts of a timestamp as written, before the order of day and month is known.
struct Stamp {
    // The three date parts in the order written; stampTime gives them their meaning. With
    // yearFirst the order is year, month, day and no question of day or month arises.
    int first = 0, second = 0, third = 0;
    bool yearFirst = false;
    int hour = 0, minute = 0, secondOfMinute = 0;
    int meridiem = 0; // 0 none, 1 AM, 2 PM
};

// Reads the digits at `at` (at least one, at most maxDigits) and moves past them.
std::optional<int> digits(QStringView text, qsizetype& at, int maxDigits, int* count = nullptr) {
    int n = 0, read = 0;
    while (at < text.size() && read < maxDigits && isDigit(text[at])) {
        n = n * 10 + (text[at].unicode() - u'0');
        ++at;
        ++read;
    }
    // The length is reported because the value alone loses it: "05" and "5" are both 5, but only
    // one will do as minutes.
    if (count) *count = read;
    // A digit left over means the number is longer than allowed, so "123" with maxDigits 2 is
    // refused rather than split into 12 and 3. The position has moved even on failure; callers
    // give up then.
    if (!read || (at < text.size() && isDigit(text[at]))) return std::nullopt;
    return n;
}

// "05-03-2024 14:30", "3/5/2024 2:30:15 PM", "2024-03-05T14:30:00", "05.03.2024 08:15".
std::optional<Stamp> parseStamp(QStringView text) {
    text = text.trimmed();
    qsizetype at = 0;
    int firstLength = 0, lastLength = 0;
    Stamp s;
    // Traced for "3/5/2024 2:30:15 PM": the parts 3, 5 and 2024 with "/" between, a blank, then 2,
    // 30 and 15, and the rest "PM" sets meridiem to 2.
    const auto first = digits(text, at, 4, &firstLength);
    if (!first || at >= text.size()) return std::nullopt;
    const QChar separator = text[at++];
    if (separator != u'-' && separator != u'.' && separator != u'/') return std::nullopt;
    const auto second = digits(text, at, 2);
    // Both separators must be the same, so "05-03/2024" is no date.
    if (!second || at >= text.size() || text[at++] != separator) return std::nullopt;
    const auto third = digits(text, at, 4, &lastLength);
    if (!third) return std::nullopt;
    s.first = *first;
    s.second = *second;
    s.third = *third;
    s.yearFirst = firstLength == 4;
    // A leading year needs a day of at most two digits after it; otherwise the year comes last
    // with two or four digits. "5/3/24" passes, while "5/3/202" and "2024-03-2024" do not.
    if (s.yearFirst ? lastLength > 2 : firstLength > 2 || (lastLength != 2 && lastLength != 4))
        return std::nullopt;
    // The date and the time apart by a "T" or blanks.
    if (at < text.size() && text[at] == u'T') {
        ++at;
    } else {
        const qsizetype blanks = at;
        while (at < text.size() && text[at].isSpace())
            ++at;
        // A date with no time after it ends here: a reading needs both.
        if (at == blanks) return std::nullopt;
    }
    const auto hour = digits(text, at, 2);
    if (!hour || at >= text.size() || text[at++] != u':') return std::nullopt;
    int minuteLength = 0;
    const auto minute = digits(text, at, 2, &minuteLength);
    // The hour may be one digit, but minutes, and seconds below, need two, so a cut-off "14:3" is
    // not read as three minutes past.
    if (!minute || minuteLength != 2) return std::nullopt;
    s.hour = *hour;
    s.minute = *minute;
    if (at < text.size() && text[at] == u':') {
        ++at;
        int secondLength = 0;
        const auto seconds = digits(text, at, 2, &secondLength);
        if (!seconds || secondLength != 2) return std::nullopt;
        s.secondOfMinute = *seconds;
    }
    // Blanks and points are dropped so that "PM", "pm" and "p.m." are alike. Anything else left,
    // such as a zone offset, refuses the stamp instead of being silently ignored.
    QString rest = text.mid(at).toString().remove(u' ').remove(u'.').toUpper();
    if (rest == u"AM")
        s.meridiem = 1;
    else if (rest == u"PM")
        s.meridiem = 2;
    else if (!rest.isEmpty())
        return std::nullopt;
    return s;
}

// dayFirst counts only when the year is last: "03-05-2024" is 3 May with it and 5 March without.
// Nothing is returned for a date or time that does not exist.
std::optional<QDateTime> stampTime(const Stamp& s, bool dayFirst) {
    int year = s.yearFirst ? s.first : s.third;
    // Two-digit years all fall in this century: 24 is 2024.
    if (year < 100) year += 2000;
    const int month = s.yearFirst ? s.second : dayFirst ? s.second : s.first;
    const int day = s.yearFirst ? s.third : dayFirst ? s.first : s.second;
    int hour = s.hour;
    if (s.meridiem) {
        if (hour < 1 || hour > 12) return std::nullopt;
        // The remainder turns 12 into 0 before the afternoon is added: 12 AM gives 0, 12 PM gives
        // 12 and 2 PM gives 14.
        hour = hour % 12 + (s.meridiem == 2 ? 12 : 0);
    }
    const QDate date(year, month, day);
    const QTime time(hour, s.minute, s.secondOfMinute);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return values::MakeDate(date, time);
}

MeterLine faulty(const QString& fault) {
    MeterLine line;
    line.kind = MeterLine::Faulty;
    line.fault = fault;
    return line;
}

// The level must be in mmol/L already; the readers convert before they call this.
MeterLine reading(const QDateTime& time, double level, const QString& comment = {}) {
    MeterLine line;
    line.kind = MeterLine::Reading;
    line.time = time;
    line.level = level;
    line.comment = comment;
    return line;
}

// The lines of a text, without line ends, with their numbers from 1, up to a limit.
template <typename F> void forLines(const QByteArray& text, qint64 limit, F&& visit) {
    // The visitor returns false to stop early. Blank lines are visited and counted as well, so the
    // numbers agree with those of the file in messages.
    qsizetype start = 0;
    for (qint64 number = 1; start < text.size() && number <= limit; ++number) {
        qsizetype end = text.indexOf('\n', start);
        // The last line may lack its line end. A file that does end in one yields no extra empty
        // line, as start is then the size of the text.
        if (end < 0) end = text.size();
        qsizetype length = end - start;
        if (length > 0 && text[start + length - 1] == '\r') --length;
        // Latin-1 maps each byte to one character and cannot fail; the headings, digits and
        // separators looked for are ASCII, which reads the same in UTF-8.
        if (!visit(QString::fromLatin1(text.constData() + start, length), number)) return;
        start = end + 1;
    }
}

// LibreView: a title line, then "Device,Serial Number,Device Timestamp,Record Type,Historic
// Glucose mmol/L,Scan Glucose mmol/L,..."; record type 0 is a historic reading, 1 a scan.
class LibreReader : public FormatReader {
  public:
    qint64 headerLine = 0;
    // Positions in the header, -1 for a heading not found. Only scan may stay -1 in a reader that
    // libreFromHeader hands out.
    int timestamp = -1, recordType = -1, historic = -1, scan = -1;
    // Each glucose column has the unit of its own heading. dayFirst holds its final value only
    // after detectDateOrder has run.
    bool historicMgDl = false, scanMgDl = false, dayFirst = true;
    int columns = 0; // the fields a line is split into

    QString name() const override { return QStringLiteral("FreeStyle Libre / LibreView export"); }

    // Record type 0 or 1, or -1 for the rows that hold no glucose (insulin, food, notes, ...).
    int readingKind(const Fields& fields) const {
        const QStringView type = cell(fields, recordType);
        return type == u"0" ? 0 : type == u"1" ? 1 : -1;
    }

    MeterLine read(QStringView line, qint64 lineNumber) const override {
        if (lineNumber <= headerLine || line.isEmpty()) return {};
        const Fields fields(line, u',', columns);
        const int kind = readingKind(fields);
        // Tested before the timestamp, so an odd date in a food or note row is not reported as a
        // fault.
        if (kind < 0) return {};
        const QString stampText = cell(fields, timestamp).toString();
        const std::optional<Stamp> stamp = parseStamp(stampText);
        const std::optional<QDateTime> time = stamp ? stampTime(*stamp, dayFirst) : std::nullopt;
        if (!time)
            return faulty(
                QStringLiteral("the device timestamp \"%1\" is not a date and time").arg(stampText));
        const QString what = kind == 0 ? QStringLiteral("historic glucose") : QStringLiteral("scan glucose");
        const int column = kind == 0 ? historic : scan;
        // Can only be the scan column, as a header without the historic one is not accepted.
        if (column < 0)
            return faulty(QStringLiteral("a scan reading, but the file has no Scan Glucose column"));
        const QString levelText = cell(fields, column).toString();
        if (levelText.isEmpty()) return faulty(QStringLiteral("the %1 is missing").arg(what));
        const std::optional<double> level = levelNumber(levelText);
        if (!level) return faulty(QStringLiteral("the %1 \"%2\" is not a number").arg(what, levelText));
        const bool mgdl = kind == 0 ? historicMgDl : scanMgDl;
        return reading(*time, mgdl ? MgDlToMmol(*level) : *level);
    }

    // Day-month or month-day, from a day above 12 in either place; both in one file is refused.
    void detectDateOrder(const QByteArray& text) {
        // Goes through the whole text, not just the header search's lines, since the first telling
        // date may come late. "25-03-2024" proves day-month, "03-25-2024" month-day; "03-05-2024"
        // proves nothing.
        qint64 dayFirstLine = 0, monthFirstLine = 0;
        QString sample, dayFirstSample, monthFirstSample;
        forLines(text, std::numeric_limits<qint64>::max(), [&](const QString& line, qint64 number) {
            if (number <= headerLine) return true;
            const Fields fields(line, u',', columns);
            if (readingKind(fields) < 0) return true;
            const QString stampText = cell(fields, timestamp).toString();
            const std::optional<Stamp> stamp = parseStamp(stampText);
            // Stamps with the year first have a fixed order and say nothing about the others.
            if (!stamp || stamp->yearFirst) return true;
            if (sample.isEmpty()) sample = stampText;
            if (stamp->first > 12 && !dayFirstLine) {
                dayFirstLine = number;
                dayFirstSample = stampText;
            }
            if (stamp->second > 12 && !monthFirstLine) {
                monthFirstLine = number;
                monthFirstSample = stampText;
            }
            // Once both orders are proven the outcome is certain, so the rest need not be read.
            return !(dayFirstLine && monthFirstLine);
        });
        // Whichever order were chosen, some dates would not exist in it and ambiguous ones might
        // be wrong, so the import stops and names a line for each order.
        if (dayFirstLine && monthFirstLine)
            throw ImportRefused(std::max(dayFirstLine, monthFirstLine),
                                QStringLiteral("the dates are written both day-month (\"%1\", line %2) and "
                                               "month-day (\"%3\", line %4)")
                                    .arg(dayFirstSample)
                                    .arg(dayFirstLine)
                                    .arg(monthFirstSample)
                                    .arg(monthFirstLine));
        // Day-month holds unless a month-day date was found.
        dayFirst = !monthFirstLine;
        if (!dayFirstLine && !monthFirstLine && !sample.isEmpty()) {
            // The sample was kept only after it parsed, so the dereference holds; it may still
            // name no real time, for example at hour 25, which gives "no date" in the note.
            const std::optional<QDateTime> asRead = stampTime(*parseStamp(sample), true);
            notes << QStringLiteral(
                         "No day in the file is above 12, so its dates could be day-month or month-day; "
                         "they were read as day-month (\"%1\" as %2).")
                         .arg(sample, asRead ? values::Format(*asRead, QStringLiteral("dd mmm yyyy hh:mm"))
                                             : QStringLiteral("no date"));
        }
    }
};

// Dexcom Clarity: "Index,Timestamp (YYYY-MM-DDThh:mm:ss),Event Type,...,Glucose Value (mg/dL),...",
// metadata rows, then the sensor readings as rows of event type EGV.
class DexcomReader : public FormatReader {
  public:
    qint64 headerLine = 0;
    int timestamp = -1, eventType = -1, value = -1;
    bool mgdl = false;
    int columns = 0;

    QString name() const override { return QStringLiteral("Dexcom Clarity export"); }

    MeterLine read(QStringView line, qint64 lineNumber) const override {
        if (lineNumber <= headerLine || line.isEmpty()) return {};
        const Fields fields(line, u',', columns);
        // The metadata rows below the header have other event types and are passed over here.
        if (cell(fields, eventType).compare(u"EGV", Qt::CaseInsensitive) != 0) return {};
        const QString stampText = cell(fields, timestamp).toString();
        const std::optional<Stamp> stamp = parseStamp(stampText);
        // Only stamps with the year first are accepted, so the day-first argument has no effect;
        // any other order becomes a fault.
        const std::optional<QDateTime> time =
            stamp && stamp->yearFirst ? stampTime(*stamp, true) : std::nullopt;
        if (!time)
            return faulty(QStringLiteral("the timestamp \"%1\" is not a date and time").arg(stampText));
        const QString valueText = cell(fields, value).toString();
        // The sensor's limits: it reports beyond them only that the level is low or high.
        if (valueText.compare(u"Low", Qt::CaseInsensitive) == 0)
            return reading(*time, 2.2, QStringLiteral("Sensor low limit"));
        // Both limits are given in mmol/L already and so skip the conversion even in a mg/dL file.
        // They must be caught before levelNumber, which would refuse the words.
        if (valueText.compare(u"High", Qt::CaseInsensitive) == 0)
            return reading(*time, 22.2, QStringLiteral("Sensor high limit"));
        if (valueText.isEmpty()) return faulty(QStringLiteral("the glucose value is missing"));
        const std::optional<double> level = levelNumber(valueText);
        if (!level) return faulty(QStringLiteral("the glucose value \"%1\" is not a number").arg(valueText));
        return reading(*time, mgdl ? MgDlToMmol(*level) : *level);
    }
};

// Accu-Chek: "Date;Time;Result;Unit;...", dates dd.mm.yyyy, the unit on every line.
class AccuChekReader : public FormatReader {
  public:
    qint64 headerLine = 0;

    QString name() const override { return QStringLiteral("Accu-Chek report"); }

    MeterLine read(QStringView line, qint64 lineNumber) const override {
        if (lineNumber <= headerLine || line.isEmpty()) return {};
        const Fields fields(line, u';', 4);
        // As in the meter's own layout, a line without a date in its first field is skipped.
        static const QRegularExpression dayFirstDate(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
        const QRegularExpressionMatch d = dayFirstDate.match(cell(fields, 0));
        if (!d.hasMatch()) return {};
        // The captures are day, month, year, and QDate wants them reversed. A date that does not
        // exist, such as 31.02.2024, is skipped like a line without one.
        const QDate date(d.capturedView(3).toInt(), d.capturedView(2).toInt(), d.capturedView(1).toInt());
        if (!date.isValid()) return {};
        // Counted only after the date was found, so short title or closing lines are passed over
        // instead of being reported.
        if (fields.size() < 4)
            return faulty(QStringLiteral("too few fields (a date, a time, a result and a unit are needed)"));
        static const QRegularExpression clock(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
        const QString timeText = cell(fields, 1).toString();
        const QRegularExpressionMatch t = clock.match(timeText);
        // A text that does not match gives a null QTime, which is invalid, so "noon" and "25:00"
        // both meet the one test below. Seconds left out count as 0.
        const QTime time = t.hasMatch() ? QTime(t.capturedView(1).toInt(), t.capturedView(2).toInt(),
                                                t.capturedView(3).isEmpty() ? 0 : t.capturedView(3).toInt())
                                        : QTime();
        if (!time.isValid())
            return faulty(QStringLiteral("the time \"%1\" is not a time of day (hh:mm)").arg(timeText));
        const QString resultText = cell(fields, 2).toString();
        if (resultText.isEmpty()) return faulty(QStringLiteral("the result is missing"));
        const std::optional<double> level = levelNumber(resultText);
        if (!level) return faulty(QStringLiteral("the result \"%1\" is not a number").arg(resultText));
        // The unit belongs to the line, so one file may mix both; without a known unit the level
        // cannot be interpreted and the line is a fault.
        const QString unit = cell(fields, 3).toString();
        if (unit.compare(u"mmol/L", Qt::CaseInsensitive) == 0)
            return reading(values::MakeDate(date, time), *level);
        if (unit.compare(u"mg/dL", Qt::CaseInsensitive) == 0)
            return reading(values::MakeDate(date, time), MgDlToMmol(*level));
        return faulty(QStringLiteral("the unit \"%1\" is neither mmol/L nor mg/dL").arg(unit));
    }
};

// Gives null when a needed column is absent, which lets DetectMeterFormat try the next layout. The
// scan column is optional, and the unit may stand with or without parentheses.
std::unique_ptr<FormatReader> libreFromHeader(const QStringList& header, qint64 number) {
    auto r = std::make_unique<LibreReader>();
    r->timestamp = columnOf(header, headerName(QStringLiteral("Device Timestamp")));
    r->recordType = columnOf(header, headerName(QStringLiteral("Record Type")));
    const QRegularExpression historic = headerName(QStringLiteral("Historic Glucose \\(?(mmol/L|mg/dL)\\)?"));
    const QRegularExpression scan = headerName(QStringLiteral("Scan Glucose \\(?(mmol/L|mg/dL)\\)?"));
    r->historic = columnOf(header, historic);
    r->scan = columnOf(header, scan);
    if (r->timestamp < 0 || r->recordType < 0 || r->historic < 0) return nullptr;
    r->historicMgDl = isMgDl(header[r->historic]);
    r->scanMgDl = r->scan >= 0 && isMgDl(header[r->scan]);
    // One more than the furthest column needed; a missing scan column, at -1, does not affect the
    // maximum.
    r->columns = std::max({r->timestamp, r->recordType, r->historic, r->scan}) + 1;
    r->headerLine = number;
    return r;
}

std::unique_ptr<FormatReader> dexcomFromHeader(const QStringList& header, qint64 number) {
    auto r = std::make_unique<DexcomReader>();
    // The format in parentheses after "Timestamp" is optional and may be any text.
    r->timestamp = columnOf(header, headerName(QStringLiteral("Timestamp( \\(.*\\))?")));
    r->eventType = columnOf(header, headerName(QStringLiteral("Event Type")));
    r->value = columnOf(header, headerName(QStringLiteral("Glucose Value \\((mg/dL|mmol/L)\\)")));
    if (r->timestamp < 0 || r->eventType < 0 || r->value < 0) return nullptr;
    r->mgdl = isMgDl(header[r->value]);
    r->columns = std::max({r->timestamp, r->eventType, r->value}) + 1;
    r->headerLine = number;
    return r;
}

// The four headings must come first and in this order, because the reader takes its fields by
// fixed position; columns after them do not matter.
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

// Gives UTF-8 for a text that begins with a UTF-8 or UTF-16 byte order mark, without the mark;
// other bytes come back unchanged. UTF-16 has to be converted, as forLines looks for single-byte
// line ends.
QByteArray NormaliseMeterText(QByteArray bytes) {
    // Left in place, the mark would stand before the first heading and a first line "Date;" would
    // not be recognised.
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.remove(0, 3);
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (!littleEndian && !bytes.startsWith("\xFE\xFF")) return bytes;
    // The text is decoded in a single call, so no state has to carry over; the two bytes of the
    // mark are left out.
    QStringDecoder decode(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                          QStringDecoder::Flag::Stateless);
    QString text = decode(QByteArrayView(bytes.constData() + 2, bytes.size() - 2));
    return text.toUtf8();
}

// Returns null when no header is found in the lines searched. ImportRefused can pass through from
// detectDateOrder when a LibreView file mixes its date orders.
std::unique_ptr<FormatReader> DetectMeterFormat(const QByteArray& text) {
    std::unique_ptr<FormatReader> found;
    LibreReader* libre = nullptr;
    forLines(text, headerSearchLines, [&](const QString& line, qint64 number) {
        if (line.startsWith(u"Date;", Qt::CaseInsensitive))
            found = accuChekFromHeader(Fields(line, u';').toList(), number);
        if (!found && line.contains(u"Timestamp", Qt::CaseInsensitive)) {
            const QStringList header = Fields(line, u',').toList();
            found = libreFromHeader(header, number);
            // Taken before the Dexcom attempt, while found can hold nothing but a LibreReader;
            // after it the cast could name the wrong type. It is null when the header did not fit.
            libre = static_cast<LibreReader*>(found.get());
            if (!found) found = dexcomFromHeader(header, number);
        }
        // A title line that merely contains "Timestamp" fits no layout, leaves found null and the
        // search goes on.
        return !found;
    });
    // Needs the columns and header line set above. found still owns the reader, so the plain
    // pointer is valid.
    if (libre) libre->detectDateOrder(text);
    return found;
}

bool HoldsForeignDate(QStringView line) {
    static const QRegularExpression date(QStringLiteral(
        "(?<!\\d)(?:\\d{4}([-./])\\d{1,2}\\1\\d{1,2}|\\d{1,2}([-./])\\d{1,2}\\2\\d{2,4})(?!\\d)"));
    // The first field ends at the first comma, or with the line if there is none.
    const qsizetype firstComma = line.indexOf(u',');
    const qsizetype firstFieldEnd = firstComma < 0 ? line.size() : firstComma;
    for (QRegularExpressionMatchIterator it = date.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const bool slashes = m.captured(0).contains(u'/');
        // A date with slashes within the first field is how the meter's own export begins, so
        // "05/03/2024","14:30:00",5.6 gives false. A date with dashes or points, or one in a later
        // field, gives true.
        if (!(slashes && m.capturedEnd(0) <= firstFieldEnd)) return true;
    }
    return false;
}

// Names the layouts in words, so it has to be kept in step with what DetectMeterFormat accepts.
QString UnrecognisedFileMessage() {
    return QStringLiteral(
        "The file is in no layout that can be imported. Understood are: the meter's own export "
        "(\"dd/mm/yyyy\",\"hh:mm:ss\",level lines), FreeStyle Libre / LibreView exports, Dexcom "
        "Clarity exports and Accu-Chek reports (Date;Time;Result;Unit).");
}

double MgDlToMmol(double mgdl) {
    // Rounded to one decimal, halves away from zero: 100 mg/dL is 5.55 and becomes 5.6, 146
    // becomes 8.1. The mg/dL number cannot always be recovered exactly from the result.
    return std::round(mgdl / 18.016 * 10) / 10;
}

} // namespace meterimport
