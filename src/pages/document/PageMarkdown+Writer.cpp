/*
 * Turns page JSON into Markdown text. The JSON string is parsed, its blocks go through
 * markdownBlock one by one, and containers such as quotes and list items call back into it and
 * prefix the lines they get. Inline content is first flattened into runs, then written in one pass
 * that keeps a stack of open marks and closes or opens delimiters between runs. What needs a
 * backslash depends on where the text lands, so that pass also tracks line starts and the
 * character that follows. No state outlives a call except compiled patterns.
 */
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageMarkdown.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace corbelia {

namespace {

// One flat piece of inline content. The marks are ordered outermost first; code stands apart from
// them because a code span is written around the text itself, inside all delimiters. The node is
// read again only for mention runs.
struct Run {
    enum Kind { textRun, breakRun, mentionRun } kind = textRun;
    QString text;
    QStringList marks;
    bool code = false;
    QJsonObject node;
};

// Space and tab only: newlines must survive the trimming below, since a written hard break ends in
// one.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isPunctuation(QChar c)
{
    return c.isPunct();
}

bool isPunctuationOrSymbol(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

bool isAsciiPunctuation(QChar c)
{
    return c.unicode() < 128 && c.unicode() > 32 && !c.isLetterOrNumber() && c.unicode() != 127;
}

// Cuts the blanks off the end of the output and hands them back, so a caller can put them after a
// delimiter or drop them.
QString trailingBlanks(QString& out)
{
    qsizetype end = out.size();
    while (end > 0 && isBlank(out[end - 1])) --end;
    const QString blanks = out.mid(end);
    out.truncate(end);
    return blanks;
}

// Lists the marks in one fixed order whatever their order in the JSON, so equal formatting gives
// equal lists: italic then bold yields bold, italic. Runs can then be compared and merged
// directly. Code is reported through the flag instead.
QStringList markKeys(const QJsonObject& node, bool& code)
{
    QString link;
    bool underline = false, bold = false, italic = false, strike = false;
    code = false;
    for (const QJsonValue& markValue : PageJSON::objects(node.value(QStringLiteral("marks")))) {
        const QJsonObject mark = markValue.toObject();
        const QString type = PageJSON::type(mark);
        // Only the first link counts; a second one matches no branch and is ignored.
        if (type == u"link" && link.isNull()) {
            link = QStringLiteral("link:") + PageJSON::attrs(mark).value(QStringLiteral("href")).toString();
        } else if (type == u"underline") underline = true;
        else if (type == u"bold") bold = true;
        else if (type == u"italic") italic = true;
        else if (type == u"strike") strike = true;
        else if (type == u"code") code = true;
    }
    QStringList keys;
    if (!link.isNull()) keys << link;
    if (underline) keys << QStringLiteral("underline");
    if (bold) keys << QStringLiteral("bold");
    if (italic) keys << QStringLiteral("italic");
    if (strike) keys << QStringLiteral("strike");
    return keys;
}

std::vector<Run> makeRuns(const QJsonArray& nodes, const PageMarkdown::Render& render)
{
    std::vector<Run> runs;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        const QString type = PageJSON::type(node);
        // The callback is asked here whether it handles the node, and again when the run is
        // written, so it must answer the same both times.
        if (type != u"text" && type != u"hardBreak" && render && render(node)) {
            runs.push_back({Run::mentionRun, {}, {}, false, node});
        } else if (type == u"mention") {
            runs.push_back({Run::mentionRun, {}, {}, false, node});
        } else if (type == u"hardBreak") {
            runs.push_back({Run::breakRun, {}, {}, false, node});
        } else if (type != u"text") {
            runs.push_back({Run::textRun, PageDocument::text(node), {}, false, node});
        } else {
            bool code = false;
            const QStringList keys = markKeys(node, code);
            // A newline inside text acts as a hard break: "a\nb" becomes text, break, text.
            const QStringList pieces = node.value(QStringLiteral("text")).toString().split(u'\n');
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (i > 0) runs.push_back({Run::breakRun, {}, {}, false, {}});
                // Only the first piece can continue the previous run. Merging lets the escaping
                // see neighbouring characters that the JSON splits over two nodes.
                if (i == 0 && !runs.empty() && runs.back().kind == Run::textRun && runs.back().marks == keys &&
                    runs.back().code == code) {
                    runs.back().text += pieces[i];
                } else {
                    runs.push_back({Run::textRun, pieces[i], keys, code, node});
                }
            }
        }
    }
    return runs;
}

// A link opens with a bare bracket and carries its destination in the closing part, where mid(5)
// drops the "link:" prefix of the key.
QString delimiter(const QString& key, bool closing, bool underscored)
{
    if (key == u"bold") return underscored ? QStringLiteral("__") : QStringLiteral("**");
    if (key == u"italic") return underscored ? QStringLiteral("_") : QStringLiteral("*");
    if (key == u"strike") return QStringLiteral("~~");
    if (key == u"underline") return closing ? QStringLiteral("</u>") : QStringLiteral("<u>");
    if (!closing) return QStringLiteral("[");
    return QStringLiteral("](") + PageMarkdown::destination(key.mid(5)) + u')';
}

bool isWhiteSpaceOnly(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace()) return false;
    return true;
}

