#include "pages/document/PreWrapBreaks.h"

#include <QFontMetricsF>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// A document of one paragraph in a fixed font; widths are measured with the
// same font, so the cases hold on any machine.
struct Paragraph {
    QTextDocument document;
    QFont font{QStringLiteral("DejaVu Sans"), 12};
    explicit Paragraph(const QString& text)
    {
        document.setDefaultFont(font);
        document.setPlainText(text);
    }
    double width(const QString& text) const { return QFontMetricsF(font).horizontalAdvance(text); }
    std::optional<QSet<int>> breaks(double w) const
    {
        return PreWrapBreaks::breaks(document, 0, document.characterCount() - 1, w);
    }
};

} // namespace

TEST(PreWrapBreaks, GreedyBreaksAtWords)
{
    {
        Paragraph p{QString()};
        EXPECT_EQ(p.breaks(100), QSet<int>());
    }
    {
        Paragraph p(QStringLiteral("ab cd"));
        EXPECT_EQ(p.breaks(p.width(QStringLiteral("ab cd")) + 5), QSet<int>());
        // Only the first word and its space fit: the break is before "cd".
        EXPECT_EQ(p.breaks(p.width(QStringLiteral("ab ")) + 1), QSet<int>({3}));
    }
    {
        // Trailing spaces never push the next word down by themselves.
        Paragraph p(QStringLiteral("ab     cd"));
        EXPECT_EQ(p.breaks(p.width(QStringLiteral("ab")) + 1), QSet<int>({7}));
    }
    {
        // A word wider than the width: no answer, and it is cached too.
        Paragraph p(QStringLiteral("a extraordinarily b"));
        const int before = PreWrapBreaks::cached();
        EXPECT_FALSE(p.breaks(p.width(QStringLiteral("extra"))));
        EXPECT_EQ(PreWrapBreaks::cached(), before + 1);
        EXPECT_FALSE(p.breaks(p.width(QStringLiteral("extra"))));
        EXPECT_EQ(PreWrapBreaks::cached(), before + 1);
    }
    {
        // A line separator starts a line without a recorded break.
        Paragraph p(QStringLiteral("ab") + QChar(0x2028) + QStringLiteral("cd ef"));
        EXPECT_EQ(p.breaks(p.width(QStringLiteral("cd ef")) + 2), QSet<int>());
        EXPECT_EQ(p.breaks(p.width(QStringLiteral("cd ")) + 1), QSet<int>({6}));
    }
}

TEST(PreWrapBreaks, CachedPerRevisionAndWidth)
{
    Paragraph p(QStringLiteral("one two three four five six"));
    const double w = p.width(QStringLiteral("one two "));
    const int start = PreWrapBreaks::cached();
    p.breaks(w + 0.001);
    p.breaks(w + 0.004); // the same 1/64 point
    EXPECT_EQ(PreWrapBreaks::cached(), start + 1);
    p.breaks(w + 0.02);
    EXPECT_EQ(PreWrapBreaks::cached(), start + 2);
    // An edit retires the document's answers; another document's stay.
    Paragraph other(QStringLiteral("one two three"));
    const auto kept = other.breaks(w);
    QTextCursor(&p.document).insertText(QStringLiteral("x"));
    const int before = PreWrapBreaks::cached();
    p.breaks(w + 0.001);
    EXPECT_EQ(PreWrapBreaks::cached(), before + 1);
    EXPECT_EQ(other.breaks(w), kept);
    EXPECT_EQ(PreWrapBreaks::cached(), before + 1);
}
