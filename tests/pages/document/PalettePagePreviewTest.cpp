/*
 * Checks which part of a page the palette preview keeps for a query. The helpers build page JSON
 * whose paragraphs or table rows carry running numbers, palettePagePreview cuts it down, and
 * numbers() reads the surviving numbers back for comparison with range(). The result is an
 * optional pair: the prepared page, and a flag that is true when blocks or rows were left out.
 */
#include "pages/PageTestSupport.h"

#include "pages/document/PalettePagePreview.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corbelia;
using corbelia::test::written;

namespace {

QJsonObject paragraph(const QString& text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")},
                       {QStringLiteral("content"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                                          {QStringLiteral("text"), text}}}}};
}

QString page(const QJsonArray& content, const QJsonObject& attrs = {})
{
    QJsonObject doc{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), content}};
    if (!attrs.isEmpty()) doc.insert(QStringLiteral("attrs"), attrs);
    return written(doc);
}

// The match is spelled with an accent so that the queries "cafe" and "CAFE" also test folding; a
// matchAt of -1 marks no line.
QJsonArray paragraphs(int count, int matchAt)
{
    QJsonArray out;
    for (int i = 0; i < count; ++i)
        out.append(paragraph(QStringLiteral("line %1%2").arg(i).arg(i == matchAt ? QStringLiteral(" Café") : QString())));
    return out;
}

QJsonObject table(int rows, int matchRow, bool merged = false)
{
    QJsonArray content;
    for (int r = 0; r < rows; ++r) {
        // merged makes the cell of row 4 span two rows and changes nothing else, so a different
        // result can come only from that span.
        QJsonObject attrs{{QStringLiteral("colspan"), 1}, {QStringLiteral("rowspan"), merged && r == 4 ? 2 : 1}};
        const QString text = QStringLiteral("row %1%2").arg(r).arg(r == matchRow ? QStringLiteral(" needle") : QString());
        QJsonObject cell{{QStringLiteral("type"), r == 0 ? QStringLiteral("tableHeader") : QStringLiteral("tableCell")},
                         {QStringLiteral("attrs"), attrs},
                         {QStringLiteral("content"), QJsonArray{paragraph(text)}}};
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("tableRow")}, {QStringLiteral("content"), QJsonArray{cell}}});
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("table")}, {QStringLiteral("content"), content}};
}

// The first word after "line " or "row " of each kept block or row.
QList<int> numbers(const QJsonArray& values)
{
    QList<int> out;
    static const QRegularExpression number(QStringLiteral("\\d+"));
    // A value without digits would read as 0, because the empty capture converts to 0.
    for (const QJsonValue& v : values) out << number.match(searchableText(v)).captured(0).toInt();
    return out;
}

QList<int> range(int from, int to)
{
    QList<int> out;
    for (int i = from; i <= to; ++i) out << i;
    return out;
}

} // namespace

TEST(PalettePagePreview, PagesOfOnlyEmptyParagraphsHaveNone)
{
    EXPECT_FALSE(palettePagePreview(QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"},{"type":"paragraph","content":[]}]})"), {}));
    EXPECT_FALSE(palettePagePreview(QStringLiteral(R"({"type":"doc"})"), {}));
    EXPECT_FALSE(palettePagePreview(QStringLiteral("not json"), {}));
    EXPECT_FALSE(palettePagePreview(QStringLiteral("[1]"), {}));
    // A rule counts as something to show, and so does the object without a type below it.
    EXPECT_TRUE(palettePagePreview(QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph"},{"type":"horizontalRule"}]})"), {}));
    EXPECT_TRUE(palettePagePreview(QStringLiteral(R"({"type":"doc","content":[{}]})"), {}));
}

