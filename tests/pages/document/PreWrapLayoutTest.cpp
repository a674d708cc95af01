// The pre-wrapping document layout: where its lines end, that it places
// everything as the standard layout does where the breaks agree, and that
// edits and format changes lay the text out again at fresh breaks.

#include "library/ItemLookup.h"
#include "pages/document/CellStyle.h"
#include "pages/document/PreWrapBreaks.h"
#include "pages/document/PreWrapLayout.h"

#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace corbelia;

QT_BEGIN_NAMESPACE
// Readable failures.
void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << " " << r.width() << "x" << r.height() << ")";
}
void PrintTo(const QPointF& p, std::ostream* os)
{
    *os << "(" << p.x() << ", " << p.y() << ")";
}
void PrintTo(const QSizeF& s, std::ostream* os)
{
    *os << s.width() << "x" << s.height();
}
QT_END_NAMESPACE

namespace {

const QFont font{QStringLiteral("DejaVu Sans"), 12};

double advance(const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Where each line of the document starts, block by block.
std::vector<std::vector<int>> lineStarts(const QTextDocument& document)
{
    std::vector<std::vector<int>> out;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) {
        std::vector<int> starts;
        for (int i = 0; i < b.layout()->lineCount(); ++i) starts.push_back(b.layout()->lineAt(i).textStart());
        out.push_back(starts);
    }
    return out;
}

struct Plain {
    bool was = PreWrapBreaks::plain();
    explicit Plain(bool on) { PreWrapBreaks::plain() = on; }
    ~Plain() { PreWrapBreaks::plain() = was; }
};

QJsonArray content(const char* json)
{
    return QJsonDocument::fromJson(json).array();
}

} // namespace

