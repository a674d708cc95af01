/*
 * Turns an edited page, given as JSON, back into Markdown while reusing the original's own lines
 * for blocks that did not change. The constructor cuts the original into units, line ranges paired
 * with the Markdown their blocks render to, once by the parser's spans and once by blank-line
 * chunks. `markdown` renders the edited blocks and `assemble` matches them to those renders: a
 * unit matched in full is copied from the original lines, the rest is written from its render. The
 * first assembly re-parses the new joins; if one reads back differently, the chunk units are
 * assembled without that test.
 */
#include "viewers/MarkdownMerge.h"

#include "pages/document/PageJSON.h"
#include "pages/document/PageMarkdown.h"

#include <QHash>
#include <algorithm>

namespace corbelia {

namespace {

// Strips spaces and tabs only, so a line that holds some other kind of whitespace does not count
// as blank.
QString trimmedLine(const QString& line)
{
    qsizetype from = 0, to = line.size();
    while (from < to && (line.at(from) == u' ' || line.at(from) == u'\t')) ++from;
    while (to > from && (line.at(to - 1) == u' ' || line.at(to - 1) == u'\t')) --to;
    return line.mid(from, to - from);
}

bool blankLine(const QString& line)
{
    return trimmedLine(line).isEmpty();
}

QString joined(const QStringList& lines, int from, int to)
{
    return lines.mid(from, to - from).join(u'\n');
}

bool isList(const QJsonValue& block)
{
    const QString type = block.toObject().value(QStringLiteral("type")).toString();
    return type == u"bulletList" || type == u"orderedList" || type == u"taskList";
}

// The "content" of a node when it is an array of objects.
std::optional<QJsonArray> objectContent(const QJsonObject& node)
{
    const QJsonValue content = node.value(QStringLiteral("content"));
    if (!content.isArray()) return std::nullopt;
    const QJsonArray array = content.toArray();
    // One child that is not an object rejects the whole array, so callers may use `toObject` on
    // the children without losing any.
    for (const QJsonValue& child : array)
        if (!child.isObject()) return std::nullopt;
    return array;
}

// A half-open range of lines, `end` being the line after the last one.
struct Chunk {
    int first = 0;
    int end = 0;
};

// Cuts the lines at blank ones, except inside a code fence, where blank lines belong to the code
// and must not split it.
std::vector<Chunk> chunks(const QStringList& lines)
{
    std::vector<Chunk> found;
    int open = -1; // the first line of the chunk being read, -1 between chunks
    // The character and length of the fence that is open; a closing line needs the same character
    // and at least that length.
    std::optional<std::pair<QChar, qsizetype>> fence;
    const int count = int(lines.size());
    for (int i = 0; i < count; ++i) {
        const QString line = trimmedLine(lines.at(i));
        if (fence) {
            // The whole line must be fence characters: after an opening of three backticks, four
            // backticks close it but "```cpp" does not. A blank line is shorter than the fence, so
            // it falls through as content.
            if (line.size() >= fence->second &&
                std::all_of(line.begin(), line.end(), [&](QChar c) { return c == fence->first; }))
                fence.reset();
            continue;
        }
        if (line.isEmpty()) {
            if (open >= 0) found.push_back({open, i});
            open = -1;
            continue;
        }
        const QChar lead = line.at(0);
        if (lead == u'`' || lead == u'~') {
            qsizetype run = 0;
            while (run < line.size() && line.at(run) == lead) ++run;
            // Backticks followed by another backtick on the same line are inline code, as in
            // "```a```", and open no fence. A tilde fence has no such limit.
            if (run >= 3 && (lead == u'~' || !line.mid(run).contains(u'`'))) fence = std::make_pair(lead, run);
        }
        if (open < 0) open = i;
    }
    if (open >= 0) {
        // A fence left open runs to the end of the text and takes the blank lines there with it;
        // they are given back so that they count as the text's tail.
        int end = count;
        while (end > open + 1 && blankLine(lines.at(end - 1))) --end;
        found.push_back({open, end});
    }
    return found;
}

// Longest common subsequence of the middles; ties drop the old element first.
void pairByTable(const QStringList& old, const QStringList& fresh, int oldFrom, int freshFrom, int m, int n,
                 std::vector<int>& pairing)
{
    // Cell (i, j) holds how many elements the old list from i and the fresh list from j can share
    // in order. The extra row and column stay 0 as the base, which is why the loops run backwards.
    std::vector<int> table(size_t(m + 1) * size_t(n + 1), 0);
    auto at = [&](int i, int j) -> int& { return table[size_t(i) * size_t(n + 1) + size_t(j)]; };
    for (int i = m - 1; i >= 0; --i)
        for (int j = n - 1; j >= 0; --j)
            at(i, j) = old.at(oldFrom + i) == fresh.at(freshFrom + j) ? at(i + 1, j + 1) + 1
                                                                      : std::max(at(i + 1, j), at(i, j + 1));
    // Old [A, B] against fresh [B, A]: cells (1, 0) and (0, 1) are both 1, so the tie drops the
    // old A, B pairs with B, and the fresh A stays at -1.
    int i = 0, j = 0;
    while (i < m && j < n) {
        if (old.at(oldFrom + i) == fresh.at(freshFrom + j)) {
            pairing[size_t(freshFrom + j)] = oldFrom + i;
            ++i;
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            ++j;
        } else {
            ++i;
        }
    }
}

} // namespace

MarkdownMerge::MarkdownMerge(const QString& original)
    : m_original(original)
{
    // A single "\r\n" anywhere sets this, and `assemble` then writes its line ends that way.
    // Everything in between works on "\n" alone.
    m_crlf = original.contains(QStringLiteral("\r\n"));
    QString text = original;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A final newline also leaves an empty last element in the split: "a\n" becomes "a" and "".
    // `assemble` relies on that element to write the newline back.
    m_trailingNewline = text.endsWith(u'\n');
    m_lines = text.split(u'\n');
    m_runs = runs(m_lines);
    // The parser must see the same "\n"-only text that the lines were split from, because its
    // spans are used as indexes into them.
    m_units = units(m_lines, text);
}

// The result serves both as text to write and as the key blocks are matched by, so it is trimmed
// to make surrounding blank space irrelevant. It can be empty, and `assemble` skips such a block.
QString MarkdownMerge::render(const QJsonObject& node)
{
    return PageMarkdown::markdown(QJsonArray{node}).trimmed();
}

// A node without marks equals one with an empty list, but the same marks in a different order
// count as different.
bool MarkdownMerge::sameMarks(const QJsonObject& a, const QJsonObject& b)
{
    return a.value(QStringLiteral("marks")).toArray() == b.value(QStringLiteral("marks")).toArray();
}

namespace {

// A link written inside the text of another link gives its words two link
// marks. The page editor holds one link per character, the inner one, so
// the form it hands back has only that; an untouched block must compare
// equal to it to keep its bytes.
QJsonObject withOneLink(const QJsonObject& node)
{
    const QJsonArray marks = node.value(QStringLiteral("marks")).toArray();
    const auto isLink = [](const QJsonValue& mark) {
        return mark.toObject().value(QStringLiteral("type")).toString() == u"link";
    };
    if (std::count_if(marks.begin(), marks.end(), isLink) < 2) return node;
    QJsonArray kept;
    // The last link in the list is the one kept: [link A, bold, link B] becomes [bold, link B],
    // with the other marks in their order.
    qsizetype last = -1;
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (isLink(marks.at(i))) last = i;
    for (qsizetype i = 0; i < marks.size(); ++i)
        if (!isLink(marks.at(i)) || i == last) kept.append(marks.at(i));
    QJsonObject out = node;
    out.insert(QStringLiteral("marks"), kept);
    return out;
}

} // namespace

// Squeezes each run of white space to one space and drops it at the start of a line, before a hard
// break and at the end. A space is held back in `pending` until something follows it, because only
// then is it known whether it counts.
QJsonArray MarkdownMerge::normalisedInline(const QJsonArray& nodes)
{
    QJsonArray out;
    bool lineStart = true;
    std::optional<QJsonObject> pending;
    auto space = [](QJsonObject node) {
        node.insert(QStringLiteral("text"), QStringLiteral(" "));
        return node;
    };
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = withOneLink(value.toObject());
        const QString type = node.value(QStringLiteral("type")).toString();
        if (type == u"text") {
            const QJsonValue textValue = node.value(QStringLiteral("text"));
            const QString text = textValue.isString() ? textValue.toString() : QString();
            QString collected;
            for (const QChar c : text) {
                // The page editor holds the line and paragraph separators as
                // breaks of its own, so inside a text they count as spaces:
                // an untouched block that holds one then compares equal.
                if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator ||
                    c == QChar::ParagraphSeparator) {
                    // Only the first space of a run is remembered, so the run takes that node's
                    // marks even when it goes on into the next node.
                    if (lineStart || pending) continue;
                    pending = node;
                    continue;
                }
                if (pending) {
                    // With equal marks the space joins the text being collected. Otherwise it
                    // becomes a node of its own: bold "a " followed by plain "b" gives bold "a",
                    // bold " " and plain "b".
                    if (sameMarks(*pending, node)) collected += u' ';
                    else out.append(space(*pending));
                    pending.reset();
                }
                collected += c;
                lineStart = false;
            }
            if (!collected.isEmpty()) {
                QJsonObject copy = node;
                copy.insert(QStringLiteral("text"), collected);
                out.append(copy);
            }
        } else if (type == u"hardBreak") {
            out.append(node);
            // The held space is dropped here, and `lineStart` then swallows the ones after the
            // break.
            pending.reset();
            lineStart = true;
        } else {
            // Other inline nodes count as words, so a space in front of them is kept.
            if (pending) out.append(space(*pending));
            pending.reset();
            out.append(node);
            lineStart = false;
        }
    }
    // A space still pending at this point ends the block and is left out on purpose.
    return out;
}

