/*
 * Reads Markdown into a sequence of block nodes, each with its range of source lines, and gives
 * them out as spans, as a JSON object or as JSON text. readBlocks cuts the text into line views,
 * takes front matter off the top and hands the rest to parseBlocks, which tries the block kinds in
 * a fixed order and falls back to a paragraph. Quotes and list items strip their margin and go
 * through parseBlocks again one level deeper, until maximumDepth turns further nesting into plain
 * text. The views are valid only while the text in readBlocks lives, so a finished node has to own
 * its strings.
 */
#include "pages/document/PageMarkdown.h"

#include "pages/document/MarkdownNode.h"
#include "platform/ByteWriter.h"

#include <QJsonArray>
#include <algorithm>
#include <deque>

namespace corbelia {

namespace {

// Lines are views into the one text being read: dropping a list item's
// margin or a quote's ">" slices the view instead of copying the line, and
// the tests on a line read it where it lies, so that reading allocates for
// what it builds and not for every line it looks at.
using Line = QStringView;
using Lines = QList<QStringView>;
using Span = PageMarkdown::Span;
using Inline = PageMarkdown::Inline;
using Inlines = PageMarkdown::Inlines;
using Node = MarkdownNode;
using Nodes = std::vector<MarkdownNode>;
using Kind = MarkdownNode::Kind;

// A block read, with the lines it came from.
struct Block {
    Node node;
    // Zero-based, with end one past the last line. The numbers count within the lines given to
    // parseBlocks until readBlocks adds the length of the front matter.
    qsizetype first = 0;
    qsizetype end = 0;
};

bool isHorizontalSpace(QChar c)
{
    // Takes non-ASCII space separators too, such as the no-break space U+00A0, but no line ends.
    return c == u'\t' || c == u' ' || (c.unicode() >= 0x80 && c.category() == QChar::Separator_Space);
}

// The white space of the dialect's patterns ("\s" in its grammar): ASCII only.
bool isAsciiSpace(QChar c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

Line trimmed(Line line)
{
    qsizetype a = 0, b = line.size();
    while (a < b && isHorizontalSpace(line[a])) ++a;
    while (b > a && isHorizontalSpace(line[b - 1])) --b;
    return line.sliced(a, b - a);
}

bool isBlank(Line line)
{
    // An empty line is blank as well, since all_of holds for an empty range.
    return std::all_of(line.begin(), line.end(), isHorizontalSpace);
}

// Columns of leading spaces and tabs. A tab adds four wherever it stands, with no tab stops: a
// space and then a tab give 5.
int indentWidth(Line line)
{
    int width = 0;
    for (QChar c : line) {
        if (c == u' ') width += 1;
        else if (c == u'\t') width += 4;
        else break;
    }
    return width;
}

// Removes whole characters until at least the given columns are gone. A tab cannot be split, so
// dropping 2 columns from a tab and "x" leaves "x". Less indentation than asked for is no error.
Line dropIndent(Line line, int columns)
{
    int removed = 0;
    qsizetype i = 0;
    while (i < line.size() && removed < columns && (line[i] == u' ' || line[i] == u'\t')) {
        removed += line[i] == u'\t' ? 4 : 1;
        ++i;
    }
    return line.sliced(i);
}

// The lines from `from` to `to` as one text, a line feed between each two.
QString joined(const Lines& lines, qsizetype from, qsizetype to)
{
    qsizetype size = 0;
    for (qsizetype k = from; k < to; ++k) size += lines[k].size() + 1;
    QString text;
    text.reserve(size);
    for (qsizetype k = from; k < to; ++k) {
        if (k > from) text += u'\n';
        text += lines[k];
    }
    return text;
}

struct Fence {
    QChar mark;
    qsizetype count = 0;
    Line info;
};

// An opening fence: three or more of one mark, with the rest of the line as its info. The line
// must be trimmed already.
std::optional<Fence> fence(Line trimmedLine)
{
    if (trimmedLine.isEmpty()) return std::nullopt;
    const QChar mark = trimmedLine[0];
    if (mark != u'`' && mark != u'~') return std::nullopt;
    qsizetype n = 0;
    while (n < trimmedLine.size() && trimmedLine[n] == mark) ++n;
    if (n < 3) return std::nullopt;
    const Line info = trimmed(trimmedLine.sliced(n));
    // A backtick later in the line means inline code, as in a one-line run of three backticks,
    // text and three more. Tilde fences have no such clash.
    if (mark == u'`' && info.contains(u'`')) return std::nullopt;
    return Fence{mark, n, info};
}

// The closing line holds the opening mark and nothing else, at least as many times: four backticks
// close a fence of three, but three do not close a fence of four.
bool closesFence(Line line, const Fence& f)
{
    const Line t = trimmed(line);
    if (t.size() < f.count) return false;
    for (QChar c : t)
        if (c != f.mark) return false;
    return true;
}

// Three or more of one of "-", "*" or "_", with nothing but spaces between.
bool isThematicBreak(Line trimmedLine)
{
    if (trimmedLine.isEmpty()) return false;
    const QChar mark = trimmedLine[0];
    if (mark != u'-' && mark != u'*' && mark != u'_') return false;
    qsizetype marks = 0;
    for (QChar c : trimmedLine) {
        if (c == mark) ++marks;
        else if (c != u' ') return false;
    }
    return marks >= 3;
}

// The level of a line opening with one to six "#" and then white space or
// nothing; 0 for any other line.
int headingLevel(Line trimmedLine)
{
    // Counting may reach 7, so that seven "#" are told apart from six and refused below.
    qsizetype n = 0;
    while (n < trimmedLine.size() && n <= 6 && trimmedLine[n] == u'#') ++n;
    if (n < 1 || n > 6) return 0;
    return n == trimmedLine.size() || isAsciiSpace(trimmedLine[n]) ? static_cast<int>(n) : 0;
}

bool isHeadingLine(Line trimmedLine)
{
    return headingLevel(trimmedLine) > 0;
}

// A heading's text without the run of "#" that may close it, when white
// space stands before that run or the run is all there is.
Line withoutClosingHashes(Line text)
{
    qsizetype end = text.size();
    while (end > 0 && isAsciiSpace(text[end - 1])) --end;
    qsizetype hashes = end;
    while (hashes > 0 && text[hashes - 1] == u'#') --hashes;
    // "Title ##" gives "Title", "C#" stays whole as no space stands before its "#", and "##" gives
    // an empty text. The test for 0 must come before the one that reads the character ahead of the
    // run.
    if (hashes == end) return text;
    if (hashes == 0) return text.first(0);
    if (!isAsciiSpace(text[hashes - 1])) return text;
    while (hashes > 0 && isAsciiSpace(text[hashes - 1])) --hashes;
    return text.first(hashes);
}

// Leading white space is skipped as trimming skips it, so that every line
// whose trimmed text starts with ">" is a quote line and a quote always
// takes its first line.
std::optional<Line> quoteLine(Line line)
{
    qsizetype i = 0;
    while (i < line.size() && isHorizontalSpace(line[i])) ++i;
    if (i >= line.size() || line[i] != u'>') return std::nullopt;
    ++i;
    // Only one space belongs to the mark; further ones stay, so that code indented inside a quote
    // keeps its margin.
    if (i < line.size() && line[i] == u' ') ++i;
    return line.sliced(i);
}

// The opening of a list item: its kind, the number of an ordered one and the text left after the
// marker and task box.
struct Marker {
    bool ordered = false;
    enum Task { none, unchecked, checked } task = none;
    Line text;
    qint64 start = 1;
};

bool isBulletMark(QChar c)
{
    return c == u'-' || c == u'*' || c == u'+';
}

std::optional<Marker> listMarker(Line line)
{
    // Trimming makes "- " a bare "-", which the second case below reads as an empty item. The
    // indent is lost here, so callers measure it with indentWidth.
    const Line t = line.trimmed();
    Marker m;
    if (t.size() >= 2 && isBulletMark(t[0]) && t[1] == u' ') {
        m.text = t.sliced(2);
    } else if (t.size() == 1 && isBulletMark(t[0])) {
        m.text = Line();
    } else {
        // One to nine ASCII digits, "." or ")", then white space or the end.
        qsizetype digits = 0;
        while (digits < t.size() && t[digits] >= u'0' && t[digits] <= u'9') ++digits;
        // "12. x" and "12) x" are markers, "12.x" and a number of ten digits are not.
        if (digits < 1 || digits > 9 || digits >= t.size() || (t[digits] != u'.' && t[digits] != u')')) return std::nullopt;
        qsizetype after = digits + 1;
        if (after < t.size() && !isAsciiSpace(t[after])) return std::nullopt;
        while (after < t.size() && isAsciiSpace(t[after])) ++after;
        m.ordered = true;
        bool ok = false;
        const qint64 number = t.first(digits).toLongLong(&ok);
        m.start = ok ? number : 1;
        m.text = t.sliced(after);
    }
    if (m.text.startsWith(u"[ ] ") || m.text == u"[ ]") m.task = Marker::unchecked;
    else if (m.text.startsWith(u"[x] ", Qt::CaseInsensitive) || m.text.compare(u"[x]", Qt::CaseInsensitive) == 0)
        m.task = Marker::checked;
    // Drops the box and its space, 4 characters. A bare "[ ]" has only 3, hence the minimum.
    if (m.task != Marker::none) m.text = m.text.sliced(std::min<qsizetype>(4, m.text.size()));
    return m;
}

Node paragraph(Inlines inlines)
{
    return Node(Kind::paragraph, std::move(inlines));
}

Node paragraph(Line text)
{
    return paragraph(PageMarkdown::inlineNodes(text));
}

Node codeBlock(const QString& code, Line language)
{
    Inlines content;
    // Empty code makes a block with no content rather than one with an empty text.
    if (!code.isEmpty()) content.push_back(Inline{Inline::Kind::text, code, QString(), {}});
    Node node(Kind::codeBlock, std::move(content));
    node.language = language.toString();
    return node;
}

// A heading of level 1 to 6, with no content when its text is empty.
Node heading(int level, Inlines inlines)
{
    Node node(Kind::heading, std::move(inlines));
    node.level = level;
    return node;
}

enum class Break { none, backslash, spaces };

// The trimmed line and whether it ends in a hard break.
std::pair<Line, Break> lineBreak(Line line)
{
    Line t = trimmed(line);
    qsizetype slashes = 0;
    while (slashes < t.size() && t[t.size() - 1 - slashes] == u'\\') ++slashes;
    // Pairs of backslashes are escaped backslashes, so only an odd count leaves one over to break
    // the line: "a\" breaks, "a\\" does not.
    if (slashes % 2 == 1) {
        t.chop(1);
        return {t, Break::backslash};
    }
    // Looks at the untrimmed line, since trimming has already taken the two spaces off t.
    if (line.endsWith(u"  ")) return {t, Break::spaces};
    return {t, Break::none};
}

// A row's text between its outer pipes.
Line rowText(Line line)
{
    Line t = trimmed(line);
    if (t.startsWith(u'|')) t = t.sliced(1);
    // An escaped pipe at the end is part of the last cell and stays.
    if (t.endsWith(u'|') && !t.endsWith(u"\\|")) t.chop(1);
    return t;
}

// Where each cell of a row's text ends: at a pipe that no backslash escapes.
template<typename Each>
void eachCell(Line row, Each each)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < row.size(); ++i) {
        // Skips the escaped character, so that "a \| b | c" splits into two cells and not three.
        if (row[i] == u'\\') {
            ++i;
        } else if (row[i] == u'|') {
            each(row.sliced(from, i - from));
            from = i + 1;
        }
    }
    // The rest after the last pipe is a cell too, so even an empty row has one.
    each(row.sliced(from));
}

qsizetype cellCount(Line line)
{
    qsizetype count = 0;
    eachCell(rowText(line), [&](Line) { ++count; });
    return count;
}

// A row's cells: each a view into its line, or into the table's store of
// texts when an escaped pipe had to become a pipe (every other backslash
// stays).
using Cells = QList<QStringView>;

// Cells that need no change stay views into the line. The others are built in the deque, which
// leaves its earlier strings in place as it grows, so views into them hold.
Cells tableCells(Line line, std::deque<QString>& unescaped)
{
    Cells cells;
    eachCell(rowText(line), [&](Line cell) {
        cell = trimmed(cell);
        if (!cell.contains(u"\\|")) {
            cells << cell;
            return;
        }
        QString& text = unescaped.emplace_back();
        text.reserve(cell.size());
        for (qsizetype i = 0; i < cell.size(); ++i) {
            if (cell[i] == u'\\' && i + 1 < cell.size()) {
                // Drops the backslash only before a pipe and copies both characters otherwise:
                // "a\|b\*" becomes "a|b\*", whose second escape is still there for inlineNodes.
                if (cell[i + 1] != u'|') text += u'\\';
                text += cell[++i];
            } else {
                text += cell[i];
            }
        }
        // The view is taken once the text is complete, as appending could move its characters.
        cells << QStringView(text);
    });
    return cells;
}

bool hasUnescapedPipe(Line text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\') ++i;
        else if (text[i] == u'|') return true;
    }
    return false;
}

