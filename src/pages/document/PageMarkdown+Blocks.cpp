#include "pages/document/PageMarkdown.h"

#include <QRegularExpression>

namespace corbelia {

namespace {

using Lines = QStringList;
using Span = PageMarkdown::Span;
using Inline = PageMarkdown::Inline;
using Inlines = PageMarkdown::Inlines;

// The nodes that recur through a document are copied from shapes that
// already hold their keys, and only the values that differ are put in:
// copying a finished object is about twice as fast as inserting its keys
// one by one, each insert growing its storage again.
QJsonObject shape(const QString& type)
{
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("content"), QJsonArray()}};
}

QJsonObject withContent(const QJsonObject& shape, const QJsonArray& content)
{
    QJsonObject node = shape;
    node.insert(QLatin1String("content"), content);
    return node;
}

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmed(const QString& line)
{
    qsizetype a = 0, b = line.size();
    while (a < b && isHorizontalSpace(line[a])) ++a;
    while (b > a && isHorizontalSpace(line[b - 1])) --b;
    return line.mid(a, b - a);
}

bool isBlank(const QString& line)
{
    return trimmed(line).isEmpty();
}

int indentWidth(const QString& line)
{
    int width = 0;
    for (QChar c : line) {
        if (c == u' ') width += 1;
        else if (c == u'\t') width += 4;
        else break;
    }
    return width;
}

QString dropIndent(const QString& line, int columns)
{
    int removed = 0;
    qsizetype i = 0;
    while (i < line.size() && removed < columns && (line[i] == u' ' || line[i] == u'\t')) {
        removed += line[i] == u'\t' ? 4 : 1;
        ++i;
    }
    return line.mid(i);
}

struct Fence {
    QChar mark;
    qsizetype count = 0;
    QString info;
};

std::optional<Fence> fence(const QString& trimmedLine)
{
    if (trimmedLine.isEmpty()) return std::nullopt;
    const QChar mark = trimmedLine[0];
    if (mark != u'`' && mark != u'~') return std::nullopt;
    qsizetype n = 0;
    while (n < trimmedLine.size() && trimmedLine[n] == mark) ++n;
    if (n < 3) return std::nullopt;
    const QString info = trimmed(trimmedLine.mid(n));
    if (mark == u'`' && info.contains(u'`')) return std::nullopt;
    return Fence{mark, n, info};
}

bool closesFence(const QString& line, const Fence& f)
{
    const QString t = trimmed(line);
    if (t.size() < f.count) return false;
    for (QChar c : t)
        if (c != f.mark) return false;
    return true;
}

bool isThematicBreak(const QString& trimmedLine)
{
    if (trimmedLine.isEmpty() || !(trimmedLine[0] == u'-' || trimmedLine[0] == u'*' || trimmedLine[0] == u'_')) return false;
    static const QRegularExpression re(QStringLiteral(R"(^([-*_])( *\1){2,} *$)"));
    return re.match(trimmedLine).hasMatch();
}

bool isHeadingLine(const QString& trimmedLine)
{
    if (!trimmedLine.startsWith(u'#')) return false;
    static const QRegularExpression re(QStringLiteral(R"(^#{1,6}(\s|$))"));
    return re.match(trimmedLine).hasMatch();
}

// Leading white space is skipped as trimming skips it, so that every line
// whose trimmed text starts with ">" is a quote line and a quote always
// takes its first line.
std::optional<QString> quoteLine(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && isHorizontalSpace(line[i])) ++i;
    if (i >= line.size() || line[i] != u'>') return std::nullopt;
    ++i;
    if (i < line.size() && line[i] == u' ') ++i;
    return line.mid(i);
}

struct Marker {
    bool ordered = false;
    enum Task { none, unchecked, checked } task = none;
    QString text;
    qint64 start = 1;
};

std::optional<Marker> listMarker(const QString& line)
{
    const QString t = line.trimmed();
    Marker m;
    if (t.startsWith(u"- ") || t.startsWith(u"* ") || t.startsWith(u"+ ")) {
        m.text = t.mid(2);
    } else if (t == u"-" || t == u"*" || t == u"+") {
        m.text = QString();
    } else {
        if (t.isEmpty() || !t[0].isDigit()) return std::nullopt;
        static const QRegularExpression ordered(QStringLiteral(R"(^(\d{1,9})[.)](\s+|$))"));
        const QRegularExpressionMatch match = ordered.match(t);
        if (!match.hasMatch()) return std::nullopt;
        m.ordered = true;
        bool ok = false;
        const qint64 number = match.captured(1).toLongLong(&ok);
        m.start = ok ? number : 1;
        m.text = t.mid(match.capturedEnd());
    }
    const QString lower = m.text.toLower();
    if (m.text.startsWith(u"[ ] ") || m.text == u"[ ]") m.task = Marker::unchecked;
    else if (lower.startsWith(u"[x] ") || lower == u"[x]") m.task = Marker::checked;
    if (m.task != Marker::none) m.text = m.text.mid(std::min<qsizetype>(4, m.text.size()));
    return m;
}