TEST(PalettePagePreview, WindowAroundTheQuery)
{
    struct Case {
        int count, matchAt;
        const char* query;
        QList<int> kept;
        bool partial;
    };
    // With the match at 50 the window opens four blocks earlier, at 46, and runs to the end of the
    // page. With the match at 39 it stays at the top and keeps 60 blocks, 0 to 59, as it does for
    // a query of only white space. Blanks around a word are ignored.
    const Case cases[] = {
        {100, 50, "cafe", range(46, 99), true},
        {100, 39, "CAFE", range(0, 59), true},
        {10, -1, "cafe", range(0, 9), false},
        {100, 50, " \t ", range(0, 59), true},
        {100, 50, "\tcafé ", range(46, 99), true},
    };
    for (const Case& c : cases) {
        const auto preview = palettePagePreview(page(paragraphs(c.count, c.matchAt)), QString::fromUtf8(c.query));
        ASSERT_TRUE(preview);
        const QJsonObject doc = QJsonDocument::fromJson(preview->first.json.toUtf8()).object();
        EXPECT_EQ(numbers(doc.value(QStringLiteral("content")).toArray()), c.kept) << c.matchAt << c.query;
        EXPECT_EQ(preview->second, c.partial) << c.matchAt << c.query;
    }
}

TEST(PalettePagePreview, LongTablesAreShortenedNearTheQuery)
{
    struct Case {
        QJsonObject table;
        QList<int> rows;
        bool partial;
    };
    // A plain table is cut to its header and 13 rows. A match in row 15 moves the window to start
    // three rows earlier, at 12, with the header still kept; matches in rows 0 and 9 lie within
    // the first 14 and move nothing. The table with a merged cell stays whole, and 14 rows fit
    // uncut.
    const Case cases[] = {
        {table(20, -1), QList<int>{0} + range(1, 13), true},
        {table(20, 15), QList<int>{0} + range(12, 19), true},
        {table(20, 0), QList<int>{0} + range(1, 13), true},
        {table(20, 9), QList<int>{0} + range(1, 13), true},
        {table(20, 15, true), range(0, 19), false},
        {table(14, -1), range(0, 13), false},
    };
    for (const Case& c : cases) {
        const auto preview = palettePagePreview(page(QJsonArray{c.table}), QStringLiteral("needle"));
        ASSERT_TRUE(preview);
        const QJsonObject doc = QJsonDocument::fromJson(preview->first.json.toUtf8()).object();
        const QJsonArray rows = doc.value(QStringLiteral("content")).toArray().first().toObject().value(QStringLiteral("content")).toArray();
        EXPECT_EQ(numbers(rows), c.rows);
        EXPECT_EQ(preview->second, c.partial);
    }
}

TEST(PalettePagePreview, PreviewIsLockedAndKeepsTheLook)
{
    const QString json = page(paragraphs(3, -1), QJsonObject{{QStringLiteral("font"), QStringLiteral("serif")},
                                                             {QStringLiteral("smallText"), true},
                                                             {QStringLiteral("locked"), false}});
    const auto preview = palettePagePreview(json, {});
    ASSERT_TRUE(preview);
    const PagePrepared& p = preview->first;
    ASSERT_TRUE(p.attrs);
    // The page says locked is false, so the true found here is set by the preview. The next check
    // makes sure that the JSON text carries it too, not just the parsed attributes.
    EXPECT_EQ(p.attrs->value(QStringLiteral("locked")), QJsonValue(true));
    EXPECT_TRUE(QJsonDocument::fromJson(p.json.toUtf8()).object().value(QStringLiteral("attrs")).toObject().value(QStringLiteral("locked")).toBool());
    EXPECT_EQ(p.look.family, PageSettings::Font::serif);
    EXPECT_TRUE(p.look.small);
    EXPECT_FALSE(p.look.glass);
    EXPECT_FALSE(p.stamp);
    EXPECT_TRUE(p.text.string().startsWith(QStringLiteral("line 0\nline 1\nline 2\n")));
}

TEST(PalettePagePreview, SearchableTextSkipsAttributes)
{
    const QJsonObject node = corbelia::test::object(
        R"({"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"mention","attrs":{"label":"hidden"}},{"type":"text","text":"b","marks":[{"type":"link","attrs":{"href":"x"}}]}]})");
    // The mention's label and the link's href are absent, and the spaces keep the runs a and b
    // from joining into "ab".
    EXPECT_EQ(searchableText(node), QStringLiteral(" a  b "));
    EXPECT_EQ(searchableText(QJsonValue(3)), QString());
}
