/*
 * Parses Markdown with cmark-gfm and rebuilds the result as DocBlocks in two passes. LeafCollector
 * first walks the syntax tree and flattens it to a list of leaves, each with its own copy of the
 * path of containers around it. The free functions then regroup neighbouring leaves, one path
 * level at a time, by the identity of the container they share. A container that encloses no leaf,
 * such as an empty list item, therefore leaves no block. The slug, anchor and HTML tag helpers
 * stand apart from this, except that the collector uses htmlTag for inline HTML.
 */
#include "pages/document/MarkdownBlocks.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QByteArray>
#include <cctype>
#include <cstring>
#include <memory>

namespace corbelia {

namespace {

// The containers that enclose a leaf block, with an identity shared by every
// leaf of the same container.
struct Intent {
    enum class Kind { orderedList, unorderedList, listItem, blockQuote, table, tableHeaderRow, tableRow, other };
    Kind kind = Kind::other;
    qint64 ordinal = 0; // list items
    // Counted up from 1 for each container entered, so that two lists standing next to each other
    // have different identities and are not merged when the leaves are regrouped.
    qint64 identity = 0;
};

enum class LeafKind { paragraph, heading, code, rule, cell };

// A block with no blocks inside it. The path runs from the outermost container inwards. The text
// is the unstyled characters, which leafBlocks reads for code leaves, while the other kinds are
// built from the inlines.
struct Leaf {
    std::vector<Intent> path;
    LeafKind kind = LeafKind::paragraph;
    qint64 level = 0;
    std::vector<DocInline> inlines;
    QString text;
};

using Leaves = std::vector<Leaf>;

// Takes null as "no", because a row can be absent from the path when the depth limit left it out.
bool isHeaderRow(const Intent* intent)
{
    return intent && intent->kind == Intent::Kind::tableHeaderRow;
}

// The result points into the leaf's own path, so it holds only while the leaves are unchanged;
// null means the path is shorter than `level`.
const Intent* element(const Leaf& leaf, size_t level)
{
    return level < leaf.path.size() ? &leaf.path[level] : nullptr;
}

// The end of the run of leaves from `begin` whose container at `level` is
// the same one; a leaf without a container there is a run by itself.
size_t groupEnd(const Leaves& leaves, size_t begin, size_t end, size_t level)
{
    // With identities 1, 1, 2 at this level and `begin` at 0, the result is 2. It is at least
    // begin + 1, which is what moves the callers' loops forward.
    const Intent* first = element(leaves[begin], level);
    if (!first) return begin + 1;
    size_t i = begin + 1;
    while (i < end) {
        const Intent* e = element(leaves[i], level);
        // The leaves are in document order, so those of one container lie together and the first
        // different identity ends the run.
        if (!e || e->identity != first->identity) break;
        ++i;
    }
    return i;
}

bool onlyEmptyTexts(const std::vector<DocInline>& inlines)
{
    for (const DocInline& in : inlines)
        if (in.kind != DocInline::Kind::text || !in.text.isEmpty()) return false;
    return true;
}

// Gives one block or none. Level 0 marks a plain paragraph, which appendList relies on to tell it
// from a heading. A heading stays even when it is empty; an empty paragraph is dropped.
std::vector<DocBlock> leafBlocks(const Leaf& leaf)
{
    switch (leaf.kind) {
    case LeafKind::heading: return {DocBlock::paragraph(std::min<qint64>(leaf.level, 6), tidyInlines(leaf.inlines))};
    case LeafKind::code: {
        QString text = leaf.text;
        // The literal of a code block ends with the newline of its last line. Only that one goes,
        // so blank lines at the end of the code are kept.
        if (text.endsWith(u'\n')) text.chop(1);
        return {DocBlock::code(text)};
    }
    case LeafKind::rule: return {DocBlock::rule()};
    case LeafKind::paragraph:
    case LeafKind::cell: break;
    }
    std::vector<DocInline> inlines = tidyInlines(leaf.inlines);
    if (onlyEmptyTexts(inlines)) return {};
    return {DocBlock::paragraph(0, std::move(inlines))};
}

// Declared ahead because appendList and this function call each other for nested lists.
std::vector<DocBlock> blocks(const Leaves& leaves, size_t begin, size_t end, size_t level, qint64 depth);

// `level` is the list's place in the path, so its items are at level + 1 and their contents at
// level + 2. `depth` counts the enclosing lists and is passed on to the blocks made here.
void appendList(const Leaves& leaves, size_t begin, size_t end, size_t level, qint64 depth, bool ordered,
                std::vector<DocBlock>& out)
{
    qint64 number = 0;
    for (size_t i = begin; i < end;) {
        const size_t itemEnd = groupEnd(leaves, i, end, level + 1);
        const Intent* item = element(leaves[i], level + 1);
        // The item is missing from the path when the list itself took the last of the 64 places.
        // Each leaf is then an item of its own, numbered 1, 2, 3 by the count.
        if (item && item->kind == Intent::Kind::listItem) number = item->ordinal;
        else ++number;
        std::vector<DocBlock> sub = blocks(leaves, i, itemEnd, level + 2, depth + 1);
        for (size_t k = 0; k < sub.size(); ++k) {
            DocBlock& b = sub[k];
            const bool plain = b.kind == DocBlock::Kind::paragraph && b.level == 0;
            // Only the first block of an item can carry its marker. Later plain paragraphs become
            // continuations at the same depth, and other blocks, such as code or the items of a
            // nested list, pass through as they are.
            if (k > 0) {
                out.push_back(plain ? DocBlock::continuation(depth, std::move(b.inlines)) : std::move(b));
                continue;
            }
            if (!plain) {
                out.push_back(std::move(b));
                continue;
            }
            // Task boxes are recognised here from the text, since the parser is given no task list
            // extension. "[x] Pay rent" loses its first four characters and becomes a checked task
            // "Pay rent"; without the space after the bracket it stays an ordinary item.
            if (!ordered && !b.inlines.empty() && b.inlines.front().kind == DocInline::Kind::text) {
                const QString& first = b.inlines.front().text;
                std::optional<bool> checked;
                if (first.startsWith(QStringLiteral("[ ] "))) checked = false;
                else if (first.startsWith(QStringLiteral("[x] ")) || first.startsWith(QStringLiteral("[X] "))) checked = true;
                if (checked) {
                    b.inlines.front().text.remove(0, 4);
                    out.push_back(DocBlock::task(*checked, depth, std::move(b.inlines)));
                    continue;
                }
            }
            out.push_back(DocBlock::item(ordered, depth, number, std::move(b.inlines)));
        }
        i = itemEnd;
    }
}

// Builds the rows from runs of leaves at level + 1, each leaf being one cell. If the depth limit
// kept the rows off the path, each cell makes a row of its own that is not a header.
DocBlock table(const Leaves& leaves, size_t begin, size_t end, size_t level)
{
    std::vector<DocRow> rows;
    for (size_t i = begin; i < end;) {
        const size_t rowEnd = groupEnd(leaves, i, end, level + 1);
        DocRow row;
        row.header = isHeaderRow(element(leaves[i], level + 1));
        for (size_t c = i; c < rowEnd; ++c) {
            DocCell cell;
            // The paragraph is made directly and not through leafBlocks, which drops empty ones:
            // an empty cell has to keep its place or the cells after it would move a column to the
            // left.
            cell.blocks.push_back(DocBlock::paragraph(0, tidyInlines(leaves[c].inlines)));
            row.cells.push_back(std::move(cell));
        }
        rows.push_back(std::move(row));
        i = rowEnd;
    }
    return DocBlock::table(std::move(rows));
}

// Turns the leaves from `begin` to `end` into blocks, where `level` is the first path entry not
// yet dealt with. A leaf whose path ends before it is emitted directly; otherwise the whole run of
// its container is handled at once.
std::vector<DocBlock> blocks(const Leaves& leaves, size_t begin, size_t end, size_t level, qint64 depth)
{
    std::vector<DocBlock> out;
    for (size_t i = begin; i < end;) {
        const Intent* container = element(leaves[i], level);
        if (!container) {
            for (DocBlock& b : leafBlocks(leaves[i])) out.push_back(std::move(b));
            ++i;
            continue;
        }
        const size_t groupEnds = groupEnd(leaves, i, end, level);
        switch (container->kind) {
        case Intent::Kind::table: out.push_back(table(leaves, i, groupEnds, level)); break;
        case Intent::Kind::orderedList:
        case Intent::Kind::unorderedList:
            appendList(leaves, i, groupEnds, level, depth, container->kind == Intent::Kind::orderedList, out);
            break;
        // The quote passes `depth` on unchanged, as only lists add to it.
        case Intent::Kind::blockQuote: out.push_back(DocBlock::quote(blocks(leaves, i, groupEnds, level + 1, depth))); break;
        default:
            // Any other container gives no block itself, and its contents are spliced into the
            // surrounding ones.
            for (DocBlock& b : blocks(leaves, i, groupEnds, level + 1, depth)) out.push_back(std::move(b));
            break;
        }
        i = groupEnds;
    }
    return out;
}

QString literal(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? QString::fromUtf8(text) : QString();
}

// A link that is only a fragment stays as written, because resolving "#usage" against the base
// would turn it into an address of the file and it would no longer be seen as a link within the
// document.
QString linkString(const QString& url, const std::optional<QUrl>& base)
{
    if (url.startsWith(u'#')) return url;
    const QUrl parsed(url, QUrl::TolerantMode);
    const QUrl resolved = base ? base->resolved(parsed) : parsed;
    return resolved.toString(QUrl::FullyEncoded);
}

// Walks cmark's tree without recursion, collecting the leaf blocks with
// their containers and their styled inlines.
class LeafCollector {
public:
    explicit LeafCollector(const std::optional<QUrl>& base) : m_base(base) {}