// Tells whether a mark opened at this run could be closed with underscores. It gathers the text
// the mark will cover, bridging white space as the writer does, and then applies the Markdown
// closing rules to the last character covered and the one after it.
bool underscoreFits(const QString& mark, size_t at, const std::vector<Run>& runs)
{
    QString spanText = runs[at].text;
    size_t j = at + 1;
    for (; j < runs.size(); ++j) {
        const Run& r = runs[j];
        // The standard form of a mention ends in a parenthesis, so that is the character a closing
        // delimiter would follow.
        if (r.kind == Run::mentionRun) spanText += u')';
        else if (r.kind == Run::textRun && (r.marks.contains(mark) || isWhiteSpaceOnly(r.text))) spanText += r.text;
        else break;
    }
    std::optional<QChar> after;
    if (!spanText.isEmpty() && spanText.back().isSpace()) after = QChar(u' ');
    else if (j >= runs.size()) after = std::nullopt;
    else if (runs[j].kind != Run::textRun) after = QChar(u'\n');
    else if (!runs[j].text.isEmpty()) after = runs[j].text.front();
    // An underscore cannot close right before a letter or digit: "_foo_bar" is no emphasis, so
    // italic "foo" followed by "bar" has to use asterisks.
    if (after && after->isLetterOrNumber()) return false;
    qsizetype end = spanText.size();
    while (end > 0 && isBlank(spanText[end - 1])) --end;
    if (end == 0) return true;
    const QChar c = spanText[end - 1];
    if (!isPunctuationOrSymbol(c)) return true;
    if (!after || after->isSpace() || isPunctuation(*after)) return true;
    return after->isSymbol();
}

// Closes the marks from the given stack position up, innermost first, and leaves the outer ones
// open. Trailing blanks move behind the delimiters, because "**a **" would not close: "**a "
// becomes "**a** ".
void closeMarks(qsizetype from, QStringList& open, QString& out, const QSet<QString>& underscored)
{
    if (from >= open.size()) return;
    const QString blanks = trailingBlanks(out);
    for (qsizetype k = open.size() - 1; k >= from; --k) out += delimiter(open[k], true, underscored.contains(open[k]));
    open.erase(open.begin() + from, open.end());
    out += blanks;
}

} // namespace

// Returns the address bare when its parentheses balance and it has no white space or "<";
// otherwise wraps it in angle brackets. "x(1)" stays as it is, "x(1" becomes "<x(1>", and "a)b("
// is wrapped too, because the depth drops below zero on the way.
QString PageMarkdown::destination(const QString& href)
{
    int depth = 0;
    bool balanced = true;
    bool plain = true;
    for (QChar c : href) {
        if (c == u'(') ++depth;
        else if (c == u')' && --depth < 0) balanced = false;
        if (c.isSpace() || c == u'<') plain = false;
    }
    if (balanced && depth == 0 && plain) return href;
    QString escaped = href;
    escaped.replace(u'<', QStringLiteral("\\<"));
    escaped.replace(u'>', QStringLiteral("\\>"));
    return u'<' + escaped + u'>';
}