// Whether a line goes on with a table. After a header with a leading pipe, each row needs one too;
// otherwise an unescaped pipe anywhere will do, unless the line opens another kind of block.
bool isTableRow(Line line, bool afterLeadingPipe)
{
    const Line t = trimmed(line);
    if (t.startsWith(u'|')) return true;
    if (afterLeadingPipe) return false;
    if (!hasUnescapedPipe(t)) return false;
    return !fence(t) && !isHeadingLine(t) && !t.startsWith(u'>') && !isThematicBreak(t) && !listMarker(line);
}

// Cells of two or more "-", each with an optional ":" at either end and
// white space around, between optional outer pipes.
bool isDelimiterRow(Line line)
{
    const Line t = trimmed(line);
    if (!t.contains(u'|') || !t.contains(u'-')) return false;
    qsizetype i = 0;
    const qsizetype n = t.size();
    // Moves i over one cell and tells whether it was well formed. A failed cell ends the whole
    // test, so i is not put back.
    const auto cell = [&] {
        while (i < n && isAsciiSpace(t[i])) ++i;
        if (i < n && t[i] == u':') ++i;
        const qsizetype dashes = i;
        while (i < n && t[i] == u'-') ++i;
        if (i - dashes < 2) return false;
        if (i < n && t[i] == u':') ++i;
        while (i < n && isAsciiSpace(t[i])) ++i;
        return true;
    };
    if (t[0] == u'|') ++i;
    if (!cell()) return false;
    while (i < n) {
        if (t[i] != u'|') return false;
        // A pipe at the very end closes the row and opens no further cell: "| -- | :--: |" is read
        // as two cells.
        if (++i == n) return true;
        if (!cell()) return false;
    }
    return true;
}