    // Meant for one call per collector, since the leaves are moved out at the end. Enter and exit
    // events are balanced for nodes that can have children, and the counters and stacks below
    // depend on that.
    Leaves collect(cmark_node* document)
    {
        std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(document), cmark_iter_free);
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            if (event == CMARK_EVENT_ENTER) enter(node);
            else if (event == CMARK_EVENT_EXIT) exit(node);
        }
        return std::move(m_leaves);
    }

private:
    static std::optional<Intent::Kind> containerKind(cmark_node* node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_LIST)
            return cmark_node_get_list_type(node) == CMARK_ORDERED_LIST ? Intent::Kind::orderedList : Intent::Kind::unorderedList;
        if (type == CMARK_NODE_ITEM) return Intent::Kind::listItem;
        if (type == CMARK_NODE_BLOCK_QUOTE) return Intent::Kind::blockQuote;
        // The table extension registers its node types at run time, so they are told apart by
        // name. A cell is absent here because it begins a leaf.
        const char* name = cmark_node_get_type_string(node);
        if (std::strcmp(name, "table") == 0) return Intent::Kind::table;
        if (std::strcmp(name, "table_header") == 0) return Intent::Kind::tableHeaderRow;
        if (std::strcmp(name, "table_row") == 0)
            return cmark_gfm_extensions_get_table_row_is_header(node) ? Intent::Kind::tableHeaderRow : Intent::Kind::tableRow;
        return std::nullopt;
    }

    void enter(cmark_node* node)
    {
        if (std::optional<Intent::Kind> kind = containerKind(node)) {
            Intent intent{*kind, 0, ++m_identities};
            // The list's counter is pushed on entry and each item takes the number and advances
            // it: a list that starts at 3 gives 3, 4, 5. A nested list has its own counter, so the
            // outer numbering goes on correctly after it.
            if (*kind == Intent::Kind::orderedList) m_listNumbers.push_back(cmark_node_get_list_start(node));
            else if (*kind == Intent::Kind::unorderedList) m_listNumbers.push_back(1);
            else if (*kind == Intent::Kind::listItem && !m_listNumbers.empty()) intent.ordinal = m_listNumbers.back()++;
            // Noted for each container, even one left off the path, so that exit() knows whether
            // there is an entry to remove. With 64 entries on the path, the next container adds
            // only `false` here and its leaves are read as belonging to the 64th.
            m_open.push_back(m_path.size() < MarkdownBlocks::maximumDepth);
            if (m_open.back()) m_path.push_back(intent);
            return;
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH: begin(LeafKind::paragraph); return;
        case CMARK_NODE_HEADING: begin(LeafKind::heading, cmark_node_get_heading_level(node)); return;
        // cmark sends no exit event for nodes that cannot have children, so code blocks, HTML
        // blocks and rules close their leaf here and not in exit().
        case CMARK_NODE_CODE_BLOCK:
            begin(LeafKind::code);
            run(literal(node));
            m_inLeaf = false;
            return;
        // Block HTML is not interpreted; its source is shown as a paragraph.
        case CMARK_NODE_HTML_BLOCK:
            begin(LeafKind::paragraph);
            run(literal(node));
            m_inLeaf = false;
            return;
        case CMARK_NODE_THEMATIC_BREAK:
            begin(LeafKind::rule);
            m_inLeaf = false;
            return;
        case CMARK_NODE_TEXT: run(literal(node)); return;
        case CMARK_NODE_CODE:
            // Raised only around this run, as marks() reads the counter when the inline is made.
            ++m_code;
            run(literal(node));
            --m_code;
            return;
        case CMARK_NODE_SOFTBREAK:
            if (m_image) m_alt += u' ';
            else if (m_inLeaf) {
                // A line break in the source is a space when shown, but the plain text keeps it as
                // a newline.
                m_leaves.back().inlines.push_back(DocInline::textInline(QStringLiteral(" "), marks()));
                m_leaves.back().text += u'\n';
            }
            return;
        case CMARK_NODE_LINEBREAK:
            if (m_image) m_alt += u' ';
            else if (m_inLeaf) {
                m_leaves.back().inlines.push_back(DocInline::lineBreak());
                m_leaves.back().text += u'\n';
            }
            return;
        case CMARK_NODE_HTML_INLINE:
            // The tag's source is not shown. A "br" adds an inline, and other known tags change
            // m_htmlMarks for the text that follows in this leaf.
            if (m_inLeaf && !m_image)
                if (std::optional<DocInline> br = MarkdownBlocks::htmlTag(literal(node), m_htmlMarks))
                    m_leaves.back().inlines.push_back(*br);
            return;
        case CMARK_NODE_EMPH: ++m_emph; return;
        case CMARK_NODE_STRONG: ++m_strong; return;
        case CMARK_NODE_LINK: m_links.push_back(linkString(QString::fromUtf8(cmark_node_get_url(node)), m_base)); return;
        case CMARK_NODE_IMAGE:
            // Only the outermost picture sets the address and clears the alternative text.
            // Pictures nested in its description just add their words to it.
            if (m_image++ == 0) {
                m_alt.clear();
                m_imageURL = linkString(QString::fromUtf8(cmark_node_get_url(node)), m_base);
            }
            return;
        default: break;
        }
        if (std::strcmp(cmark_node_get_type_string(node), "table_cell") == 0) begin(LeafKind::cell);
        else if (std::strcmp(cmark_node_get_type_string(node), "strikethrough") == 0) ++m_strike;
    }

    // Has to mirror enter(): what that pushed or raised for a node is popped or lowered here, or
    // the styles and paths of all later leaves would be off.
    void exit(cmark_node* node)
    {
        if (std::optional<Intent::Kind> kind = containerKind(node)) {
            if ((*kind == Intent::Kind::orderedList || *kind == Intent::Kind::unorderedList) && !m_listNumbers.empty())
                m_listNumbers.pop_back();
            if (!m_open.empty()) {
                if (m_open.back()) m_path.pop_back();
                m_open.pop_back();
            }
            return;
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING: m_inLeaf = false; return;
        case CMARK_NODE_EMPH: --m_emph; return;
        case CMARK_NODE_STRONG: --m_strong; return;
        case CMARK_NODE_LINK:
            if (!m_links.empty()) m_links.pop_back();
            return;
        case CMARK_NODE_IMAGE:
            // The picture becomes faint text such as "[Image: Plan]", or shows its address when it
            // has no description. The marks are fresh ones, so a bold or link around the picture
            // does not carry over.
            if (--m_image == 0 && m_inLeaf) {
                DocMarks faint;
                faint.faint = true;
                const QString shown = m_alt.isEmpty() ? m_imageURL : m_alt;
                m_leaves.back().inlines.push_back(
                    DocInline::textInline(QStringLiteral("[Image: ") + shown + u']', faint));
                m_leaves.back().text += m_alt;
            }
            return;
        default: break;
        }
        if (std::strcmp(cmark_node_get_type_string(node), "table_cell") == 0) m_inLeaf = false;
        else if (std::strcmp(cmark_node_get_type_string(node), "strikethrough") == 0) --m_strike;
    }

    void begin(LeafKind kind, qint64 level = 0)
    {
        // HTML marks end with their block, so a "<b>" that is never closed cannot make the
        // following paragraphs bold. The Markdown counters need no reset, because their exits are
        // certain to come.
        m_htmlMarks = DocMarks();
        Leaf leaf;
        leaf.path = m_path;
        leaf.kind = kind;
        leaf.level = level;
        m_leaves.push_back(std::move(leaf));
        m_inLeaf = true;
    }

    // Starts from the HTML marks and only adds to them. The Markdown styles are counts and not
    // flags, so the end of an inner emphasis leaves the outer one in force.
    DocMarks marks() const
    {
        DocMarks m = m_htmlMarks;
        if (m_strong > 0) m.bold = true;
        if (m_emph > 0) m.italic = true;
        if (m_strike > 0) {
            m.strike = true;
            m.faint = true;
        }
        if (m_code > 0) m.code = true;
        if (!m_links.empty()) m.link = m_links.back();
        return m;
    }

    void run(const QString& characters)
    {
        // Inside a picture the characters belong to its description, so they are held back until
        // exit() writes them as one inline.
        if (m_image) {
            m_alt += characters;
            return;
        }
        if (!m_inLeaf) return;
        m_leaves.back().inlines.push_back(DocInline::textInline(characters, marks()));
        m_leaves.back().text += characters;
    }

    std::optional<QUrl> m_base;
    Leaves m_leaves;
    // The containers of the current position, never more than maximumDepth of them.
    std::vector<Intent> m_path;
    std::vector<bool> m_open; // per open container: whether it is on the path
    std::vector<qint64> m_listNumbers; // per open list: the next item's ordinal
    qint64 m_identities = 0;
    bool m_inLeaf = false;
    DocMarks m_htmlMarks;
    int m_emph = 0, m_strong = 0, m_strike = 0, m_code = 0, m_image = 0;
    std::vector<QString> m_links;
    QString m_alt, m_imageURL;
};

} // namespace

