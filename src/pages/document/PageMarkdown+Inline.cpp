#include "pages/document/PageMarkdown.h"

#include "pages/document/JSONShape.h"
#include "pages/document/MarkdownNode.h"
#include "platform/ByteWriter.h"
#include "platform/JSONWriter.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>

namespace corbelia {

namespace {

using Chars = QStringView;
using Inline = PageMarkdown::Inline;
using Inlines = PageMarkdown::Inlines;
using Mark = PageMarkdown::Mark;
using MarkType = PageMarkdown::MarkType;

// The marks that emphasis gives, at most one of each, in the order given;
// held in place, as every piece and every group of pieces has one.
class MarkList {
public:
    void add(MarkType mark)
    {
        if (!contains(mark)) m_items[m_size++] = mark;
    }
    bool contains(MarkType mark) const { return std::find(begin(), end(), mark) != end(); }
    const MarkType* begin() const { return m_items.data(); }
    const MarkType* end() const { return m_items.data() + m_size; }

private:
    std::array<MarkType, 6> m_items{};
    unsigned char m_size = 0;
};

// A run of the scanned nodes, or a run of delimiters waiting to pair. Pieces
// are small and hold no storage of their own: a paragraph's pieces fit in
// one block the allocator keeps at hand.
struct Piece {
    // Nodes: the range in the scan's list of nodes. Delimiters: where the
    // run is written in the text.
    qsizetype first = 0;
    qsizetype end = 0;
    char16_t delimiter = 0;
    int count = 0;
    int length = 0;
    bool open = false;
    bool close = false;
    MarkList marks;
};

bool isAsciiPunctuation(QChar qc)
{
    const char16_t c = qc.unicode();
    return c > 32 && c < 127 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

bool isWhite(std::optional<char32_t> c)
{
    return !c || QChar::isSpace(*c);
}

bool isPunctuation(std::optional<char32_t> c)
{
    return c && (QChar::isPunct(*c) || QChar::isSymbol(*c));
}

// The code point that starts at `at`.
char32_t pointAt(const Chars& chars, qsizetype at)
{
    if (at + 1 < chars.size() && chars[at].isHighSurrogate() && chars[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(chars[at], chars[at + 1]);
    return chars[at].unicode();
}

bool isSpecial(QChar c)
{
    switch (c.unicode()) {
    case u'\\': case u'\n': case u'`': case u'<': case u'[': case u'*': case u'_': case u'~': return true;
    default: return false;
    }
}

Inline textNode(const QString& text, std::vector<Mark> marks = {})
{
    return Inline{Inline::Kind::text, text, QString(), std::move(marks)};
}

qsizetype runLength(const Chars& chars, qsizetype at)
{
    qsizetype n = 0;
    while (at + n < chars.size() && chars[at + n] == chars[at]) ++n;
    return n;
}

// What the scanner asks of its text again and again, each answered from
// facts gathered once, so that no question walks the rest of the text each
// time it is asked: a run of "[" or of unclosed backticks stays linear.
class Scan {
public:
    explicit Scan(Chars chars)
        : m_chars(chars)
    {
    }

    // The start of the next run of exactly `count` backticks from `from`,
    // or -1. `from` always lies just after a run, so every run met is whole.
    qsizetype closingBackticks(qsizetype from, qsizetype count)
    {
        if (!m_runsRead) readBacktickRuns();
        const auto it = std::lower_bound(m_runs.begin(), m_runs.end(), std::make_pair(count, from));
        return it == m_runs.end() || it->first != count ? -1 : it->second;
    }

    // The "]" that closes a "[" standing just before `from`, or -1 when a
    // line feed or the end of the text comes first. Brackets nest; a
    // backslash skips the character after it; a code span is skipped whole.
    // Every position walked shares the answer of the bracket it lies in, so
    // each position is walked once for all the brackets of the text.
    qsizetype closingBracket(qsizetype from)
    {
        const qsizetype n = m_chars.size();
        if (m_brackets.empty()) m_brackets.assign(static_cast<size_t>(n) + 1, unknown);
        std::vector<qsizetype> trail;
        std::vector<size_t> frames{0};
        qsizetype pos = from;
        while (true) {
            qsizetype result = -1;
            while (true) {
                if (pos >= n) break;
                const qsizetype known = m_brackets[static_cast<size_t>(pos)];
                if (known != unknown) {
                    result = known;
                    break;
                }
                trail.push_back(pos);
                const QChar c = m_chars[pos];
                if (c == u'\\') {
                    pos += 2;
                } else if (c == u'`') {
                    const qsizetype m = runLength(m_chars, pos);
                    const qsizetype close = closingBackticks(pos + m, m);
                    pos = close >= 0 ? close + m : pos + m;
                } else if (c == u'\n') {
                    break;
                } else if (c == u']') {
                    result = pos;
                    break;
                } else if (c == u'[') {
                    frames.push_back(trail.size());
                    ++pos;
                } else {
                    ++pos;
                }
            }
            // A bracket left open leaves every bracket around it open too.
            const size_t settled = result < 0 ? 0 : frames.back();
            for (size_t k = settled; k < trail.size(); ++k) m_brackets[static_cast<size_t>(trail[k])] = result;
            if (result < 0 || frames.size() == 1) return result;
            trail.resize(frames.back());
            frames.pop_back();
            pos = result + 1;
        }
    }

    // The parts of a link after its "(", each found from lists of places
    // gathered in one pass, so that a text of many "[a](b" that never close
    // costs one pass and not one per "[". Escapes are a backslash before any
    // character, paired from the start of each run of backslashes; every
    // scan below starts just after a character that is no backslash.

    // A pointed destination from `from` (just after "<"): the ">" that ends
    // it, or -1 when a line feed or the end of the text comes first.
    qsizetype pointedEnd(qsizetype from)
    {
        readLinkPlaces();
        const qsizetype close = nextIn(m_unescaped[0], from);
        const qsizetype feed = nextIn(m_feeds, from);
        if (close < 0 || (feed >= 0 && feed < close)) return -1;
        return close;
    }

    // A bare destination from `from`: where it ends, at the first white
    // space or at a ")" that closes no "(" opened inside it; the text's end
    // when neither comes.
    qsizetype bareEnd(qsizetype from)
    {
        readLinkPlaces();
        qsizetype end = nextIn(m_spaces, from);
        if (end < 0) end = m_chars.size();
        const auto first = std::lower_bound(m_parens.begin(), m_parens.end(), from);
        const size_t t = static_cast<size_t>(first - m_parens.begin());
        const qsizetype lower = m_nextLower[t];
        if (lower >= 0) end = std::min(end, m_parens[static_cast<size_t>(lower) - 1]);
        return end;
    }

    // The unescaped `closer` (a double quote, an apostrophe or ")") that
    // ends a title begun just before `from`, or -1.
    qsizetype titleEnd(QChar closer, qsizetype from)
    {
        readLinkPlaces();
        const int which = closer == u'"' ? 1 : closer == u'\'' ? 2 : 3;
        return nextIn(m_unescaped[which], from);
    }

    // The first code point of the character (grapheme cluster) that ends
    // just before `at`.
    char32_t pointBefore(qsizetype at)
    {
        const QChar last = m_chars[at - 1];
        // No ASCII character extends the one before it.
        if (last.unicode() < 0x80) return last.unicode();
        if (!m_clusters) m_clusters = std::make_unique<QTextBoundaryFinder>(QTextBoundaryFinder::Grapheme, m_chars);
        m_clusters->setPosition(at);
        const qsizetype start = m_clusters->toPreviousBoundary();
        return pointAt(m_chars, start < 0 ? at - 1 : start);
    }

private:
    static constexpr qsizetype unknown = -2;

    void readBacktickRuns()
    {
        m_runsRead = true;
        for (qsizetype i = 0; i < m_chars.size();) {
            if (m_chars[i] != u'`') {
                ++i;
                continue;
            }
            const qsizetype n = runLength(m_chars, i);
            m_runs.emplace_back(n, i);
            i += n;
        }
        std::sort(m_runs.begin(), m_runs.end());
    }

    static qsizetype nextIn(const std::vector<qsizetype>& places, qsizetype from)
    {
        const auto it = std::lower_bound(places.begin(), places.end(), from);
        return it == places.end() ? -1 : *it;
    }

    void readLinkPlaces()
    {
        if (m_placesRead) return;
        m_placesRead = true;
        std::vector<int> balance{0}; // before each paren, then after the last
        bool escaped = false;
        for (qsizetype i = 0; i < m_chars.size(); ++i) {
            const QChar c = m_chars[i];
            if (c == u'\n') m_feeds.push_back(i);
            if (c.isSpace()) m_spaces.push_back(i);
            if (!escaped) {
                if (c == u'>') m_unescaped[0].push_back(i);
                else if (c == u'"') m_unescaped[1].push_back(i);
                else if (c == u'\'') m_unescaped[2].push_back(i);
                else if (c == u')') m_unescaped[3].push_back(i);
                if (c == u'(' || c == u')') {
                    m_parens.push_back(i);
                    balance.push_back(balance.back() + (c == u'(' ? 1 : -1));
                }
            }
            escaped = !escaped && c == u'\\';
        }
        // For each paren, the first later place where the balance falls
        // below the balance before it: the ")" just before that place closes
        // what opened at the paren.
        m_nextLower.assign(balance.size(), -1);
        std::vector<size_t> waiting;
        for (size_t t = 0; t < balance.size(); ++t) {
            while (!waiting.empty() && balance[t] < balance[waiting.back()]) {
                m_nextLower[waiting.back()] = static_cast<qsizetype>(t);
                waiting.pop_back();
            }
            waiting.push_back(t);
        }
    }

    const Chars m_chars;
    bool m_placesRead = false;
    std::vector<qsizetype> m_feeds, m_spaces, m_parens;
    std::vector<qsizetype> m_unescaped[4]; // ">", double quote, apostrophe, ")"
    std::vector<qsizetype> m_nextLower;
    bool m_runsRead = false;
    std::vector<std::pair<qsizetype, qsizetype>> m_runs; // length and start, in that order
    std::vector<qsizetype> m_brackets;
    std::unique_ptr<QTextBoundaryFinder> m_clusters;
};

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1].unicode())) continue;
        out += text[i];
    }
    return out;
}