// Escapes only what would be read as inline markup at its position. Set brackets inside link text,
// strikeRule when the same content has struck text, and next to the character that will follow.
// Markers that matter only at a line start are left to escapeLineStart.
QString PageMarkdown::escapeText(const QString& text, bool brackets, bool strikeRule, std::optional<QChar> next)
{
    // Characters are grapheme clusters, each judged by its first code point:
    // "e" with a combining accent is a letter, and so is a letter outside the
    // Basic Multilingual Plane.
    std::vector<qsizetype> starts;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0 && at < text.size(); at = clusters.toNextBoundary()) starts.push_back(at);
    const qsizetype count = static_cast<qsizetype>(starts.size());
    // Yields nothing outside the text, so the neighbours of the first and last cluster need no
    // checks of their own.
    const auto first = [&](qsizetype k) -> std::optional<char32_t> {
        if (k < 0 || k >= count) return std::nullopt;
        const qsizetype at = starts[static_cast<size_t>(k)];
        if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(text[at], text[at + 1]);
        return text[at].unicode();
    };
    const auto end = [&](qsizetype k) { return k + 1 < count ? starts[static_cast<size_t>(k + 1)] : text.size(); };
    const auto white = [](std::optional<char32_t> c) { return c && QChar::isSpace(*c); };
    const auto wordy = [](std::optional<char32_t> c) { return c && QChar::isLetterOrNumber(*c); };

    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype at = starts[static_cast<size_t>(k)];
        const char32_t c = *first(k);
        const std::optional<char32_t> before = first(k - 1);
        const std::optional<char32_t> after = first(k + 1);
        bool escape = false;
        switch (c) {
        // A backslash is literal before anything but ASCII punctuation, so "C:\dir" stays. At the
        // end of the text it is doubled, since a delimiter may follow.
        case u'\\': {
            const bool asciiAfter = after && end(k + 1) - end(k) == 1 && *after < 128 && isAsciiPunctuation(QChar(*after));
            escape = !after || asciiAfter;
            break;
        }
        case u'`': escape = true; break;
        // An asterisk with white space on both sides cannot open or close emphasis: "2 * 3" stays,
        // "2*3" is escaped.
        case u'*': escape = !(white(before) && white(after)); break;
        // Underscores within a word, as in "snake_case", are literal too.
        case u'_': escape = !((white(before) && white(after)) || (wordy(before) && wordy(after))); break;
        // A single tilde matters only at the edges, where it could join the "~~" of a neighbouring
        // strike.
        case u'~':
            escape = (before && *before == u'~') || (after && *after == u'~') || (strikeRule && (k == 0 || k == count - 1));
            break;
        case u'[': escape = brackets; break;
        // Outside links, a closing bracket needs escaping only before "(", which may be the first
        // character of the next run.
        case u']': {
            const std::optional<char32_t> following =
                after ? after : (next ? std::optional<char32_t>(next->unicode()) : std::nullopt);
            escape = brackets || (following && *following == u'(');
            break;
        }
        // Only the starts of underline and break tags are escaped, in either case of letters; "a <
        // b" is left alone.
        case u'<': {
            const QString rest = text.mid(at + 1, 3).toLower();
            escape = rest.startsWith(u"u>") || rest.startsWith(u"/u>") || rest.startsWith(u"br");
            break;
        }
        default: break;
        }
        if (escape) out += u'\\';
        out += QStringView(text).mid(at, end(k) - at);
    }
    return out;
}

// Expects text that escapeText has already handled, and keeps it from opening a block. "# a"
// becomes "\# a" while "#a" stays; "---" becomes "\---". A leading backslash means that no marker
// can start here.
QString PageMarkdown::escapeLineStart(const QString& text)
{
    if (text.startsWith(u'\\')) return text;
    static const QRegularExpression marker(
        QStringLiteral(R"(^(#{1,6}(\s|$)|>|\||[-+*](\s|$)|\[[ xX]\](\s|$)|=+\s*$|-+\s*$))"));
    if (marker.match(text).hasMatch()) return u'\\' + text;
    // A backslash before a digit would show up as text, so it goes behind the number: "1. a"
    // becomes "1\. a".
    static const QRegularExpression number(QStringLiteral(R"(^\d{1,9}(?=[.)](\s|$)))"));
    const QRegularExpressionMatch m = number.match(text);
    if (m.hasMatch()) return text.left(m.capturedEnd()) + u'\\' + text.mid(m.capturedEnd());
    return text;
}

