/*
 * Builds a reduced, text-only preview of RTF files, PowerPoint presentations and OpenDocument
 * files as a list of blocks. The path overload loads the bytes and hands them to the bytes
 * overload, which picks a route by extension. Zip-based formats are not parsed into a tree:
 * regular expressions cut slides and paragraphs out of the XML, and fragmentText turns each piece
 * into plain text. Limits on slides, paragraphs and characters are applied along the way, so that
 * a long document stops early. An empty optional means that no preview could be made, whereas a
 * document without text still gets blocks that say so.
 */
#include "viewers/documents/DocPreview.h"

#include "library/NodeText.h"
#include "platform/ZipArchive.h"
#include "office/ReadGate.h"
#include "office/XNode.h"
#include "office/sheets/Workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace corbelia::DocPreview {

namespace {

// Gives group 1, or the whole match when the pattern has no groups. No match gives an empty
// string, which callers treat as absent.
QString firstCapture(const QRegularExpression& re, const QString& text) {
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return re.captureCount() > 0 ? m.captured(1) : m.captured(0);
}

// The most of one part a text preview reads: its beginning is what it shows,
// and a part that inflates further is never read whole.
constexpr qint64 partRead = 64LL * 1024 * 1024;

// A part that could not be had becomes empty text, so the patterns run over it simply find
// nothing.
QString utf8(const std::optional<QByteArray>& bytes) {
    return bytes ? QString::fromUtf8(*bytes) : QString();
}

DocBlock plainParagraph(const QString& text, const DocMarks& marks = {}) {
    return DocBlock::paragraph(0, {DocInline::textInline(text, marks)});
}

// Finds the slides in the order they are shown, which the numbers in their file names need not
// follow. The presentation lists relationship ids, and the relationships part maps each id to a
// path: an id whose target is "slides/slide3.xml" leads to "ppt/slides/slide3.xml".
QStringList presentationSlides(const ZipArchive& zip) {
    static const QRegularExpression slidePart(QStringLiteral("^ppt/slides/slide\\d+\\.xml$"));
    QStringList parts;
    for (const QString& path : zip.paths())
        if (slidePart.match(path).hasMatch())
            parts << path;

    // The attributes are captured as one piece and searched separately, because Id and Target may
    // come in either order.
    static const QRegularExpression relationship(QStringLiteral("<Relationship\\b([^>]*)/?\\s*>"));
    static const QRegularExpression idAttribute(QStringLiteral("\\bId=[\"']([^\"']+)[\"']"));
    static const QRegularExpression targetAttribute(QStringLiteral("\\bTarget=[\"']([^\"']+)[\"']"));
    QHash<QString, QString> targets;
    const QString rels = utf8(zip.data(QStringLiteral("ppt/_rels/presentation.xml.rels"), partRead));
    for (auto it = relationship.globalMatch(rels); it.hasNext();) {
        const QString attributes = it.next().captured(1);
        const QString id = firstCapture(idAttribute, attributes);
        QString target = firstCapture(targetAttribute, attributes);
        if (id.isEmpty() || target.isEmpty())
            continue;
        // A leading slash means the path starts at the root of the archive; otherwise it is
        // relative to the ppt folder. Archive paths carry no leading slash, so it is cut off.
        target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("ppt/") + target;
        targets.insert(id, target);
    }

    QStringList slides;
    static const QRegularExpression slideId(QStringLiteral("<p:sldId\\b[^>]*\\br:id=[\"']([^\"']+)[\"']"));
    const QString presentation = utf8(zip.data(QStringLiteral("ppt/presentation.xml"), partRead));
    if (!targets.isEmpty())
        for (auto it = slideId.globalMatch(presentation); it.hasNext();) {
            // Ids that are unknown, or whose target is not a slide present in the archive, are
            // passed over.
            const auto target = targets.constFind(it.next().captured(1));
            if (target != targets.constEnd() && parts.contains(*target))
                slides << *target;
        }
    // Without a usable slide list the file numbers decide. They are compared as numbers, since as
    // text "slide10.xml" would come before "slide2.xml".
    if (slides.isEmpty()) {
        slides = parts;
        std::stable_sort(slides.begin(), slides.end(),
                         [](const QString& a, const QString& b) { return slideNumber(a) < slideNumber(b); });
    }
    return slides;
}

} // namespace