Inlines parseInlines(QStringView text, int depth);

struct Link {
    Inlines nodes;
    qsizetype end = 0;
};

std::optional<Link> readLink(Chars chars, qsizetype at, int depth, Scan& scan)
{
    const qsizetype n = chars.size();
    const qsizetype j = scan.closingBracket(at + 1);
    if (j < 0) return std::nullopt;
    qsizetype k = j + 1;
    if (k >= n || chars[k] != u'(') return std::nullopt;
    ++k;
    while (k < n && chars[k] == u' ') ++k;
    // The destination's characters, with a backslash before ASCII
    // punctuation dropped; read only once the whole link is known.
    qsizetype from = k, to = k;
    if (k < n && chars[k] == u'<') {
        from = k + 1;
        to = scan.pointedEnd(from);
        if (to < 0) return std::nullopt;
        k = to + 1;
    } else {
        to = scan.bareEnd(k);
        k = to;
    }
    while (k < n && chars[k] == u' ') ++k;
    if (k < n && (chars[k] == u'"' || chars[k] == u'\'' || chars[k] == u'(')) {
        const qsizetype close = scan.titleEnd(chars[k] == u'(' ? QChar(u')') : chars[k], k + 1);
        if (close < 0) return std::nullopt;
        k = close + 1;
        while (k < n && chars[k] == u' ') ++k;
    }
    if (k >= n || chars[k] != u')') return std::nullopt;
    QString destination;
    destination.reserve(to - from);
    for (qsizetype d = from; d < to; ++d) {
        if (chars[d] == u'\\' && d + 1 < to && isAsciiPunctuation(chars[d + 1])) ++d;
        destination += chars[d];
    }
    const QStringView text = chars.sliced(at + 1, j - at - 1);
    Link link;
    link.end = k + 1;
    if (destination.startsWith(u"node:")) {
        QString id = destination.mid(5);
        const qsizetype question = id.indexOf(u'?');
        if (question >= 0) id.truncate(question);
        QString label = unescape(text);
        if (label.startsWith(u'@')) label.remove(0, 1);
        link.nodes.push_back(Inline{Inline::Kind::mention, label, id, {}});
        return link;
    }
    if (depth >= PageMarkdown::maximumDepth) return std::nullopt;
    link.nodes = parseInlines(text, depth + 1);
    for (Inline& node : link.nodes)
        if (node.kind == Inline::Kind::text) node.marks.insert(node.marks.begin(), Mark{MarkType::link, destination});
    return link;
}