QJsonObject MarkdownMerge::normalised(const QJsonObject& node)
{
    // Code keeps every space.
    if (node.value(QStringLiteral("type")).toString() == u"codeBlock") return node;
    const std::optional<QJsonArray> content = objectContent(node);
    if (!content) return node;
    QJsonObject out = node;
    // One text child is enough to treat the whole content as inline; otherwise the children are
    // taken as nodes and normalised one by one.
    const bool inlines = std::any_of(content->begin(), content->end(), [](const QJsonValue& child) {
        return child.toObject().value(QStringLiteral("type")).toString() == u"text";
    });
    if (inlines) {
        const QJsonArray children = normalisedInline(*content);
        if (children.isEmpty()) out.remove(QStringLiteral("content"));
        else out.insert(QStringLiteral("content"), children);
        return out;
    }
    QJsonArray children;
    for (const QJsonValue& child : *content) children.append(normalised(child.toObject()));
    out.insert(QStringLiteral("content"), children);
    return out;
}

// Gives the renders a piece of Markdown reads back as, one per top-level block; `assemble` uses it
// to test whether a join keeps its blocks apart.
QStringList MarkdownMerge::renders(const QString& text)
{
    QStringList out;
    const QJsonObject document = normalised(PageMarkdown::document(text));
    for (const QJsonValue& block : document.value(QStringLiteral("content")).toArray())
        out << render(block.toObject());
    return out;
}

