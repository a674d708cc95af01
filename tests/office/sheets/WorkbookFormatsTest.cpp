#include "office/sheets/Workbook.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

struct FormatCase {
    double value;
    const char* code;
    const char* shown;
    bool date1904 = false;
};

} // namespace

TEST(WorkbookDatesTest, SerialDatesInBothSystems) {
    const FormatCase cases[] = {
        {45322, "m/d/yy", "1/31/24"},
        {45322, "m/d/yy", "2/1/28", true},
        {45322, "d-mmm-yy", "31-Jan-24"},
        {45322, "dddd, mmmm d, yyyy", "Wednesday, January 31, 2024"},
        {45322, "ddd mmmmm", "Wed J"},
        {60, "m/d/yy", "2/28/00"}, // the leap day 1900 never had
        {61, "m/d/yy", "3/1/00"},
        {59, "m/d/yy", "2/28/00"},
        {0, "m/d/yy", "12/31/99"},
        {0, "yyyy-mm-dd", "1904-01-01", true},
        {0.75, "h:mm AM/PM", "6:00 PM"},
        {0.0, "h:mm AM/PM", "12:00 AM"},
        {0.5, "h:mm:ss", "12:00:00"},
        {0.5, "hh:mm a/p", "12:00 P"},
        {0.25, "h:mm am/pm", "6:00 AM"},
        {45322.75, "m/d/yy h:mm", "1/31/24 18:00"},
        {0.0034722, "mm:ss", "05:00"},
        {45322, "mmm-yy", "Jan-24"},
        {0.99999999, "h:mm:ss", "24:00:00"}, // the fraction rounds to the next day's midnight, same day
        {45322.5, "h \"h\" m", "12 h 1"}, // only colons tie an m to the hour before it
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Workbook::formatNumber(c.value, c.code, c.date1904), QString::fromUtf8(c.shown)) << c.code << " " << c.value;

    DateParts typed;
    typed.year = 2005;
    typed.month = 1;
    typed.day = 31;
    EXPECT_EQ(Workbook::formatDate(typed, "m/d/yy"), "1/31/05");
}

TEST(WorkbookDatesTest, ElapsedTimes) {
    const FormatCase cases[] = {
        {1.5, "[h]:mm:ss", "36:00:00"},
        {-0.25, "[h]:mm:ss", "-6:00:00"},
        {0.25, "[hh]:mm", "06:00"},
        {0.5, "[mm]:ss", "720:00"},
        {0.001, "[ss]", "86"},
        {1.0, "[h]:mm [red]", "24:00 "},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Workbook::formatNumber(c.value, c.code, false), QString::fromUtf8(c.shown)) << c.code << " " << c.value;
    EXPECT_EQ(Workbook::elapsed(-1, ""), "-");
    EXPECT_EQ(Workbook::elapsed(0.5, "[h"), "[12"); // an unclosed bracket is copied
    EXPECT_EQ(Workbook::formatNumber(1e12, "[h]:mm", false), "1000000000000");
    EXPECT_EQ(Workbook::formatNumber(1e15, "m/d/yy", false), "1E+15");
}