// Pairs closers with openers, nearest opener first. Openers still able to
// pair wait on a stack; a pair drops every opener between its ends, and a
// closer that found no opener remembers how far down it looked, so later
// closers of the same kind stop there. Every pair gives its mark to whatever
// lies between its ends; since a later pair either encloses an earlier one
// or lies apart from it, what lies between is a list of units (single pieces,
// or groups sealed by earlier pairs) that the pair's mark is given to before
// they become one group. Each piece's marks are then read down its chain of
// groups, innermost first: linear in the pieces however deep the pairs nest.
void resolveEmphasis(std::vector<Piece>& pieces)
{
    const size_t count = pieces.size();
    struct Unit {
        MarkList marks;
        size_t end = 0;              // one past the unit's last piece
        std::optional<size_t> group;  // the group that sealed it
    };
    std::vector<Unit> units;
    units.reserve(2 * count); // groups join the pieces' units
    units.resize(count);
    std::vector<size_t> unitAt(count); // the unit that starts at a piece, while it is outermost
    for (size_t k = 0; k < count; ++k) {
        units[k].end = k + 1;
        unitAt[k] = k;
    }

    std::vector<size_t> openers, inside;
    // Per kind of closer: how far down no opener waits. A kind is the
    // delimiter, and for "*" and "_" whether it opens too and its length
    // modulo 3, the facts the pairing rule reads.
    std::array<size_t, 32> bottoms{};
    const auto kind = [](const Piece& closer) {
        const size_t delimiter = closer.delimiter == u'*' ? 0 : closer.delimiter == u'_' ? 1 : closer.delimiter == u'~' ? 2 : 3;
        if (delimiter < 2) return delimiter * 8 + (closer.open ? 4 : 0) + static_cast<size_t>(closer.length % 3);
        return delimiter * 8;
    };
    for (size_t i = 0; i < count; ++i) {
        Piece& closer = pieces[i];
        if (!closer.delimiter) continue;
        if (closer.close) {
            while (closer.count >= 1) {
                if (closer.delimiter == u'~' && closer.count < 2) break;
                const size_t key = kind(closer);
                const size_t bottom = bottoms[key];
                std::optional<size_t> found;
                for (size_t s = openers.size(); s-- > 0;) {
                    const size_t j = openers[s];
                    if (j < bottom) break;
                    const Piece& c = pieces[j];
                    if (c.delimiter != closer.delimiter) continue;
                    if (c.delimiter == u'*' || c.delimiter == u'_') {
                        if ((c.close || closer.open) && (c.length + closer.length) % 3 == 0 &&
                            !(c.length % 3 == 0 && closer.length % 3 == 0))
                            continue;
                    } else if (c.delimiter == u'~') {
                        if (c.count < 2) continue;
                    }
                    found = s;
                    break;
                }
                if (!found) {
                    bottoms[key] = i;
                    break;
                }
                const size_t o = openers[*found];
                Piece& opener = pieces[o];
                MarkType mark = MarkType::italic;
                int used = 1;
                if (closer.delimiter == u'u') mark = MarkType::underline;
                else if (closer.delimiter == u'~') mark = MarkType::strike, used = 2;
                else if (opener.count >= 2 && closer.count >= 2) mark = MarkType::bold, used = 2;
                // Openers between the two ends can pair no more.
                openers.resize(*found + 1);
                if (o + 1 < i) {
                    inside.clear();
                    for (size_t k = o + 1; k < i; k = units[unitAt[k]].end) inside.push_back(unitAt[k]);
                    for (const size_t u : inside) units[u].marks.add(mark);
                    if (inside.size() > 1) {
                        Unit group;
                        group.end = i;
                        units.push_back(group);
                        const size_t g = units.size() - 1;
                        for (const size_t u : inside) units[u].group = g;
                        unitAt[o + 1] = g;
                    }
                }
                opener.count -= used;
                closer.count -= used;
                if (opener.count == 0) openers.pop_back();
            }
        }
        if (closer.open && closer.count > 0) openers.push_back(i);
    }

    // Groups are made after the units they seal, so from the last made down
    // each group's whole list is known before its members ask for it.
    std::vector<MarkList> whole(units.size());
    for (size_t u = units.size(); u-- > 0;) {
        whole[u] = units[u].marks;
        if (units[u].group)
            for (const MarkType mark : whole[*units[u].group]) whole[u].add(mark);
    }
    for (size_t k = 0; k < count; ++k) pieces[k].marks = whole[k];
}