// When no parser or document can be had, the whole text is returned as one paragraph. An empty
// text parses to a document without leaves and gives no blocks.
std::vector<DocBlock> MarkdownBlocks::blocks(const QString& markdown, const std::optional<QUrl>& base)
{
    // The extensions can be found by name only once they are registered, and must be attached
    // before text is fed, as tables are recognised during block parsing.
    cmark_gfm_core_extensions_ensure_registered();
    std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)> parser(cmark_parser_new(CMARK_OPT_DEFAULT),
                                                                       cmark_parser_free);
    cmark_node* document = nullptr;
    if (parser) {
        for (const char* name : {"table", "strikethrough"})
            if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
                cmark_parser_attach_syntax_extension(parser.get(), extension);
        const QByteArray bytes = markdown.toUtf8();
        cmark_parser_feed(parser.get(), bytes.constData(), static_cast<size_t>(bytes.size()));
        document = cmark_parser_finish(parser.get());
    }
    if (!document) return {DocBlock::paragraph(0, {DocInline::textInline(markdown)})};
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> owned(document, cmark_node_free);
    const Leaves leaves = LeafCollector(base).collect(document);
    // Qualified, because the bare name would find this member and not the function above. The
    // leaves hold their own strings and need nothing from the cmark tree.
    return corbelia::blocks(leaves, 0, leaves.size(), 0, 0);
}

