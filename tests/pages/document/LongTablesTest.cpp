/*
 * Checks how tables with too many cells are cut: the leading rows stay in the table and the cut
 * rows follow it as paragraphs. Small helpers build documents as JSON objects, which go through
 * limitingLongTables and are read back as JSON. The Counts object handed in is filled during the
 * same call, so each pass starts with a fresh one. The last test calls the flattening of rows and
 * cells directly.
 */
#include "pages/PageTestSupport.h"

#include "pages/document/LongTables.h"

#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::object;
using corbelia::test::written;

namespace {

QJsonObject cell(const QJsonArray& blocks, qint64 rowspan = 1)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("tableCell")},
                       {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("colspan"), 1}, {QStringLiteral("rowspan"), rowspan}}},
                       {QStringLiteral("content"), blocks}};
}

QJsonObject para(const QString& text)
{
    QJsonObject p{{QStringLiteral("type"), QStringLiteral("paragraph")}};
    // An empty paragraph has no "content" key at all, which is how the tests make a cell without
    // text.
    if (!text.isEmpty())
        p.insert(QStringLiteral("content"),
                 QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}});
    return p;
}

QJsonObject table(int rows, int columns)
{
    QJsonArray content;
    for (int r = 0; r < rows; ++r) {
        QJsonArray cells;
        // The text names the cell's place, so row 500, column 0 reads "r500c0" and a cut row can
        // be recognised later.
        for (int c = 0; c < columns; ++c) cells.append(cell(QJsonArray{para(QStringLiteral("r%1c%2").arg(r).arg(c))}));
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tableRow")}, {QStringLiteral("content"), cells}});
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("table")}, {QStringLiteral("content"), content}};
}

QJsonObject doc(const QJsonArray& content)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), content}};
}

} // namespace

TEST(LongTables, RowsKeptFollowTheCellBudget)
{
    struct Case {
        int rows, columns;
        qsizetype keptRows;
        qsizetype paragraphs;
    };
    // The budget is 1000 cells: two columns keep 1000 / 2 = 500 of 600 rows and the other 100
    // become paragraphs. A first row of 1500 cells is over the budget alone but still stays, and
    // 1000 single-cell rows fit exactly, so nothing is cut.
    const Case cases[] = {{600, 2, 500, 100}, {1200, 1, 1000, 200}, {3, 1500, 1, 2}, {1000, 1, 1000, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        LongTables::Counts counts;
        const QJsonArray content =
            PageJSON::content(LongTables::limitingLongTables(doc(QJsonArray{table(c.rows, c.columns)}), counts));
        ASSERT_EQ(content.size(), 1 + c.paragraphs) << c.rows << "x" << c.columns;
        EXPECT_EQ(PageJSON::content(content.first().toObject()).size(), c.keptRows);
        const bool cut = c.paragraphs > 0;
        EXPECT_EQ(counts.tables, cut ? 1 : 0);
        EXPECT_EQ(counts.rows, cut ? c.keptRows : 0);
        if (cut) {
            EXPECT_EQ(PageJSON::content(content.at(1).toObject()).first().toObject().value(QStringLiteral("text")).toString(),
                      QStringLiteral("r%1c0").arg(c.keptRows));
        }
    }
}

TEST(LongTables, SpansAreClampedAndNestedTablesReached)
{
    QJsonObject big = table(600, 2);
    QJsonArray rows = big.value(QStringLiteral("content")).toArray();
    // Rows 0 to 499 are kept, so a cell starting in row 498 can cover only 498 and 499, and its
    // rowspan of 5 becomes 2.
    QJsonObject row498 = rows.at(498).toObject();
    row498.insert(QStringLiteral("content"), QJsonArray{cell(QJsonArray{para(QStringLiteral("x"))}, 5), cell({})});
    rows.replace(498, row498);
    big.insert(QStringLiteral("content"), rows);
    const QJsonObject quote{{QStringLiteral("type"), QStringLiteral("blockquote")}, {QStringLiteral("content"), QJsonArray{big}}};
    LongTables::Counts counts;
    const QJsonArray content = PageJSON::content(LongTables::limitingLongTables(doc(QJsonArray{quote, table(1200, 1)}), counts));
    EXPECT_EQ(counts.tables, 2);
    // The two tables keep 500 and 1000 rows; the count is not their sum.
    EXPECT_EQ(counts.rows, 1000);
    ASSERT_EQ(content.size(), 1 + 1 + 200);
    const QJsonArray inQuote = PageJSON::content(content.first().toObject());
    // The paragraphs cut from the nested table stay inside the quote.
    ASSERT_EQ(inQuote.size(), 1 + 100);
    const QJsonObject kept = PageJSON::content(inQuote.first().toObject()).at(498).toObject();
    EXPECT_EQ(PageJSON::attrs(PageJSON::content(kept).first().toObject()).value(QStringLiteral("rowspan")).toInt(), 2);
}

TEST(LongTables, CutRowsAsParagraphs)
{
    const QJsonObject row{{QStringLiteral("type"), QStringLiteral("tableRow")},
                          {QStringLiteral("content"), QJsonArray{cell(QJsonArray{para(QStringLiteral("a"))}), cell(QJsonArray{para({})}),
                                                                 cell(QJsonArray{para(QStringLiteral("b"))})}}};
    // Cells are joined by tab nodes, and an empty cell keeps its tab, so the two tabs between "a"
    // and "b" hold the middle column's place.
    EXPECT_EQ(written(*LongTables::rowParagraph(row)).toStdString(),
              R"({"content":[{"text":"a","type":"text"},{"text":"\t","type":"text"},{"text":"\t","type":"text"},{"text":"b","type":"text"}],"type":"paragraph"})");
    // Paragraphs within one cell are joined by a space, which keeps them apart from the tabs
    // between columns.
    const QJsonObject twoParagraphs = cell(QJsonArray{para(QStringLiteral("x")), para(QStringLiteral("y"))});
    EXPECT_EQ(written(LongTables::flattenedInline(twoParagraphs)).toStdString(),
              R"([{"text":"x","type":"text"},{"text":" ","type":"text"},{"text":"y","type":"text"}])");
    const QJsonObject empty{{QStringLiteral("type"), QStringLiteral("tableRow")},
                            {QStringLiteral("content"), QJsonArray{cell(QJsonArray{para({})}), cell({})}}};
    // A row without any text gives an empty optional instead of an empty paragraph.
    EXPECT_FALSE(LongTables::rowParagraph(empty));
    const QJsonObject mention = object(R"({"type":"mention","attrs":{"id":"n1","label":"Item"}})");
    EXPECT_EQ(LongTables::flattenedInline(mention), QJsonArray{mention});
    // With "content" not an array there are no blocks to walk, and the document comes back
    // unchanged.
    const QJsonObject notContent = object(R"({"type":"doc","content":"x"})");
    LongTables::Counts counts;
    EXPECT_EQ(LongTables::limitingLongTables(notContent, counts), notContent);
}