void emit(Inline node, const MarkList& marks, Inlines& into)
{
    if (node.kind != Inline::Kind::text) {
        into.push_back(std::move(node));
        return;
    }
    for (const MarkType name : marks) {
        const bool carried = std::any_of(node.marks.begin(), node.marks.end(), [&](const Mark& m) { return m.type == name; });
        if (!carried) node.marks.push_back(Mark{name, QString()});
    }
    if (!into.empty() && into.back().kind == Inline::Kind::text && into.back().marks == node.marks) {
        into.back().text += node.text;
        return;
    }
    into.push_back(std::move(node));
}

Inlines parseInlines(QStringView text, int depth)
{
    const Chars chars = text;
    const qsizetype n = chars.size();
    Inlines nodes; // what the node pieces hold, in order
    // Text with nothing to read in it, as most cells and list items are, is
    // one node as it stands.
    if (std::none_of(chars.begin(), chars.end(), isSpecial)) {
        if (n > 0) nodes.push_back(textNode(chars.toString()));
        return nodes;
    }
    Scan scan(chars);
    std::vector<Piece> pieces;
    // Room for a sentence's few marks and code spans at once, rather than
    // growing a step at a time; and below the size from which the allocator
    // sweeps its caches of small blocks on every request, which done once a
    // paragraph took a tenth of the import.
    pieces.reserve(16);
    nodes.reserve(8);
    const auto nodePiece = [&](Inline node) {
        Piece p;
        p.first = static_cast<qsizetype>(nodes.size());
        nodes.push_back(std::move(node));
        p.end = p.first + 1;
        pieces.push_back(p);
    };
    QString pending;
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        nodePiece(textNode(std::exchange(pending, QString())));
    };
    const Inline hardBreak{Inline::Kind::hardBreak, QString(), QString(), {}};
    qsizetype i = 0;
    while (i < n) {
        const QChar c = chars[i];
        if (c == u'\\') {
            if (i + 1 < n && isAsciiPunctuation(chars[i + 1])) {
                pending += chars[i + 1];
                i += 2;
            } else {
                pending += u'\\';
                ++i;
            }
        } else if (c == u'\n') {
            flush();
            nodePiece(hardBreak);
            ++i;
        } else if (c == u'`') {
            const qsizetype run = runLength(chars, i);
            const qsizetype close = scan.closingBackticks(i + run, run);
            if (close < 0) {
                pending += QString(run, u'`');
                i += run;
                continue;
            }
            QString content = chars.sliced(i + run, close - i - run).toString();
            content.replace(u'\n', u' ');
            if (content.size() >= 2 && content.startsWith(u' ') && content.endsWith(u' ') &&
                content.count(u' ') != content.size())
                content = content.mid(1, content.size() - 2);
            if (!content.isEmpty()) {
                flush();
                nodePiece(textNode(content, {Mark{MarkType::code, QString()}}));
            }
            i = close + run;
        } else if (c == u'<') {
            const QStringView rest = chars.sliced(i);
            qsizetype taken = 0;
            for (const char* tag : {"<br />", "<br/>", "<br>", "<u>", "</u>"}) {
                if (rest.startsWith(QLatin1String(tag), Qt::CaseInsensitive)) {
                    taken = static_cast<qsizetype>(strlen(tag));
                    break;
                }
            }
            if (!taken) {
                pending += u'<';
                ++i;
                continue;
            }
            flush();
            const QStringView written = chars.sliced(i, taken);
            if (written.startsWith(u"<br", Qt::CaseInsensitive)) {
                nodePiece(hardBreak);
            } else {
                Piece p;
                p.delimiter = u'u';
                p.count = p.length = 1;
                p.open = written.compare(u"<u>", Qt::CaseInsensitive) == 0;
                p.close = !p.open;
                p.first = i;
                p.end = i + taken;
                pieces.push_back(p);
            }
            i += taken;
        } else if (c == u'[') {
            if (std::optional<Link> link = readLink(chars, i, depth, scan)) {
                flush();
                Piece p;
                p.first = static_cast<qsizetype>(nodes.size());
                for (Inline& node : link->nodes) nodes.push_back(std::move(node));
                p.end = static_cast<qsizetype>(nodes.size());
                pieces.push_back(p);
                i = link->end;
            } else {
                pending += u'[';
                ++i;
            }
        } else if (c == u'*' || c == u'_' || c == u'~') {
            const qsizetype run = runLength(chars, i);
            const std::optional<char32_t> p = i > 0 ? std::optional<char32_t>(scan.pointBefore(i)) : std::nullopt;
            const std::optional<char32_t> q = i + run < n ? std::optional<char32_t>(pointAt(chars, i + run)) : std::nullopt;
            const bool left = q && !isWhite(q) && (!isPunctuation(q) || isWhite(p) || isPunctuation(p));
            const bool right = p && !isWhite(p) && (!isPunctuation(p) || isWhite(q) || isPunctuation(q));
            flush();
            Piece piece;
            piece.delimiter = c.unicode();
            piece.count = piece.length = static_cast<int>(run);
            if (c == u'_') {
                piece.open = left && (!right || isPunctuation(p));
                piece.close = right && (!left || isPunctuation(q));
            } else {
                piece.open = left;
                piece.close = right;
            }
            piece.first = i;
            piece.end = i + run;
            pieces.push_back(piece);
            i += run;
        } else {
            qsizetype j = i + 1;
            while (j < n && !isSpecial(chars[j])) ++j;
            pending += chars.sliced(i, j - i);
            i = j;
        }
    }
    flush();
    if (std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.delimiter != 0; })) resolveEmphasis(pieces);
    Inlines out;
    out.reserve(nodes.size());
    for (const Piece& piece : pieces) {
        if (piece.delimiter) {
            if (piece.count == 0) continue;
            const QString t = piece.delimiter == u'u' ? chars.sliced(piece.first, piece.end - piece.first).toString()
                                                      : QString(piece.count, QChar(piece.delimiter));
            emit(textNode(t), piece.marks, out);
        } else {
            for (qsizetype k = piece.first; k < piece.end; ++k) emit(std::move(nodes[static_cast<size_t>(k)]), piece.marks, out);
        }
    }
    return out;
}