QJsonObject paragraph(const QJsonArray& inlines)
{
    static const QJsonObject empty{{QStringLiteral("type"), QStringLiteral("paragraph")}};
    static const QJsonObject full = shape(QStringLiteral("paragraph"));
    return inlines.isEmpty() ? empty : withContent(full, inlines);
}

QJsonObject paragraph(const QString& text)
{
    return paragraph(PageMarkdown::inlines(text));
}

QJsonObject codeBlock(const QString& code, const QString& language)
{
    QJsonObject node{{QStringLiteral("type"), QStringLiteral("codeBlock")}};
    if (!language.isEmpty()) node.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("language"), language}});
    if (!code.isEmpty())
        node.insert(QStringLiteral("content"), PageMarkdown::json({Inline{Inline::Kind::text, code, QString(), {}}}));
    return node;
}

enum class Break { none, backslash, spaces };

// The trimmed line and whether it ends in a hard break.
std::pair<QString, Break> lineBreak(const QString& line)
{
    QString t = trimmed(line);
    qsizetype slashes = 0;
    while (slashes < t.size() && t[t.size() - 1 - slashes] == u'\\') ++slashes;
    if (slashes % 2 == 1) {
        t.chop(1);
        return {t, Break::backslash};
    }
    if (line.endsWith(QStringLiteral("  "))) return {t, Break::spaces};
    return {t, Break::none};
}

