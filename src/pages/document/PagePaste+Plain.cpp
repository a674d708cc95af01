/*
 * Turns plain text from a paste into page text that carries paragraph keys. Code pastes are joined
 * into a single run of text. Other pastes become one paragraph per line, where the first takes the
 * caret paragraph's kind and depth and the later ones a kind derived from it. Both the first and
 * the later lines start from the same stripped typing attributes.
 */
#include "pages/document/PagePaste.h"

#include "library/Block.h"
#include "pages/document/PageKeys.h"

#include <QLocale>

namespace corbelia::PagePaste {

namespace {

// A missing or unknown block name, a divider and a kept node all give "p" at depth 0, so pasted
// text never takes the kind of an object line.
std::pair<QString, qint64> caretKindAndDepth(const Attributes& caret)
{
    const std::optional<QString> block = stringAttribute(caret, PageKey::block);
    const std::optional<Block> kind = block ? blockFromText(*block) : std::nullopt;
    if (!kind || *kind == Block::hr || *kind == Block::raw) return {QStringLiteral("p"), 0};
    return {*block, intAttribute(caret, PageKey::depth).value_or(0)};
}

Attributes cleaned(const Attributes& typing)
{
    Attributes a = typing;
    for (const QString& key : {PageKey::attachment, PageKey::mention, PageKey::mentionLabel, PageKey::link,
                               PageKey::linkAttrs, PageKey::raw})
        a.remove(key);
    return a;
}

} // namespace

Attributes plainTextAttributes(const Attributes& typing, const Attributes& caretParagraph)
{
    const auto [kind, depth] = caretKindAndDepth(caretParagraph);
    Attributes a = cleaned(typing);
    a.insert(PageKey::block, kind);
    a.insert(PageKey::depth, depth);
    return a;
}

AttributedText codePaste(const QString& text, const Attributes& attributes)
{
    QString joined = normalizedLineBreaks(text);
    joined.replace(u'\n', lineSeparator);
    return AttributedText(joined, attributes);
}

AttributedText pastedLines(const QString& text, const Attributes& typing, const Attributes& caretParagraph)
{
    const auto [kind, depth] = caretKindAndDepth(caretParagraph);
    Attributes later = cleaned(typing);
    if (kind == u"quote") {
        later.insert(PageKey::block, kind);
        later.insert(PageKey::depth, depth);
    } else if (kind == u"ul" || kind == u"ol" || kind == u"todo" || kind == u"done") {
        later.insert(PageKey::block, kind == u"done" ? QStringLiteral("todo") : kind);
        later.insert(PageKey::depth, depth);
    } else {
        // Headings and other kinds cover the first line only.
        later.insert(PageKey::block, QStringLiteral("p"));
        later.insert(PageKey::depth, qint64(0));
    }
    const QStringList lines = normalizedLineBreaks(text).split(u'\n');
    AttributedText out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // The first line is kept even when blank, since it belongs to the caret paragraph.
        // "a\n\nb\n" gives two paragraphs.
        if (i > 0 && QString(line).remove(u' ').remove(u'\t').isEmpty()) continue;
        out.append(line + u'\n', i == 0 ? plainTextAttributes(typing, caretParagraph) : later);
    }
    return out;
}

std::optional<QString> longTableToastTitle(qint64 tables, qint64 rows)
{
    if (tables <= 0) return std::nullopt;
    if (tables > 1) return QStringLiteral("Pasted long tables\u2019 first rows as tables, the rest as text");
    // The row count is written with the default locale's digit grouping.
    return QStringLiteral("Pasted the first ") + QLocale().toString(rows) + QStringLiteral(" rows as a table, the rest as text");
}

} // namespace corbelia::PagePaste
