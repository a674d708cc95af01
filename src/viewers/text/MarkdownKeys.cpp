/*
 * Reduces rendered rows and the paragraphs of a text document to short keys of lower-case letters
 * and digits, then pairs the two lists in order. Both sides go through paragraphKey(), so
 * differences in case, spacing and punctuation don't keep a row from its paragraph.
 */
#include "viewers/text/MarkdownKeys.h"

#include "viewers/documents/DocSearch.h"

#include <QTextBlock>
#include <QTextDocument>

namespace corbelia::MarkdownKeys {

namespace {

QString blockText(const DocBlock& block)
{
    // A table gives an empty key, which matchKeys() skips; a quote is known by its first child
    // alone.
    switch (block.kind) {
    case DocBlock::Kind::table:
        return {};
    case DocBlock::Kind::quote:
        return block.children.empty() ? QString() : blockText(block.children.front());
    case DocBlock::Kind::pre:
    case DocBlock::Kind::aside:
    case DocBlock::Kind::code:
        return block.text;
    default:
        return DocSearch::inlineText(block.inlines);
    }
}

} // namespace

QString paragraphKey(const QString& text)
{
    const QString lower = text.toLower();
    QString key;
    for (qsizetype i = 0; i < lower.size() && key.size() < keyLength; ++i) {
        const QChar c = lower.at(i);
        if (c.isHighSurrogate() && i + 1 < lower.size()) {
            // A surrogate pair is judged and added whole, so a key can end one unit past keyLength
            // but never in half a character.
            const char32_t code = QChar::surrogateToUcs4(c, lower.at(i + 1));
            if (QChar::isLetterOrNumber(code)) key += lower.mid(i, 2);
            ++i;
        } else if (c.isLetterOrNumber()) {
            key += c;
        }
    }
    return key;
}

std::vector<QString> rowKeys(const std::vector<DocFlow::Row>& rows)
{
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (const DocFlow::Row& row : rows) keys.push_back(paragraphKey(blockText(row.block)));
    return keys;
}

std::vector<Paragraph> paragraphKeys(const QTextDocument& document, int limit)
{
    std::vector<Paragraph> keys;
    for (QTextBlock block = document.begin(); block.isValid() && int(keys.size()) < limit; block = block.next())
        keys.push_back({block.position(), paragraphKey(block.text())});
    return keys;
}

// Both indexes only rise. A row without a match leaves p where it was: rows a, x, b against
// paragraphs a, b give (0, 0) and (2, 1).
std::vector<std::pair<int, int>> matchKeys(const std::vector<QString>& rows, const std::vector<Paragraph>& paragraphs)
{
    std::vector<std::pair<int, int>> pairs;
    size_t p = 0;
    for (size_t row = 0; row < rows.size(); ++row) {
        if (rows[row].isEmpty()) continue;
        const size_t end = std::min(p + window, paragraphs.size());
        for (size_t q = p; q < end; ++q) {
            if (paragraphs[q].key == rows[row]) {
                pairs.emplace_back(int(row), int(q));
                p = q + 1;
                break;
            }
        }
    }
    return pairs;
}

} // namespace corbelia::MarkdownKeys