// Lines may end after a space only at the given breaks; any other break
// (after a hyphen, a line separator, the paragraph's end) is the text
// engine's own.
TEST(PreWrapLayout, LinesEndOnlyAtTheGivenBreaksAfterSpaces)
{
    struct Case {
        const char* name;
        QString text;
        QString fits; // what one line holds, less `shortBy` points
        std::optional<QSet<int>> breaks;
        std::vector<int> starts;
        double shortBy = 0;
    };
    const QString five = QStringLiteral("aa bb cc dd ee");
    const std::vector<Case> cases = {
        // The engine alone fills "aa bb " and "cc dd " and leaves "ee".
        {"agreeing", five, QStringLiteral("aa bb c"), QSet<int>{6, 12}, {0, 6, 12}},
        {"earlier", five, QStringLiteral("aa bb c"), QSet<int>{3, 9}, {0, 3, 9}},
        {"no answer", five, QStringLiteral("aa bb c"), std::nullopt, {0, 6, 12}},
        // Nothing allowed up to the engine's end: the next break, which the
        // breaks' own measuring found to fit within a point.
        {"later", five, QStringLiteral("aa bb cc"), QSet<int>{9}, {0, 9}, 1},
        {"hyphen", QStringLiteral("aa well-known"), QStringLiteral("aa well-"), QSet<int>{}, {0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setDocumentLayout(
            new PreWrapLayout(&document, [&](const QTextDocument&, int, int, double) { return c.breaks; }));
        document.setPlainText(c.text);
        document.setTextWidth(advance(c.fits) - c.shortBy);
        EXPECT_EQ(lineStarts(document), std::vector<std::vector<int>>{c.starts});
    }
    // With the plain switch on, lines end wherever the engine ends them.
    const Plain plain(true);
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentLayout(
        new PreWrapLayout(&document, [](const QTextDocument&, int, int, double) { return QSet<int>{3, 9}; }));
    document.setPlainText(five);
    document.setTextWidth(advance(QStringLiteral("aa bb c")) + 2 * document.documentMargin());
    EXPECT_EQ(lineStarts(document), (std::vector<std::vector<int>>{{0, 6, 12}}));
}

TEST(PreWrapLayout, BreakRule)
{
    const QString text = QStringLiteral("ab cd-ef gh");
    struct Case {
        int offset;
        std::optional<QSet<int>> breaks;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {3, QSet<int>{9}, false},   // after a space, not a break
        {9, QSet<int>{9}, true},    // after a space, a break
        {6, QSet<int>{9}, true},    // after a hyphen: not ruled
        {3, std::nullopt, true},    // no answer for the paragraph
        {0, QSet<int>{9}, true},    // the start
        {11, QSet<int>{9}, true},   // the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(PreWrapLayout::allowsBreak(text, c.offset, c.breaks), c.allowed);
    }
}

// A run of letters longer than any word, with no place to end a line in
// it, is cut wherever the width ends, every line within the width and no
// letter lost; text that may end a line between any two of its letters, as
// Chinese does, keeps its rules, so no line starts with a full stop.
TEST(PreWrapLayout, ARunLongerThanAnyWordIsCutAnywhereAndOtherTextKeepsItsRules)
{
    const QString run = QStringLiteral("opening words ") + QString(6000, u'w') + QStringLiteral(" closing words");
    const QString sentence = QStringLiteral("市场供给和需求。");
    const QString chinese = sentence.repeated(400);
    struct Case {
        const char* name;
        QString text;
        double width;
    };
    const Case cases[] = {
        {"a run among words", run, advance(QStringLiteral("opening words www"))},
        {"a run alone", QString(5000, u'x'), advance(QStringLiteral("xxxxxxxxxxxxxxxxxxxxxx"))},
        // Seven of the sentence's signs fit: the stop would open the next
        // line wherever breaking anywhere.
        {"Chinese", chinese, advance(sentence.left(7)) + advance(sentence.right(1)) / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setDocumentLayout(new PreWrapLayout(&document));
        document.setPlainText(c.text);
        document.setTextWidth(c.width);
        const QTextLayout* layout = document.begin().layout();
        ASSERT_GT(layout->lineCount(), 10);
        int next = 0;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            ASSERT_EQ(line.textStart(), next) << "line " << i;
            ASSERT_GT(line.textLength(), 0) << "line " << i;
            EXPECT_LE(line.naturalTextWidth(), c.width + 0.01) << "line " << i;
            EXPECT_NE(c.text.at(line.textStart()), u'。') << "line " << i;
            next = line.textStart() + line.textLength();
        }
        EXPECT_EQ(next, c.text.size());
    }
}

// Cell text of every kind, laid out by this layout and by the standard one
// with the same breaks: blocks, lines and the document's size agree, and
// the points of the text hit the same positions.
TEST(PreWrapLayout, PlacesTextAsTheStandardLayoutDoes)
{
    const Plain plain(true); // the standard layout breaks freely too
    const std::vector<std::pair<const char*, QJsonArray>> contents = {
        {"paragraphs", content(R"([{"type":"paragraph","content":[{"type":"text","text":"Quarterly figures by region and the notes that go with them"}]},
                                   {"type":"paragraph","content":[{"type":"text","text":"Second line"}]}])")},
        {"heading and list", content(R"([{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"Plans for the spring"}]},
                                         {"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"open two stores in the north"}]}]},
                                                                         {"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"hire"}]}]}]}])")},
        {"tasks", content(R"([{"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":true},"content":[{"type":"paragraph","content":[{"type":"text","text":"done and dusted with a long tail of words"}]}]},
                                                            {"type":"taskItem","attrs":{"checked":false},"content":[{"type":"paragraph","content":[{"type":"text","text":"still to do"}]}]}]}])")},
        {"empty", QJsonArray()},
    };
    for (const auto& [name, cell] : contents)
        for (const CellStyle::Kind kind : {CellStyle::Kind::body, CellStyle::Kind::head})
            for (const double width : {90.0, 180.0, 400.0}) {
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(width));
                QTextDocument standard;
                QTextDocument ours;
                ours.setDocumentLayout(new PreWrapLayout(&ours));
                for (QTextDocument* d : {&standard, &ours}) {
                    d->setDocumentMargin(0);
                    CellStyle::load(*d, cell, kind, PageStyle::Look{}, ItemLookup::none());
                    d->setTextWidth(width);
                }
                EXPECT_EQ(ours.documentLayout()->documentSize(), standard.documentLayout()->documentSize());
                for (QTextBlock a = standard.begin(), b = ours.begin(); a.isValid() && b.isValid();
                     a = a.next(), b = b.next()) {
                    EXPECT_EQ(ours.documentLayout()->blockBoundingRect(b),
                              standard.documentLayout()->blockBoundingRect(a));
                    ASSERT_EQ(b.layout()->lineCount(), a.layout()->lineCount());
                    for (int i = 0; i < a.layout()->lineCount(); ++i) {
                        EXPECT_EQ(b.layout()->lineAt(i).textStart(), a.layout()->lineAt(i).textStart());
                        EXPECT_EQ(b.layout()->lineAt(i).position(), a.layout()->lineAt(i).position());
                        EXPECT_EQ(b.layout()->lineAt(i).height(), a.layout()->lineAt(i).height());
                    }
                }
                const QSizeF size = standard.documentLayout()->documentSize();
                for (double y = -4; y < size.height() + 8; y += 3.5)
                    for (double x = -2; x < width + 4; x += 11)
                        for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit})
                            EXPECT_EQ(ours.documentLayout()->hitTest(QPointF(x, y), accuracy),
                                      standard.documentLayout()->hitTest(QPointF(x, y), accuracy))
                                << x << "," << y;
            }
}

