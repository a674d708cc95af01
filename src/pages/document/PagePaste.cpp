/*
 * Writes a range of page text to the clipboard in one requested type, and works out what pasted
 * data means. For a copy, writePageClipboard checks the range, then builds fragment JSON, HTML or
 * plain text from the same rich text. For a paste, small tests on text recognise addresses, item
 * links and Markdown. pastedCellDocument strings these together: it tries the rich format first
 * and falls back to the plain text. Line breaks are normalized before the line-based tests there.
 */
#include "pages/document/PagePaste.h"

#include "library/ItemLookup.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageHTML.h"
#include "pages/document/PageHTMLExport.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageMarkdown.h"
#include "pages/document/PageRTF.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

namespace corbelia::PagePaste {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

// A copy covers whole lines when it starts a paragraph and ends one (with or
// before its line break) or ends at the end of the text.
bool coversWholeLines(const AttributedText& text, qsizetype start, qsizetype length)
{
    // Needs a length of at least 1, which writePageClipboard checks first, because the last copied
    // character is read. In "ab\ncd\n", start 3 and length 2 cover a whole line: a break stands
    // before "c" and after "d". The size test must come before the read of s[end], which would
    // otherwise go past the text.
    const QString& s = text.string();
    if (start > 0 && !isLineBreak(s[start - 1])) return false;
    const qsizetype end = start + length;
    return isLineBreak(s[end - 1]) || end == s.size() || isLineBreak(s[end]);
}

} // namespace

const QStringList& readTypes()
{
    static const QStringList types{pageFragmentType, htmlType, rtfType, stringType};
    return types;
}

const QStringList& paragraphKeys()
{
    static const QStringList keys{PageKey::block, PageKey::depth, PageKey::listStart, PageKey::codeLanguage, PageKey::raw,
                                  PageKey::inQuote};
    return keys;
}

QString plainText(const AttributedText& text, qsizetype start, qsizetype length)
{
    QString out;
    for (const AttributedText::Run& run : text.runs(start, length)) {
        const QString characters = text.string().mid(run.start, run.length);
        if (run.attributes.contains(PageKey::mention)) {
            if (const std::optional<QString> label = stringAttribute(run.attributes, PageKey::mentionLabel)) {
                // One run can hold several chips side by side, so the label is repeated for each
                // placeholder character, and given once if the run has none. A mention without a
                // label falls through, and its placeholder is removed below.
                const qsizetype chips = std::max<qsizetype>(characters.count(objectReplacement), 1);
                for (qsizetype i = 0; i < chips; ++i) out += *label;
                continue;
            }
        }
        if (std::shared_ptr<PageBlockAttachment> block = attachmentOf<PageBlockAttachment>(run.attributes, PageKey::attachment)) {
            // Block attachments other than tables add nothing to the plain text.
            if (block->kind() == PageBlockAttachment::Kind::table) out += PageDocument::text(block->currentNode());
            continue;
        }
        out += QString(characters).remove(objectReplacement);
    }
    // Done last, so that separators inside labels and table text are turned into line breaks too.
    out.replace(lineSeparator, u'\n');
    return out;
}

bool writePageClipboard(const AttributedText& text, qsizetype start, qsizetype length, const ItemLookup& items,
                        QMimeData& to, const QString& type)
{
    // Everything below relies on this range check, including coversWholeLines, which reads the
    // characters at both ends of the range.
    if (length <= 0 || start < 0 || start + length > text.length()) return false;
    if (type == pageFragmentType) {
        QJsonObject extra;
        // The key is left out rather than written as false when the copy covers only part of a
        // line.
        if (coversWholeLines(text, start, length)) extra.insert(wholeLinesKey, true);
        to.setData(pageFragmentType, PageDocument::json(text.mid(start, length), items, std::nullopt, extra).toUtf8());
        return true;
    }
    if (type == htmlType) {
        // The range's nodes are wrapped in a root "doc" node, so the HTML exporter gets a document
        // of just the copied part.
        const QJsonObject doc{{QStringLiteral("type"), QStringLiteral("doc")},
                              {QStringLiteral("content"), PageDocument::nodes(text, items, start, length)}};
        to.setData(htmlType, PageHTMLExport::htmlBody(doc).toUtf8());
        return true;
    }
    if (type == stringType) {
        to.setText(plainText(text, start, length));
        return true;
    }
    // RTF ends up here: it is among the types read, but is not written.
    return false;
}

