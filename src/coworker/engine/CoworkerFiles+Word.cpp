/*
 * Writes a Word file as markdown-like text in which each sizeable picture leaves a numbered
 * marker. docxText() checks that the file is worth parsing, then blocksText(), blockText(),
 * rowText() and inlineText() call one another down the tree of blocks. They all append to one
 * shared picture list, and a marker's number is the length of that list, so blocks must be visited
 * once and in reading order.
 */
#include "coworker/engine/CoworkerFiles.h"

#include "office/document/DocPicture.h"
#include "office/word/DocxReader.h"
#include "platform/ZipArchive.h"

#include <QFile>
#include <QImageReader>
#include <QBuffer>
#include <QRegularExpression>
#include <QStringList>

namespace corbelia::CoworkerFiles {

namespace {

// Big enough to say something: icons and bullets are left out.
bool isShownPicture(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    // Asks for the size without decoding the whole image. Data whose size cannot be told is left
    // out, as is a 200 by 40 banner, since both sides must reach 64.
    const QSize size = reader.size();
    return size.isValid() && size.width() >= 64 && size.height() >= 64;
}

QString indent(qint64 times)
{
    // Keeps a negative or huge depth from the file within 0 to 64 steps of two spaces.
    return QString(QStringLiteral("  ")).repeated(int(std::clamp<qint64>(times, 0, 64)));
}

QString trimmedOfSpacesAndTabs(QString text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t')) ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t')) --to;
    return text.mid(from, to - from);
}

} // namespace

QString inlineText(const std::vector<DocInline>& inlines, QList<QByteArray>& pictures)
{
    QString out;
    for (const DocInline& run : inlines) {
        switch (run.kind) {
        case DocInline::Kind::text: out += run.text; break;
        case DocInline::Kind::picture:
            if (run.picture && run.picture->data && isShownPicture(*run.picture->data)) {
                pictures.append(*run.picture->data);
                // Numbered after the append, so the first picture is 1 and picture N is at index N
                // - 1 of the list.
                out += QStringLiteral("\n[picture ") + QString::number(pictures.size()) + QStringLiteral("]\n");
            }
            break;
        case DocInline::Kind::checkbox: out += run.checked ? QStringLiteral("[x] ") : QStringLiteral("[ ] "); break;
        case DocInline::Kind::lineBreak: out += u'\n'; break;
        }
    }
    return out;
}

QString rowText(const DocRow& row, QList<QByteArray>& pictures)
{
    QStringList cells;
    for (const DocCell& cell : row.cells) {
        QString text = blocksText(cell.blocks, pictures);
        // A line break would split the table row; a picture marker's own breaks also become
        // spaces, which the trim takes off at the ends.
        text.replace(u'\n', u' ');
        cells << trimmedOfSpacesAndTabs(text);
    }
    return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

QString blockText(const DocBlock& block, QList<QByteArray>& pictures)
{
    using Kind = DocBlock::Kind;
    switch (block.kind) {
    case Kind::paragraph: {
        // Level 2 gives "## " and level 8 is held at six signs; below 1 it is plain text.
        const QString marks =
            block.level >= 1 ? QString(int(std::min<qint64>(block.level, 6)), u'#') + u' ' : QString();
        return marks + inlineText(block.inlines, pictures) + QStringLiteral("\n\n");
    }
    case Kind::item:
        return indent(block.depth) +
               (block.ordered ? QString::number(block.number) + QStringLiteral(". ") : QStringLiteral("- ")) +
               inlineText(block.inlines, pictures) + u'\n';
    case Kind::task:
        return indent(block.depth) + (block.checked ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ")) +
               inlineText(block.inlines, pictures) + u'\n';
    case Kind::continuation: return indent(block.depth + 1) + inlineText(block.inlines, pictures) + u'\n';
    case Kind::quote: {
        // A child paragraph "Hi" arrives as "Hi" and two line breaks, so it becomes "> Hi"
        // followed by two bare "> " lines.
        QStringList lines = blocksText(block.children, pictures).split(u'\n');
        for (QString& line : lines) line.prepend(QStringLiteral("> "));
        return lines.join(u'\n') + u'\n';
    }
    case Kind::table: {
        QStringList lines;
        for (const DocRow& row : block.rows) lines << rowText(row, pictures);
        return lines.join(u'\n') + QStringLiteral("\n\n");
    }
    case Kind::pre:
    case Kind::code: return block.text + QStringLiteral("\n\n");
    // These kinds are dropped with whatever they hold, so pictures inside them get neither a
    // marker nor a number.
    case Kind::aside:
    case Kind::section:
    case Kind::rule: return {};
    }
    return {};
}

QString blocksText(const std::vector<DocBlock>& blocks, QList<QByteArray>& pictures)
{
    QString out;
    for (const DocBlock& block : blocks) out += blockText(block, pictures);
    return out;
}

std::optional<WordText> docxText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // A large file is mapped rather than copied.
    QByteArray bytes;
    if (file.size() > 67108864) {
        // The byte array does not own the mapping, which ends with `file`, so `file` must stay in
        // scope while the bytes are in use. If mapping fails, the bytes stay null and the file is
        // read in the ordinary way below.
        if (uchar* mapped = file.map(0, file.size()))
            bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
    }
    if (bytes.isNull()) bytes = file.readAll();
    const std::optional<ZipArchive> zip = ZipArchive::open(bytes);
    if (!zip) return std::nullopt;
    bool hasMedia = false;
    // The archive's entry names settle whether there is any picture before the document is parsed.
    for (const QString& entry : zip->paths()) hasMedia = hasMedia || entry.startsWith(QLatin1String("word/media/"));
    if (!hasMedia) return std::nullopt;
    const std::optional<std::vector<DocBlock>> blocks = DocxReader::blocks(path);
    if (!blocks) return std::nullopt;
    WordText out;
    QString text = blocksText(*blocks, out.pictures);
    // Reached when every picture was too small, unreadable or in a skipped block.
    if (out.pictures.isEmpty()) return std::nullopt;
    text.replace(QChar(0x00A0), u' ');
    static const QRegularExpression blankRuns(QStringLiteral("\n{3,}"));
    // A picture that ends a paragraph leaves three line breaks, one from its marker and two from
    // the paragraph; they shrink to one blank line.
    text.replace(blankRuns, QStringLiteral("\n\n"));
    out.text = text.trimmed();
    return out;
}

} // namespace corbelia::CoworkerFiles