// Every line after the first starts at one of the paragraph's breaks, and an
// edit or a change of type lays the text out at the new text's breaks.
TEST(PreWrapLayout, FollowsTheBreaksThroughEditsAndFormatChanges)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setDocumentLayout(new PreWrapLayout(&document));
    document.setPlainText(QStringLiteral("economics the market supply of policies demand inflation the market"));
    const double width = advance(QStringLiteral("economics the market sup"));
    document.setTextWidth(width);
    const auto expected = [&] {
        const QTextBlock b = document.begin();
        const std::optional<QSet<int>> breaks = PreWrapBreaks::breaks(document, b.position(), b.length(), width);
        EXPECT_TRUE(breaks);
        std::vector<int> starts{0};
        for (const int k : *breaks) starts.push_back(k);
        std::sort(starts.begin(), starts.end());
        return std::vector<std::vector<int>>{starts};
    };
    EXPECT_EQ(lineStarts(document), expected());
    const auto before = lineStarts(document);

    QTextCursor(&document).insertText(QStringLiteral("x "));
    EXPECT_EQ(lineStarts(document), expected());
    EXPECT_NE(lineStarts(document), before);

    // A larger type: fewer words to a line, at the breaks measured in it.
    const auto typed = lineStarts(document);
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    QTextCharFormat larger;
    larger.setFontPointSize(24);
    all.mergeCharFormat(larger);
    EXPECT_EQ(lineStarts(document), expected());
    EXPECT_GT(lineStarts(document).front().size(), typed.front().size());
}

// Edits lay out only the paragraphs they touch and move the ones below:
// after each edit of a page of paragraphs, every paragraph stands where a
// layout of the same text from scratch puts it, and points hit the same
// positions.
TEST(PreWrapLayout, AnEditPlacesTheParagraphsAsAFreshLayoutDoes)
{
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    document.setDocumentLayout(new PreWrapLayout(&document));
    QStringList paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs << QStringLiteral("paragraph %1 of the market supply and the demand for it").arg(i);
    document.setPlainText(paragraphs.join(u'\n'));
    const double width = advance(QStringLiteral("paragraph 10 of the market supply"));
    document.setTextWidth(width);

    const auto at = [&](int block, int offset) { return document.findBlockByNumber(block).position() + offset; };
    QTextBlockFormat spaced;
    spaced.setTopMargin(9);
    spaced.setBottomMargin(5);
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"a word into the middle",
         [&] {
             QTextCursor c(&document);
             c.setPosition(at(20, 4));
             c.insertText(QStringLiteral("inflation "));
         }},
        {"a paragraph split in two",
         [&] {
             QTextCursor c(&document);
             c.setPosition(at(5, 12));
             c.insertBlock();
         }},
        {"paragraphs joined across three",
         [&] {
             QTextCursor c(&document);
             c.setPosition(at(8, 3));
             c.setPosition(at(11, 6), QTextCursor::KeepAnchor);
             c.removeSelectedText();
         }},
        {"margins of one paragraph",
         [&] {
             QTextCursor c(&document);
             c.setPosition(at(14, 0));
             c.mergeBlockFormat(spaced);
         }},
        {"a larger type in the last paragraph",
         [&] {
             QTextCursor c(&document);
             c.setPosition(at(document.blockCount() - 1, 0));
             c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
             QTextCharFormat larger;
             larger.setFontPointSize(20);
             c.mergeCharFormat(larger);
         }},
        {"pasted paragraphs at the start",
         [&] { QTextCursor(&document).insertText(QStringLiteral("one two three\nfour five\n")); }},
        {"the first paragraph emptied",
         [&] {
             QTextCursor c(&document);
             c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        edit();
        std::unique_ptr<QTextDocument> fresh(document.clone());
        fresh->setDocumentLayout(new PreWrapLayout(fresh.get()));
        fresh->setTextWidth(width);
        ASSERT_EQ(fresh->blockCount(), document.blockCount());
        EXPECT_EQ(document.documentLayout()->documentSize(), fresh->documentLayout()->documentSize());
        for (QTextBlock a = document.begin(), b = fresh->begin(); a.isValid(); a = a.next(), b = b.next())
            ASSERT_EQ(document.documentLayout()->blockBoundingRect(a), fresh->documentLayout()->blockBoundingRect(b))
                << "paragraph " << a.blockNumber();
        EXPECT_EQ(lineStarts(document), lineStarts(*fresh));
        const double height = fresh->documentLayout()->documentSize().height();
        for (double y = -3; y < height + 6; y += 7)
            for (double x = -2; x < width + 4; x += 23)
                ASSERT_EQ(document.documentLayout()->hitTest(QPointF(x, y), Qt::FuzzyHit),
                          fresh->documentLayout()->hitTest(QPointF(x, y), Qt::FuzzyHit))
                    << x << "," << y;
    }
}