QStringList tableCells(const QString& line)
{
    QString t = trimmed(line);
    if (t.startsWith(u'|')) t.remove(0, 1);
    if (t.endsWith(u'|') && !t.endsWith(QStringLiteral("\\|"))) t.chop(1);
    QStringList cells;
    QString cell;
    bool escaped = false;
    for (QChar c : t) {
        if (escaped) {
            if (c != u'|') cell += u'\\';
            cell += c;
            escaped = false;
        } else if (c == u'\\') {
            escaped = true;
        } else if (c == u'|') {
            cells << trimmed(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    if (escaped) cell += u'\\';
    cells << trimmed(cell);
    return cells;
}

bool hasUnescapedPipe(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\') ++i;
        else if (text[i] == u'|') return true;
    }
    return false;
}

bool isTableRow(const QString& line, bool afterLeadingPipe)
{
    const QString t = trimmed(line);
    if (t.startsWith(u'|')) return true;
    if (afterLeadingPipe) return false;
    if (!hasUnescapedPipe(t)) return false;
    return !fence(t) && !isHeadingLine(t) && !t.startsWith(u'>') && !isThematicBreak(t) && !listMarker(line);
}

bool isDelimiterRow(const QString& line)
{
    static const QRegularExpression re(QStringLiteral(R"(^\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?$)"));
    const QString t = trimmed(line);
    return t.contains(u'|') && t.contains(u'-') && re.match(t).hasMatch();
}

bool isTableStart(const Lines& lines, qsizetype i)
{
    if (i + 1 >= lines.size() || !isDelimiterRow(lines[i + 1])) return false;
    const QString t = trimmed(lines[i]);
    if (t.startsWith(u'|')) return true;
    return isTableRow(lines[i], false) && tableCells(lines[i]).size() == tableCells(lines[i + 1]).size();
}

enum class Align { none, left, center, right };

// The attributes of a cell, one shared object per alignment.
const QJsonObject& cellAttrs(Align align)
{
    static const QJsonObject attrs[] = {
        QJsonObject{{QStringLiteral("colspan"), 1}, {QStringLiteral("rowspan"), 1}},
        QJsonObject{{QStringLiteral("colspan"), 1}, {QStringLiteral("rowspan"), 1}, {QStringLiteral("align"), QStringLiteral("left")}},
        QJsonObject{{QStringLiteral("colspan"), 1}, {QStringLiteral("rowspan"), 1}, {QStringLiteral("align"), QStringLiteral("center")}},
        QJsonObject{{QStringLiteral("colspan"), 1}, {QStringLiteral("rowspan"), 1}, {QStringLiteral("align"), QStringLiteral("right")}},
    };
    return attrs[static_cast<int>(align)];
}

QJsonObject tableNode(const QList<QStringList>& rows, const QList<Align>& aligns)
{
    const auto cellShape = [](const QString& type) {
        QJsonObject cell = shape(type);
        cell.insert(QStringLiteral("attrs"), cellAttrs(Align::none));
        return cell;
    };
    static const QJsonObject headerCell = cellShape(QStringLiteral("tableHeader")), bodyCell = cellShape(QStringLiteral("tableCell")),
                             tableRow = shape(QStringLiteral("tableRow")), table = shape(QStringLiteral("table"));
    qsizetype columns = 1;
    for (const QStringList& row : rows) columns = std::max(columns, row.size());
    QJsonArray content;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QJsonArray cells;
        for (qsizetype c = 0; c < columns; ++c) {
            const QString text = c < rows[r].size() ? rows[r][c] : QString();
            const Align align = c < aligns.size() ? aligns[c] : Align::none;
            QJsonObject node = withContent(r == 0 ? headerCell : bodyCell, QJsonArray{paragraph(text)});
            if (align != Align::none) node.insert(QLatin1String("attrs"), cellAttrs(align));
            cells.append(node);
        }
        content.append(withContent(tableRow, cells));
    }
    return withContent(table, content);
}

std::vector<Span> parseBlocks(const Lines& lines, int depth);

QJsonArray blockNodes(const Lines& lines, int depth)
{
    QJsonArray out;
    for (const Span& span : parseBlocks(lines, depth)) out.append(span.node);
    return out;
}

// The continuation lines of a list item from `from`, dedented by their own margin.
std::pair<Lines, qsizetype> continuation(const Lines& lines, qsizetype from, int indent)
{
    Lines taken;
    qsizetype i = from;
    std::optional<Fence> open;
    while (i < lines.size()) {
        const QString& line = lines[i];
        if (open) {
            taken << line;
            ++i;
            if (closesFence(line, *open)) open.reset();
            continue;
        }
        if (isBlank(line)) {
            qsizetype k = i;
            while (k < lines.size() && isBlank(lines[k])) ++k;
            if (k >= lines.size() || indentWidth(lines[k]) <= indent) break;
            for (qsizetype b = i; b < k; ++b) taken << QString();
            i = k;
            continue;
        }
        if (indentWidth(line) <= indent) break;
        taken << line;
        open = fence(trimmed(line));
        ++i;
    }
    int margin = -1;
    for (const QString& line : taken)
        if (!isBlank(line)) margin = margin < 0 ? indentWidth(line) : std::min(margin, indentWidth(line));
    for (QString& line : taken) line = dropIndent(line, std::max(margin, 0));
    return {taken, i};
}

// A list item while its list is read: lazy lines still join its opening
// paragraph, so that stays plain until the item becomes JSON.
struct Item {
    Inlines opening;
    QJsonArray blocks; // after the opening paragraph
    std::optional<bool> checked; // task items only
};

QJsonObject itemNode(const Item& item)
{
    QJsonArray content{paragraph(PageMarkdown::json(item.opening))};
    for (const QJsonValue& block : item.blocks) content.append(block);
    static const QJsonObject listItem = shape(QStringLiteral("listItem"));
    static const QJsonObject taskItem[] = {
        QJsonObject{{QStringLiteral("type"), QStringLiteral("taskItem")}, {QStringLiteral("content"), QJsonArray()},
                    {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("checked"), false}}}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("taskItem")}, {QStringLiteral("content"), QJsonArray()},
                    {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("checked"), true}}}},
    };
    return withContent(item.checked ? taskItem[*item.checked] : listItem, content);
}

