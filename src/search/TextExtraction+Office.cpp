#include "search/TextExtraction.h"

#include "library/NodeText.h"
#include "office/ReadGate.h"
#include "office/sheets/Workbook.h"
#include "office/slides/Deck.h"
#include "office/word/DocxReader.h"
#include "office/XNode.h"
#include "office/document/DocPlainText.h"
#include "office/document/RTFReader.h"
#include "media/DocumentConverter.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>

namespace corbelia {

namespace {

const TextExtraction::Result noText{QStringLiteral("none"), std::nullopt};

// Plain text is read only this far from a rich-text document.
constexpr qint64 richBytes = 104'857'600;

std::optional<QByteArray> readAll(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit) return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// The paragraphs of an XML document, by local names: each element named in
// `paragraph` gives one line of the character data inside it (only that of
// `textElement` elements when one is named); spaces, tabs and line breaks of
// the OpenDocument kind are kept.
std::optional<QString> xmlParagraphs(const QByteArray& bytes, const QStringList& paragraph, const QString& textElement)
{
    QXmlStreamReader xml(bytes);
    QStringList lines;
    QString current;
    int inParagraph = 0;
    int inText = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (paragraph.contains(name)) {
                if (inParagraph++ == 0) current.clear();
            } else if (inParagraph && !textElement.isEmpty() && name == textElement) {
                ++inText;
            } else if (inParagraph && name == u"s") {
                const int count = std::clamp(xml.attributes().value(QStringLiteral("c")).toInt(), 1, 1000);
                current += QString(count, u' ');
            } else if (inParagraph && name == u"tab") {
                current += u'\t';
            } else if (inParagraph && (name == u"line-break" || name == u"br")) {
                current += u'\n';
            }
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            if (paragraph.contains(name) && inParagraph && --inParagraph == 0) lines << current;
            else if (!textElement.isEmpty() && name == textElement && inText) --inText;
        } else if (xml.isCharacters() && inParagraph && (textElement.isEmpty() || inText)) {
            current += xml.text();
        }
    }
    if (xml.hasError() && lines.isEmpty()) return std::nullopt;
    return lines.join(u'\n');
}

} // namespace

TextExtraction::Result TextExtraction::wordText(const QString& path)
{
    QString text;
    if (const std::optional<std::vector<DocBlock>> blocks = DocxReader::blocks(path)) {
        text = docPlainText(*blocks);
        text.replace(QChar(0x00A0), u' ');
        text = firstCharacters(text, wordCharacters).trimmed();
    }
    return textOrNone(cleanText(text));
}

std::optional<QString> TextExtraction::rtfText(const QString& path)
{
    const std::optional<QByteArray> bytes = readAll(path, richBytes);
    if (!bytes) return std::nullopt;
    const auto paragraphs = RTFReader::read(*bytes);
    if (!paragraphs) return std::nullopt;
    QStringList lines;
    for (const RTFReader::Paragraph& paragraph : *paragraphs) lines << paragraph.text();
    return lines.join(u'\n');
}

std::optional<QString> TextExtraction::odtText(const QString& path)
{
    const std::optional<QByteArray> bytes = readAll(path, richBytes);
    if (!bytes) return std::nullopt;
    const std::optional<ZipArchive> zip = ZipArchive::open(*bytes);
    if (!zip) return std::nullopt;
    // A content part past the readers' cap is refused, not inflated whole.
    const ReadGate::Pass pass(ReadGate::weightOf(*zip, {QStringLiteral("content.xml")}));
    const std::optional<QByteArray> content = DocxReader::part(*zip, QStringLiteral("content.xml"));
    if (!content) return std::nullopt;
    // Refused past the depth and elements the Office readers' trees take,
    // as the preview and the converter's check refuse it.
    ReadBudget budget;
    if (!XNode::measure(*content, budget)) return std::nullopt;
    // Headings are paragraphs too.
    return xmlParagraphs(*content, {QStringLiteral("p"), QStringLiteral("h")}, QString());
}