bool isTableStart(const Lines& lines, qsizetype i)
{
    if (i + 1 >= lines.size() || !isDelimiterRow(lines[i + 1])) return false;
    const Line t = trimmed(lines[i]);
    if (t.startsWith(u'|')) return true;
    // Without a leading pipe, ordinary text could pass for a header, so the cell counts must
    // match: "a | b" over "--|--" is a table, over "--|--|--" it is not.
    return isTableRow(lines[i], false) && cellCount(lines[i]) == cellCount(lines[i + 1]);
}

using Align = MarkdownNode::Align;

Node tableNode(const QList<Cells>& rows, const QList<Align>& aligns)
{
    qsizetype columns = 1;
    // The widest row sets the width, and the loop below fills shorter rows with empty cells. A
    // header of 2 cells over a row of 3 gets a third, empty header cell.
    for (const Cells& row : rows) columns = std::max(columns, row.size());
    Nodes content;
    content.reserve(size_t(rows.size()));
    for (qsizetype r = 0; r < rows.size(); ++r) {
        Nodes cells;
        cells.reserve(size_t(columns));
        for (qsizetype c = 0; c < columns; ++c) {
            const Line text = c < rows[r].size() ? rows[r][c] : Line();
            const Align align = c < aligns.size() ? aligns[c] : Align::none;
            Nodes inside;
            inside.push_back(paragraph(text));
            // The first row is the header; the delimiter row is not among the rows.
            Node& cell = cells.emplace_back(r == 0 ? Kind::tableHeader : Kind::tableCell, std::move(inside));
            cell.align = align;
        }
        content.emplace_back(Kind::tableRow, std::move(cells));
    }
    return Node(Kind::table, std::move(content));
}