void joinLazyLine(Item& item, const QString& previous, const QString& line)
{
    Inlines& inlines = item.opening;
    const Break kind = lineBreak(previous).second;
    if (kind == Break::none) {
        if (!inlines.empty()) inlines.push_back(Inline{Inline::Kind::text, QStringLiteral(" "), QString(), {}});
    } else {
        if (kind == Break::backslash && !inlines.empty()) {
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

void appendToItem(std::vector<Item>& items, const QJsonArray& blocks)
{
    for (const QJsonValue& block : blocks) items.back().blocks.append(block);
}

std::pair<QJsonObject, qsizetype> parseList(const Lines& lines, qsizetype at, int indent, int depth)
{
    const Marker first = *listMarker(lines[at]);
    const bool task = first.task != Marker::none;
    static const QJsonObject taskList = shape(QStringLiteral("taskList")), orderedList = shape(QStringLiteral("orderedList")),
                             bulletList = shape(QStringLiteral("bulletList"));
    const bool ordered = !task && first.ordered;
    std::vector<Item> items;
    qsizetype i = at;
    qsizetype end = lines.size();
    bool sawBlank = false;
    while (i < lines.size()) {
        const QString& line = lines[i];
        if (isBlank(line)) {
            qsizetype k = i;
            while (k < lines.size() && isBlank(lines[k])) ++k;
            if (k >= lines.size()) {
                end = i;
                break;
            }
            const std::optional<Marker> m = listMarker(lines[k]);
            const int w = indentWidth(lines[k]);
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
        if (m && w < indent) {
            end = i;
            break;
        }
        if (m && w > indent && !items.empty() && depth < PageMarkdown::maximumDepth) {
            const auto [nested, stop] = parseList(lines, i, w, depth + 1);
            appendToItem(items, QJsonArray{nested});
            i = stop;
            sawBlank = false;
            continue;
        }
        if (m && w == indent) {
            const bool itemTask = m->task != Marker::none;
            if (itemTask != task || (!task && m->ordered != first.ordered)) {
                end = i;
                break;
            }
            Item item{PageMarkdown::inlineNodes(m->text), QJsonArray(), std::nullopt};
            if (task) item.checked = m->task == Marker::checked;
            items.push_back(std::move(item));
            ++i;
            sawBlank = false;
            continue;
        }
        if (w <= indent) {
            end = i;
            break;
        }
        const QString t = trimmed(line);
        if (!sawBlank && ((!fence(t) && !quoteLine(line)) || depth >= PageMarkdown::maximumDepth)) {
            joinLazyLine(items.back(), lines[i - 1], line);
            ++i;
            continue;
        }
        const auto [taken, stop] = continuation(lines, i, indent);
        appendToItem(items, blockNodes(taken, depth + 1));
        i = stop;
        sawBlank = false;
    }
    if (i >= lines.size() && end > i) end = lines.size();
    QJsonArray content;
    for (const Item& item : items) content.append(itemNode(item));
    QJsonObject list = withContent(task ? taskList : ordered ? orderedList : bulletList, content);
    if (ordered && first.start != 1) list.insert(QStringLiteral("attrs"), QJsonObject{{QStringLiteral("start"), first.start}});
    return {list, end};
}

bool endsParagraph(const Lines& lines, qsizetype next)
{
    const QString& line = lines[next];
    const QString t = trimmed(line);
    return isBlank(line) || fence(t) || isHeadingLine(t) || t.startsWith(u'>') || t.startsWith(u'|') ||
           isThematicBreak(t) || listMarker(line) || isTableStart(lines, next);
}

std::vector<Span> parseBlocks(const Lines& lines, int depth)
{
    std::vector<Span> spans;
    qsizetype i = 0;
    const qsizetype n = lines.size();
    static const QRegularExpression atx(QStringLiteral(R"(^#{1,6}(\s+|$))"));
    static const QRegularExpression closingHashes(QStringLiteral(R"((^|\s+)#+\s*$)"));
    static const QRegularExpression underline(QStringLiteral(R"(^(=+|-+)$)"));
    while (i < n) {
        const QString& line = lines[i];
        const QString t = trimmed(line);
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
                    if (k >= n || indentWidth(lines[k]) < 4) break;
                    for (qsizetype b = i; b < k; ++b) code << QString();
                    i = k;
                    continue;
                }
                if (indentWidth(lines[i]) < 4) break;
                code << dropIndent(lines[i], 4);
                ++i;
            }
            spans.push_back({codeBlock(code.join(u'\n'), QString()), start, i});
            continue;
        }
        if (std::optional<Fence> f = fence(t)) {
            Lines code;
            ++i;
            while (i < n && !closesFence(lines[i], *f)) code << lines[i++];
            if (i < n) ++i;
            spans.push_back({codeBlock(code.join(u'\n'), f->info), start, i});
            continue;
        }
        if (isThematicBreak(t)) {
            spans.push_back({QJsonObject{{QStringLiteral("type"), QStringLiteral("horizontalRule")}}, start, ++i});
            continue;
        }
        if (const QRegularExpressionMatch m = t.startsWith(u'#') ? atx.match(t) : QRegularExpressionMatch(); m.hasMatch()) {
            const qint64 level = m.captured(0).count(u'#');
            QString text = t.mid(m.capturedEnd());
            text.remove(closingHashes);
            QJsonObject heading{{QStringLiteral("type"), QStringLiteral("heading")},
                                {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("level"), level}}}};
            const QJsonArray inlines = PageMarkdown::inlines(trimmed(text));
            if (!inlines.isEmpty()) heading.insert(QStringLiteral("content"), inlines);
            spans.push_back({heading, start, ++i});
            continue;
        }
        if (isTableStart(lines, i)) {
            const bool leadingPipe = t.startsWith(u'|');
            QList<QStringList> rows{tableCells(line)};
            QList<Align> aligns;
            for (const QString& cell : tableCells(lines[i + 1])) {
                const bool l = cell.startsWith(u':'), r = cell.endsWith(u':');
                aligns << (l && r ? Align::center : l ? Align::left : r ? Align::right : Align::none);
            }
            i += 2;
            while (i < n && isTableRow(lines[i], leadingPipe)) rows << tableCells(lines[i++]);
            spans.push_back({tableNode(rows, aligns), start, i});
            continue;
        }
        if (t.startsWith(u'>') && depth < PageMarkdown::maximumDepth) {
            Lines inner;
            while (i < n) {
                std::optional<QString> content = quoteLine(lines[i]);
                if (!content) break;
                inner << *content;
                ++i;
            }
            QJsonArray content = blockNodes(inner, depth + 1);
            if (content.isEmpty()) content.append(paragraph(QJsonArray()));
            spans.push_back({QJsonObject{{QStringLiteral("type"), QStringLiteral("blockquote")}, {QStringLiteral("content"), content}}, start, i});
            continue;
        }
        if (listMarker(line) && depth < PageMarkdown::maximumDepth) {
            const auto [list, stop] = parseList(lines, i, indentWidth(line), depth + 1);
            spans.push_back({list, start, stop});
            i = stop;
            continue;
        }
        Lines taken{line};
        qint64 setext = 0;
        ++i;
        while (i < n) {
            const QString next = trimmed(lines[i]);
            if ((next.startsWith(u'=') || next.startsWith(u'-')) && underline.match(next).hasMatch()) {
                setext = next.startsWith(u'=') ? 1 : 2;
                ++i;
                break;
            }
            if (endsParagraph(lines, i)) break;
            taken << lines[i++];
        }
        QString text;
        for (qsizetype k = 0; k + 1 < taken.size(); ++k) {
            const auto [piece, kind] = lineBreak(taken[k]);
            text += piece + (kind == Break::none ? u' ' : u'\n');
        }
        text += trimmed(taken.last());
        const QJsonArray inlines = PageMarkdown::inlines(text);
        if (setext) {
            QJsonObject heading{{QStringLiteral("type"), QStringLiteral("heading")},
                                {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("level"), setext}}}};
            if (!inlines.isEmpty()) heading.insert(QStringLiteral("content"), inlines);
            spans.push_back({heading, start, i});
        } else {
            spans.push_back({paragraph(inlines), start, i});
        }
    }
    return spans;
}

