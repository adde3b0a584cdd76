// mySugr's CSV export in English: quoted fields, dates such as "Aug 7, 2017", 12-hour times, a
// blood sugar measurement, meal, correction, pen, pump and basal insulin, and meal carbohydrate.
#include "base/Csv.h"
#include "base/Values.h"
#include "exchange/MeterText.h"
#include "exchange/formats/Formats.h"
#include "store/TypeNames.h"

#include <QRegularExpression>

namespace meterimport::formats {
namespace {

// Gives the first column whose whole trimmed heading matches, in any case, or -1. The pattern is a
// regular expression, so callers escape literal parentheses and keep alternatives inside a group;
// a bare "a|b" would slip out of the anchors.
int columnMatching(const QStringList& header, const QString& pattern) {
    const QRegularExpression name(QStringLiteral("^") + pattern + QStringLiteral("$"),
                                  QRegularExpression::CaseInsensitiveOption);
    for (int i = 0; i < header.size(); ++i)
        if (name.match(header[i].trimmed()).hasMatch()) return i;
    return -1;
}

// A column of -1 or a row shorter than the header gives an empty view, so callers need no bounds
// check. The view points into fields, which has to outlive it.
QStringView cell(const QStringList& fields, int column) {
    return column >= 0 && column < fields.size() ? QStringView(fields[column]).trimmed() : QStringView();
}

// "Aug 7, 2017" and "9:53:24 PM".
std::optional<QDateTime> entryTime(QStringView date, QStringView time) {
    static const QRegularExpression pattern(QStringLiteral("^(\\p{L}+)\\.? (\\d{1,2}), (\\d{4})$"));
    const QRegularExpressionMatch m = pattern.match(date.toString());
    if (!m.hasMatch()) return std::nullopt;
    // A day that does not exist, such as Feb 30, makes an invalid QDate and is refused below.
    const QDate day(m.captured(3).toInt(), values::MonthOfName(m.capturedView(1)), m.captured(2).toInt());
    const std::optional<QDateTime> clock = values::ParseDate(time);
    // A time on its own has to come back from ParseDate on 1899-12-30; a time cell with another
    // day in it is refused.
    if (!day.isValid() || !clock || clock->date() != QDate(1899, 12, 30)) return std::nullopt;
    return values::MakeDate(day, clock->time());
}

// MySugrCsv fills in the columns and the unit before the first line is read. The work is in
// readLine, which takes a sink because one row can give both a reading and an events record; read
// therefore returns an empty line.
class MySugrReader : public FormatReader {
  public:
    qint64 headerLine = 0;
    // Date and time are fixed, since MySugrCsv accepts no other order; a column left at -1 reads
    // as an empty cell.
    int date = 0, time = 1, glucose = -1, pen = -1, pump = -1, basal = -1, meal = -1, correction = -1,
        carbs = -1;
    bool mgdl = true;

    QString name() const override { return QStringLiteral("mySugr export"); }
    MeterLine read(QStringView, qint64) override { return {}; }