// Declared ahead because quotes and list items lead back to it through blockNodes.
std::vector<Block> parseBlocks(const Lines& lines, int depth);

Nodes blockNodes(const Lines& lines, int depth)
{
    Nodes out;
    // The line ranges are dropped, as they count within the slice given here and not within the
    // whole text.
    for (Block& block : parseBlocks(lines, depth)) out.push_back(std::move(block.node));
    return out;
}

// The continuation lines of a list item from `from`, dedented by their own margin.
std::pair<Lines, qsizetype> continuation(const Lines& lines, qsizetype from, int indent)
{
    Lines taken;
    qsizetype i = from;
    std::optional<Fence> open;
    while (i < lines.size()) {
        const Line line = lines[i];
        // Inside a fence the indent does not matter: lines are taken until the closing fence, or
        // to the end when there is none.
        if (open) {
            taken << line;
            ++i;
            if (closesFence(line, *open)) open.reset();
            continue;
        }
        if (isBlank(line)) {
            qsizetype k = i;
            while (k < lines.size() && isBlank(lines[k])) ++k;
            // Blank lines belong to the item only when a deeper line follows them; otherwise they
            // are left for the caller, who decides whether the list goes on.
            if (k >= lines.size() || indentWidth(lines[k]) <= indent) break;
            for (qsizetype b = i; b < k; ++b) taken << Line();
            i = k;
            continue;
        }
        if (indentWidth(line) <= indent) break;
        taken << line;
        open = fence(trimmed(line));
        ++i;
    }
    // The smallest indent among the lines is the margin, so their relative indent survives: widths
    // 4 and 6 become 0 and 2. Blank lines have no say in it.
    int margin = -1;
    for (const Line line : taken)
        if (!isBlank(line)) margin = margin < 0 ? indentWidth(line) : std::min(margin, indentWidth(line));
    for (Line& line : taken) line = dropIndent(line, std::max(margin, 0));
    return {taken, i};
}