std::optional<std::pair<QJsonObject, qsizetype>> frontmatter(const Lines& lines)
{
    static const QRegularExpression key(QStringLiteral(R"(^[A-Za-z0-9_-]+\s*:)"));
    if (lines.size() < 3 || trimmed(lines[0]) != u"---" || !key.match(lines[1]).hasMatch()) return std::nullopt;
    for (qsizetype k = 2; k < lines.size(); ++k) {
        const QString t = trimmed(lines[k]);
        if (t == u"---" || t == u"...")
            return std::make_pair(codeBlock(lines.mid(1, k - 1).join(u'\n'), QStringLiteral("frontmatter")), k + 1);
    }
    return std::nullopt;
}

} // namespace

std::vector<Span> PageMarkdown::blocks(const QString& markdown)
{
    QString text = markdown;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const Lines lines = text.split(u'\n');
    std::vector<Span> spans;
    qsizetype offset = 0;
    if (auto front = frontmatter(lines)) {
        spans.push_back({front->first, 0, front->second});
        offset = front->second;
    }
    for (Span span : parseBlocks(lines.mid(offset), 0)) {
        span.first += offset;
        span.end += offset;
        spans.push_back(span);
    }
    return spans;
}

QJsonObject PageMarkdown::document(const QString& markdown)
{
    QJsonArray content;
    for (const Span& span : blocks(markdown)) content.append(span.node);
    if (content.isEmpty()) content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")}});
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("doc")}, {QStringLiteral("content"), content}};
}

} // namespace corbelia