bool MarkdownMerge::isBlank(int from, int to, const QStringList& lines)
{
    for (int i = from; i < to; ++i)
        if (!blankLine(lines.at(i))) return false;
    return true;
}

// Makes one unit with a single render for each block the parser reports, or falls back to `runs`
// when the spans do not account for the text.
std::vector<MarkdownMerge::Unit> MarkdownMerge::units(const QStringList& lines, const QString& text)
{
    std::vector<Unit> found;
    int previous = 0;
    const int count = int(lines.size());
    for (const PageMarkdown::Span& block : PageMarkdown::blocks(text)) {
        const int first = int(block.first), end = int(block.end);
        // Spans must be in order, not empty, inside the text and have only blank lines between
        // them. `assemble` copies just units and the gaps beside them, so a line with text outside
        // the units would be lost.
        if (first < previous || first >= end || end > count || !isBlank(previous, first, lines)) return runs(lines);
        found.push_back({first, end, {render(normalised(block.node))}});
        previous = end;
    }
    if (!isBlank(previous, count, lines)) return runs(lines);
    return found;
}

QJsonArray MarkdownMerge::chunkBlocks(int first, int end, const QStringList& lines)
{
    const QJsonObject document = normalised(PageMarkdown::document(joined(lines, first, end)));
    return document.value(QStringLiteral("content")).toArray();
}