// A list item while its list is read: lazy lines still join its opening
// paragraph, so that stays plain until the item becomes JSON.
struct Item {
    Inlines opening;
    Nodes blocks;                // after the opening paragraph
    std::optional<bool> checked; // task items only
};

Node itemNode(Item& item)
{
    Nodes content;
    content.reserve(item.blocks.size() + 1);
    // The opening paragraph comes first even when it is empty. Its content and the blocks are
    // moved out, so the item is spent after this call.
    content.push_back(paragraph(std::move(item.opening)));
    for (Node& block : item.blocks) content.push_back(std::move(block));
    if (!item.checked) return Node(Kind::listItem, std::move(content));
    Node task(Kind::taskItem, std::move(content));
    task.checked = *item.checked;
    return task;
}

// Adds a further line to the item's opening paragraph. The source line before it is passed in
// because its ending decides between a space and a hard break.
void joinLazyLine(Item& item, Line previous, Line line)
{
    Inlines& inlines = item.opening;
    const Break kind = lineBreak(previous).second;
    if (kind == Break::none) {
        if (!inlines.empty()) inlines.push_back(Inline{Inline::Kind::text, QStringLiteral(" "), QString(), {}});
    } else {
        if (kind == Break::backslash && !inlines.empty()) {
            // The earlier line was turned into inlines before it was known that another follows,
            // so its breaking backslash may still stand in the last text. It is cut off here,
            // along with a text that held nothing else.
            Inline& last = inlines.back();
            if (last.kind == Inline::Kind::text && last.text.endsWith(u'\\')) {
                last.text.chop(1);
                if (last.text.isEmpty()) inlines.pop_back();
            }
        }
        inlines.push_back(Inline{Inline::Kind::hardBreak, QString(), QString(), {}});
    }
    for (Inline& node : PageMarkdown::inlineNodes(trimmed(line))) inlines.push_back(std::move(node));
}

void appendToItem(std::vector<Item>& items, Nodes blocks)
{
    for (Node& block : blocks) items.back().blocks.push_back(std::move(block));
}