TEST(WorkbookNumbersTest, FormatCodes) {
    const FormatCase cases[] = {
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {0.1234, "0.00%", "12.34%"},
        {1234.4, "#,##0 ;(#,##0)", "1,234 "},
        {-1234.4, "#,##0 ;(#,##0)", "(1,234)"},
        {-5, "#,##0.00;[Red](#,##0.00)", "(5.00)"},
        {-5, "0.00;", "5.00"},
        {3, "[$€-407]#,##0.00", "€3.00"},
        {3, "[$-409]0", "3"},
        {3, "#,##0.00\" kg\"", "3.00 kg"},
        {3, "\"only text\"", "3"},
        {3, "@", "3"},
        {0.5, "General", "0.5"},
        {0.5, "General\" units\"", "0.5 units"},
        {0.0034722, "mmss.0", "mmss0.0"},
        {0.000123, "0.00E+00", "1.23E-04"},
        {12345, "##0.0E+0", "1.2E+04"},
        {12345, "0.00E+00", "1.23E+04"},
        {5, "0 \"days\"", "5 days"},
        {1234.5, "_(#,##0_)", "1,235"},
        {42, "\\$0", "$42"},
        {0.5, "0%", "50%"},
        {7, "[>=100]0;0.0", "7"},
        {1234567, "#,##0,", "1,234,567"}, // a scaling comma still means grouping here
        {2.5, "0.0#", "2.50"},
        {2.5, "0", "3"}, // ties round away from zero
        {-0.125, "0.00", "-0.13"},
        {125, "0.0E+00", "1.3E+02"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Workbook::formatNumber(c.value, QString::fromUtf8(c.code), c.date1904), QString::fromUtf8(c.shown))
            << c.code << " " << c.value;
}

TEST(WorkbookNumbersTest, GeneralKeepsElevenCharacters) {
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {1234.5, "1234.5"},
        {1.0 / 3, "0.333333333"},
        {2.0 / 3, "0.666666667"},
        {0.05, "0.05"},
        {123.456789012345, "123.456789"},
        {1.23456789e-6, "1.23457E-06"},
        {1.5e11 + 0.5, "1.5E+11"},
        {12345678901.5, "12345678901"},
        {-42, "-42"},
        {-0.0, "0"},
        {1e15, "1E+15"},
        {-1.0 / 3, "-0.333333333"},
        {1e-10, "1E-10"},
        {123456789012345.6, "1.23457E+14"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Workbook::general(c.value), c.shown) << c.value;
}

TEST(WorkbookRecogniseTest, Numbers) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1,234.5", 1234.5},   {"$1,234", 1234},     {"12%", 0.12},        {"(1,234.50)", -1234.5},
        {"1e3", 1000},         {"2024", 2024},       {" 1,234 ", std::nullopt}, {"abc", std::nullopt},
        {"", std::nullopt},    {"12abc", std::nullopt}, {"1/2", std::nullopt}, {"5%%", 0.0005},
        {"\t-7.5 ", -7.5},     {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = Workbook::numberValue(QString::fromUtf8(c.text));
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.value) << c.text;
        }
    }
}

TEST(WorkbookRecogniseTest, Dates) {
    const char* const january31[] = {"2024-01-31",      "2024-01-31T10:20:30Z", "2024-01-31 10:20:30.123+01:00",
                                     "1/31/2024",       "01-31-24",             "2024/1/31",
                                     "Jan 31, 2024",    "January 31 2024",      "jan. 31, 2024",
                                     "31 Jan 2024",     "31 January 2024"};
    for (const char* text : january31) {
        const auto date = Workbook::textDate(text);
        ASSERT_TRUE(date) << text;
        EXPECT_EQ(*date, *Workbook::dateParts(2024, 1, 31)) << text;
    }
    const struct {
        const char* text;
        std::optional<qint64> year, month, day;
    } others[] = {
        {"2024-01-31 at noon", {}, {}, {}},
        {"2024-01-31t10:20", {}, {}, {}},
        {"31/1/2024", {}, {}, {}},
        {"2/30/2024", 2024, 2, 30},
        {"1/2/50", 1950, 1, 2},
        {"1/2/49", 2049, 1, 2},
        {"1/2/123", 123, 1, 2},
        {" Jan 5, 2024", 2024, 1, 5},
        {"Augx 5, 2024", 2024, 8, 5},
        {"Foo 5, 2024", {}, {}, {}},
        {"1/2/9999", {}, {}, {}},
        {"-1/2/2024", {}, {}, {}},
        {"Jan", {}, {}, {}},
    };
    for (const auto& c : others) {
        const auto date = Workbook::textDate(c.text);
        ASSERT_EQ(date.has_value(), c.year.has_value()) << c.text;
        if (date) {
            EXPECT_EQ(*date, *Workbook::dateParts(*c.year, *c.month, *c.day)) << c.text;
        }
    }
}