// Backslashes do not escape inside code, so the fence is made longer than any run of backticks in
// the text: "a`b" gets two on each side. The padding keeps a backtick at the edge from merging
// with the fence.
QString PageMarkdown::codeSpan(const QString& text)
{
    int longest = 0, run = 0;
    for (QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(longest + 1, u'`');
    const bool pad = text.startsWith(u'`') || text.endsWith(u'`');
    const QString space = pad ? QStringLiteral(" ") : QString();
    return fence + space + text + space + fence;
}

// Writes the runs from left to right. The open list is the stack of marks whose delimiters are
// already in the output, outermost first, and it is empty at every line start. The result never
// ends in a space or tab.
QString PageMarkdown::inlineMarkdown(const QJsonArray& nodes, Context context, const Render& render)
{
    const std::vector<Run> runs = makeRuns(nodes, render);
    bool anyStrike = false;
    for (const Run& r : runs)
        if (r.marks.contains(QStringLiteral("strike"))) anyStrike = true;
    QString out;
    QStringList open;
    // Remembers which marks were opened with underscores, so that the closing delimiter matches
    // the opening one.
    QSet<QString> underscored;
    bool lineStart = context == Context::block;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        if (run.kind == Run::breakRun) {
            // Marks never span a break; the next run opens them again. Bold "a\nb" becomes
            // "**a**\" and, on the next line, "**b**".
            closeMarks(0, open, out, underscored);
            trailingBlanks(out);
            out += context == Context::block ? QStringLiteral("\\\n") : QStringLiteral("<br>");
            lineStart = context == Context::block;
            continue;
        }
        if (run.kind == Run::mentionRun) {
            const QStringList nextMarks =
                i + 1 < runs.size() && runs[i + 1].kind == Run::textRun ? runs[i + 1].marks : QStringList();
            // Marks that the following text shares stay open across a mention, so bold text around
            // it remains one span. A link has to close first, because links cannot nest.
            qsizetype keep = 0;
            while (keep < open.size() && !open[keep].startsWith(u"link:") && nextMarks.contains(open[keep])) ++keep;
            closeMarks(keep, open, out, underscored);
            if (std::optional<QString> own = render ? render(run.node) : std::nullopt) {
                out += *own;
            } else {
                const QJsonObject attrs = PageJSON::attrs(run.node);
                const QJsonValue label = attrs.value(QStringLiteral("label"));
                out += QStringLiteral("[@") +
                       escapeText(label.isString() ? label.toString() : QStringLiteral("item"), true, false, std::nullopt) +
                       QStringLiteral("](node:") + attrs.value(QStringLiteral("id")).toString() + u')';
            }
            lineStart = false;
            continue;
        }
        if (run.text.isEmpty()) continue;
        // Blank runs leave the marks alone: bold "a", plain " ", bold "b" gives "**a b**". At a
        // line start they are dropped, as indentation could change the meaning of the line.
        if (std::all_of(run.text.begin(), run.text.end(), isBlank)) {
            if (!lineStart) out += run.text;
            continue;
        }
        // Blanks at the edges go outside the delimiters, since emphasis cannot open before a
        // space: bold " a " in mid-line gives " **a** ".
        qsizetype a = 0, b = run.text.size();
        while (a < b && isBlank(run.text[a])) ++a;
        while (b > a && isBlank(run.text[b - 1])) --b;
        const QString lead = run.text.left(a), core = run.text.mid(a, b - a), trail = run.text.mid(b);
        // Delimiters must nest, so only an unbroken prefix of the stack can stay open. Marks above
        // it are closed even if this run has them, and are opened again below.
        qsizetype keep = 0;
        while (keep < open.size() && run.marks.contains(open[keep])) ++keep;
        closeMarks(keep, open, out, underscored);
        QStringList toOpen;
        for (const QString& key : run.marks)
            if (!open.contains(key)) toOpen << key;
        if (!lineStart) out += lead;
        for (qsizetype k = 0; k < toOpen.size(); ++k) {
            const QString& key = toOpen[k];
            if (key == u"bold" || key == u"italic") {
                // An asterisk directly after another would merge with it, so the mark switches to
                // underscores where these can close. Bold italic "a" followed by italic "b" gives
                // "***a***_b_". Only the first mark opened is tested, as later ones follow an
                // opener written just now.
                if (k == 0 && out.endsWith(u'*') && underscoreFits(key, i, runs)) underscored.insert(key);
                else underscored.remove(key);
            }
            out += delimiter(key, false, underscored.contains(key));
            open << key;
        }
        QString written;
        if (run.code) {
            written = codeSpan(core);
        } else {
            bool inLink = false;
            for (const QString& key : open)
                if (key.startsWith(u"link:")) inLink = true;
            // Blanks at the end of this run come before the next run, so they decide first.
            std::optional<QChar> next;
            if (!trail.isEmpty()) next = trail.front();
            else if (i + 1 < runs.size() && runs[i + 1].kind == Run::textRun && !runs[i + 1].text.isEmpty())
                next = runs[i + 1].text.front();
            written = escapeText(core, inLink, anyStrike, next);
            // With a mark opened, the line begins with its delimiter and cannot start a block.
            // This has to follow escapeText, which would double the backslash added here.
            if (toOpen.isEmpty() && lineStart) written = escapeLineStart(written);
        }
        out += written + trail;
        lineStart = false;
    }
    closeMarks(0, open, out, underscored);
    trailingBlanks(out);
    // A backslash at the very end of a paragraph is no break but a literal character, so a final
    // break is written as a tag.
    if (context == Context::block && out.endsWith(QStringLiteral("\\\n"))) {
        out.chop(2);
        out += QStringLiteral("<br>");
    }
    return out;
}