QJsonObject markJSON(const Mark& mark)
{
    static const QJsonObject named[] = {
        {}, // links carry their address
        QJsonObject{{QStringLiteral("type"), QStringLiteral("code")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("bold")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("italic")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("strike")}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("underline")}},
    };
    if (mark.type != MarkType::link) return named[static_cast<int>(mark.type)];
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("link")},
                       {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("href"), mark.href}}}};
}

// The shape of a text node with the given marks and an empty text. Marks
// without a link recur through a document in few combinations, so their
// shapes are made once a thread and shared: a node then costs one copy and
// one value put in, its marks array shared and not built again.
const JSONShape& textShape(const std::vector<Mark>& marks)
{
    static const JSONShape plain(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QString()}},
                                 QLatin1String("text"));
    if (marks.empty()) return plain;
    // Each mark in three bits, in order: at most five marks without a link.
    unsigned key = 0;
    for (const Mark& mark : marks) {
        if (mark.type == MarkType::link) return plain;
        key = key << 3 | static_cast<unsigned>(mark.type);
    }
    thread_local std::unordered_map<unsigned, JSONShape> shapes;
    auto it = shapes.find(key);
    if (it == shapes.end()) {
        QJsonArray array;
        for (const Mark& mark : marks) array.append(markJSON(mark));
        const QJsonObject shape{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QString()},
                                {QStringLiteral("marks"), array}};
        it = shapes.emplace(key, JSONShape(shape, QLatin1String("text"))).first;
    }
    return it->second;
}