// Makes units from the blank-line chunks. Such a unit can hold several renders: a heading with a
// paragraph directly below it is one chunk but two blocks.
std::vector<MarkdownMerge::Unit> MarkdownMerge::runs(const QStringList& lines)
{
    const std::vector<Chunk> pieces = chunks(lines);
    std::vector<Unit> out;
    for (size_t c = 0; c < pieces.size(); ++c) {
        const int first = pieces[c].first;
        int end = pieces[c].end;
        QJsonArray blocks = chunkBlocks(first, end, lines);
        // A list whose items stand apart continues across the blank line.
        while (c + 1 < pieces.size() && !blocks.isEmpty() && isList(blocks.last())) {
            const Chunk& next = pieces[c + 1];
            const QJsonArray together = chunkBlocks(first, next.end, lines);
            // Parsing both chunks together must give fewer blocks than parsing them apart. "- a",
            // a blank line and "- b" give 1 against 1 + 1, so they merge; with a paragraph as the
            // second chunk it is 2 against 2, and the list ends.
            if (together.size() >= blocks.size() + chunkBlocks(next.first, next.end, lines).size()) break;
            blocks = together;
            end = next.end;
            ++c;
        }
        Unit unit{first, end, {}};
        for (const QJsonValue& block : blocks) unit.renders << render(block.toObject());
        out.push_back(unit);
    }
    return out;
}

// Myers' greedy diff: finds the fewest removals and insertions that turn `a` into `b` and returns
// the index pairs left equal, in rising order, or none when more than `limit` are needed. For [1,
// 2, 3] and [1, 3] one step is enough and the pairs are (0, 0) and (2, 1).
std::optional<std::vector<std::pair<int, int>>> MarkdownMerge::editScript(const std::vector<int>& a,
                                                                          const std::vector<int>& b, int limit)
{
    const int n = int(a.size()), m = int(b.size());
    // `v` holds the furthest x reached on each diagonal k = x - y. The extra 1 leaves room for
    // reading k - 1 and k + 1 at the outermost diagonals.
    const int offset = limit + 1;
    std::vector<int> v(size_t(2 * offset + 1), 0);
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        // Copied before step d changes it, so entry d is the state after step d - 1, which the
        // walk back needs. This costs one copy of `v` per step, so memory grows with the square of
        // the limit.
        trace.push_back(v);
        for (int k = -d; k <= d; k += 2) {
            // Either steps down from k + 1, which inserts an element of `b` and keeps x, or right
            // from k - 1, which drops an element of `a`. The walk back must repeat this same
            // choice to find the path again.
            int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                        ? v[size_t(offset + k + 1)]
                        : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) return std::nullopt;
    // Walk back through the kept steps, collecting the diagonal runs.
    std::vector<std::pair<int, int>> pairs;
    int x = n, y = m;
    for (int d = found; d >= 0; --d) {
        const std::vector<int>& before = trace[size_t(d)];
        const int k = x - y;
        int previousK;
        if (d == 0) previousK = 0;
        else if (k == -d || (k != d && before[size_t(offset + k - 1)] < before[size_t(offset + k + 1)]))
            previousK = k + 1;
        else previousK = k - 1;
        const int startX = d == 0 ? 0 : before[size_t(offset + previousK)];
        const int startY = startX - previousK;
        // After the move of step d the snake begins at (midX, midY).
        const int midX = d == 0 ? 0 : (previousK == k + 1 ? startX : startX + 1);
        const int midY = midX - k;
        while (x > midX && y > midY) {
            --x;
            --y;
            pairs.emplace_back(x, y);
        }
        x = startX;
        y = startY;
    }
    // The pairs were collected from the end towards the start.
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

// Gives for each fresh element the index of its old partner, or -1. Partners rise in order and
// none is used twice. Old [A, B, C] and fresh [A, X, C] give [0, -1, 2].
std::vector<int> MarkdownMerge::match(const QStringList& old, const QStringList& fresh)
{
    std::vector<int> pairing(size_t(fresh.size()), -1);
    int prefix = 0;
    while (prefix < old.size() && prefix < fresh.size() && old.at(prefix) == fresh.at(prefix)) {
        pairing[size_t(prefix)] = prefix;
        ++prefix;
    }
    int oldEnd = int(old.size()), freshEnd = int(fresh.size());
    // Stopping at `prefix` keeps an element from being paired from both ends: old [A] and fresh
    // [A, A] give [0, -1].
    while (oldEnd > prefix && freshEnd > prefix && old.at(oldEnd - 1) == fresh.at(freshEnd - 1)) {
        --oldEnd;
        --freshEnd;
        pairing[size_t(freshEnd)] = oldEnd;
    }
    const int m = oldEnd - prefix, n = freshEnd - prefix;
    if (m == 0 || n == 0) return pairing;
    // The table needs a cell for each pair, so it is used only for middles of up to 400000 pairs.
    // The product is taken in 64 bits so that long lists cannot overflow it.
    if (qint64(m) * qint64(n) <= 400000) {
        pairByTable(old, fresh, prefix, prefix, m, n, pairing);
        return pairing;
    }
    // Both lists share this table, so equal strings get equal numbers and the diff compares
    // integers instead of whole blocks.
    QHash<QString, int> ids;
    auto idsOf = [&](const QStringList& list, int from, int count) {
        std::vector<int> out;
        out.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            const QString& key = list.at(from + i);
            auto it = ids.constFind(key);
            if (it == ids.constEnd()) it = ids.insert(key, int(ids.size()));
            out.push_back(*it);
        }
        return out;
    };
    const std::vector<int> a = idsOf(old, prefix, m), b = idsOf(fresh, prefix, n);
    if (const auto pairs = editScript(a, b, std::min(1000, m + n))) {
        for (const auto& [i, j] : *pairs)
            if (i < m && j < n && a[size_t(i)] == b[size_t(j)]) pairing[size_t(prefix + j)] = prefix + i;
        return pairing;
    }
    // With more than 1000 edits only elements at the same place in both middles are paired; the
    // others count as changed.
    for (int k = 0; k < std::min(m, n); ++k)
        if (old.at(prefix + k) == fresh.at(prefix + k)) pairing[size_t(prefix + k)] = prefix + k;
    return pairing;
}

