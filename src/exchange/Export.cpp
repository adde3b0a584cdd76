/*
 * Exports the readings, meals or insulin doses of a date range as comma-separated text under a
 * heading line. Each export opens the output file first, then the database, gathers the whole text
 * in memory and passes it to Finish, which writes and commits it. Text turns a stored value into
 * plain text, and Record quotes the fields where needed and joins them into a line. A file that
 * cannot be opened, written or committed ends the export with a runtime_error. The Result returned
 * holds the counts and the range text from which the message functions make their sentences.
 */
#include "exchange/Export.h"

#include "base/OutputFile.h"
#include "base/Values.h"
#include "report/GlucoseMetrics.h"
#include "report/Report.h"
#include "store/Database.h"
#include "store/TypeNames.h"

#include <QRegularExpression>
#include <map>
#include <stdexcept>

namespace csvexport {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

QString Text(const QVariant& value) {
    // A null must leave an empty field; converted as a number it would go out as 0.
    if (!value.isValid() || value.isNull()) return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Shortest text that reads back to the stored value, with a point whatever the locale.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return IsoTime(value.toDateTime());
    case QMetaType::QString: {
        // A spreadsheet runs a cell that starts like a formula; a comment or a food name is text.
        const QString text = value.toString();
        // An apostrophe is put before such text, so "=1+2" goes out as "'=1+2". Only strings come
        // this way: a negative number has returned above and keeps its plain minus sign.
        static const QString formulaStarts = QStringLiteral("=+-@");
        return !text.isEmpty() && formulaStarts.contains(text.front()) ? QLatin1Char('\'') + text : text;
    }
    default:
        return value.toString();
    }
}

// The file is checked before the diary is read, and appears (or is replaced) only when every
// line has been written.
void Open(output::OutputFile& out) {
    if (!out.open()) throw std::runtime_error(out.failure(QStringLiteral("export")).toStdString());
}

void Finish(output::OutputFile& out, const QString& content) {
    // The commit is tried only after a complete write, so a failed write does not replace an
    // existing file.
    if (!out.write(content.toUtf8()) || !out.commit())
        throw std::runtime_error(out.failure(QStringLiteral("export")).toStdString());
}

// "1 reading", "2 readings"
QString Count(int n, const QString& one, const QString& many) {
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

// What the meal export needs of one food. The two amounts stay QVariant so that an unknown one
// goes out empty and not as zero.
struct Food {
    QString description;
    QVariant carbohydrate;
    QVariant energy;
};

} // namespace

