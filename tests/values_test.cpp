// Value tests, conversions and format patterns with day-first rules.
#include "base/Clock.h"
#include "base/Values.h"
#include "base/Values_p.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace values;

namespace {

// Day and month are different single digits and the hour is past noon, so a swapped day and month,
// a missing leading zero or a 12-hour clock would show in the output.
const QDateTime kFriday = MakeDate(2004, 3, 5, 14, 30);

struct DateFormatCase {
    const char* pattern;
    QDateTime value;
    const char* expected;
};

// "mm" is read by its place: the month in "dd/mm/yyyy", the minutes after "hh:". Hours run to 23
// unless the pattern has AM/PM, which turns 14:30 into "02:30 PM". A single "h" or "d" drops the
// leading zero.
TEST(ValuesFormat, DatePatternsPrintTheirExamples) {
    const DateFormatCase cases[] = {
        {"dd/mm/yyyy", kFriday, "05/03/2004"},
        {"dd/mmm/yyyy", kFriday, "05/Mar/2004"},
        {"dd/mm/yyyy hh:mm", kFriday, "05/03/2004 14:30"},
        {"dd mmm yyyy hh:mm", kFriday, "05 Mar 2004 14:30"},
        {"dd mmm hh:mm", kFriday, "05 Mar 14:30"},
        {"dddd dd mmmm yyyy hh:mm", kFriday, "Friday 05 March 2004 14:30"},
        {"dddd dd mmmm yyyy", kFriday, "Friday 05 March 2004"},
        {"dddd dd mmm yyyy", kFriday, "Friday 05 Mar 2004"},
        {"mmmm yyyy", kFriday, "March 2004"},
        {"short date", kFriday, "05/03/2004"},
        {"general date", kFriday, "05/03/2004 14:30:00"},
        {"hh:mm", kFriday, "14:30"},
        {"hh", kFriday, "14"},
        {"h:mm", kFriday, "14:30"},
        {"h:mm", MakeDate(2004, 3, 5, 2, 30), "2:30"},
        {"hh:mm", MakeDate(2004, 3, 5, 2, 5), "02:05"},
        {"hh:mm:ss", MakeDate(2004, 3, 5, 2, 5, 9), "02:05:09"},
        {"d/m/yy", MakeDate(2009, 1, 2), "2/1/09"},
        {"dddd dd mmmm yyyy", MakeDate(2005, 9, 4), "Sunday 04 September 2005"},
        {"hh:mm AM/PM", kFriday, "02:30 PM"},
    };
    for (const DateFormatCase& c : cases)
        EXPECT_EQ(Format(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected))
            << c.pattern;
}

TEST(ValuesFormat, NamesStayEnglishUnderAnotherSystemLanguage) {
    // A default-constructed QLocale is a copy of the current default. That default is shared by
    // the whole process, so it has to be put back for later tests; EXPECT_EQ does not leave the
    // function on failure, so the last line still runs.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Format(kFriday, "dddd dd mmmm yyyy"), "Friday 05 March 2004");
    QLocale::setDefault(previous);
}

// Day zero is 30 December 1899, and a value on it stands for a bare time, so only "14:30:00"
// prints. A midnight time is left out in the same way, and an invalid date gives empty text.
TEST(ValuesFormat, GeneralDateDropsMidnightAndDayZero) {
    EXPECT_EQ(GeneralDate(kFriday), "05/03/2004 14:30:00");
    EXPECT_EQ(GeneralDate(MakeDate(2004, 3, 5)), "05/03/2004");
    EXPECT_EQ(GeneralDate(MakeDate(1899, 12, 30, 14, 30)), "14:30:00");
    EXPECT_EQ(GeneralDate(QDateTime()), "");
}

struct NumberFormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

// The double nearest to 1.005 lies just below it, so rounding the binary value would give 1.00;
// rounding the digits "1.005" gives 1.01. A negative value that rounds to zero loses its sign, as
// -0.04 does under "#0.0". A percent pattern scales first: 0.256 becomes 25.6 and then 26%.
TEST(ValuesFormat, NumberPatternsRoundHalvesAwayFromZeroOnTheDecimalText) {
    const NumberFormatCase cases[] = {
        {5.4, "#0.0", "5.4"},      {5.4, "00.0", "05.4"},
        {11.55, "#0.00", "11.55"}, {0.256, "#0%", "26%"},
        {12.25, "00.0", "12.3"},   {123.45, "00.0", "123.5"},
        {0, "00.0", "00.0"},       {-5.4, "00.0", "-05.4"},
        {0.05, "#0.0", "0.1"},     {0.125, "#0.00", "0.13"},
        {1.005, "#0.00", "1.01"},  {2.675, "#0.00", "2.68"},
        {2.5, "#0", "3"},          {-2.5, "#0", "-3"},
        {9.96, "#0.0", "10.0"},    {0.04, "#0.0", "0.0"},
        {-0.04, "#0.0", "0.0"},    {0.005, "#0%", "1%"},
        {1, "#0%", "100%"},        {0, "#0%", "0%"},
        {0.004, "#0%", "0%"},      {1234567.5, "#,##0", "1,234,568"},
        {7, "#0.00", "7.00"},      {1e20, "#0.0", "100000000000000000000.0"},
    };
    for (const NumberFormatCase& c : cases)
        EXPECT_EQ(Format(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected))
            << c.value << " " << c.pattern;
}

// The reports' patterns on values at and near a half of their last place, where rounding the
// binary value instead of its decimal text would go the other way.
TEST(ValuesFormat, ReportPatternsRoundNearHalvesOnTheDecimalText) {
    // The order here fixes the meaning of expected below; another pattern needs a longer array, a
    // new value in each case and a higher loop bound.
    const char* const patterns[] = {"#0.0", "00.0", "#0.00", "#0%", "#0"};
    // Each pattern must round the original value, not text that is already rounded. 54/99 is
    // 0.5454..., which gives 0.55 with two places but 0.5 with one; rounding 0.55 again would
    // wrongly give 0.6.
    const struct {
        double value;
        const char* expected[5]; // in the order of patterns
    } cases[] = {
        {0.0, {"0.0", "00.0", "0.00", "0%", "0"}},
        {-0.0, {"0.0", "00.0", "0.00", "0%", "0"}},
        {0.05, {"0.1", "00.1", "0.05", "5%", "0"}},
        {0.95, {"1.0", "01.0", "0.95", "95%", "1"}},
        {0.995, {"1.0", "01.0", "1.00", "100%", "1"}},
        {9.95, {"10.0", "10.0", "9.95", "995%", "10"}},
        {99.95, {"100.0", "100.0", "99.95", "9995%", "100"}},
        {12.25, {"12.3", "12.3", "12.25", "1225%", "12"}},
        {2.675, {"2.7", "02.7", "2.68", "268%", "3"}},
        {1.005, {"1.0", "01.0", "1.01", "101%", "1"}},
        {-0.04, {"0.0", "00.0", "-0.04", "-4%", "0"}},
        {-2.5, {"-2.5", "-02.5", "-2.50", "-250%", "-3"}},
        {0.004, {"0.0", "00.0", "0.00", "0%", "0"}},
        {0.005, {"0.0", "00.0", "0.01", "1%", "0"}},
        {0.256, {"0.3", "00.3", "0.26", "26%", "0"}},
        {1e-12, {"0.0", "00.0", "0.00", "0%", "0"}},
        {123456789.125, {"123456789.1", "123456789.1", "123456789.13", "12345678913%", "123456789"}},
        {7.5, {"7.5", "07.5", "7.50", "750%", "8"}},
        {54.0 / 99.0, {"0.5", "00.5", "0.55", "55%", "1"}},
    };
    for (const auto& c : cases)
        for (int p = 0; p < 5; ++p)
            EXPECT_EQ(Format(c.value, QString::fromLatin1(patterns[p])), QString::fromLatin1(c.expected[p]))
                << c.value << " " << patterns[p];
}

// The first and last four-digit years, and years before 1000, which print with leading zeros.
TEST(ValuesFormat, DatePatternsAtTheEndsOfTheCalendar) {
    // Parts that a pattern leaves out are cut, not rounded: 23:59:59 on the last day of 9999
    // prints as 23:59 and does not spill into the next year. An empty pattern acts as the general
    // date, so a value on day zero prints its time only.
    const DateFormatCase cases[] = {
        {"dd/mm/yyyy hh:mm:ss", MakeDate(1000, 1, 1), "01/01/1000 00:00:00"},
        {"dddd dd mmm yyyy", MakeDate(1000, 1, 1), "Wednesday 01 Jan 1000"},
        {"dddd dd mmmm yyyy hh:mm", MakeDate(9999, 12, 31, 23, 59, 59), "Friday 31 December 9999 23:59"},
        {"dd mmm", MakeDate(9999, 12, 31), "31 Dec"},
        {"dd/mmm/yyyy", MakeDate(999, 12, 31), "31/Dec/0999"},
        {"general date", MakeDate(999, 12, 31, 12, 0), "31/12/0999 12:00:00"},
        {"general date", MakeDate(100, 1, 1), "01/01/0100"},
        {"h:mm", MakeDate(1899, 12, 30, 0, 0), "0:00"},
        {"", MakeDate(1899, 12, 30, 23, 59, 59), "23:59:59"},
    };
    for (const DateFormatCase& c : cases)
        EXPECT_EQ(Format(c.value, QString::fromLatin1(c.pattern)), QString::fromLatin1(c.expected))
            << c.pattern;
}

// Text is first read as a date or number and then formatted, so "5/ 3/ 2004" comes out padded.
// Text that cannot be read comes back unchanged instead of raising an error, and empty text stays
// empty.
TEST(ValuesFormat, TextFormatsAsTheDateOrNumberItStandsFor) {
    EXPECT_EQ(Format(QString("5/ 3/ 2004"), "dd/mm/yyyy"), "05/03/2004");
    EXPECT_EQ(Format(QString("05/03/2004 14:30"), "dddd dd mmm yyyy"), "Friday 05 Mar 2004");
    EXPECT_EQ(Format(QString(""), "dd/mm/yyyy"), "");
    EXPECT_EQ(Format(QString("not a date"), "dd/mm/yyyy"), "not a date");
    EXPECT_EQ(Format(QString(" 5.45 "), "#0.0"), "5.5");
    EXPECT_EQ(Format(QString("abc"), "#0.0"), "abc");
    EXPECT_EQ(Format(QString(""), "#0.0"), "");
}

// The type held in the QVariant picks the route: an invalid one gives empty text, the integer 12
// formats as a number, and a string is read as in the test above.
TEST(ValuesFormat, VariantFormatsByItsType) {
    EXPECT_EQ(Format(QVariant(), "#0.0"), "");
    EXPECT_EQ(Format(QVariant(5.4), "00.0"), "05.4");
    EXPECT_EQ(Format(QVariant(12), "#0.0"), "12.0");
    EXPECT_EQ(Format(QVariant(kFriday), "dd mmm hh:mm"), "05 Mar 14:30");
    EXPECT_EQ(Format(QVariant(QString("05/03/2004")), "mmmm yyyy"), "March 2004");
    EXPECT_EQ(Format(QVariant(QString("11.554")), "#0.00"), "11.55");
}

TEST(ValuesFormat, NumberWithDatePatternIsADayCount) {
    // 5 March 2004 is day 38051, and 14:30 is 870 of 1440 minutes, so the number formatted here is
    // about 38051.604.
    EXPECT_EQ(Format(DateToDouble(kFriday), "dd/mm/yyyy hh:mm"), "05/03/2004 14:30");
}

// A report looks each pattern up once; what it appends must be what Format gives, also after the
// memory of patterns has started anew (more patterns than it keeps).
TEST(ValuesFormat, PatternLookedUpOnceAppendsWhatFormatGives) {
    const char* patterns[] = {"#0.0",         "#0.00",        "#0%",
                              "#,##0.0",      "00.0",         "",
                              "general date", "dd mmm hh:mm", "dddd dd mmmm yyyy hh:mm",
                              "short date",   "hh:mm AM/PM"};
    // These must be made before the loop of 300 patterns below, as the test is about patterns
    // looked up before the memory is started anew.
    std::vector<FormatPattern> once;
    for (const char* p : patterns)
        once.emplace_back(QString::fromLatin1(p));
    // The number inside the quoted literal makes each pattern text different, so every pass adds a
    // new one to the memory.
    for (int i = 0; i < 300; ++i)
        Format(1.5, QStringLiteral("\"n%1\" 0.0").arg(i));
    const double numbers[] = {0, -0.04, 2.675, 1234.55, 0.545, -17.25, DateToDouble(kFriday)};
    const QDateTime dates[] = {kFriday, MakeDate(1899, 12, 30, 6, 5), MakeDate(2020, 1, 1), QDateTime()};
    // Numbers also go through the date patterns, and dates through the number patterns. The
    // leading "x" shows that append keeps what the string already holds.
    for (size_t k = 0; k < once.size(); ++k) {
        const QString pattern = QString::fromLatin1(patterns[k]);
        for (double v : numbers) {
            QString out = QStringLiteral("x");
            once[k].append(out, v);
            EXPECT_EQ(out, QStringLiteral("x") + Format(v, pattern)) << patterns[k] << " " << v;
        }
        for (const QDateTime& d : dates) {
            QString out = QStringLiteral("x");
            once[k].append(out, d);
            EXPECT_EQ(out, QStringLiteral("x") + Format(d, pattern))
                << patterns[k] << " " << qPrintable(d.toString());
        }
    }
    QString out;
    // Index 7 is "dd mmm hh:mm". The loop above only compares two routes with each other, so this
    // one result is checked against fixed text.
    once[7].append(out, kFriday);
    EXPECT_EQ(out, QStringLiteral("05 Mar 14:30"));
}

struct DateCase {
    const char* text;
    QDateTime expected; // invalid: not a date
};

TEST(ValuesDates, ParseDateReadsDayFirstAndRefusesImpossibleDates) {
    // "5/3" has no year and takes the current one, so the clock is held in 2006 to make it 5 March
    // 2006.
    Clock::setNow(MakeDate(2006, 7, 1, 9, 0));
    const QDateTime none;
    // Two-digit years up to 29 fall in the 2000s and from 30 in the 1900s. A time alone lands on
    // day zero, 30 December 1899. "03/25/2005" is refused rather than read month first, and so are
    // mixed separators, three-digit years and a bare day count such as "38051".
    const DateCase cases[] = {
        {"05/03/2005", MakeDate(2005, 3, 5)},
        {"5/3/2005", MakeDate(2005, 3, 5)},
        {" 5/ 3/ 2005", MakeDate(2005, 3, 5)},
        {"5-3-2005", MakeDate(2005, 3, 5)},
        {"05/Mar/2005", MakeDate(2005, 3, 5)},
        {"5 Mar 2005", MakeDate(2005, 3, 5)},
        {"5 March 2005", MakeDate(2005, 3, 5)},
        {"5 march 2005 14:30", MakeDate(2005, 3, 5, 14, 30)},
        {"05/03/05", MakeDate(2005, 3, 5)},
        {"05/03/29", MakeDate(2029, 3, 5)},
        {"05/03/30", MakeDate(1930, 3, 5)},
        {"05/03/99", MakeDate(1999, 3, 5)},
        {"05/03/2005 14:30", MakeDate(2005, 3, 5, 14, 30)},
        {"05/03/2005 14:30:15", MakeDate(2005, 3, 5, 14, 30, 15)},
        {"14:30", MakeDate(1899, 12, 30, 14, 30)},
        {"14:30:15", MakeDate(1899, 12, 30, 14, 30, 15)},
        {"2:30 PM", MakeDate(1899, 12, 30, 14, 30)},
        {"12:15 am", MakeDate(1899, 12, 30, 0, 15)},
        {"12:15 PM", MakeDate(1899, 12, 30, 12, 15)},
        {"05/03/2005 2:30PM", MakeDate(2005, 3, 5, 14, 30)},
        {"2005-03-05", MakeDate(2005, 3, 5)},
        {"2005-03-05 14:30:00", MakeDate(2005, 3, 5, 14, 30)},
        {"2005-03-05T14:30:00", MakeDate(2005, 3, 5, 14, 30)},
        {"29/02/2004", MakeDate(2004, 2, 29)},
        {"5/3", MakeDate(2006, 3, 5)},
        {"31/12/9999", MakeDate(9999, 12, 31)},
        {"", none},
        {"   ", none},
        {"31/04/2005", none},
        {"29/02/2005", none},
        {"32/01/2005", none},
        {"13/13/2005", none},
        {"03/25/2005", none},
        {"24:00", none},
        {"12:60", none},
        {"14:30:60", none},
        {"13:00 PM", none},
        {"abc", none},
        {"5 3 2005", none},
        {"5/3-2005", none},
        {"5/3/205", none},
        {"5.4", none},
        {"38051", none},
        {"05/03/2005 PM", none},
        {"05/03/2005 14", none},
    };
    for (const DateCase& c : cases) {
        const std::optional<QDateTime> parsed = ParseDate(QString::fromLatin1(c.text));
        EXPECT_EQ(IsDate(QString::fromLatin1(c.text)), c.expected.isValid()) << '"' << c.text << '"';
        // The second condition keeps the dereference below away from an empty optional.
        if (c.expected.isValid() && parsed) {
            EXPECT_EQ(*parsed, c.expected) << c.text;
            // QDateTime's == compares moments in time, so two equal values may differ in time
            // zone; the UTC setting needs its own check.
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text;
        }
    }
    // The clock setting outlives this test, so it is cleared for those that follow.
    Clock::setNow(std::nullopt);
}

// Where ParseDate returns an empty optional, CDate throws, for empty text as well as for
// impossible dates.
TEST(ValuesDates, CDateThrowsOnTextThatIsNoDate) {
    EXPECT_EQ(CDate("28/02/2004"), MakeDate(2004, 2, 28));
    EXPECT_THROW(CDate("31/02/2004"), ConversionError);
    EXPECT_THROW(CDate(""), ConversionError);
}

// Before day zero the whole part counts backwards but the fraction still runs forwards from
// midnight: -1.25 is one day back at 06:00, 29 December, not 18:00 on the 28th. Likewise -2.75 is
// 28 December at 18:00.
TEST(ValuesDates, DayCountsRunFromDayZeroWithTheTimeAsFraction) {
    EXPECT_DOUBLE_EQ(DateToDouble(MakeDate(1899, 12, 30)), 0.0);
    EXPECT_DOUBLE_EQ(DateToDouble(MakeDate(1900, 1, 1, 18, 0)), 2.75);
    EXPECT_DOUBLE_EQ(DateToDouble(MakeDate(2004, 3, 5, 12, 0)), 38051.5);
    EXPECT_DOUBLE_EQ(DateToDouble(MakeDate(1899, 12, 29, 6, 0)), -1.25);
    EXPECT_EQ(DoubleToDate(-1.25), MakeDate(1899, 12, 29, 6, 0));
    EXPECT_EQ(DoubleToDate(-2.75), MakeDate(1899, 12, 28, 18, 0));
    EXPECT_EQ(DoubleToDate(38051.5), MakeDate(2004, 3, 5, 12, 0));
    // A day plus a minute's fraction comes back to the exact second despite binary fractions.
    EXPECT_EQ(DoubleToDate(DateToDouble(kFriday) + 1.0), MakeDate(2004, 3, 6, 14, 30));
    // 86399.6 seconds round to 86400, a full day, which has to carry into midnight of the next
    // date.
    EXPECT_EQ(DoubleToDate(38051.0 + 86399.6 / 86400), MakeDate(2004, 3, 6));
    EXPECT_EQ(DoubleToDate(DateToDouble(MakeDate(2004, 3, 5, 23, 59, 59))), MakeDate(2004, 3, 5, 23, 59, 59));
    // A day count beyond what a date can hold gives an invalid QDateTime, not an exception.
    EXPECT_FALSE(DoubleToDate(1e12).isValid());
    EXPECT_EQ(DoubleToDate(0).timeSpec(), Qt::UTC);
}

// QDate::dayOfWeek runs from Monday 1 to Sunday 7, while Weekday starts at Sunday: Friday goes
// from 5 to 6 and Sunday from 7 to 1.
TEST(ValuesDates, WeekdayCountsFromSunday) {
    EXPECT_EQ(Weekday(QDate(2005, 5, 1)), 1); // Sunday
    EXPECT_EQ(Weekday(QDate(2004, 3, 5)), 6); // Friday
    EXPECT_EQ(Weekday(QDate(2005, 1, 1)), 7); // Saturday
}

struct NumberCase {
    const char* text;
    std::optional<double> expected;
};

// Commas count only as separators of full groups of three, so "5,4" is refused and not taken for
// 54 or 5.4. An exponent needs digits on both sides, and "1e999", too large for a double, is
// refused instead of becoming infinity.
TEST(ValuesNumbers, ParseNumberAcceptsSignPointExponentAndGroupedThousands) {
    const NumberCase cases[] = {
        {"5", 5.0},
        {" 5.4 ", 5.4},
        {"-3", -3.0},
        {"+3", 3.0},
        {"5.", 5.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1e3", 1000.0},
        {"1.5E-2", 0.015},
        {"1,234.5", 1234.5},
        {"1,234,567", 1234567.0},
        {" 3", 3.0},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"abc", std::nullopt},
        {"5a", std::nullopt},
        {"--5", std::nullopt},
        {".", std::nullopt},
        {"+", std::nullopt},
        {"e3", std::nullopt},
        {"1e", std::nullopt},
        {"5,4", std::nullopt},
        {"1,23", std::nullopt},
        {",5", std::nullopt},
        {"5 4", std::nullopt},
        {"1e999", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"5/3/2005", std::nullopt},
    };
    for (const NumberCase& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(IsNumeric(text), c.expected.has_value()) << '"' << c.text << '"';
        // Comparing the optionals directly also covers the refused texts, since two empty
        // optionals are equal.
        EXPECT_EQ(ParseNumber(text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_THROW(CDbl("abc"), ConversionError);
    EXPECT_DOUBLE_EQ(CDbl(" 12.5 "), 12.5);
}

TEST(ValuesNumbers, StrPutsABlankInThePlaceOfThePlusSign) {
    EXPECT_EQ(Str(3), " 3");
    EXPECT_EQ(Str(2005), " 2005");
    EXPECT_EQ(Str(-3), "-3");
    EXPECT_EQ(Str(0), " 0");
    EXPECT_EQ(Str(1.5), " 1.5");
    EXPECT_EQ(Str(-0.25), "-0.25");
    EXPECT_EQ(Str(0.1 + 0.2), " 0.3");
}

struct RoundCase {
    double value;
    int expected;
};

// A half goes to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, unlike Format, which turns
// 2.5 into 3. Rounding comes before the range check: -32768.5 becomes -32768 and still fits.
TEST(ValuesNumbers, CIntTakesHalvesToTheEvenNeighbour) {
    const RoundCase cases[] = {
        {2.5, 2},       {3.5, 4},         {-2.5, -2},       {-3.5, -4},         {0.5, 0},   {1.5, 2},
        {4.5, 4},       {5.5, 6},         {2.4, 2},         {2.6, 3},           {-2.6, -3}, {0, 0},
        {32767, 32767}, {-32768, -32768}, {32767.4, 32767}, {-32768.5, -32768},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(CInt(c.value), c.expected) << c.value;
        EXPECT_EQ(CLng(c.value), c.expected) << c.value;
        EXPECT_DOUBLE_EQ(RoundHalfEven(c.value), c.expected) << c.value;
    }
}

// The upper edge works the other way: 32767.5 rounds to the even 32768, one too many for CInt.
// CLng has the same edge at 2147483647.5, and 40000 fits only CLng.
TEST(ValuesNumbers, CIntAndCLngThrowOutsideTheirRange) {
    EXPECT_THROW(CInt(32767.5), ConversionError);
    EXPECT_THROW(CInt(-32768.6), ConversionError);
    EXPECT_THROW(CInt(40000), ConversionError);
    EXPECT_EQ(CLng(40000.0), 40000);
    EXPECT_EQ(CLng(2147483647.0), 2147483647);
    EXPECT_THROW(CLng(2147483647.5), ConversionError);
    EXPECT_THROW(CLng(-2147483649.0), ConversionError);
    EXPECT_THROW(CInt(std::nan("")), ConversionError);
}

// Text is converted to a double first and then rounded and range-checked like a number, so "4.5"
// gives 4 and "40000" throws. Text that is no number, empty text included, throws too.
TEST(ValuesNumbers, CIntOfTextConvertsTheNumberItStandsFor) {
    EXPECT_EQ(CInt(QString("4.5")), 4);
    EXPECT_EQ(CInt(QString(" 5.5 ")), 6);
    EXPECT_EQ(CLng(QString("70000")), 70000);
    EXPECT_THROW(CInt(QString("four")), ConversionError);
    EXPECT_THROW(CInt(QString("")), ConversionError);
    EXPECT_THROW(CInt(QString("40000")), ConversionError);
}

} // namespace

// Numbers far from a half at their last shown place are rounded straight from the scaled binary
// value; that route must give what rounding the decimal text gives.
TEST(FormatNumber, ScaledRouteAgreesWithTheDecimalText) {
    // The fixed seed repeats the same samples on each run, so a failure can be reproduced.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> level(-40.0, 400.0);
    std::vector<double> samples = {0.0,   -0.0,  0.05,          0.95,  0.995,      9.95,  99.95,
                                   12.25, 2.675, 1.005,         -0.04, -2.5,       0.004, 0.005,
                                   0.256, 1e-12, 123456789.125, 7.5,   54.0 / 99.0};
    for (int i = 0; i < 20000; ++i) {
        const double v = level(random);
        samples.push_back(v);
        samples.push_back(std::round(v * 100) / 100); // two-decimal values sit on halves often
        // These are multiples of 0.005, so many sit on a half of the second decimal: 53.75 gives
        // 1075 / 200 = 5.375.
        samples.push_back(std::round(v * 20) / 200);
    }
    for (const char* pattern : {"#0.0", "00.0", "#0.00", "#0%", "#0", "#,##0.0"})
        for (double v : samples) {
            const QString p = QString::fromLatin1(pattern);
            // FormatOnDecimalText is the reference result here. ASSERT_EQ ends the test at the
            // first mismatch; with about 60,000 samples and six patterns, EXPECT_EQ could flood
            // the output.
            ASSERT_EQ(values::Format(v, p), values::detail::FormatOnDecimalText(v, p)) << pattern << " " << v;
            QString appended = QStringLiteral("x");
            values::AppendFormat(appended, v, p);
            ASSERT_EQ(appended, QStringLiteral("x") + values::Format(v, p)) << pattern << " " << v;
        }
}