QJsonObject inlineJSON(const Inline& node)
{
    switch (node.kind) {
    case Inline::Kind::hardBreak: {
        static const QJsonObject hardBreak{{QStringLiteral("type"), QStringLiteral("hardBreak")}};
        return hardBreak;
    }
    case Inline::Kind::mention:
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("mention")},
                           {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("id"), node.id}, {QStringLiteral("label"), node.text}}}};
    case Inline::Kind::text: break;
    }
    const JSONShape& shape = textShape(node.marks);
    QJsonObject text = shape.with(node.text);
    if (!node.marks.empty() && !shape.object().contains(QLatin1String("marks"))) {
        QJsonArray marks;
        for (const Mark& mark : node.marks) marks.append(markJSON(mark));
        text.insert(QLatin1String("marks"), marks);
    }
    return text;
}

// The same nodes as text, keys in the order a QJsonObject keeps them.
void appendMarkJSON(ByteWriter& out, const Mark& mark)
{
    static const char* const named[] = {"",
                                        "{\"type\":\"code\"}",
                                        "{\"type\":\"bold\"}",
                                        "{\"type\":\"italic\"}",
                                        "{\"type\":\"strike\"}",
                                        "{\"type\":\"underline\"}"};
    if (mark.type != MarkType::link) {
        out.put(named[static_cast<int>(mark.type)]);
        return;
    }
    out.put("{\"attrs\":{\"href\":");
    JSONWriter::appendString(out, mark.href);
    out.put("},\"type\":\"link\"}");
}