// Returns a value only for "br"; the other known tags act through `marks`. "</STRONG>" is lowered,
// its name read from index 2 as "strong", and bold switched off. Unknown tags, comments and
// declarations change nothing.
std::optional<DocInline> MarkdownBlocks::htmlTag(const QString& tag, DocMarks& marks)
{
    const QString t = tag.trimmed().toLower();
    if (!t.startsWith(u'<') || t.startsWith(QStringLiteral("<!"))) return std::nullopt;
    const bool closing = t.startsWith(QStringLiteral("</"));
    qsizetype i = closing ? 2 : 1;
    const qsizetype nameStart = i;
    while (i < t.size() && t[i].isLetterOrNumber()) ++i;
    const QString name = t.mid(nameStart, i - nameStart);
    // A closing or self-closed tag switches its mark off.
    const bool on = !closing && !t.endsWith(QStringLiteral("/>"));
    if (name == u"br") return DocInline::lineBreak();
    if (name == u"u" || name == u"ins") marks.underline = on;
    else if (name == u"b" || name == u"strong") marks.bold = on;
    else if (name == u"i" || name == u"em") marks.italic = on;
    else if (name == u"s" || name == u"del" || name == u"strike") marks.strike = on;
    else if (name == u"sup") marks.sup = on;
    else if (name == u"sub") marks.sub = on;
    else if (name == u"code" || name == u"kbd") marks.code = on;
    return std::nullopt;
}

