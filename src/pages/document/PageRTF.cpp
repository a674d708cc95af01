/*
 * Converts RTF data to a page document by way of page rich text. rtfDocument lets RTFReader split
 * the data into paragraphs and adds each to one text through appendRTFParagraph, which in turn
 * sends its runs to appendRTFRun. The finished text is serialized to JSON and parsed again, and
 * blank paragraphs at its end are cut.
 */
#include "pages/document/PageRTF.h"

#include "library/ItemLookup.h"
#include "pages/document/LinkSafety.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageKeys.h"

#include <QRegularExpression>

namespace corbelia::PageRTF {

void appendRTFRun(const RTFReader::Run& run, const QString& text, AttributedText& paragraph)
{
    QString shown = text;
    // In page text this character stands for a chip or attachment, so one coming from RTF would be
    // a placeholder with nothing behind it.
    shown.remove(objectReplacement);
    shown.replace(u'\t', u' ');
    if (shown.isEmpty()) return;
    Attributes a;
    if (run.bold) a.insert(PageKey::bold, true);
    if (run.italic) a.insert(PageKey::italic, true);
    if (run.strike) a.insert(PageKey::strike, true);
    // Script and other schemes stay text: a pasted link is opened by a click.
    const bool linked = run.link && !run.link->isEmpty() && isSafeLink(*run.link);
    // A run whose link is refused keeps its text and its underline; an accepted link replaces the
    // underline.
    if (run.underline && !linked) a.insert(PageKey::underline, qint64(1));
    if (linked) {
        a.insert(PageKey::link, *run.link);
        QJsonObject attrs = PageDocument::linkMarkAttrs();
        attrs.insert(QStringLiteral("href"), *run.link);
        a.insert(PageKey::linkAttrs, attrs);
    }
    paragraph.append(shown, a);
}

void appendRTFParagraph(const RTFReader::Paragraph& paragraph, AttributedText& into)
{
    const QString whole = paragraph.text();
    Block kind = Block::p;
    qint64 depth = 0;
    qsizetype contentStart = 0;
    if (!whole.isEmpty() && !paragraph.lists.isEmpty()) {
        // The last list is the innermost one: a decimal list within a bullet list gives "ol" at
        // depth 1. A paragraph without text stays plain even inside a list.
        const QString& format = paragraph.lists.last();
        const bool ordered = format.contains(u"decimal") || format.contains(u"roman") || format.contains(u"alpha");
        kind = ordered ? Block::ol : Block::ul;
        depth = std::max<qint64>(paragraph.lists.size() - 1, 0);
        // Matches an optional tab, up to eight other characters and a tab. For "\t1.\tMilk" the
        // content starts at 4, which leaves "Milk".
        static const QRegularExpression marker(QStringLiteral("^\\t?[^\\t]{0,8}\\t"));
        const QRegularExpressionMatch m = marker.match(whole);
        if (m.hasMatch()) contentStart = m.capturedEnd();
    }
    AttributedText text;
    qsizetype offset = 0;
    for (const RTFReader::Run& run : paragraph.runs) {
        const qsizetype end = offset + run.text.size();
        // The marker may spread over several runs. With content starting at 4, a first run of 3
        // characters is skipped and the next one loses its first character.
        if (end > contentStart) appendRTFRun(run, run.text.mid(std::max<qsizetype>(contentStart - offset, 0)), text);
        offset = end;
    }
    // The line break is added before the block keys are set, so it carries them too, even when the
    // paragraph is empty.
    text.append(QStringLiteral("\n"));
    Attributes block;
    block.insert(PageKey::block, toText(kind));
    block.insert(PageKey::depth, depth);
    text.addAttributes(block, 0, text.length());
    into.append(text);
}

std::optional<QJsonObject> rtfDocument(const QByteArray& rtf)
{
    const std::optional<std::vector<RTFReader::Paragraph>> read = RTFReader::read(rtf);
    if (!read || read->empty()) return std::nullopt;
    AttributedText page;
    for (const RTFReader::Paragraph& paragraph : *read) appendRTFParagraph(paragraph, page);
    // Text read from RTF holds no mentions: no item is looked up.
    const std::optional<QJsonObject> document = PageJSON::parseObject(PageDocument::json(page, ItemLookup::none()));
    if (!document) return std::nullopt;
    QJsonArray content = PageJSON::content(*document);
    // Cuts blank paragraphs from the end only, and leaves at least one node in place.
    while (content.size() >= 2) {
        const QJsonObject last = content.last().toObject();
        if (PageJSON::type(last) != u"paragraph" || last.contains(QStringLiteral("content"))) break;
        content.removeLast();
    }
    if (content.isEmpty()) return std::nullopt;
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), content}};
}

} // namespace corbelia::PageRTF
