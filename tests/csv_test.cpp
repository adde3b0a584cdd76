// The one reader of comma-separated fields: lines of the import's layouts and records of the
// food table.
#include "base/Csv.h"

#include <gtest/gtest.h>

namespace {

QStringList Split(const char* line, QChar separator = u',', csv::Fault* fault = nullptr) {
    return csv::SplitLine(QString::fromLatin1(line), separator, fault);
}

} // namespace

// The rows on which the import's lenient splitter and the food table's reader once differed.
TEST(CsvFields, LinesSplitAsRfc4180QuotesThem) {
    const struct {
        const char* line;
        QStringList fields;
        csv::Fault fault;
    } cases[] = {
        {"a,b,,c", {"a", "b", "", "c"}, csv::Fault::None},
        {"", {""}, csv::Fault::None},
        {"a,\"b,c\",d", {"a", "b,c", "d"}, csv::Fault::None},
        {"\"a\"\"b\",c", {"a\"b", "c"}, csv::Fault::None},
        {"ab\"c,d\"", {"ab\"c", "d\""}, csv::Fault::None}, // a quote inside a field is a character
        {"\"ab\"cd,e", {"abcd", "e"}, csv::Fault::TextAfterQuote},
        {"\"abc,d", {"abc,d"}, csv::Fault::UnclosedQuote},
        {"x,\"5,4\",,,,,,", {"x", "5,4", "", "", "", "", "", ""}, csv::Fault::None},
    };
    for (const auto& c : cases) {
        csv::Fault fault = csv::Fault::None;
        EXPECT_EQ(Split(c.line, u',', &fault), c.fields) << c.line;
        EXPECT_EQ(fault, c.fault) << c.line;
    }
    EXPECT_EQ(Split("05.03.2024;07:45;\"5,8\";mmol/L", u';'),
              QStringList({"05.03.2024", "07:45", "5,8", "mmol/L"}));
    // The meter's own layout is judged with its quotes: unquoted, every comma splits.
    const QString meterLine = QStringLiteral("\"12/03,2005\",\"08:15:00\",5.4");
    EXPECT_EQ(csv::SplitViews(meterLine),
              (QList<QStringView>{u"\"12/03", u"2005\"", u"\"08:15:00\"", u"5.4"}));
}

TEST(CsvFields, RecordsSpanLineEndsInQuotesAndKeepNullApartFromEmpty) {
    csv::Reader reader(QStringLiteral("\xFEFF"
                                      "a,\"\",b\r\n\r\n\"two\nlines\",,3\n\"open"));
    std::vector<std::optional<QString>> fields;
    csv::Fault fault = csv::Fault::None;
    ASSERT_TRUE(reader.next(fields, fault));
    EXPECT_EQ(reader.line(), 1);
    EXPECT_EQ(fields,
              (std::vector<std::optional<QString>>{QStringLiteral("a"), QString(""), QStringLiteral("b")}));
    ASSERT_TRUE(reader.next(fields, fault));
    EXPECT_EQ(reader.line(), 3);
    EXPECT_EQ(fields, (std::vector<std::optional<QString>>{QStringLiteral("two\nlines"), std::nullopt,
                                                           QStringLiteral("3")}));
    EXPECT_EQ(fault, csv::Fault::None);
    ASSERT_TRUE(reader.next(fields, fault));
    EXPECT_EQ(reader.line(), 5);
    EXPECT_EQ(fault, csv::Fault::UnclosedQuote);
    EXPECT_FALSE(reader.next(fields, fault));
}
