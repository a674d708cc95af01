/*
 * Inserts pasted text into a page and keeps the paragraph keys consistent. insertPasted reads the
 * caret's paragraph and then adapts the paste in one of three ways: as lines of its own beside an
 * object, as text that takes on the caret's keys, or as paragraphs that keep or join a block. A
 * single replace follows, and afterwards each touched paragraph is made uniform from its first
 * character. That last step is why the earlier ones need not care about keys in the middle of a
 * line.
 */
#include "pages/document/PagePaste.h"

#include "library/Block.h"
#include "pages/document/PageKeys.h"

#include <algorithm>

namespace corbelia::PagePaste {

namespace {

// Caps the depth given to paragraphs that join a list: below an item at depth 6 they stay at 6.
constexpr qint64 deepestListDepth = 6;

bool isListKind(const QString& kind)
{
    return kind == u"ul" || kind == u"ol" || kind == u"todo" || kind == u"done";
}

// A missing or unknown block value counts as a plain paragraph.
QString kindOf(const Attributes& a)
{
    const std::optional<QString> block = stringAttribute(a, PageKey::block);
    return block && blockFromText(*block) ? *block : QStringLiteral("p");
}

qint64 depthOf(const Attributes& a)
{
    return intAttribute(a, PageKey::depth).value_or(0);
}

// Being in a quote is judged by the presence of the key, not by its value.
bool isPlain(const Attributes& a)
{
    return kindOf(a) == u"p" && depthOf(a) == 0 && !a.contains(PageKey::inQuote);
}

// Sets the source's value of every paragraph key over the range, removing
// the keys the source lacks.
void takeKeys(AttributedText& text, qsizetype start, qsizetype length, const Attributes& source)
{
    if (length <= 0) return;
    for (const QString& key : paragraphKeys()) {
        if (source.contains(key)) text.addAttribute(key, source.value(key), start, length);
        else text.removeAttribute(key, start, length);
    }
}

void setPlainParagraph(AttributedText& text, qsizetype start, qsizetype length)
{
    // Clearing first leaves block and depth as the only paragraph keys on the range.
    for (const QString& key : paragraphKeys()) text.removeAttribute(key, start, length);
    text.addAttribute(PageKey::block, QStringLiteral("p"), start, length);
    text.addAttribute(PageKey::depth, qint64(0), start, length);
}

// The new newline copies the attributes of the last character, so the final paragraph stays
// uniform. Empty text is left empty.
void ensureEndsWithNewline(AttributedText& text)
{
    if (text.isEmpty() || text.string().endsWith(u'\n')) return;
    text.append(QStringLiteral("\n"), text.attributes(text.length() - 1));
}

// The caret paragraph's plain paragraphs of a multi-paragraph paste join
// the caret's list or quote.
void continueCaretBlock(AttributedText& pasted, const Attributes& caret, bool caretAtStart)
{
    const QString caretKind = kindOf(caret);
    const qint64 caretDepth = depthOf(caret);
    const bool caretQuoted = caret.contains(PageKey::inQuote);
    if (caretKind == u"p" && !caretQuoted) return;
    const std::vector<AttributedText::Paragraph> paragraphs = pasted.paragraphs();
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const AttributedText::Paragraph& p = paragraphs[i];
        // Object lines, and below also paragraphs with a kind of their own, such as pasted list
        // items, are not changed.
        if (p.length == 0 || holdsObjectBlock(p.start, p.end - p.start, pasted)) continue;
        if (!isPlain(pasted.attributes(p.start))) continue;
        const qsizetype length = p.end - p.start;
        if (i == 0) {
            // In mid-line the first paragraph needs nothing here, since evenParagraphKeys later
            // gives it the keys of the text before the caret.
            if (caretAtStart && caretKind != u"hr" && caretKind != u"raw") takeKeys(pasted, p.start, length, caret);
        } else if (isListKind(caretKind)) {
            // Later paragraphs continue the list item one level deeper instead of becoming items:
            // a caret at depth 2 gives depth 3.
            pasted.addAttribute(PageKey::block, QStringLiteral("p"), p.start, length);
            pasted.addAttribute(PageKey::depth, std::min(caretDepth + 1, deepestListDepth), p.start, length);
            if (caretQuoted) pasted.addAttribute(PageKey::inQuote, true, p.start, length);
        } else if (caretKind == u"quote") {
            pasted.addAttribute(PageKey::block, QStringLiteral("quote"), p.start, length);
            pasted.addAttribute(PageKey::depth, caretDepth, p.start, length);
        }
    }
}

// Every paragraph touched by an insertion carries the keys of its own first
// character over its whole length.
void evenParagraphKeys(AttributedText& text, qsizetype start, qsizetype length)
{
    // Whatever starts the paragraph wins: text pasted in mid-line takes the existing keys, while
    // text pasted at the start passes its keys to the rest of the line.
    for (const AttributedText::Paragraph& p : text.paragraphs(start, std::max<qsizetype>(length, 1))) {
        const Attributes first = text.attributes(p.start);
        takeKeys(text, p.start, p.end - p.start, first);
    }
}

} // namespace