std::optional<QString> TextExtraction::docText(const QString& path)
{
    // Binary Word files are read by the document converter when it is
    // installed. Nobody waits on the indexer's turn, so the converter has
    // its whole limit.
    QTemporaryDir out;
    if (!out.isValid()) return std::nullopt;
    DocumentConverter::Job job;
    job.path = path;
    job.format = QStringLiteral("txt:Text");
    job.folder = out.path();
    const std::optional<QString> made = DocumentConverter::convertNow(job, DocumentConverter::endMs);
    if (!made) return std::nullopt;
    const std::optional<QByteArray> bytes = readAll(*made, richBytes);
    if (!bytes) return std::nullopt;
    QString text = QString::fromUtf8(*bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

TextExtraction::Result TextExtraction::richText(const QString& path)
{
    const QString ext = path.section(u'.', -1).toLower();
    std::optional<QString> text;
    if (ext == u"rtf") {
        text = rtfText(path);
    } else if (ext == u"rtfd") {
        // A folder package whose text is its TXT.rtf.
        text = rtfText(QDir(path).filePath(QStringLiteral("TXT.rtf")));
    } else if (ext == u"odt") {
        text = odtText(path);
    } else if (ext == u"wordml") {
        if (const std::optional<QByteArray> bytes = readAll(path, richBytes))
            text = xmlParagraphs(*bytes, {QStringLiteral("p")}, QStringLiteral("t"));
    } else if (ext == u"doc") {
        text = docText(path);
    }
    if (!text) return noText;
    return textOrNone(cleanText(*text));
}

TextExtraction::Result TextExtraction::sheetText(const QString& path)
{
    // The tool server calls this reader itself.
    if (isSpecialFile(path)) return noText;
    std::optional<Workbook::Opened> opened;
    try {
        opened = Workbook::open(path);
    } catch (...) {
    }
    if (!opened) return noText;
    QStringList sections;
    for (const QString& name : opened->names) {
        const std::optional<SheetData> sheet = opened->read(name);
        if (!sheet) continue;
        QStringList lines;
        const size_t rows = std::min<size_t>(sheet->rows.size(), size_t(sheetRows));
        for (size_t i = 0; i < rows; ++i) {
            const QStringList& cells = sheet->rows[i];
            if (std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.isEmpty(); })) continue;
            lines << csvLine(cells);
        }
        sections << QStringLiteral("## Sheet: ") + name + u'\n' + lines.join(u'\n');
    }
    return textOrNone(cleanText(sections.join(QStringLiteral("\n\n"))));
}

TextExtraction::Result TextExtraction::slideText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return noText;
    QByteArray bytes;
    const qint64 size = file.size();
    if (size > mappedPresentation) {
        // Large decks are mapped rather than copied; the bytes stay valid
        // while the file stays open below.
        if (uchar* mapped = file.map(0, size))
            bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
    }
    if (bytes.isNull()) bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return noText;
    const std::optional<ZipArchive> zip = ZipArchive::open(bytes);
    if (!zip) return noText;
    static const QString head = QStringLiteral("ppt/slides/slide");
    std::vector<std::pair<qint64, QString>> slides;
    for (const QString& entry : zip->paths()) {
        if (!entry.startsWith(head) || !entry.endsWith(QStringLiteral(".xml"))) continue;
        const QString middle = entry.mid(head.size(), entry.size() - head.size() - 4);
        if (middle.isEmpty() || !std::all_of(middle.begin(), middle.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            continue;
        bool ok = false;
        const qint64 number = middle.toLongLong(&ok);
        if (ok) slides.emplace_back(number, entry);
    }
    std::stable_sort(slides.begin(), slides.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList parts;
    qsizetype total = 0;
    // What the slides may hold together, as the deck's drawing counts it.
    ReadBudget deck(Deck::slidesBytes, Deck::slidesElements);
    for (size_t i = 0; i < slides.size(); ++i) {
        if (total >= slideBudget) break;
        // A slide past the readers' cap on one part is passed over, not
        // inflated whole.
        const ReadGate::Pass pass(ReadGate::weightOf(*zip, {slides[i].second}));
        const std::optional<QByteArray> xml = DocxReader::part(*zip, slides[i].second);
        if (!xml) continue;
        // Within what one drawing of a slide may hold: a slide too large to
        // draw is not read for its words either.
        ReadBudget budget(Deck::partLimit, Deck::slideElements);
        const std::shared_ptr<XNode> root = XNode::parse(*xml, XNode::Naming::deck(), &budget);
        // Past the deck's budget the file is refused, as a deck too large to
        // draw is.
        if (!deck.chargeSpentBy(budget)) return noText;
        if (!root) continue;
        QStringList paragraphs;
        for (const XNode* p : root->descendants(QStringLiteral("a:p"))) {
            QString line;
            for (const XNode* t : p->descendants(QStringLiteral("a:t"))) line += t->text;
            QString bare = line;
            while (!bare.isEmpty() && (bare.front() == u' ' || bare.front() == u'\t')) bare.remove(0, 1);
            while (!bare.isEmpty() && (bare.back() == u' ' || bare.back() == u'\t')) bare.chop(1);
            if (!bare.isEmpty()) paragraphs << line;
        }
        const QString text = paragraphs.join(u'\n');
        if (text.isEmpty()) continue;
        parts << QStringLiteral("[slide ") + QString::number(i + 1) + QStringLiteral("]\n") + text;
        total += text.size();
    }
    return textOrNone(cleanText(parts.join(QStringLiteral("\n\n"))));
}

} // namespace corbelia