// Reads one list and returns it with the index of the first line after it. The line at "at" must
// hold a marker and indent must be its width: the first pass then always adds an item, which the
// uses of items.back() below depend on.
std::pair<Node, qsizetype> parseList(const Lines& lines, qsizetype at, int indent, int depth)
{
    const Marker first = *listMarker(lines[at]);
    // The first marker settles the kind of the whole list. A task box outweighs a number, so "1. [
    // ] a" opens a task list.
    const bool task = first.task != Marker::none;
    const bool ordered = !task && first.ordered;
    std::vector<Item> items;
    qsizetype i = at;
    qsizetype end = lines.size();
    bool sawBlank = false;
    while (i < lines.size()) {
        const Line line = lines[i];
        if (isBlank(line)) {
            qsizetype k = i;
            while (k < lines.size() && isBlank(lines[k])) ++k;
            if (k >= lines.size()) {
                // Trailing blank lines stay outside the list's range.
                end = i;
                break;
            }
            const std::optional<Marker> m = listMarker(lines[k]);
            const int w = indentWidth(lines[k]);
            // After blank lines the list goes on only with a deeper line, or with a marker at the
            // same indent that agrees on being a task or not.
            if (!(w > indent || (m && w == indent && (m->task != Marker::none) == task))) {
                end = i;
                break;
            }
            sawBlank = true;
            i = k;
            continue;
        }
        const int w = indentWidth(line);
        const std::optional<Marker> m = listMarker(line);
        // A marker further left belongs to an outer list, whose parseList call carries on from the
        // returned line.
        if (m && w < indent) {
            end = i;
            break;
        }
        // A deeper marker opens a nested list in the latest item. At the depth limit this is
        // passed over, and the line is taken as text further down.
        if (m && w > indent && !items.empty() && depth < PageMarkdown::maximumDepth) {
            auto [nested, stop] = parseList(lines, i, w, depth + 1);
            items.back().blocks.push_back(std::move(nested));
            i = stop;
            sawBlank = false;
            continue;
        }
        if (m && w == indent) {
            const bool itemTask = m->task != Marker::none;
            // At the same indent a change between task, numbered and bullet items ends the list.
            // Changing only the mark, such as "-" to "*", does not.
            if (itemTask != task || (!task && m->ordered != first.ordered)) {
                end = i;
                break;
            }
            Item item{PageMarkdown::inlineNodes(m->text), Nodes(), std::nullopt};
            if (task) item.checked = m->task == Marker::checked;
            items.push_back(std::move(item));
            ++i;
            sawBlank = false;
            continue;
        }
        // Text without a marker must be indented deeper than the marker to stay in the item.
        if (w <= indent) {
            end = i;
            break;
        }
        const Line t = trimmed(line);
        // With no blank line before it, plain text joins the opening paragraph, while a fence or a
        // quote starts a block of its own. At the depth limit those join as text too, which stops
        // the recursion.
        if (!sawBlank && ((!fence(t) && !quoteLine(line)) || depth >= PageMarkdown::maximumDepth)) {
            joinLazyLine(items.back(), lines[i - 1], line);
            ++i;
            continue;
        }
        // The current line is deeper than indent, so continuation takes at least that one and the
        // loop moves on.
        const auto [taken, stop] = continuation(lines, i, indent);
        appendToItem(items, blockNodes(taken, depth + 1));
        i = stop;
        sawBlank = false;
    }
    if (i >= lines.size() && end > i) end = lines.size();
    Nodes content;
    content.reserve(items.size());
    for (Item& item : items) content.push_back(itemNode(item));
    Node list(task ? Kind::taskList : ordered ? Kind::orderedList : Kind::bulletList, std::move(content));
    // Only the first number is kept: items "3." and "7." make a list that starts at 3.
    if (ordered) list.start = first.start;
    return {std::move(list), end};
}

// Whether the line opens something that may interrupt a paragraph. Indented code is not among
// these, so a line indented by four or more just continues the text.
bool endsParagraph(const Lines& lines, qsizetype next)
{
    const Line line = lines[next];
    const Line t = trimmed(line);
    return isBlank(line) || fence(t) || isHeadingLine(t) || t.startsWith(u'>') || t.startsWith(u'|') ||
           isThematicBreak(t) || listMarker(line) || isTableStart(lines, next);
}