    void readLine(QStringView line, qint64 number, const RecordSink& sink) override {
        if (number <= headerLine || line.trimmed().isEmpty()) return;
        const QString unit = QStringLiteral("Line");
        const QStringList fields = csv::SplitLine(line);
        const std::optional<QDateTime> when = entryTime(cell(fields, date), cell(fields, time));
        if (!when)
            return sink(records::Faulty(QStringLiteral("\"%1 %2\" is not a date and time such as Aug 7, 2017 "
                                                       "9:53:24 PM")
                                            .arg(Excerpt(cell(fields, date)), Excerpt(cell(fields, time)))),
                        number, unit);
        // The amounts share one fault, checked after the last of them, so a single bad cell
        // refuses the whole row before any part of it reaches the sink.
        QString fault;
        const auto level =
            records::Amount(cell(fields, glucose), QStringLiteral("blood sugar measurement"), fault);
        const auto penUnits = records::Amount(cell(fields, pen), QStringLiteral("pen insulin"), fault);
        const auto pumpUnits = records::Amount(cell(fields, pump), QStringLiteral("pump insulin"), fault);
        const auto basalUnits = records::Amount(cell(fields, basal), QStringLiteral("basal insulin"), fault);
        const auto mealUnits = records::Amount(cell(fields, meal), QStringLiteral("meal insulin"), fault);
        const auto correctionUnits =
            records::Amount(cell(fields, correction), QStringLiteral("correction insulin"), fault);
        const auto grams = records::Amount(cell(fields, carbs), QStringLiteral("meal carbohydrates"), fault);
        if (!fault.isEmpty()) return sink(records::Faulty(fault), number, unit);
        bool any = false;
        if (level) {
            sink(records::Reading(*when, *level, mgdl, types::MeterStrip), number, unit);
            any = true;
        }
        // As in LibreView: the injected total stands for the meal and correction parts of it.
        std::vector<ImportedDose> doses;
        // With pen 6, meal 4 and correction 2 the row gives one rapid dose of 6, not 12 units in
        // all. With pen 2, correction 2 and no meal part, the dose of 2 is a correction.
        const double total = penUnits.value_or(0) + pumpUnits.value_or(0);
        const bool onlyCorrection = correctionUnits.value_or(0) > 0 && mealUnits.value_or(0) == 0;
        if (total > 0) {
            doses.push_back({total, onlyCorrection ? types::Correction : types::Rapid});
        } else {
            // Without an injected total the parts stand for themselves: meal 4 and correction 2
            // give two doses.
            if (mealUnits.value_or(0) > 0) doses.push_back({*mealUnits, types::Rapid});
            if (correctionUnits.value_or(0) > 0) doses.push_back({*correctionUnits, types::Correction});
        }
        // Basal insulin is outside the total and is added whichever branch was taken.
        if (basalUnits.value_or(0) > 0) doses.push_back({*basalUnits, types::LongActing});
        // Zero grams are passed as no carbohydrate, so they alone do not make an event.
        const MeterLine events =
            records::Events(*when, std::move(doses), grams.value_or(0) > 0 ? grams : std::nullopt);
        if (events.kind == MeterLine::Events) {
            sink(events, number, unit);
            any = true;
        }
        // Each row that is not blank leaves some trace in the sink, if only as skipped.
        if (!any)
            sink(records::Skipped(QStringLiteral("an entry without a reading, insulin or carbohydrate")),
                 number, unit);
    }
};

} // namespace

// Recognises the layout by its first line: Date, Time and a blood sugar column are required. The
// insulin and carbohydrate columns may be absent, and their cells then read as empty.
std::unique_ptr<FormatReader> MySugrCsv(const QStringList& firstLines) {
    if (firstLines.isEmpty()) return nullptr;
    const QStringList header = csv::SplitLine(firstLines[0]);
    // The size is tested first because the first two headings are indexed right after it.
    if (header.size() < 3 || header[0].trimmed().compare(u"Date", Qt::CaseInsensitive) != 0 ||
        header[1].trimmed().compare(u"Time", Qt::CaseInsensitive) != 0)
        return nullptr;
    auto r = std::make_unique<MySugrReader>();
    r->headerLine = 1;
    r->glucose = columnMatching(header, QStringLiteral("Blood Sugar Measurement \\((mg/dL|mmol/L)\\)"));
    if (r->glucose < 0) return nullptr;
    // The unit stands only in the heading, so it is settled here once for all rows.
    r->mgdl = header[r->glucose].contains(QLatin1String("mg/dL"), Qt::CaseInsensitive);
    r->pen = columnMatching(header, QStringLiteral("Insulin Injection Units \\(Pen\\)"));
    r->pump = columnMatching(header, QStringLiteral("Insulin Injection Units \\(Pump\\)"));
    r->basal = columnMatching(header, QStringLiteral("Basal Injection Units"));
    r->meal = columnMatching(header, QStringLiteral("Insulin \\(Meal\\)"));
    r->correction = columnMatching(header, QStringLiteral("Insulin \\(Correction\\)"));
    // Both "(Grams)" and "(Grams, Factor 1)" are taken; under another factor the numbers would not
    // be grams, so the column stays at -1.
    r->carbs = columnMatching(header, QStringLiteral("Meal Carbohydrates \\(Grams(, Factor 1)?\\)"));
    return r;
}

} // namespace meterimport::formats