std::optional<QString> pastedLinkAddress(const QMimeData& from)
{
    if (!from.hasText()) return std::nullopt;
    const QString text = from.text().trimmed();
    // Space inside the trimmed text means that more than an address was pasted, such as a sentence
    // with a link in it.
    if (text.isEmpty() || std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); })) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    // A bare host name has no scheme and is left as ordinary text.
    if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto") return text;
    // A web host needs a dot, so "localhost" does not count. The trimmed text itself is returned,
    // not QUrl's rewritten form.
    if ((scheme == u"http" || scheme == u"https") && url.host().contains(u'.')) return text;
    return std::nullopt;
}

bool looksLikeMarkdown(const QString& text)
{
    // Indentation is allowed, and list signs and hashes need a space and then some text: "12.
    // Milk" and "## Plan" match, while "1234. Milk", "#tag" and "-5" do not. A table row needs two
    // bars.
    static const QRegularExpression line(
        QStringLiteral(R"(^\s*(?:[-*+] \[[ xX]\]\s|[-*+]\s+\S|\d{1,3}[.)]\s+\S|#{1,6}\s+\S|>\s|```|\|.*\|))"));
    const QStringList pieces = text.split(u'\n', Qt::SkipEmptyParts);
    return std::any_of(pieces.begin(), pieces.end(), [](const QString& piece) { return line.match(piece).hasMatch(); });
}

bool holdsObjectBlock(qsizetype start, qsizetype length, const AttributedText& text)
{
    // The start must lie on a character, because the attributes are read there. Only that first
    // character decides, whatever the rest of the range holds.
    if (length < 1 || start < 0 || start >= text.length()) return false;
    const Attributes& a = text.attributes(start);
    if (attachmentOf<PageBlockAttachment>(a, PageKey::attachment)) return true;
    const QString block = stringAttribute(a, PageKey::block).value_or(QString());
    return block == u"hr" || block == u"raw";
}

QString normalizedLineBreaks(const QString& text)
{
    QString out = text;
    // Pairs go first: with the single "\r" replaced before them, each "\r\n" would become two line
    // breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

std::optional<QString> itemLinkID(const QString& text)
{
    // The link has to be the whole text apart from space around it, so a link within a sentence is
    // not taken.
    static const QRegularExpression link(QStringLiteral("^corbelia://item/([A-Za-z0-9_-]+)$"));
    const QRegularExpressionMatch m = link.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1);
}

std::optional<QJsonObject> pastedCellDocument(const QMimeData& from, const QString& type, const ItemLookup& items)
{
    // Only the reader for the given type is tried. If it gives nothing, the plain text on the same
    // clipboard still gets its chance.
    std::optional<QJsonObject> read;
    if (type == pageFragmentType && from.hasFormat(pageFragmentType)) read = PageJSON::parseObject(from.data(pageFragmentType));
    else if (type == htmlType && from.hasHtml()) read = PageHTML::document(from.html());
    else if (type == rtfType && from.hasFormat(rtfType)) read = PageRTF::rtfDocument(from.data(rtfType));
    if (read) return read;
    if (!from.hasText()) return std::nullopt;
    const QString text = normalizedLineBreaks(from.text());
    if (const std::optional<QString> id = itemLinkID(text)) {
        // A link to an unknown or trashed item makes no mention. It does not look like Markdown
        // either, so the cell gets it as plain text.
        if (const std::optional<Node> node = items.node(*id); node && !items.isTrashed(*id)) {
            const QJsonObject mention{{QStringLiteral("type"), QStringLiteral("mention")},
                                      {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("id"), *id},
                                                                            {QStringLiteral("label"), node->title}}}};
            const QJsonObject paragraph{{QStringLiteral("type"), QStringLiteral("paragraph")},
                                        {QStringLiteral("content"), QJsonArray{mention}}};
            return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), QJsonArray{paragraph}}};
        }
    }
    // A single line such as "- milk" stays plain text; Markdown is read only when there is a line
    // break as well.
    if (text.contains(u'\n') && looksLikeMarkdown(text)) return PageMarkdown::document(text);
    return std::nullopt;
}

} // namespace corbelia::PagePaste