// Each pass takes one block and at least one line, so the loop ends. The order of the tests
// matters: "- - -" is also a list marker and must be tried as a divider first, and indented lines
// must become code before their marks are looked at.
std::vector<Block> parseBlocks(const Lines& lines, int depth)
{
    std::vector<Block> spans;
    qsizetype i = 0;
    const qsizetype n = lines.size();
    while (i < n) {
        const Line line = lines[i];
        const Line t = trimmed(line);
        if (t.isEmpty()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        if (indentWidth(line) >= 4) {
            Lines code;
            while (i < n) {
                if (isBlank(lines[i])) {
                    qsizetype k = i;
                    while (k < n && isBlank(lines[k])) ++k;
                    // Blank lines stay in the code only when more code follows; those at its end
                    // are left out of the range.
                    if (k >= n || indentWidth(lines[k]) < 4) break;
                    for (qsizetype b = i; b < k; ++b) code << Line();
                    i = k;
                    continue;
                }
                if (indentWidth(lines[i]) < 4) break;
                code << dropIndent(lines[i], 4);
                ++i;
            }
            spans.push_back({codeBlock(joined(code, 0, code.size()), Line()), start, i});
            continue;
        }
        if (std::optional<Fence> f = fence(t)) {
            // The content starts after the opening line. Without a closing fence it runs to the
            // last line given, and the step past the closing line is then left out.
            const qsizetype from = ++i;
            while (i < n && !closesFence(lines[i], *f)) ++i;
            Node code = codeBlock(joined(lines, from, i), f->info);
            if (i < n) ++i;
            spans.push_back({std::move(code), start, i});
            continue;
        }
        if (isThematicBreak(t)) {
            spans.push_back({Node(Kind::horizontalRule), start, ++i});
            continue;
        }
        if (const int level = headingLevel(t)) {
            // t starts with its "#" run, so level is also the index just past it.
            qsizetype after = level;
            while (after < t.size() && isAsciiSpace(t[after])) ++after;
            spans.push_back({heading(level, PageMarkdown::inlineNodes(trimmed(withoutClosingHashes(t.sliced(after))))),
                             start, ++i});
            continue;
        }
        if (isTableStart(lines, i)) {
            const bool leadingPipe = t.startsWith(u'|');
            // Holds the rewritten cell texts that rows points into, so it must live until
            // tableNode has read them.
            std::deque<QString> unescaped;
            QList<Cells> rows{tableCells(line, unescaped)};
            QList<Align> aligns;
            eachCell(rowText(lines[i + 1]), [&](Line cell) {
                cell = trimmed(cell);
                const bool l = cell.startsWith(u':'), r = cell.endsWith(u':');
                // ":--" aligns left, "--:" right and ":--:" to the center; a cell without colons
                // sets nothing.
                aligns << (l && r ? Align::center : l ? Align::left : r ? Align::right : Align::none);
            });
            // Skips the header and the delimiter row, both read already.
            i += 2;
            while (i < n && isTableRow(lines[i], leadingPipe)) rows << tableCells(lines[i++], unescaped);
            spans.push_back({tableNode(rows, aligns), start, i});
            continue;
        }
        // At the depth limit a quote, like a list below, falls through and becomes a paragraph.
        if (t.startsWith(u'>') && depth < PageMarkdown::maximumDepth) {
            Lines inner;
            while (i < n) {
                const std::optional<Line> content = quoteLine(lines[i]);
                // Every line of a quote needs its own ">"; a line without one ends the quote.
                if (!content) break;
                inner << *content;
                ++i;
            }
            Nodes content = blockNodes(inner, depth + 1);
            // A quote of bare ">" lines still gets one empty paragraph.
            if (content.empty()) content.push_back(paragraph(Inlines()));
            spans.push_back({Node(Kind::blockquote, std::move(content)), start, i});
            continue;
        }
        if (listMarker(line) && depth < PageMarkdown::maximumDepth) {
            auto [list, stop] = parseList(lines, i, indentWidth(line), depth + 1);
            spans.push_back({std::move(list), start, stop});
            i = stop;
            continue;
        }
        int setext = 0;
        ++i;
        while (i < n) {
            const Line next = trimmed(lines[i]);
            // This comes before endsParagraph, which would take "---" for a divider and "-" for an
            // empty list item. Right under paragraph text, either one makes a heading of level 2,
            // and a row of "=" makes level 1.
            if (!next.isEmpty() && (next[0] == u'=' || next[0] == u'-') &&
                std::all_of(next.begin(), next.end(), [&](QChar c) { return c == next[0]; })) {
                setext = next[0] == u'=' ? 1 : 2;
                ++i;
                break;
            }
            if (endsParagraph(lines, i)) break;
            ++i;
        }
        // The index of the last text line; an underline is one line more to step back over. With
        // "Title" at 4 and "===" at 5, i is 6 and last is 4.
        const qsizetype last = i - (setext ? 2 : 1);
        // A paragraph of one line is read where it lies; only lines joined
        // by soft or hard breaks make a text of their own.
        QString text;
        for (qsizetype k = start; k < last; ++k) {
            const auto [piece, kind] = lineBreak(lines[k]);
            text += piece;
            // A space stands for a soft break and a line feed for a hard one: "a" with two
            // trailing spaces, "b" and "c" give "a", a line feed and "b c". The last line is added
            // without this, as nothing follows it to break from.
            text += kind == Break::none ? u' ' : u'\n';
        }
        if (last > start) text += trimmed(lines[last]);
        Inlines inlines = PageMarkdown::inlineNodes(last > start ? QStringView(text) : trimmed(lines[last]));
        if (setext) {
            spans.push_back({heading(setext, std::move(inlines)), start, i});
        } else {
            spans.push_back({paragraph(std::move(inlines)), start, i});
        }
    }
    return spans;
}

// A key, white space and a colon, as a line of YAML opens.
bool isFrontmatterKey(Line line)
{
    // isLetterOrNumber accepts letters of all scripts, so the bound of 0x80 keeps keys to ASCII.
    // "title: x" passes, "my title: x" does not.
    qsizetype k = 0;
    while (k < line.size() && line[k].unicode() < 0x80 && (line[k].isLetterOrNumber() || line[k] == u'_' || line[k] == u'-')) ++k;
    if (k == 0) return false;
    while (k < line.size() && isAsciiSpace(line[k])) ++k;
    return k < line.size() && line[k] == u':';
}

// The front matter as a code block, with the number of lines it takes. The key on the second line
// tells it from a divider at the top of the text. Without a closing line there is none, and the
// text is read as ordinary blocks.
std::optional<std::pair<Node, qsizetype>> frontmatter(const Lines& lines)
{
    if (lines.size() < 3 || trimmed(lines[0]) != u"---" || !isFrontmatterKey(lines[1])) return std::nullopt;
    for (qsizetype k = 2; k < lines.size(); ++k) {
        const Line t = trimmed(lines[k]);
        if (t == u"---" || t == u"...") return std::make_pair(codeBlock(joined(lines, 1, k), u"frontmatter"), k + 1);
    }
    return std::nullopt;
}

// The blocks of a Markdown text, front matter first.
std::vector<Block> readBlocks(const QString& markdown)
{
    // Holds the text with plain line feeds while the lines below point into it, so it has to
    // outlive the parsing. Without a carriage return no copy is made.
    QString crlf;
    if (markdown.contains(u'\r')) crlf = QString(markdown).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringView text = crlf.isNull() ? QStringView(markdown) : QStringView(crlf);
    Lines lines;
    lines.reserve(text.count(u'\n') + 1);
    for (qsizetype from = 0;;) {
        const qsizetype feed = text.indexOf(u'\n', from);
        // A text that ends in a line feed gives an empty last line, and an empty text gives one
        // empty line.
        lines << text.sliced(from, (feed < 0 ? text.size() : feed) - from);
        if (feed < 0) break;
        from = feed + 1;
    }
    std::vector<Block> spans;
    qsizetype offset = 0;
    if (auto front = frontmatter(lines)) {
        spans.push_back({std::move(front->first), 0, front->second});
        offset = front->second;
    }
    for (Block& block : parseBlocks(offset ? lines.mid(offset) : lines, 0)) {
        // parseBlocks counted from the line after the front matter; this makes the numbers count
        // from the top of the text again.
        block.first += offset;
        block.end += offset;
        spans.push_back(std::move(block));
    }
    return spans;
}

// The page document of the blocks as JSON text: about twice the Markdown's
// characters, which the writer is given room for at once.
QByteArray documentBytes(const std::vector<Block>& blocks, qsizetype sourceSize)
{
    ByteWriter out({}, 2 * sourceSize + 64);
    out.put("{\"content\":[");
    // A document without blocks gets one empty paragraph, as in PageMarkdown::document.
    if (blocks.empty()) out.put("{\"type\":\"paragraph\"}");
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i) out.put(',');
        blocks[i].node.write(out);
    }
    out.put("],\"type\":\"doc\"}");
    return out.take();
}

} // namespace

std::vector<Span> PageMarkdown::blocks(const QString& markdown)
{
    std::vector<Span> spans;
    // No paragraph is added here, so a blank text gives an empty result. Blank lines between
    // blocks may fall in no span.
    for (const Block& block : readBlocks(markdown)) spans.push_back({block.node.object(), block.first, block.end});
    return spans;
}

QString PageMarkdown::documentJSON(const QString& markdown)
{
    // Writes the text straight from the nodes, without building JSON objects in between as
    // document does.
    return QString::fromUtf8(documentBytes(readBlocks(markdown), markdown.size()));
}

QJsonObject PageMarkdown::document(const QString& markdown)
{
    QJsonArray content;
    for (const Block& block : readBlocks(markdown)) content.append(block.node.object());
    if (content.isEmpty()) content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")}});
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), content}};
}

} // namespace corbelia