// Gives an empty page one plain paragraph. insertPasted relies on the text being non-empty when it
// looks up the caret's paragraph.
void ensureTrailingNewline(AttributedText& text)
{
    if (text.isEmpty()) {
        Attributes a;
        a.insert(PageKey::block, QStringLiteral("p"));
        a.insert(PageKey::depth, qint64(0));
        text.append(QStringLiteral("\n"), a);
        return;
    }
    ensureEndsWithNewline(text);
}

// Returns nothing when no text is left to insert; a selection is then not replaced either. With
// asText the paste loses its own paragraph keys; wholeLines lets a single styled paragraph keep
// them on an empty line.
std::optional<Insertion> insertPasted(AttributedText& text, qsizetype selectionStart, qsizetype selectionLength,
                                      AttributedText pasted, bool asText, bool wholeLines)
{
    ensureTrailingNewline(text);
    selectionStart = std::clamp<qsizetype>(selectionStart, 0, text.length());
    // The start is clamped first because it limits the length: 8 and 5 in a text of 10 leave a
    // length of 2.
    selectionLength = std::clamp<qsizetype>(selectionLength, 0, text.length() - selectionStart);
    const qsizetype caret = selectionStart;
    const AttributedText::Paragraph caretParagraph = text.paragraph(caret);
    const Attributes caretAttributes = text.attributes(caretParagraph.start);
    const qsizetype caretParagraphLength = caretParagraph.end - caretParagraph.start;

    qsizetype start = selectionStart;
    qsizetype replaced = selectionLength;
    if (selectionLength == 0 && !pasted.isEmpty() && holdsObjectBlock(caretParagraph.start, caretParagraphLength, text)) {
        // Beside an object line, never into it.
        start = caret > caretParagraph.start ? caretParagraph.end : caretParagraph.start;
        replaced = 0;
        if (asText || !pasted.attributes(0).contains(PageKey::block)) setPlainParagraph(pasted, 0, pasted.length());
        // The newline keeps the pasted lines apart from the object line.
        ensureEndsWithNewline(pasted);
    } else if (asText) {
        takeKeys(pasted, 0, pasted.length(), caretAttributes);
    } else {
        if (pasted.isEmpty()) return std::nullopt;
        const std::vector<AttributedText::Paragraph> paragraphs = pasted.paragraphs();
        const AttributedText::Paragraph& first = paragraphs.front();
        const AttributedText::Paragraph& last = paragraphs.back();
        const bool firstIsObject = holdsObjectBlock(first.start, first.end - first.start, pasted);
        const bool lastIsObject = holdsObjectBlock(last.start, last.end - last.start, pasted);
        if (paragraphs.size() == 1 && !firstIsObject) {
            // A single paragraph flows into the caret's line, which its newline would split.
            if (pasted.string().endsWith(u'\n')) pasted.replace(pasted.length() - 1, 1, AttributedText());
            const bool caretEmptyPlain = caretParagraphLength == 1 && isPlain(caretAttributes);
            // A length of 1 means the line holds only its newline.
            const bool keepsOwn = selectionLength == 0 && caretEmptyPlain && wholeLines && !pasted.isEmpty() &&
                                  !isPlain(pasted.attributes(0));
            if (!keepsOwn) takeKeys(pasted, 0, pasted.length(), caretAttributes);
        } else {
            continueCaretBlock(pasted, caretAttributes, caret == caretParagraph.start);
            // An object needs its own line, so the text before the caret is ended first. The break
            // copies the caret's paragraph keys but not an attachment or mention sitting on its
            // first character.
            if (firstIsObject && caret > caretParagraph.start) {
                Attributes a = caretAttributes;
                a.remove(PageKey::attachment);
                a.remove(PageKey::mention);
                a.remove(PageKey::mentionLabel);
                AttributedText lineBreak(QStringLiteral("\n"), a);
                lineBreak.append(pasted);
                pasted = lineBreak;
            }
            // Without its last newline, the final paragraph joins the text after the caret; an
            // object keeps the newline to stay alone on its line.
            if (!lastIsObject && pasted.string().endsWith(u'\n')) pasted.replace(pasted.length() - 1, 1, AttributedText());
        }
    }
    // A paste of just a newline can be empty by now.
    if (pasted.isEmpty()) return std::nullopt;
    text.replace(start, replaced, pasted);
    evenParagraphKeys(text, start, pasted.length());
    const qsizetype end = start + pasted.length();
    // The last value stays in front of the page's final newline, even after a paste at the very
    // end.
    return Insertion{start, replaced, pasted.length(), std::min(end, text.length() - 1)};
}

} // namespace corbelia::PagePaste