// "What's New? 2.0" gives "whats-new-20". Each space gives its own dash, so "A & B" becomes
// "a--b". Equal headings give equal names.
QString MarkdownBlocks::slug(const QString& heading)
{
    const QString lower = heading.toLower();
    QString out;
    bool kept = false; // the last character stayed, so marks on it stay too
    for (qsizetype i = 0; i < lower.size();) {
        const char32_t c = lower.at(i).isHighSurrogate() && i + 1 < lower.size()
                               ? QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1))
                               : lower.at(i).unicode();
        // A character beyond 0xFFFF takes two UTF-16 units, which are copied or skipped together
        // so that no half of a pair is left.
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (c == u' ') {
            out += u'-';
            kept = false;
        } else if (QChar::isLetterOrNumber(c) || c == u'-' || c == u'_' || (kept && QChar::isMark(c))) {
            out += lower.mid(i, width);
            kept = true;
        } else {
            kept = false;
        }
        i += width;
    }
    return out;
}

std::optional<QUrl> MarkdownBlocks::anchorURL(const QString& fragment)
{
    // Decoding fails, and the fragment stays as written, on a "%" without two
    // hex digits or bytes that are not UTF-8.
    QString path = fragment;
    const QByteArray encoded = fragment.toUtf8();
    bool valid = true;
    for (qsizetype i = 0; i < encoded.size(); ++i)
        if (encoded[i] == '%' && (i + 2 >= encoded.size() || !std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) ||
                                  !std::isxdigit(static_cast<unsigned char>(encoded[i + 2]))))
            valid = false;
    if (valid) {
        const QByteArray decoded = QByteArray::fromPercentEncoding(encoded);
        const QString text = QString::fromUtf8(decoded);
        // Decoding bytes that are not UTF-8 puts replacement characters in, so encoding again
        // gives other bytes. "caf%C3%A9" survives this and becomes "café", while "%FF" stays as it
        // was.
        if (text.toUtf8() == decoded) path = text;
    }
    QUrl url;
    url.setScheme(QStringLiteral("corbelia-anchor"));
    // In decoded mode a "%" left in the path stands for itself and is not read as the start of an
    // escape.
    url.setPath(path, QUrl::DecodedMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

} // namespace corbelia