// `raw` holds the renders that are matched and written, `expected` what each should read back as.
// With `checked`, none is returned as soon as a join fails its test; without it there is always a
// result.
std::optional<QString> MarkdownMerge::assemble(const QStringList& raw, const QStringList& expected,
                                               const std::vector<Unit>& units, bool checked) const
{
    // The units' renders are laid end to end for matching. Units with two renders and one give
    // `unitFirst` [0, 2] and `flatUnit` [0, 0, 1].
    QStringList flat;
    std::vector<int> unitFirst, flatUnit;
    for (size_t u = 0; u < units.size(); ++u) {
        unitFirst.push_back(int(flat.size()));
        for (const QString& render : units[u].renders) {
            flat << render;
            flatUnit.push_back(int(u));
        }
    }
    const std::vector<int> pairing = match(flat, raw);
    // A unit counts as touched once any of its renders has found a partner, even if it is not
    // copied in the end.
    std::vector<bool> touched(units.size(), false);
    for (const int f : pairing)
        if (f >= 0) touched[size_t(flatUnit[size_t(f)])] = true;

    struct Piece {
        QString text;
        QStringList expected;
        int unit = -1; // an original piece's unit
    };
    const int count = int(raw.size());
    QString out;
    int lastPlace = -1;
    int written = 0;
    std::optional<Piece> previous;
    bool firstOriginalOfFirst = false;
    for (int i = 0; i < count;) {
        Piece piece;
        const int f = pairing[size_t(i)];
        bool original = false;
        if (f >= 0) {
            const int u = flatUnit[size_t(f)];
            const int renderCount = int(units[size_t(u)].renders.size());
            // A unit is copied only if all its renders are there, in a row, starting with its
            // first. If a heading and paragraph share a unit and the paragraph was edited, both
            // are written from `raw`.
            if (unitFirst[size_t(u)] == f) {
                original = true;
                for (int k = 0; k < renderCount; ++k)
                    if (i + k >= count || pairing[size_t(i + k)] != f + k) original = false;
            }
            if (original) {
                piece = {joined(m_lines, units[size_t(u)].start, units[size_t(u)].end), units[size_t(u)].renders, u};
                i += renderCount;
            }
        }
        if (!original) {
            piece = {raw.at(i), {expected.at(i)}, -1};
            ++i;
        }
        if (piece.text.isEmpty()) continue;
        std::optional<int> place;
        // A rewritten block takes the place of the next unit if nothing matched that unit, and so
        // inherits the gaps around it. If B in A, B, C is edited, it gets place 1 and keeps the
        // blank lines B had on both sides.
        if (piece.unit >= 0) place = piece.unit;
        else if (lastPlace + 1 < int(units.size()) && !touched[size_t(lastPlace + 1)]) place = lastPlace + 1;

        if (written == 0) {
            // Blank lines above the first unit are kept only while something still stands in its
            // place.
            if (place == 0 && units[0].start != 0) out += joined(m_lines, 0, units[0].start) + u'\n';
            out += piece.text;
            firstOriginalOfFirst = piece.unit == 0;
        } else {
            QString separator = QStringLiteral("\n\n");
            // The original gap is reused only between neighbouring places. Two blank lines there
            // give "\n" plus one "\n" for each, three in all; after a removal or insertion the
            // plain blank line stays.
            if (place && *place > 0 && lastPlace == *place - 1) {
                separator = QStringLiteral("\n");
                for (int line = units[size_t(*place - 1)].end; line < units[size_t(*place)].start; ++line)
                    separator += m_lines.at(line) + u'\n';
            }
            const bool adjacentOriginals = previous->unit >= 0 && piece.unit == previous->unit + 1;
            // Neighbouring units copied with their own gap read as they did before and need no
            // test. The exception is a pair that now opens the document without having done so in
            // the original.
            const bool skip = adjacentOriginals && (written != 1 || firstOriginalOfFirst);
            if (checked && !skip) {
                const QString prefix = written == 1 ? QString() : QStringLiteral("x\n\n");
                const QStringList wanted = previous->expected + piece.expected;
                auto passes = [&](const QString& gap) {
                    QStringList got = renders(prefix + previous->text + gap + piece.text);
                    if (!prefix.isEmpty() && !got.isEmpty()) got.removeFirst();
                    return got == wanted;
                };
                if (!passes(separator)) {
                    // Blocks that touched without a blank line may run together after an edit: a
                    // heading turned into a paragraph would swallow the text below it. A blank
                    // line is tried before giving up.
                    if (separator == u"\n" && passes(QStringLiteral("\n\n"))) separator = QStringLiteral("\n\n");
                    else return std::nullopt;
                }
            }
            out += separator + piece.text;
        }
        if (place) lastPlace = *place;
        ++written;
        previous = piece;
    }
    // A lone piece never went through the test of a pair, so it is tested by itself here.
    if (checked && written == 1 && !firstOriginalOfFirst && renders(out) != previous->expected) return std::nullopt;
    // The lines after the last unit, including the empty one a final newline leaves, come back
    // only if the output ends in that unit's place. Otherwise just the final newline is restored.
    if (!units.empty() && lastPlace == int(units.size()) - 1 && units.back().end < m_lines.size())
        out += u'\n' + joined(m_lines, units.back().end, int(m_lines.size()));
    else if (m_trailingNewline)
        out += u'\n';
    if (m_crlf) out.replace(u'\n', QStringLiteral("\r\n"));
    return out;
}

// Returns the original unchanged when the JSON cannot be parsed.
QString MarkdownMerge::markdown(const QString& json) const
{
    const std::optional<QJsonObject> document = PageJSON::parseObject(json);
    if (!document) return m_original;
    const std::optional<QJsonArray> blocks = objectContent(*document);
    QStringList raw, expected;
    if (blocks)
        for (const QJsonValue& block : *blocks) {
            raw << render(block.toObject());
            expected << render(normalised(block.toObject()));
        }
    // A file without blocks, such as one of blank lines only, keeps its text as long as the page
    // is still empty. A page emptied by the user has units and goes on to `assemble`.
    if (m_units.empty() && std::all_of(raw.begin(), raw.end(), [](const QString& r) { return r.isEmpty(); }))
        return m_original;
    if (std::optional<QString> merged = assemble(raw, expected, m_units, true)) return *merged;
    return assemble(raw, expected, m_runs, false).value_or(m_original);
}

} // namespace corbelia