const QString& previewNote() {
    static const QString note = QStringLiteral(
        "Text preview \u00B7 Layout, artwork, and embedded media are available in the original file. Long documents "
        "are limited for preview.");
    return note;
}

// In "ppt/slides/slide12.xml" the folder name does not match, as no digit follows "slide" there,
// so the result is 12. A missing number, or one too large for 64 bits, gives 0.
qint64 slideNumber(const QString& path) {
    static const QRegularExpression number(QStringLiteral("slide(\\d+)"));
    bool ok = false;
    const qint64 n = firstCapture(number, path).toLongLong(&ok);
    return ok ? n : 0;
}

QString numericReferencesDecoded(const QString& text) {
    static const QRegularExpression reference(QStringLiteral("&#(x[0-9a-fA-F]+|\\d+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        last = m.capturedEnd();
        const QString digits = m.captured(1);
        bool ok = false;
        const bool hex = digits.startsWith(u'x') || digits.startsWith(u'X');
        const uint value = hex ? digits.mid(1).toUInt(&ok, 16) : digits.toUInt(&ok, 10);
        // Values that overflow, lie beyond Unicode or are surrogates are no characters. As last
        // has already moved past the reference, it vanishes from the output: "A&#66;&#xD800;C"
        // becomes "ABC".
        if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            continue;
        const char32_t scalar = value;
        out += QString::fromUcs4(&scalar, 1);
    }
    out += QStringView(text).mid(last);
    return out;
}

QString fragmentText(const QString& fragment) {
    static const QRegularExpression tab(QStringLiteral("<text:tab\\b[^>]*/>"));
    static const QRegularExpression lineBreak(QStringLiteral("<text:line-break\\b[^>]*/>"));
    static const QRegularExpression space(QStringLiteral("<text:s\\b[^>]*/>"));
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression reference(QStringLiteral("&#(x[0-9a-fA-F]+|\\d+);"));
    QString text = fragment;
    text.replace(tab, QStringLiteral("\t"));
    text.replace(lineBreak, QStringLiteral("\n"));
    text.replace(space, QStringLiteral(" "));
    // Must come after the tab, line break and space elements have been replaced, or they would
    // vanish with the other tags, and before "&lt;" is decoded, or the "<b>" in "a&lt;b&gt;c"
    // would be taken for a tag.
    text.remove(tag);
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    if (reference.match(text).hasMatch())
        text = numericReferencesDecoded(text);
    // Last, so that each reference is decoded once: "&amp;lt;" ends as "&lt;".
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// The prefix "a" selects DrawingML paragraphs, and anything else OpenDocument paragraphs and
// headings. Blocks come in document order, and paragraphs left empty after trimming are skipped.
std::vector<DocBlock> paragraphBlocks(const QString& xml, const QString& prefix) {
    static const QRegularExpression drawing(QStringLiteral("<a:p\\b[^>]*>([\\s\\S]*?)</a:p>"));
    static const QRegularExpression text(QStringLiteral("<text:(?:p|h)\\b[^>]*>([\\s\\S]*?)</text:(?:p|h)>"));
    std::vector<DocBlock> blocks;
    qint64 total = 0;
    for (auto it = (prefix == u"a" ? drawing : text).globalMatch(xml); it.hasNext();) {
        // Checked before a paragraph is added, so the last one may carry the total past
        // charactersShown.
        if (int(blocks.size()) >= paragraphsShown || total >= charactersShown)
            break;
        const QString paragraph =
            firstCharacters(fragmentText(it.next().captured(1)).trimmed(), paragraphCharacters);
        total += characterCount(paragraph);
        if (!paragraph.isEmpty())
            blocks.push_back(plainParagraph(paragraph));
    }
    return blocks;
}

// The heading counts positions in the list, not file names: if slide3.xml is shown first, it is
// "Slide 1". The paragraph and character limits start afresh for each slide, because each has its
// own call of paragraphBlocks.
std::vector<DocBlock> slideBlocks(const QStringList& slides, const QString& prefix) {
    std::vector<DocBlock> blocks;
    for (qsizetype n = 0; n < slides.size(); ++n) {
        blocks.push_back(DocBlock::section());
        blocks.push_back(DocBlock::paragraph(2, {DocInline::textInline(QStringLiteral("Slide %1").arg(n + 1))}));
        std::vector<DocBlock> paragraphs = paragraphBlocks(slides[n], prefix);
        if (paragraphs.empty()) {
            DocMarks italic;
            italic.italic = true;
            paragraphs.push_back(
                plainParagraph(QStringLiteral("This slide has no text. Open the original to see its artwork."), italic));
        }
        std::move(paragraphs.begin(), paragraphs.end(), std::back_inserter(blocks));
    }
    return blocks;
}

std::optional<std::vector<DocBlock>> previewBlocks(const QString& path) {
    const QString extension = QFileInfo(path).suffix().toLower();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Whole files are small enough here; a large one is mapped rather than
    // copied.
    QByteArray bytes;
    constexpr qint64 mappedAbove = 67'108'864;
    if (file.size() > mappedAbove) {
        // The byte array only points into the mapping, which lasts as long as the file object. The
        // file must therefore stay in scope until the blocks are built.
        if (uchar* mapped = file.map(0, file.size()))
            bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    }
    // Reached by files up to the threshold and by larger ones that could not be mapped.
    if (bytes.isNull()) {
        bytes = file.readAll();
        if (file.error() != QFile::NoError)
            return std::nullopt;
    }
    return previewBlocks(bytes, extension);
}

// The extension must already be lower case, as the path overload makes it; "PPTX" would miss its
// branch and be looked up as OpenDocument.
std::optional<std::vector<DocBlock>> previewBlocks(const QByteArray& bytes, const QString& extension) {
    std::vector<DocBlock> blocks{DocBlock::aside(previewNote())};
    if (extension == u"rtf") {
        blocks.push_back(DocBlock::pre(rtfText(bytes)));
        return blocks;
    }
    const auto zip = ZipArchive::open(bytes);
    if (!zip)
        return std::nullopt;
    // Held until the function returns, so it spans both the inflating of parts and the matching
    // over them.
    const ReadGate::Pass pass(ReadGate::weightOf(*zip));
    if (extension == u"pptx") {
        QStringList slides = presentationSlides(*zip);
        if (slides.isEmpty())
            return std::nullopt;
        // Cut before any slide is read, so slides beyond the limit are never inflated.
        slides = slides.mid(0, slidesShown);
        QStringList texts;
        for (const QString& slide : slides)
            texts << utf8(zip->data(slide, partRead));
        std::vector<DocBlock> more = slideBlocks(texts, QStringLiteral("a"));
        std::move(more.begin(), more.end(), std::back_inserter(blocks));
        return blocks;
    }
    const auto content = zip->data(QStringLiteral("content.xml"), partRead);
    if (!content)
        return std::nullopt;
    // Held to the bounds of the Office readers' trees, as the converter's
    // check holds it: nested past their depth or holding more elements than
    // a whole file may, it is refused rather than matched through.
    ReadBudget budget;
    if (!XNode::measure(*content, budget))
        return std::nullopt;
    const QString xml = QString::fromUtf8(*content);
    std::vector<DocBlock> more;
    if (extension == u"odp") {
        static const QRegularExpression page(QStringLiteral("<draw:page\\b[^>]*>([\\s\\S]*?)</draw:page>"));
        QStringList pages;
        // The limit stands in the loop condition, so matching stops once enough pages are found.
        for (auto it = page.globalMatch(xml); it.hasNext() && pages.size() < slidesShown;)
            pages << it.next().captured(1);
        more = slideBlocks(pages, QStringLiteral("text"));
    } else {
        // Every extension other than rtf, pptx and odp ends up here, provided the archive has a
        // content.xml.
        more = paragraphBlocks(xml, QStringLiteral("text"));
        if (more.empty())
            more.push_back(plainParagraph(QStringLiteral("This document has no readable text.")));
    }
    std::move(more.begin(), more.end(), std::back_inserter(blocks));
    return blocks;
}

} // namespace corbelia::DocPreview
