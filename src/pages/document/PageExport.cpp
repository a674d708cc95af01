/*
 * Turns a page's JSON tree into Markdown, and also counts words and makes file names and numbered
 * titles. exportMarkdown() checks the root and sends each top-level block to
 * exportMarkdownBlock(), which picks a writer by node type; lists, quotes and tables call it again
 * for what they contain. Inline nodes pass through exportedInline(), which drops some marks,
 * before PageMarkdown writes them with exportInlineNode() as the callback for mentions and
 * pictures. Whether embedded pictures stay is shared state, set in exportMarkdown() and read in
 * exportImage().
 */
#include "pages/document/PageExport.h"

#include "pages/document/LinkSafety.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageMarkdown.h"

#include <QRegularExpression>

namespace corbelia::PageExport {

namespace {

const QString fallbackTitle = QStringLiteral("Corbelia");

// Exports run one at a time (menus and the start-up path), so one flag serves.
bool keepPicturesFlag = true;

QString escapedLabel(const QString& label)
{
    static const QRegularExpression specials(QStringLiteral(R"(([\\`*_\[\]]))"));
    QString out = label;
    // The replacement is a literal backslash followed by the first capture, so a]b becomes a\]b
    // and cannot close a link label early.
    out.replace(specials, QStringLiteral("\\\\1"));
    return out;
}

QString labelOf(const QJsonObject& attrs)
{
    const QString label = attrText(attrs.value(QStringLiteral("label")));
    return escapedLabel(label.isEmpty() ? fallbackTitle : label);
}

// Writes one list item. The marker shares a line with the first block, and later lines are padded
// by indent so that Markdown counts them as part of the item; blank lines get no padding. Marker
// "1. " with the blocks "one" and "- two" gives "1. one" and, below it, "- two" behind three
// spaces.
QString itemBody(const QString& marker, const QStringList& blocks, int indent)
{
    const QString pad(indent, u' ');
    const auto indentLines = [&](const QString& block) {
        QStringList lines = block.split(u'\n');
        for (QString& line : lines)
            if (!line.isEmpty()) line = pad + line;
        return lines.join(u'\n');
    };
    QStringList firstLines = (blocks.isEmpty() ? QString() : blocks.first()).split(u'\n');
    QString first = marker + firstLines.takeFirst();
    for (const QString& line : firstLines) first += u'\n' + (line.isEmpty() ? line : pad + line);
    while (!first.isEmpty() && first.back().isSpace()) first.chop(1);
    QStringList rest;
    for (qsizetype i = 1; i < blocks.size(); ++i) {
        if (blocks[i].isEmpty()) continue;
        const QString r = indentLines(blocks[i]);
        if (!r.isEmpty()) rest << r;
    }
    return rest.isEmpty() ? first : first + u'\n' + rest.join(u'\n');
}

QStringList childBlocks(const QJsonObject& item)
{
    QStringList out;
    for (const QJsonValue& child : PageJSON::content(item)) out << exportMarkdownBlock(child.toObject());
    return out;
}

QString exportList(const QJsonObject& list, bool ordered)
{
    const qint64 start = PageJSON::integer(PageJSON::attrs(list).value(QStringLiteral("start"))).value_or(1);
    QStringList items;
    qint64 index = 0;
    for (const QJsonValue& childValue : PageJSON::content(list)) {
        const QJsonObject child = childValue.toObject();
        const qint64 i = index++;
        if (PageJSON::type(child) != u"listItem") continue;
        const QString marker = ordered ? QString::number(start + i) + QStringLiteral(". ") : QStringLiteral("- ");
        // The indent is the marker's width, because nested content has to line up behind it: "9. "
        // needs three spaces and "10. " needs four.
        const QString item = itemBody(marker, childBlocks(child), static_cast<int>(marker.size()));
        if (!item.isEmpty()) items << item;
    }
    return items.join(u'\n');
}

QString exportTaskList(const QJsonObject& list)
{
    QStringList items;
    for (const QJsonValue& childValue : PageJSON::content(list)) {
        const QJsonObject child = childValue.toObject();
        if (PageJSON::type(child) != u"taskItem") continue;
        const QJsonValue checked = PageJSON::attrs(child).value(QStringLiteral("checked"));
        const QString marker = checked.isBool() && checked.toBool() ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ");
        // Two is the width of "- " alone. The check box counts as the item's content, so nested
        // blocks need not clear it.
        const QString item = itemBody(marker, childBlocks(child), 2);
        if (!item.isEmpty()) items << item;
    }
    return items.join(u'\n');
}

// A Markdown table cell must fit on one line, so its blocks are joined with spaces, pipes are
// escaped and each run of line feeds becomes one space. An empty cell comes back as a single
// space.
QString exportCell(const QJsonObject& cell)
{
    QStringList parts;
    for (const QJsonValue& childValue : PageJSON::content(cell)) {
        const QJsonObject child = childValue.toObject();
        if (PageJSON::type(child) == u"paragraph")
            parts << PageMarkdown::inlineMarkdown(exportedInline(PageJSON::content(child)), PageMarkdown::Context::cell,
                                                  exportInlineNode);
        else parts << exportMarkdownBlock(child);
    }
    QString text = parts.join(u' ');
    text.replace(u'|', QStringLiteral("\\|"));
    static const QRegularExpression feeds(QStringLiteral("\n+"));
    text.replace(feeds, QStringLiteral(" "));
    qsizetype a = 0, b = text.size();
    while (a < b && (text[a] == u' ' || text[a] == u'\t')) ++a;
    while (b > a && (text[b - 1] == u' ' || text[b - 1] == u'\t')) --b;
    text = text.mid(a, b - a);
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

bool hasHeaderCell(const QJsonObject& row)
{
    for (const QJsonValue& cell : PageJSON::content(row))
        if (PageJSON::type(cell.toObject()) == u"tableHeader") return true;
    return false;
}

QString exportTable(const QJsonObject& table)
{
    QList<QJsonObject> rows;
    for (const QJsonValue& row : PageJSON::content(table))
        if (PageJSON::type(row.toObject()) == u"tableRow") rows << row.toObject();
    if (rows.isEmpty()) return {};
    // The header is the first row with a header cell, or row 0 when there is none. It is written
    // on top even if it stood lower, since a Markdown table begins with its header; the rows that
    // were above it then follow below the rule.
    qsizetype header = 0;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (hasHeaderCell(rows[i])) {
            header = i;
            break;
        }
    const QJsonArray headerCells = PageJSON::content(rows[header]);
    // The header's cell count fixes the width of each row. With n = 3, a row of one cell is filled
    // up with two blanks and a row of five loses its last two.
    const qsizetype n = headerCells.size();
    if (n == 0) return {};
    const auto line = [](const QStringList& cells) { return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |"); };
    QStringList lines;
    QStringList texts;
    for (const QJsonValue& cell : headerCells) texts << exportCell(cell.toObject());
    lines << line(texts) << line(QStringList(n, QStringLiteral("---")));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r == header) continue;
        QStringList cells;
        for (const QJsonValue& cell : PageJSON::content(rows[r])) cells << exportCell(cell.toObject());
        while (cells.size() < n) cells << QStringLiteral(" ");
        lines << line(cells.mid(0, n));
    }
    return lines.join(u'\n');
}

// Text nodes are appended without a space, so a word split by marks counts once: "wo" and "rd"
// give "word". Other nodes add a space after their children, which keeps neighbouring blocks
// apart.
void gatherWords(const QJsonObject& node, QString& into)
{
    const QJsonValue text = node.value(QStringLiteral("text"));
    if (text.isString()) {
        into += text.toString();
        return;
    }
    for (const QJsonValue& child : PageJSON::content(node)) gatherWords(child.toObject(), into);
    into += u' ';
}

} // namespace

QString attrText(const QJsonValue& value)
{
    return PageJSON::describe(value);
}

QJsonArray exportedInline(const QJsonArray& nodes)
{
    QJsonArray out;
    for (const QJsonValue& value : nodes) {
        QJsonObject node = value.toObject();
        if (node.value(QStringLiteral("marks")).isArray()) {
            QJsonArray marks;
            for (const QJsonValue& mark : node.value(QStringLiteral("marks")).toArray()) {
                const QString type = PageJSON::type(mark.toObject());
                // Markdown has no underline of its own, so the mark goes and the words stay.
                if (type == u"underline") continue;
                // A script address never leaves in an export; Markdown has no
                // link without one, so its words stay as plain text.
                if (type == u"link" &&
                    !isSafeLink(PageJSON::attrs(mark.toObject()).value(QStringLiteral("href")).toString()))
                    continue;
                marks.append(mark);
            }
            node.insert(QStringLiteral("marks"), marks);
        }
        out.append(node);
    }
    return out;
}

QString itemLink(const QJsonObject& attrs)
{
    const QString href = attrText(attrs.value(QStringLiteral("href")));
    QString id = attrText(attrs.value(QStringLiteral("id")));
    // Without an id the last part of the address serves; empty parts are skipped, so a path ending
    // in notes/42/ yields 42. The address itself is returned only when neither gives an id.
    if (id.isEmpty()) {
        const QStringList pieces = href.split(u'/', Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) id = pieces.last();
    }
    if (!id.isEmpty()) return QStringLiteral("corbelia://item/") + id;
    return href;
}

QString pictureSource(const QJsonObject& attrs)
{
    const QString src = attrText(attrs.value(QStringLiteral("src")));
    return isSafePictureSource(src) ? src : QString();
}

QString exportImage(const QJsonObject& attrs)
{
    const QString src = pictureSource(attrs);
    const QString alt = attrText(attrs.value(QStringLiteral("alt")));
    // Markdown has no picture without a source, so one left out is named in words.
    if (src.isEmpty() || (!keepPicturesFlag && src.startsWith(u"data:")))
        return alt.isEmpty() ? QStringLiteral("[Picture]") : QStringLiteral("[Picture: ") + escapedLabel(alt) + u']';
    QString escapedAlt = alt;
    // The backslash must be escaped first. For a]b this order gives a\]b; the other way round the
    // added backslash would be doubled and the bracket would close the text.
    escapedAlt.replace(u'\\', QStringLiteral("\\\\"));
    escapedAlt.replace(u']', QStringLiteral("\\]"));
    // The source is written as a link's address is, so a ")" or a space in
    // it cannot end the picture early and start a link of its own.
    return QStringLiteral("![") + escapedAlt + QStringLiteral("](") + PageMarkdown::destination(src) + u')';
}

std::optional<QString> exportInlineNode(const QJsonObject& node)
{
    const QString type = PageJSON::type(node);
    const QJsonObject attrs = PageJSON::attrs(node);
    if (type == u"mention") {
        const QString target = itemLink(attrs);
        if (target.isEmpty()) return u'@' + labelOf(attrs);
        return QStringLiteral("[@") + labelOf(attrs) + QStringLiteral("](") + target + u')';
    }
    if (type == u"image") return exportImage(attrs);
    return std::nullopt;
}

QString exportMarkdownBlock(const QJsonObject& block)
{
    const QString type = PageJSON::type(block);
    const QJsonArray content = PageJSON::content(block);
    const QJsonObject attrs = PageJSON::attrs(block);
    if (type == u"paragraph")
        return PageMarkdown::inlineMarkdown(exportedInline(content), PageMarkdown::Context::block, exportInlineNode);
    if (type == u"heading") {
        // A missing level counts as 1 and others are held to Markdown's range, so 9 is written
        // with six signs.
        const qint64 level = std::clamp<qint64>(PageJSON::integer(attrs.value(QStringLiteral("level"))).value_or(1), 1, 6);
        return QString(level, u'#') + u' ' + PageMarkdown::headingText(exportedInline(content), exportInlineNode);
    }
    if (type == u"bulletList") return exportList(block, false);
    if (type == u"orderedList") return exportList(block, true);
    if (type == u"taskList") return exportTaskList(block);
    if (type == u"table") return exportTable(block);
    if (type == u"blockquote") {
        QStringList parts;
        for (const QJsonValue& child : content) {
            const QString part = exportMarkdownBlock(child.toObject());
            if (!part.isEmpty()) parts << part;
        }
        QStringList lines;
        // A blank line without the sign could end the quote, so the gap between two parts is
        // written as a bare ">": a and b become "> a", ">", "> b". A nested quote gains one more
        // sign at each level of the recursion.
        for (const QString& line : parts.join(QStringLiteral("\n\n")).split(u'\n'))
            lines << (line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line);
        return lines.join(u'\n');
    }
    if (type == u"codeBlock") {
        // Code is taken raw from the direct text children, because inline escaping would show up
        // as stray backslashes inside the fence.
        QString code;
        for (const QJsonValue& child : content)
            if (PageJSON::type(child.toObject()) == u"text") code += child.toObject().value(QStringLiteral("text")).toString();
        const QString fence = PageMarkdown::codeFence(code);
        return fence + attrText(attrs.value(QStringLiteral("language"))) + u'\n' + code + u'\n' + fence;
    }
    if (type == u"horizontalRule") return QStringLiteral("---");
    if (type == u"image") return exportImage(attrs);
    if (type == u"embed") return QStringLiteral("[") + labelOf(attrs) + QStringLiteral("](") + itemLink(attrs) + u')';
    // A type not named above is handed on as inline content rather than dropped; without content
    // it gives an empty string, which exportMarkdown() leaves out.
    if (content.isEmpty()) return {};
    return PageMarkdown::inlineMarkdown(exportedInline(content), PageMarkdown::Context::block, exportInlineNode);
}

QString exportMarkdown(const QJsonObject& document, bool keepPictures)
{
    const QJsonValue type = document.value(QStringLiteral("type"));
    if (document.isEmpty() || !type.isString() || type.toString() != u"doc" ||
        !document.value(QStringLiteral("content")).isArray())
        return {};
    // Set before the first block, because exportImage() sits deep in the recursion and takes no
    // parameter for it.
    keepPicturesFlag = keepPictures;
    QStringList parts;
    for (const QJsonValue& block : PageJSON::content(document)) {
        const QString part = exportMarkdownBlock(block.toObject());
        if (!part.isEmpty()) parts << part;
    }
    QString text = parts.join(QStringLiteral("\n\n"));
    while (text.contains(QStringLiteral("\n\n\n"))) text.replace(QStringLiteral("\n\n\n"), QStringLiteral("\n\n"));
    // Back to the default, so that a block exported on its own later keeps its embedded pictures.
    keepPicturesFlag = true;
    return text.trimmed();
}

qint64 wordCount(const QJsonObject& document)
{
    QString text;
    for (const QJsonValue& child : PageJSON::content(document)) gatherWords(child.toObject(), text);
    // Every Unicode white space separates words (no-break and ideographic
    // spaces too), not only the ASCII ones a regular expression's \s knows.
    qint64 words = 0;
    bool inWord = false;
    // A word is counted at its first character, on the step from white space to anything else, so
    // leading, repeated and trailing spaces add nothing.
    for (const QChar c : std::as_const(text)) {
        const bool white = c.isSpace();
        if (!white && !inWord) ++words;
        inWord = !white;
    }
    return words;
}

QString exportFileName(const QString& title, const QString& ext)
{
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\x{0000}-\x{001F}]+)"));
    QString name = title;
    // A run of matching characters becomes one hyphen, so "a: b?*c" gives "a- b-c". Trimming comes
    // after, and a title left empty takes the fallback, so the result is not just a dot and the
    // extension.
    name.replace(unsafe, QStringLiteral("-"));
    qsizetype a = 0, b = name.size();
    while (a < b && (name[a] == u' ' || name[a] == u'\t')) ++a;
    while (b > a && (name[b - 1] == u' ' || name[b - 1] == u'\t')) --b;
    name = name.mid(a, b - a);
    if (name.isEmpty()) name = fallbackTitle;
    return name + u'.' + ext;
}

// Steps the number at the end of a title: "Plan" gives "Plan (1)", and "Plan (1)" gives "Plan
// (2)". No other titles are looked at here, so a caller that needs an unused one has to check the
// result and call again with it.
QString uniqueTitle(const QString& title)
{
    static const QRegularExpression numbered(QStringLiteral(R"( \((\d+)\)$)"));
    const QRegularExpressionMatch m = numbered.match(title);
    if (m.hasMatch()) {
        bool ok = false;
        const qint64 n = m.captured(1).toLongLong(&ok);
        // The largest number cannot grow; the title then gets a further " (1)".
        if (ok && n < std::numeric_limits<qint64>::max())
            return title.left(m.capturedStart()) + QStringLiteral(" (") + QString::number(n + 1) + u')';
    }
    return (title.isEmpty() ? fallbackTitle : title) + QStringLiteral(" (1)");
}

} // namespace corbelia::PageExport