QString Field(const QString& text) {
    // Only a comma, a quote or a line break calls for quoting; other text is returned unchanged.
    static const QRegularExpression special(QStringLiteral("[,\"\r\n]"));
    if (!text.contains(special)) return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too. The text ham, "lean" becomes "ham, ""lean""".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Fields are passed in unquoted, since quoting happens here; a field already through Field would
// be quoted twice. The line end is included, so records can simply be appended.
QString Record(const QStringList& fields) {
    QStringList out;
    out.reserve(fields.size());
    for (const QString& f : fields)
        out << Field(f);
    return out.join(QLatin1Char(',')) + LineEnd;
}

QString IsoTime(const QDateTime& when) {
    // Local form without an offset, such as 2005-03-12T08:15:00; an invalid time gives an empty
    // field.
    return when.isValid() ? when.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

Result ExportReadings(const QString& databasePath, const DateRange& range, const QString& file,
                      GlucoseUnit units) {
    output::OutputFile out(file, databasePath);
    Open(out);
    auto db = store::Database::open(databasePath);
    auto rs = OpenInRange(*db, QStringLiteral("ExcelHistory"), range, store::Cursor::ForwardOnly);
    const QString level = QStringLiteral("Mmol");
    const QStringList columns{QStringLiteral("When"), level, QStringLiteral("Type"),
                              QStringLiteral("Comment")};
    // A copy, because columns also serves to fetch the values by name below: only the heading's
    // second entry may change to the one for the chosen units.
    QStringList heading = columns;
    heading[1] = GlucoseHeading(units);
    QString content = Record(heading);
    Result result;
    result.range = RangeText(range);
    for (; !rs->eof(); rs->moveNext()) {
        QStringList fields;
        for (const QString& column : columns) {
            // The level is tested for null before it is converted to mg/dL, so a reading without
            // one leaves its field empty through Text instead of showing 0.
            const QVariant value = rs->value(column);
            // mmol/L goes out at full precision; mg/dL as the whole numbers the reports show.
            if (column == level && units == GlucoseUnit::MgPerDl && value.isValid() && !value.isNull())
                fields << GlucoseNumber(value.toDouble(), units);
            else
                fields << Text(value);
        }
        content += Record(fields);
        ++result.rows;
    }
    Finish(out, content);
    return result;
}

Result ExportMeals(const QString& databasePath, const DateRange& range, const QString& file) {
    output::OutputFile out(file, databasePath);
    Open(out);
    auto db = store::Database::open(databasePath);
    // The range is half open: a meal exactly at start is included, one exactly at stop is not, so
    // adjoining ranges do not export a meal twice.
    auto meals = range.all()
                     ? db->openRecordset(QStringLiteral("Select * from ExistingMeals order by MTime"))
                     : db->openRecordset(QStringLiteral("Select * from ExistingMeals where MTime >= ? and "
                                                        "MTime < ? order by MTime"),
                                         {range.start(), range.stop()});

    // Foods already looked up in this export, by number, so a food eaten at many meals is queried
    // once. Numbers not found are kept as well, as an empty Food, and are not searched again.
    std::map<qint64, Food> foods;
    // Returns a reference into the map; std::map keeps it valid when later foods are inserted.
    const auto food = [&](qint64 number) -> const Food& {
        auto found = foods.find(number);
        if (found != foods.end()) return found->second;
        Food f;
        auto rs = db->openRecordset(QStringLiteral("Select * from NutritionalInformation where NDB_No = ?"),
                                    {number});
        // A line whose food is gone still goes out, with its number and no values.
        if (!rs->eof()) {
            f.description = Text(rs->value(QStringLiteral("Shrt_Desc")));
            f.carbohydrate = rs->value(QStringLiteral("Carbohydrt"));
            f.energy = rs->value(QStringLiteral("Energ_Kcal"));
        }
        return foods.emplace(number, std::move(f)).first->second;
    };

    QString content =
        Record({QStringLiteral("MealNo"), QStringLiteral("MealTime"), QStringLiteral("MealType"),
                QStringLiteral("InsulinDosage"), QStringLiteral("NDB_No"), QStringLiteral("Description"),
                QStringLiteral("Quantity_g"), QStringLiteral("Carbohydrate_g_per_100g"),
                QStringLiteral("Energy_kcal_per_100g")});
    Result result;
    result.range = RangeText(range);
    for (; !meals->eof(); meals->moveNext()) {
        const QDateTime when = meals->value(QStringLiteral("MTime")).toDateTime();
        const QVariant mealNo = meals->value(QStringLiteral("MealNo"));
        // Built once per meal and repeated at the front of each of its food lines, so every line
        // can be read by itself.
        const QStringList meal{Text(mealNo), IsoTime(when), Text(meals->value(QStringLiteral("MDesc"))),
                               Text(meals->value(QStringLiteral("IDose")))};
        // Counted before the food lines are read, so a meal without content counts here but writes
        // no line. Two meals of which one has three foods and the other none give "3 food lines of
        // 2 meals".
        ++result.meals;
        auto lines =
            db->openRecordset(QStringLiteral("Select * from MealContent where MealID = ?"), {mealNo});
        for (; !lines->eof(); lines->moveNext()) {
            const QVariant number = lines->value(QStringLiteral("NDB_No"));
            const Food& f = food(number.toLongLong());
            content += Record(meal + QStringList{Text(number), f.description,
                                                 Text(lines->value(QStringLiteral("Quantity"))),
                                                 Text(f.carbohydrate), Text(f.energy)});
            ++result.rows;
        }
    }
    Finish(out, content);
    return result;
}

Result ExportDoses(const QString& databasePath, const DateRange& range, const QString& file) {
    output::OutputFile out(file, databasePath);
    Open(out);
    auto db = store::Database::open(databasePath);
    QString content = Record({QStringLiteral("DoseNo"), QStringLiteral("When"), QStringLiteral("Units"),
                              QStringLiteral("Kind"), QStringLiteral("Insulin"), QStringLiteral("Comment")});
    // Without the table the loop is skipped, and the file still goes out with its heading and a
    // count of zero.
    Result result;
    // A read-only diary made before the dose log has none.
    if (db->hasTable(QStringLiteral("InsulinDoses"))) {
        // DoseNo settles the order of doses logged for the same time, so repeated exports list
        // them alike.
        const QString order = QStringLiteral(" order by DoseTime, DoseNo");
        auto rs = range.all()
                      ? db->openRecordset(QStringLiteral("Select * from InsulinDoses") + order,
                                          store::Cursor::ForwardOnly)
                      : db->openRecordset(QStringLiteral("Select * from InsulinDoses where DoseTime >= ? and "
                                                         "DoseTime < ?") +
                                              order,
                                          {range.start(), range.stop()}, store::Cursor::ForwardOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const QDateTime when = rs->value(QStringLiteral("DoseTime")).toDateTime();
            // The kind is written as its name, not as the stored number, unlike the other columns,
            // which go through Text or IsoTime.
            content += Record({Text(rs->value(QStringLiteral("DoseNo"))), IsoTime(when),
                               Text(rs->value(QStringLiteral("Units"))),
                               types::DoseKindName(rs->value(QStringLiteral("DoseKind")).toInt()),
                               Text(rs->value(QStringLiteral("InsulinName"))),
                               Text(rs->value(QStringLiteral("Comment")))});
            ++result.rows;
        }
    }
    // Set outside the table test, so the message names the range even when no dose was found.
    result.range = RangeText(range);
    Finish(out, content);
    return result;
}

QString ReadingsExportedMessage(const Result& done) {
    // One row gives "1 reading exported (...)", none gives "0 readings exported (...)", with the
    // range text in the brackets.
    return Count(done.rows, QStringLiteral("reading"), QStringLiteral("readings")) +
           QStringLiteral(" exported (") + done.range + QLatin1Char(')');
}

QString MealsExportedMessage(const Result& done) {
    // Lines and meals are counted apart, and each takes its own singular or plural, as in "1 food
    // line of 1 meal".
    return Count(done.rows, QStringLiteral("food line"), QStringLiteral("food lines")) +
           QStringLiteral(" of ") + Count(done.meals, QStringLiteral("meal"), QStringLiteral("meals")) +
           QStringLiteral(" exported (") + done.range + QLatin1Char(')');
}

QString DosesExportedMessage(const Result& done) {
    return Count(done.rows, QStringLiteral("dose"), QStringLiteral("doses")) + QStringLiteral(" exported (") +
           done.range + QLatin1Char(')');
}

} // namespace csvexport
