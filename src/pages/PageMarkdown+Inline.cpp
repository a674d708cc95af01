/*
 * Parses inline Markdown into a flat list of nodes with marks and turns such lists into page JSON.
 * A scan from left to right cuts the text into pieces, keeping runs of emphasis characters and
 * underline tags as delimiters. Once the scan is done, the delimiters are paired, each pair marks
 * the pieces between its ends, and the pieces are flattened with equal neighbours joined. Link
 * text goes through the same parser one level deeper. Parsing has no failure result: markup that
 * doesn't complete stays as text.
 */
#include "pages/PageMarkdown.h"

#include <algorithm>

namespace corbelia {

namespace {

using Chars = QString;
using Inline = PageMarkdown::Inline;
using Inlines = PageMarkdown::Inlines;
using Mark = PageMarkdown::Mark;
using MarkType = PageMarkdown::MarkType;

// Holds either finished nodes (delimiter 0) or one delimiter run. `count` falls as characters are
// used up by pairs, while `length` keeps the size as written, which the pairing rule needs.
// `marks` collects the marks of enclosing pairs, inner pairs first.
struct Piece {
    Inlines nodes;
    char32_t delimiter = 0;
    int count = 0;
    int length = 0;
    bool open = false;
    bool close = false;
    QString written;
    std::vector<MarkType> marks;
};

bool isAsciiPunctuation(QChar qc)
{
    const char16_t c = qc.unicode();
    return c > 32 && c < 127 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

bool isWhite(std::optional<char32_t> c)
{
    // No neighbour, at either end of the text, counts as white space, so a run at the start can
    // open but not close.
    return !c || QChar::isSpace(*c);
}

bool isPunctuation(std::optional<char32_t> c)
{
    // Symbols such as + and $ count as punctuation; a missing neighbour doesn't.
    return c && (QChar::isPunct(*c) || QChar::isSymbol(*c));
}

QString fromChars(const Chars& chars, qsizetype from, qsizetype to)
{
    return chars.mid(from, to - from);
}

// The code point that ends just before `at`, or starts at `at`.
char32_t pointBefore(const Chars& chars, qsizetype at)
{
    // `at` must be at least 1. Surrogate pairs are joined because half a pair would be classed as
    // neither symbol nor punctuation.
    if (at >= 2 && chars[at - 1].isLowSurrogate() && chars[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(chars[at - 2], chars[at - 1]);
    return chars[at - 1].unicode();
}

char32_t pointAt(const Chars& chars, qsizetype at)
{
    if (at + 1 < chars.size() && chars[at].isHighSurrogate() && chars[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(chars[at], chars[at + 1]);
    return chars[at].unicode();
}

bool isSpecial(QChar c)
{
    // Must name each character that has its own branch in parseInlines, since the plain text
    // branch runs on until it meets one of these. A closing bracket isn't here because only
    // readLink looks for it.
    switch (c.unicode()) {
    case u'\\': case u'\n': case u'`': case u'<': case u'[': case u'*': case u'_': case u'~': return true;
    default: return false;
    }
}

Inline textNode(const QString& text, std::vector<Mark> marks = {})
{
    return Inline{Inline::Kind::text, text, QString(), std::move(marks)};
}

Piece nodePiece(Inlines nodes)
{
    Piece p;
    p.nodes = std::move(nodes);
    return p;
}

Piece nodePiece(Inline node)
{
    Inlines nodes;
    nodes.push_back(std::move(node));
    return nodePiece(std::move(nodes));
}

qsizetype runLength(const Chars& chars, qsizetype at)
{
    qsizetype n = 0;
    while (at + n < chars.size() && chars[at + n] == chars[at]) ++n;
    return n;
}

// The start of the next run of exactly `count` backticks from `from`, or -1.
qsizetype closingBackticks(const Chars& chars, qsizetype from, qsizetype count)
{
    qsizetype i = from;
    while (i < chars.size()) {
        if (chars[i] != u'`') {
            ++i;
            continue;
        }
        // Runs are compared and skipped whole, so part of a longer run can't close a shorter one:
        // with a count of 2, a run of 3 is passed over.
        const qsizetype n = runLength(chars, i);
        if (n == count) return i;
        i += n;
    }
    return -1;
}

QString unescape(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && isAsciiPunctuation(text[i + 1].unicode())) continue;
        out += text[i];
    }
    return out;
}

Inlines parseInlines(const QString& text, int depth);

struct Link {
    Inlines nodes;
    // The index just past the closing parenthesis, where the scan goes on.
    qsizetype end = 0;
};

// Reads a link or mention whose opening bracket is at `at`. None means the bracket is plain text;
// the caller then moves on by one character, so a complete link further inside can still be found.
std::optional<Link> readLink(const Chars& chars, qsizetype at, int depth)
{
    const qsizetype n = chars.size();
    qsizetype j = at + 1;
    // Brackets in the label must balance: [a [b] c](x) has the label "a [b] c".
    int nesting = 1;
    while (j < n) {
        const QChar c = chars[j];
        if (c == u'\\') {
            // May step past the end when the backslash is last; the check after the loop catches
            // that.
            j += 2;
            continue;
        }
        if (c == u'`') {
            // A code span is skipped whole, so a bracket inside it doesn't end the label. An
            // unclosed run is stepped over as text.
            const qsizetype m = runLength(chars, j);
            const qsizetype close = closingBackticks(chars, j + m, m);
            j = close >= 0 ? close + m : j + m;
            continue;
        }
        // A label can't run over a line break.
        if (c == u'\n') return std::nullopt;
        if (c == u'[') ++nesting;
        if (c == u']' && --nesting == 0) break;
        ++j;
    }
    if (j >= n) return std::nullopt;
    qsizetype k = j + 1;
    if (k >= n || chars[k] != u'(') return std::nullopt;
    ++k;
    while (k < n && chars[k] == u' ') ++k;
    QString destination;
    if (k < n && chars[k] == u'<') {
        // The angle form allows spaces and unbalanced parentheses, but not a line break.
        ++k;
        while (true) {
            if (k >= n || chars[k] == u'\n') return std::nullopt;
            if (chars[k] == u'>') break;
            if (chars[k] == u'\\' && k + 1 < n && isAsciiPunctuation(chars[k + 1])) ++k;
            destination += fromChars(chars, k, k + 1);
            ++k;
        }
        ++k;
    } else {
        // Counts open parentheses so that balanced ones stay in the address: (a(b)c) gives
        // "a(b)c", as only the last one finds the count at 0. Escaped ones skip the count.
        int parens = 0;
        while (k < n && !chars[k].isSpace()) {
            if (chars[k] == u'(') ++parens;
            else if (chars[k] == u')' && parens-- == 0) break;
            if (chars[k] == u'\\' && k + 1 < n && isAsciiPunctuation(chars[k + 1])) ++k;
            destination += fromChars(chars, k, k + 1);
            ++k;
        }
    }
    while (k < n && chars[k] == u' ') ++k;
    // An optional title in quotes or parentheses is checked for its closing character and then
    // dropped, as nodes have no place for it.
    if (k < n && (chars[k] == u'"' || chars[k] == u'\'' || chars[k] == u'(')) {
        const QChar closer = chars[k] == u'(' ? QChar(u')') : chars[k];
        ++k;
        while (true) {
            if (k >= n) return std::nullopt;
            if (chars[k] == u'\\') {
                k += 2;
                continue;
            }
            if (chars[k] == closer) break;
            ++k;
        }
        ++k;
        while (k < n && chars[k] == u' ') ++k;
    }
    if (k >= n || chars[k] != u')') return std::nullopt;
    const QString text = fromChars(chars, at + 1, j);
    Link link;
    link.end = k + 1;
    // Turns [@Plan](node:ab?x) into a mention with the id "ab" and the label "Plan". One leading @
    // goes, since the label is stored without it. The label isn't parsed for emphasis, so the
    // depth limit below doesn't apply.
    if (destination.startsWith(u"node:")) {
        QString id = destination.mid(5);
        const qsizetype question = id.indexOf(u'?');
        if (question >= 0) id.truncate(question);
        QString label = unescape(text);
        if (label.startsWith(u'@')) label.remove(0, 1);
        link.nodes.push_back(Inline{Inline::Kind::mention, label, id, {}});
        return link;
    }
    // Bounds the recursion; beyond it the link's characters stay in the text.
    if (depth >= PageMarkdown::maximumDepth) return std::nullopt;
    link.nodes = parseInlines(text, depth + 1);
    // The link mark goes ahead of the marks the text already carries. Mentions and breaks inside
    // the link get none.
    for (Inline& node : link.nodes)
        if (node.kind == Inline::Kind::text) node.marks.insert(node.marks.begin(), Mark{MarkType::link, destination});
    return link;
}

// Takes closers from left to right and pairs each with the nearest fitting opener before it. No
// piece is added or removed meanwhile, so the references into the vector hold.
void resolveEmphasis(std::vector<Piece>& pieces)
{
    for (size_t i = 0; i < pieces.size(); ++i) {
        Piece& closer = pieces[i];
        if (!closer.delimiter || !closer.close) continue;
        // One closer can pair more than once. For ***a*** the first round uses two characters from
        // each side for bold, and the second uses the last one for italic.
        while (closer.count >= 1) {
            std::optional<size_t> opener;
            for (size_t j = i; j-- > 0;) {
                const Piece& c = pieces[j];
                if (!c.delimiter || c.delimiter != closer.delimiter || !c.open || c.count == 0) continue;
                if (c.delimiter == u'*' || c.delimiter == u'_') {
                    // The rule of three from CommonMark, on the lengths as written. In *a**b* the
                    // middle run could open or close, and 1 + 2 is a multiple of 3, so it pairs
                    // with neither end. The outer runs pair instead, giving an italic "a**b".
                    if ((c.close || closer.open) && (c.length + closer.length) % 3 == 0 &&
                        !(c.length % 3 == 0 && closer.length % 3 == 0))
                        continue;
                } else if (c.delimiter == u'~') {
                    // Strike needs two tildes on both sides, so ~a~ stays as typed.
                    if (c.count < 2 || closer.count < 2) continue;
                }
                opener = j;
                break;
            }
            if (!opener) break;
            Piece& o = pieces[*opener];
            MarkType mark = MarkType::italic;
            int used = 1;
            // Underline tags share this pairing under the delimiter 'u', which no character run
            // uses.
            if (closer.delimiter == u'u') mark = MarkType::underline;
            else if (closer.delimiter == u'~') mark = MarkType::strike, used = 2;
            else if (o.count >= 2 && closer.count >= 2) mark = MarkType::bold, used = 2;
            // Delimiters between the two ends get the mark too, as they may yet come out as text.
            // They are then shut so that pairs can't cross: in *a __b* c__ the italic pair closes
            // first and both double underscores stay text.
            for (size_t k = *opener + 1; k < i; ++k) {
                pieces[k].marks.push_back(mark);
                if (pieces[k].delimiter) pieces[k].open = pieces[k].close = false;
            }
            o.count -= used;
            closer.count -= used;
        }
    }
}

void emit(Inline node, const std::vector<MarkType>& marks, Inlines& into)
{
    // Breaks and mentions pass through without marks.
    if (node.kind != Inline::Kind::text) {
        into.push_back(std::move(node));
        return;
    }
    for (const MarkType name : marks) {
        // Text that already has the mark, such as bold within bold, doesn't get it twice.
        const bool carried = std::any_of(node.marks.begin(), node.marks.end(), [&](const Mark& m) { return m.type == name; });
        if (!carried) node.marks.push_back(Mark{name, QString()});
    }
    // Joins text whose marks are equal, so leftover delimiters and escapes don't split a word into
    // several nodes.
    if (!into.empty() && into.back().kind == Inline::Kind::text && into.back().marks == node.marks) {
        into.back().text += node.text;
        return;
    }
    into.push_back(std::move(node));
}

Inlines parseInlines(const QString& text, int depth)
{
    const Chars& chars = text;
    const qsizetype n = chars.size();
    std::vector<Piece> pieces;
    QString pending;
    // Must run before a piece is pushed, or the waiting text would end up after it.
    const auto flush = [&] {
        if (pending.isEmpty()) return;
        pieces.push_back(nodePiece(textNode(pending)));
        pending.clear();
    };
    const Inline hardBreak{Inline::Kind::hardBreak, QString(), QString(), {}};
    qsizetype i = 0;
    while (i < n) {
        const QChar c = chars[i];
        if (c == u'\\') {
            // The escaped character goes straight into the waiting text, so it can't act as
            // markup. Before anything but ASCII punctuation the backslash itself is kept.
            if (i + 1 < n && isAsciiPunctuation(chars[i + 1])) {
                pending += fromChars(chars, i + 1, i + 2);
                i += 2;
            } else {
                pending += u'\\';
                ++i;
            }
        } else if (c == u'\n') {
            flush();
            pieces.push_back(nodePiece(hardBreak));
            ++i;
        } else if (c == u'`') {
            const qsizetype run = runLength(chars, i);
            const qsizetype close = closingBackticks(chars, i + run, run);
            // An unclosed run becomes text as a whole, rather than being tried again with fewer
            // backticks.
            if (close < 0) {
                pending += QString(run, u'`');
                i += run;
                continue;
            }
            QString content = fromChars(chars, i + run, close);
            content.replace(u'\n', u' ');
            // One space is taken from each end, unless the content is all spaces. This lets code
            // begin or end with a backtick: `` `a` `` gives "`a`".
            if (content.size() >= 2 && content.startsWith(u' ') && content.endsWith(u' ') &&
                content.count(u' ') != content.size())
                content = content.mid(1, content.size() - 2);
            if (!content.isEmpty()) {
                flush();
                pieces.push_back(nodePiece(textNode(content, {Mark{MarkType::code, QString()}})));
            }
            i = close + run;
        } else if (c == u'<') {
            // Six characters are enough for the longest tag in the list. Lower case makes <BR> and
            // <U> match as well.
            const QString window = fromChars(chars, i, std::min(n, i + 6)).toLower();
            qsizetype taken = 0;
            for (const char* tag : {"<br />", "<br/>", "<br>", "<u>", "</u>"}) {
                if (window.startsWith(QLatin1String(tag))) {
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
            const QString written = fromChars(chars, i, i + taken);
            const QString lower = written.toLower();
            if (lower.startsWith(u"<br")) {
                pieces.push_back(nodePiece(hardBreak));
            } else {
                Piece p;
                p.delimiter = u'u';
                p.count = p.length = 1;
                p.open = lower == u"<u>";
                p.close = !p.open;
                // Kept in the case it was typed, because an unpaired tag goes back into the text.
                p.written = written;
                pieces.push_back(p);
            }
            i += taken;
        } else if (c == u'[') {
            if (std::optional<Link> link = readLink(chars, i, depth)) {
                flush();
                pieces.push_back(nodePiece(std::move(link->nodes)));
                i = link->end;
            } else {
                // Only the bracket is used up; the characters after it are scanned as usual.
                pending += u'[';
                ++i;
            }
        } else if (c == u'*' || c == u'_' || c == u'~') {
            const qsizetype run = runLength(chars, i);
            const std::optional<char32_t> p = i > 0 ? std::optional<char32_t>(pointBefore(chars, i)) : std::nullopt;
            const std::optional<char32_t> q = i + run < n ? std::optional<char32_t>(pointAt(chars, i + run)) : std::nullopt;
            // A run can open when it leans on the text after it and close when it leans on the
            // text before it. In "a * b" it has white space on both sides and does neither.
            const bool left = q && !isWhite(q) && (!isPunctuation(q) || isWhite(p) || isPunctuation(p));
            const bool right = p && !isWhite(p) && (!isPunctuation(p) || isWhite(q) || isPunctuation(q));
            flush();
            Piece piece;
            piece.delimiter = c.unicode();
            piece.count = piece.length = static_cast<int>(run);
            if (c == u'_') {
                // Underscores inside a word do nothing: in snake_case both neighbours are letters,
                // so the run leans both ways and neither condition holds. Asterisks have no such
                // limit.
                piece.open = left && (!right || isPunctuation(p));
                piece.close = right && (!left || isPunctuation(q));
            } else {
                piece.open = left;
                piece.close = right;
            }
            piece.written = fromChars(chars, i, i + run);
            pieces.push_back(piece);
            i += run;
        } else {
            // Starts one past the current character, so each round moves forward.
            qsizetype j = i + 1;
            while (j < n && !isSpecial(chars[j])) ++j;
            pending += QStringView(chars).mid(i, j - i);
            i = j;
        }
    }
    // Without this, text after the last markup would be lost.
    flush();
    resolveEmphasis(pieces);
    Inlines out;
    for (Piece& piece : pieces) {
        if (piece.delimiter) {
            // A fully used run leaves nothing, and a partly used one leaves the rest as text: **a*
            // gives "*" followed by an italic "a".
            if (piece.count == 0) continue;
            const QString t = piece.delimiter == u'u' ? piece.written
                                                      : QString(piece.count, QChar(static_cast<char16_t>(piece.delimiter)));
            emit(textNode(t), piece.marks, out);
        } else {
            // Marks from pairs around a link reach the link's own nodes here.
            for (Inline& node : piece.nodes) emit(std::move(node), piece.marks, out);
        }
    }
    return out;
}

QJsonObject markJSON(const Mark& mark)
{
    // Indexed by the numeric value of MarkType, so the entries must keep the order of that enum.
    // The empty first entry only holds the place of links, which are built separately below.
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
    // Copied from shapes that hold the keys already: copying a finished object
    // is about twice as fast as inserting its keys one by one.
    static const QJsonObject plain{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QString()}};
    static const QJsonObject marked{
        {QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QString()}, {QStringLiteral("marks"), QJsonArray()}};
    // The copy is changed, not the static shape, and insert() replaces the placeholder values.
    // Text without marks gets no "marks" key at all.
    QJsonObject text = node.marks.empty() ? plain : marked;
    text.insert(QLatin1String("text"), node.text);
    if (!node.marks.empty()) {
        QJsonArray marks;
        for (const Mark& mark : node.marks) marks.append(markJSON(mark));
        text.insert(QLatin1String("marks"), marks);
    }
    return text;
}

} // namespace

PageMarkdown::Inlines PageMarkdown::inlineNodes(const QString& text)
{
    // Depth starts at 0 and rises by one for the text of each nested link.
    return parseInlines(text, 0);
}

QJsonArray PageMarkdown::json(const Inlines& nodes)
{
    QJsonArray out;
    for (const Inline& node : nodes) out.append(inlineJSON(node));
    return out;
}

QJsonArray PageMarkdown::inlines(const QString& text)
{
    return json(inlineNodes(text));
}

} // namespace corbelia