void appendInlineJSON(ByteWriter& out, const Inline& node)
{
    switch (node.kind) {
    case Inline::Kind::hardBreak: out.put("{\"type\":\"hardBreak\"}"); return;
    case Inline::Kind::mention:
        out.put("{\"attrs\":{\"id\":");
        JSONWriter::appendString(out, node.id);
        out.put(",\"label\":");
        JSONWriter::appendString(out, node.text);
        out.put("},\"type\":\"mention\"}");
        return;
    case Inline::Kind::text: break;
    }
    out.put('{');
    if (!node.marks.empty()) {
        out.put("\"marks\":[");
        for (size_t i = 0; i < node.marks.size(); ++i) {
            if (i) out.put(',');
            appendMarkJSON(out, node.marks[i]);
        }
        out.put("],");
    }
    out.put("\"text\":");
    JSONWriter::appendString(out, node.text);
    out.put(",\"type\":\"text\"}");
}

} // namespace

void appendInlinesJSON(ByteWriter& out, const PageMarkdown::Inlines& nodes)
{
    out.put('[');
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i) out.put(',');
        appendInlineJSON(out, nodes[i]);
    }
    out.put(']');
}

PageMarkdown::Inlines PageMarkdown::inlineNodes(QStringView text)
{
    return parseInlines(text, 0);
}

QJsonArray PageMarkdown::json(const Inlines& nodes)
{
    QJsonArray out;
    for (const Inline& node : nodes) out.append(inlineJSON(node));
    return out;
}

QJsonArray PageMarkdown::inlines(QStringView text)
{
    return json(inlineNodes(text));
}

} // namespace corbelia
