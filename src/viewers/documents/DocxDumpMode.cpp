/*
 * Runs the command-line modes that write a Word file from page JSON, print a Word file as a page
 * document, or print a document's preview blocks as text. runDocxDump picks the mode, cuts out its
 * values and hands them to one of three functions that return the exit status. Relative paths are
 * taken from the current folder. debugText and the helpers for inlines and block lists call one
 * another, so quotes and table cells print their nested blocks within the same line. Results go to
 * stdout and messages to stderr, so the output can be piped on its own.
 */
#include "viewers/documents/DocxDumpMode.h"

#include "office/word/DocxEdit.h"
#include "office/word/DocxReader.h"
#include "office/word/DocxWriter.h"
#include "office/document/DocPicture.h"
#include "platform/AtomicFile.h"
#include "viewers/documents/DocPreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>

namespace corbelia {

namespace {

// Adds no newline of its own; callers that want one append it. The flush after each call keeps
// stdout and stderr text in call order when both go to the same terminal.
void put(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Escapes quotes, backslashes, newlines and tabs, so that text with line breaks still takes one
// output line. Other control characters pass through unchanged.
QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        // Only the backslash is added here; the character itself follows at the end of the loop.
        // Newline and tab are replaced instead, hence their continue.
        if (c == u'"' || c == u'\\') out += u'\\';
        if (c == u'\n') {
            out += QStringLiteral("\\n");
            continue;
        }
        if (c == u'\t') {
            out += QStringLiteral("\\t");
            continue;
        }
        out += c;
    }
    return out + u'"';
}

// Marks are listed in a fixed order, so equal inlines give equal text and two dumps can be
// compared line by line. Bold "Hi" prints as text("Hi" bold).
QString inlineText(const DocInline& in)
{
    switch (in.kind) {
    case DocInline::Kind::text: {
        QStringList marks;
        if (in.marks.bold) marks << QStringLiteral("bold");
        if (in.marks.italic) marks << QStringLiteral("italic");
        if (in.marks.strike) marks << QStringLiteral("strike");
        if (in.marks.underline) marks << QStringLiteral("underline");
        if (in.marks.sup) marks << QStringLiteral("sup");
        if (in.marks.sub) marks << QStringLiteral("sub");
        if (in.marks.code) marks << QStringLiteral("code");
        if (in.marks.faint) marks << QStringLiteral("faint");
        if (in.marks.link) marks << QStringLiteral("link=") + quoted(*in.marks.link);
        // The space belongs to the marks: without any, the result is text("Hi") with nothing
        // before the bracket.
        return QStringLiteral("text(") + quoted(in.text) + (marks.isEmpty() ? QString() : u' ' + marks.join(u' ')) + u')';
    }
    case DocInline::Kind::picture: {
        // The pointer may be null; the inline then prints as picture().
        const DocPicture* p = in.picture.get();
        QString out = QStringLiteral("picture(");
        if (p) {
            out += p->contentType.value_or(QStringLiteral("no type")) + u' ' + QString::number(p->width) + u'x' +
                   QString::number(p->height);
            if (p->alt) out += QStringLiteral(" alt=") + quoted(*p->alt);
            if (p->link) out += QStringLiteral(" link=") + quoted(*p->link);
        }
        return out + u')';
    }
    case DocInline::Kind::checkbox:
        return in.checked ? QStringLiteral("checkbox(checked)") : QStringLiteral("checkbox(unchecked)");
    case DocInline::Kind::lineBreak:
        return QStringLiteral("lineBreak");
    }
    // Reached only by a kind that has no case above, and gives an empty string.
    return {};
}

QString inlinesText(const std::vector<DocInline>& inlines)
{
    QStringList parts;
    for (const DocInline& in : inlines) parts << inlineText(in);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

// The recursive half of debugText: a block with children comes back here, and an empty list prints
// as [].
QString blocksText(const std::vector<DocBlock>& blocks)
{
    QStringList parts;
    for (const DocBlock& b : blocks) parts << debugText(b);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Expects exactly four values, which runDocxDump has counted: the page JSON, the earlier file or
// "-", the title and the output path. With "-" the writer gets no earlier file.
int docxWrite(const QStringList& values)
{
    QJsonObject document;
    QFile json(QDir::current().absoluteFilePath(values.at(0)));
    if (json.open(QIODevice::ReadOnly)) {
        const QJsonDocument parsed = QJsonDocument::fromJson(json.readAll());
        if (parsed.isObject()) document = parsed.object();
    }
    std::optional<QByteArray> earlier;
    if (values.at(1) != u"-") {
        QFile file(QDir::current().absoluteFilePath(values.at(1)));
        if (file.open(QIODevice::ReadOnly)) earlier = file.readAll();
    }
    const QByteArray bytes = DocxWriter::write(document, earlier, values.at(2));
    // Zero means the file was written. The message repeats the path as it was typed, not the
    // absolute one.
    if (AtomicFile::write(QDir::current().absoluteFilePath(values.at(3)), bytes) != 0) {
        put(stderr, QStringLiteral("couldn’t write ") + values.at(3) + u'\n');
        return 1;
    }
    return 0;
}

int docxEditDump(const QString& path)
{
    const auto result = DocxEdit::pageDocument(QDir::current().absoluteFilePath(path));
    // The failure case leaves first, so that the std::get below finds the converted document.
    if (const auto* failure = std::get_if<DocxEdit::Failure>(&result)) {
        put(stderr, DocxEdit::message(*failure) + u'\n');
        return 1;
    }
    const auto& converted = std::get<DocxEdit::Converted>(result);
    // Qt writes the keys of an object in sorted order.
    put(stdout, QString::fromUtf8(QJsonDocument(converted.doc).toJson(QJsonDocument::Compact)));
    QStringList unkept;
    for (const QString& item : converted.notKept) unkept << u'"' + item + u'"';
    // Kept off stdout, which then holds the JSON alone. Two items not kept give a line such as:
    // omitted 2, unkept ["a","b"], tracked false.
    put(stderr, QStringLiteral("omitted ") + QString::number(converted.omitted) + QStringLiteral(", unkept [") +
                    unkept.join(u',') + QStringLiteral("], tracked ") + flag(converted.tracked) + u'\n');
    return 0;
}

// The suffix is compared in lower case, so Report.DOCX also goes to the Word reader, and other
// suffixes go to the general preview. Unreadable input gives status 1 without a message; a
// document without blocks prints nothing and gives 0.
int docxDump(const QString& path)
{
    const QString file = QDir::current().absoluteFilePath(path);
    const std::optional<std::vector<DocBlock>> blocks = QFileInfo(file).suffix().toLower() == u"docx"
                                                            ? DocxReader::blocks(file)
                                                            : DocPreview::previewBlocks(file);
    if (!blocks) return 1;
    for (const DocBlock& block : *blocks) put(stdout, debugText(block) + u'\n');
    return 0;
}

} // namespace

// Nested blocks are written inside their parent, as in quote([paragraph(level: 0, [text("Hi")])]).
// The newline after a block is left to the caller, because the same text is also used inside
// quotes and cells.
QString debugText(const DocBlock& block)
{
    switch (block.kind) {
    case DocBlock::Kind::paragraph:
        return QStringLiteral("paragraph(level: ") + QString::number(block.level) + QStringLiteral(", ") +
               inlinesText(block.inlines) + u')';
    case DocBlock::Kind::item:
        return QStringLiteral("item(ordered: ") + flag(block.ordered) + QStringLiteral(", depth: ") +
               QString::number(block.depth) + QStringLiteral(", number: ") + QString::number(block.number) +
               QStringLiteral(", ") + inlinesText(block.inlines) + u')';
    case DocBlock::Kind::task:
        return QStringLiteral("task(checked: ") + flag(block.checked) + QStringLiteral(", depth: ") +
               QString::number(block.depth) + QStringLiteral(", ") + inlinesText(block.inlines) + u')';
    case DocBlock::Kind::continuation:
        return QStringLiteral("continuation(depth: ") + QString::number(block.depth) + QStringLiteral(", ") +
               inlinesText(block.inlines) + u')';
    case DocBlock::Kind::quote:
        return QStringLiteral("quote(") + blocksText(block.children) + u')';
    case DocBlock::Kind::code:
        return QStringLiteral("code(") + quoted(block.text) + u')';
    case DocBlock::Kind::pre:
        return QStringLiteral("pre(") + quoted(block.text) + u')';
    case DocBlock::Kind::aside:
        return QStringLiteral("aside(") + quoted(block.text) + u')';
    case DocBlock::Kind::section:
        return QStringLiteral("section");
    case DocBlock::Kind::rule:
        return QStringLiteral("rule");
    case DocBlock::Kind::table: {
        QStringList rows;
        for (const DocRow& row : block.rows) {
            QStringList cells;
            // Spans print as columns x rows: cell(2x1, ...) is two columns wide and one row high.
            for (const DocCell& cell : row.cells)
                cells << QStringLiteral("cell(") + QString::number(cell.colSpan) + u'x' + QString::number(cell.rowSpan) +
                             QStringLiteral(", ") + blocksText(cell.blocks) + u')';
            rows << QStringLiteral("row(header: ") + flag(row.header) + QStringLiteral(", [") +
                        cells.join(QStringLiteral(", ")) + QStringLiteral("])");
        }
        return QStringLiteral("table([") + rows.join(QStringLiteral(", ")) + QStringLiteral("])");
    }
    }
    return {};
}

// The first mode in this order that has enough values wins, even when another flag stands earlier
// on the command line.
std::optional<int> runDocxDump(const QStringList& arguments)
{
    auto after = [&arguments](const char* flag, int count) -> std::optional<QStringList> {
        const qsizetype at = arguments.indexOf(QLatin1String(flag));
        // The subtraction counts what follows the flag. With five arguments and the flag at index
        // 1, 5 - 1 - 1 = 3 values follow, too few for --docx-write, so the next mode is tried.
        if (at < 0 || arguments.size() - at - 1 < count) return std::nullopt;
        return arguments.mid(at + 1, count);
    };
    if (const auto values = after("--docx-write", 4)) return docxWrite(*values);
    if (const auto values = after("--docx-edit-dump", 1)) return docxEditDump(values->at(0));
    if (const auto values = after("--docx-dump", 1)) return docxDump(values->at(0));
    return std::nullopt;
}

} // namespace corbelia
