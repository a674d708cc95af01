#include "office/sheets/Workbook.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corbelia;

namespace {

SheetData parse(const QString& text, bool cut = false, std::optional<QChar> delimiter = std::nullopt) {
    return Workbook::csv(text, cut, delimiter);
}

QString lines(int count, const QString& line) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += line.arg(i) + u'\n';
    return text;
}

} // namespace

TEST(WorkbookCSVTest, RecordsAndTheirEnds) {
    struct Case {
        const char* what;
        QString text;
        qint64 rows;
        qint64 columns;
    };
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"no final line feed", "a,b\n1,2", 2, 2},
        {"final line feed", "a,b\n1,2\n", 2, 2},
        {"blank lines at the end", "a,b\n1,2\n\n\n\n", 2, 2},
        {"blank line inside stays", "a,b\n\n1,2\n", 3, 2},
        {"CR LF", "a,b\r\n1,2\r\n", 2, 2},
        {"lone CR", "a,b\r1,2", 2, 2},
        {"trailing empty fields do not widen", "a,,\nb,,,,\n", 2, 1},
    };
    for (const Case& c : cases) {
        const SheetData sheet = parse(c.text);
        EXPECT_EQ(qint64(sheet.rows.size()), c.rows) << c.what;
        EXPECT_EQ(sheet.totalRows, c.rows) << c.what;
        EXPECT_EQ(sheet.columnCount, c.columns) << c.what;
        EXPECT_FALSE(sheet.truncated) << c.what;
        for (const QStringList& row : sheet.rows)
            EXPECT_EQ(row.size(), c.columns) << c.what;
    }
}

TEST(WorkbookCSVTest, QuotedFields) {
    const SheetData sheet = parse("name,note\nx,\"a, b\nsecond \"\"line\"\"\"\n");
    ASSERT_EQ(sheet.rows.size(), 2u);
    EXPECT_EQ(sheet.rows[1][1], "a, b\nsecond \"line\"");

    // Unterminated: the rest of the text is one field, its quote kept.
    const SheetData open = parse("a,\"b,c\nd");
    ASSERT_EQ(open.rows.size(), 1u);
    EXPECT_EQ(open.rows[0][1], "\"b,c\nd");
    // Text after the closing quote keeps every quote.
    EXPECT_EQ(parse("\"ab\"c,d").rows[0][0], "\"ab\"c");
    // A quote inside an unquoted field is an ordinary character.
    EXPECT_EQ(parse("a\"b,c").rows[0][0], "a\"b");
}

TEST(WorkbookCSVTest, Delimiters) {
    struct Case {
        const char* what;
        QString text;
        std::optional<QChar> given;
        QStringList firstRow;
    };
    const Case cases[] = {
        {"sep line", "sep=;\na;b,c\n", std::nullopt, {"a", "b,c"}},
        {"sep line wins over the caller", "sep=;\na;b\tc\n", QChar(u'\t'), {"a", "b\tc"}},
        {"steady semicolons over varying commas", lines(10, "x;y,%1;z"), std::nullopt, {"x", "y,0", "z"}},
        {"decimal commas give way", lines(4, "1,5;2"), std::nullopt, {"1,5", "2"}},
        {"tabs", "a\tb\tc\n1\t2\t3\n", std::nullopt, {"a", "b", "c"}},
        {"bars", "a|b\nc|d\n", std::nullopt, {"a", "b"}},
        {"no candidate at all", "abc\ndef\n", std::nullopt, {"abc"}},
        {"given tab", "a,b\tc\n", QChar(u'\t'), {"a,b", "c"}},
        {"uneven lines fall back to counting", "a;b;c\nd,e\n", std::nullopt, {"a", "b", "c"}},
        {"quoted delimiters do not count", "\"a;b\",c\n\"d;e\",f\n", std::nullopt, {"a;b", "c"}},
    };
    for (const Case& c : cases) {
        const SheetData sheet = parse(c.text, false, c.given);
        ASSERT_FALSE(sheet.rows.empty()) << c.what;
        EXPECT_EQ(sheet.rows[0].mid(0, c.firstRow.size()), c.firstRow) << c.what;
    }
    EXPECT_EQ(Workbook::csvDelimiter(u"", true), u',');
}

TEST(WorkbookCSVTest, LimitsAndTheirMarks) {
    SheetData many = parse(lines(1500, "row %1,x"));
    EXPECT_EQ(many.rows.size(), 1000u);
    EXPECT_EQ(many.totalRows, 1500);
    EXPECT_TRUE(many.truncated);
    EXPECT_FALSE(many.atLeast);
    // Blank lines between the unread records count; those at the end do not.
    many = parse(lines(1200, "r%1") + "\n\nlast\n\n\n");
    EXPECT_EQ(many.totalRows, 1203);

    QStringList wide;
    for (int i = 0; i < 45; ++i)
        wide << QStringLiteral("2024-01-%1").arg(i % 28 + 1, 2, 10, QChar(u'0'));
    const SheetData broad = parse(wide.join(u',') + u'\n');
    EXPECT_EQ(broad.totalColumns, 45);
    EXPECT_EQ(broad.columnCount, 40);
    EXPECT_TRUE(broad.truncated);
    EXPECT_EQ(broad.rows[0][0], "1/1/24");

    const SheetData longCell = parse(QString(2500, u'x') + ",y\n");
    EXPECT_EQ(longCell.rows[0][0].size(), 2000);
    EXPECT_TRUE(longCell.truncated);
    // Characters, not code units: 2,000 accented letters made of two code
    // units each are kept whole.
    const SheetData accents = parse(QString::fromUtf8("e\u0301").repeated(2000) + "\n");
    EXPECT_EQ(accents.rows[0][0].size(), 4000);
    EXPECT_FALSE(accents.truncated);

    // Cut in the middle of a record: that record is not shown.
    const SheetData cut = parse("a,b\nc,d\ne,f", true);
    EXPECT_EQ(cut.rows.size(), 2u);
    EXPECT_EQ(cut.totalRows, 2);
    EXPECT_TRUE(cut.truncated);
    EXPECT_TRUE(cut.atLeast);
}

TEST(WorkbookCSVTest, CellsShowDatesUniformly) {
    const struct {
        const char* field;
        const char* shown;
    } cases[] = {
        {"2024-01-31", "1/31/24"}, {"Jan 5, 2024", "1/5/24"}, {"31 Dec 1999", "12/31/99"},
        {"31/1/2024", "31/1/2024"}, {"2024", "2024"},        {"12.5", "12.5"},
        {"TRUE", "TRUE"},           {"  ", "  "},            {"hello", "hello"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Workbook::csvCell(c.field), c.shown) << c.field;
}

TEST(WorkbookCSVTest, CountingTheRest) {
    const struct {
        const char* rest;
        qint64 count;
    } cases[] = {
        {"", 0}, {" \n\t\r\n", 0}, {"a", 1}, {"a\nb", 2}, {"a\n\nb\n\n", 3}, {"\"a\nb\"\nc", 2}, {"a\rb", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Workbook::csvRecordCount(QString::fromUtf8(c.rest)), c.count) << c.rest;
}