// Markdown drops a closing row of hashes from a heading if white space precedes it or nothing
// does. "a #" therefore becomes "a \#", while "C#" stays.
QString PageMarkdown::headingText(const QJsonArray& content, const Render& render)
{
    QString text = inlineMarkdown(content, Context::heading, render);
    qsizetype start = text.size();
    while (start > 0 && text[start - 1] == u'#') --start;
    if (start < text.size() && (start == 0 || text[start - 1].isSpace())) text.insert(start, u'\\');
    return text;
}

namespace {

// Empty lines get no indent, which avoids lines made of blanks alone.
QString indented(const QStringList& lines, const QString& indent)
{
    QStringList out;
    for (const QString& line : lines) out << (line.isEmpty() ? line : indent + line);
    return out.join(u'\n');
}

} // namespace

// Only backticks that open a line, after any blanks, could end the block early; runs further in
// are ignored. A line starting with four gives a fence of five.
QString PageMarkdown::codeFence(const QString& code)
{
    int longest = 0;
    for (const QString& line : code.split(u'\n')) {
        qsizetype i = 0;
        while (i < line.size() && isBlank(line[i])) ++i;
        int count = 0;
        while (i < line.size() && line[i] == u'`') ++count, ++i;
        longest = std::max(longest, count);
    }
    return QString(std::max(3, longest + 1), u'`');
}

namespace {

QString codeText(const QJsonArray& content)
{
    QString code;
    for (const QJsonValue& child : content) {
        const QJsonValue t = child.toObject().value(QStringLiteral("text"));
        if (t.isString()) code += t.toString();
    }
    return code;
}

// Writes each row as one line, with the first row as the header. Rows are not padded to equal
// width, and the delimiter row has as many columns as the first row.
QString tableMarkdown(const QJsonArray& rows)
{
    QStringList lines;
    bool first = true;
    for (const QJsonValue& rowValue : rows) {
        const QJsonArray cells = PageJSON::content(rowValue.toObject());
        QStringList texts;
        for (const QJsonValue& cellValue : cells) {
            // A cell cannot hold a newline, so its blocks are joined with break tags and line ends
            // within them are replaced by the same tag.
            QStringList parts;
            for (const QJsonValue& childValue : PageJSON::content(cellValue.toObject())) {
                const QJsonObject child = childValue.toObject();
                if (PageJSON::type(child) == u"paragraph")
                    parts << PageMarkdown::inlineMarkdown(PageJSON::content(child), PageMarkdown::Context::cell, nullptr);
                else parts << PageMarkdown::markdownBlock(child).replace(u'\n', QStringLiteral("<br>"));
            }
            // Pipes are escaped last, over the finished cell, because they would split the row
            // even inside a code span.
            texts << parts.join(QStringLiteral("<br>")).replace(u'|', QStringLiteral("\\|"));
        }
        lines << (cells.isEmpty() ? QStringLiteral("|  |") : QStringLiteral("| ") + texts.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
        // Alignment is read from the cells of the first row only.
        if (first) {
            QStringList aligns;
            for (const QJsonValue& cellValue : cells) {
                const QString align = PageJSON::attrs(cellValue.toObject()).value(QStringLiteral("align")).toString();
                if (align == u"left") aligns << QStringLiteral(":---");
                else if (align == u"right") aligns << QStringLiteral("---:");
                else if (align == u"center") aligns << QStringLiteral(":---:");
                else aligns << QStringLiteral("---");
            }
            lines << (cells.isEmpty() ? QStringLiteral("|  |") : QStringLiteral("| ") + aligns.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
            first = false;
        }
    }
    return lines.join(u'\n');
}

} // namespace

// Containers prefix lines that their children have already finished, so nested blocks collect one
// prefix per level. A block of unknown type falls back to its plain text.
QString PageMarkdown::markdownBlock(const QJsonObject& block)
{
    const QString type = PageJSON::type(block);
    const QJsonArray content = PageJSON::content(block);
    const QJsonObject attrs = PageJSON::attrs(block);
    if (type == u"paragraph") return inlineMarkdown(content, Context::block, nullptr);
    if (type == u"heading") {
        // A missing level counts as 1, and a level of 9 is written as 6.
        const qint64 level = std::clamp<qint64>(PageJSON::integer(attrs.value(QStringLiteral("level"))).value_or(1), 1, 6);
        return QString(level, u'#') + u' ' + headingText(content, nullptr);
    }
    if (type == u"bulletList" || type == u"orderedList" || type == u"taskList") {
        // Passed by reference through all items: a start of 3 numbers them 3, 4, 5. Only ordered
        // lists use it.
        qint64 counter = PageJSON::integer(attrs.value(QStringLiteral("start"))).value_or(1);
        QStringList items;
        for (const QJsonValue& item : content) items << listItem(item.toObject(), type, counter);
        return items.join(u'\n');
    }
    if (type == u"blockquote") {
        QStringList lines;
        // Empty lines keep their marker, as a bare empty line would split the quote in two.
        for (const QString& line : markdown(content).split(u'\n')) lines << (line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line);
        return lines.join(u'\n');
    }
    if (type == u"codeBlock") {
        const QString code = codeText(content);
        const QString language = attrs.value(QStringLiteral("language")).toString();
        if (language == u"frontmatter") return QStringLiteral("---\n") + code + QStringLiteral("\n---");
        const QString fence = codeFence(code);
        return fence + language + u'\n' + code + u'\n' + fence;
    }
    if (type == u"horizontalRule") return QStringLiteral("---");
    if (type == u"table") return tableMarkdown(content);
    return PageDocument::text(block);
}

// Puts the marker before the first line and indents the rest to the column where the content
// begins: 2 for "- ", 4 for "10. ". A task uses 2 because its box belongs to the content, not to
// the marker.
QString PageMarkdown::listItem(const QJsonObject& item, const QString& listType, qint64& counter)
{
    QString marker = QStringLiteral("- ");
    int indent = 0;
    if (listType == u"orderedList") {
        marker = QString::number(counter) + QStringLiteral(". ");
        ++counter;
    } else if (listType == u"taskList") {
        const QJsonValue checked = PageJSON::attrs(item).value(QStringLiteral("checked"));
        marker = checked.isBool() && checked.toBool() ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] ");
        indent = 2;
    }
    if (listType != u"taskList") indent = static_cast<int>(marker.size());
    const QString pad(indent, u' ');
    const QJsonArray children = PageJSON::content(item);
    // An empty item is its marker without the final space. The counter has already moved on, so
    // later numbers stay right.
    if (children.isEmpty()) return marker.chopped(1);
    QStringList out;
    bool first = true;
    for (const QJsonValue& childValue : children) {
        const QJsonObject child = childValue.toObject();
        const QStringList lines = markdownBlock(child).split(u'\n');
        if (first) {
            out << (lines.front().isEmpty() ? marker.chopped(1) : marker + lines.front());
            if (lines.size() > 1) out << indented(lines.mid(1), pad);
            first = false;
            continue;
        }
        const QString type = PageJSON::type(child);
        // A nested list may follow directly, but another block needs an empty line, or a second
        // paragraph would run on from the first.
        if (type != u"bulletList" && type != u"orderedList" && type != u"taskList") out << QString();
        out << indented(lines, pad);
    }
    return out.join(u'\n');
}

QString PageMarkdown::markdown(const QJsonArray& blocks)
{
    QStringList parts;
    for (const QJsonValue& block : blocks) parts << markdownBlock(block.toObject());
    return parts.join(QStringLiteral("\n\n"));
}

// Returns an empty string when the JSON cannot be parsed.
QString PageMarkdown::markdown(const QString& json)
{
    const std::optional<QJsonObject> doc = PageJSON::parseObject(json);
    if (!doc) return {};
    return markdown(PageJSON::content(*doc)).trimmed();
}

} // namespace corbelia
