/*
 * Turns rich text into lines of text and such lines back into rich text. Going out, lines() walks
 * the paragraphs, takes each lead from prefix() and each body from inlineText(), and plain() joins
 * the result. Coming in, doc() indexes the lines of the kept documents, reuses their rich pieces
 * where the given text repeats them, and sends the other lines through paragraph(), which relies
 * on mentions() and links(). List, quote and mention markers are written on one side and read on
 * the other, so a change to one needs a matching change to its counterpart.
 */
#include "pages/document/NotesText.h"

#include "library/ItemLookup.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/document/PageKeys.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace corbelia::NotesText {

namespace {

// The coworker form drops "]" from the label because the pattern in mentions() ends a label at the
// first one: "a]b" is written as "ab".
QString mentionText(const QString& label, const QString& id, bool coworker)
{
    if (!coworker) return u'@' + label;
    QString shown = label;
    shown.remove(u']');
    return QStringLiteral("[@") + shown + QStringLiteral("](node:") + id + u')';
}

// Heading levels come from the distance to Block::h1, so h1 to h6 must stay consecutive in the
// enum: h3 gives 2 + 1 = 3 signs. A numbered item takes the running counter, else its own
// listStart, else 1.
QString prefix(Block block, qint64 depth, const Attributes& a, const std::optional<qint64>& counter)
{
    const QString indent = QString(QStringLiteral("  ")).repeated(depth);
    switch (block) {
    case Block::h1:
    case Block::h2:
    case Block::h3:
    case Block::h4:
    case Block::h5:
    case Block::h6:
        return QString(u'#').repeated(static_cast<int>(block) - static_cast<int>(Block::h1) + 1) + u' ';
    case Block::ul:
        return indent + QStringLiteral("- ");
    case Block::ol:
        return indent + QString::number(counter.value_or(intAttribute(a, PageKey::listStart).value_or(1))) +
               QStringLiteral(". ");
    case Block::todo:
        return indent + QStringLiteral("- [ ] ");
    case Block::done:
        return indent + QStringLiteral("- [x] ");
    case Block::hr:
        return QStringLiteral("---");
    default:
        return {};
    }
}

// "\r\n" is replaced before the lone "\r", otherwise one line break would become two. Empty lines
// at the end are dropped, so empty text gives an empty list.
QStringList textLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    QStringList out = text.split(u'\n');
    while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

QString firstLine(const QString& text)
{
    const qsizetype at = text.indexOf(u'\n');
    return at < 0 ? text : text.left(at);
}

} // namespace

// Keeps one counter per depth while walking the paragraphs, since a list item's number depends on
// the items before it. An unknown or absent block name is read as a plain paragraph, and a
// negative depth as 0.
std::vector<Line> lines(const AttributedText& text)
{
    std::vector<Line> out;
    std::vector<std::optional<qint64>> counters;
    for (const AttributedText::Paragraph& p : text.paragraphs()) {
        if (p.end <= p.start) continue;
        const Attributes& a = text.attributes(p.start);
        const Block block =
            blockFromText(stringAttribute(a, PageKey::block).value_or(QStringLiteral("p"))).value_or(Block::p);
        const qint64 depth = std::max<qint64>(intAttribute(a, PageKey::depth).value_or(0), 0);
        // Shrinking to this depth forgets the counters of deeper levels. After "1." with a nested
        // "1." and "2.", the next outer item is "2.", and a list nested under it starts afresh.
        counters.resize(static_cast<size_t>(depth) + 1);
        std::optional<qint64>& counter = counters[static_cast<size_t>(depth)];
        QString lead = prefix(block, depth, a, counter);
        // The counter holds the number for the next item. Another kind of block at the same depth
        // clears it, so a list after it starts from its own listStart or 1.
        if (block == Block::ol)
            counter = counter.value_or(intAttribute(a, PageKey::listStart).value_or(1)) + 1;
        else
            counter.reset();
        // The quote mark goes before the indent, in the order in which paragraph() strips them.
        if (block == Block::quote || isTrue(a, PageKey::inQuote)) lead = QStringLiteral("> ") + lead;
        const std::optional<QString> raw = stringAttribute(a, PageKey::raw);
        const AttributedText inner = text.mid(p.start, p.length);
        out.push_back(Line{lead + inlineText(inner, raw, false), lead + inlineText(inner, raw, true),
                           text.mid(p.start, p.end - p.start)});
    }
    return out;
}

// Text that does not parse as a JSON object gives no lines.
std::vector<Line> lines(const QString& documentJSON)
{
    const std::optional<QJsonObject> document = PageJSON::parseObject(documentJSON.toUtf8());
    if (!document) return {};
    return lines(PageDocument::attributedText(*document, PageStyle::Look{}, false, false));
}

// A block kept as raw JSON is read from that JSON and the paragraph's runs are ignored. If the raw
// text does not parse, the runs are used after all.
QString inlineText(const AttributedText& paragraph, const std::optional<QString>& raw, bool coworker)
{
    if (raw) {
        if (const std::optional<QJsonObject> node = PageJSON::parseObject(raw->toUtf8())) {
            const QJsonObject attrs = node->value(QStringLiteral("attrs")).toObject();
            const QString type = node->value(QStringLiteral("type")).toString();
            if (type == u"embed") {
                const QJsonValue label = attrs.value(QStringLiteral("label"));
                const QJsonValue id = attrs.value(QStringLiteral("id"));
                return mentionText(label.isString() ? label.toString() : QStringLiteral("Corbelia"),
                                   id.isString() ? id.toString() : QString(), coworker);
            }
            // An image has no words, so its line consists of the lead alone.
            if (type == u"image") return {};
            return PageDocument::text(*node);
        }
    }
    QString out;
    for (const AttributedText::Run& run : paragraph.runs()) {
        if (const std::optional<QString> id = stringAttribute(run.attributes, PageKey::mention)) {
            const QString label =
                stringAttribute(run.attributes, PageKey::mentionLabel).value_or(QStringLiteral("Corbelia"));
            const QString one = mentionText(label, *id, coworker);
            // Neighbouring chips for the same item can share one run, so the mention is written
            // once for each character of it.
            for (qsizetype i = 0; i < std::max<qsizetype>(run.length, 1); ++i) out += one;
            continue;
        }
        QString piece = paragraph.string().mid(run.start, run.length);
        // Placeholder characters of runs without a mention have no text form. A line separator
        // becomes a real newline, so one paragraph can cover several text lines, which doc() has
        // to allow for.
        piece.remove(objectReplacement);
        piece.replace(lineSeparator, u'\n');
        out += piece;
    }
    return out;
}

QString plain(const QString& documentJSON, bool coworker)
{
    QStringList texts;
    for (const Line& line : lines(documentJSON)) texts.push_back(coworker ? line.coworker : line.plain);
    while (!texts.isEmpty() && texts.last().isEmpty()) texts.removeLast();
    return texts.join(u'\n');
}

// Works through the given lines from the top. At each position it looks for an unused known
// paragraph whose text is the same in either form and appends its rich piece; failing that, the
// line is parsed as new.
QString doc(const QString& text, const QStringList& keeping, const ItemLookup& items)
{
    std::vector<Line> known;
    for (const QString& templateJSON : keeping) {
        const std::optional<QJsonObject> document = PageJSON::parseObject(templateJSON.toUtf8());
        if (!document) continue;
        AttributedText rich;
        for (const QJsonValue& block : PageJSON::content(*document))
            PageDocument::appendBlock(block.toObject(), rich, 0, false);
        std::vector<Line> more = lines(rich);
        known.insert(known.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    // Known paragraphs are found by their first line, in both forms. When the two are equal the
    // paragraph is entered once, so it is not tried twice.
    QHash<QString, QList<int>> index;
    for (int k = 0; k < static_cast<int>(known.size()); ++k) {
        const QString a = firstLine(known[static_cast<size_t>(k)].plain);
        const QString b = firstLine(known[static_cast<size_t>(k)].coworker);
        index[a].push_back(k);
        if (b != a) index[b].push_back(k);
    }

    const QStringList given = textLines(text);
    // Each known paragraph is given out once. If "Buy milk" stands twice in the kept documents,
    // the first two such lines take them in order and a third is parsed as new.
    QSet<int> used;
    AttributedText out;
    qsizetype i = 0;
    while (i < given.size()) {
        bool matched = false;
        for (int k : index.value(given[i])) {
            if (used.contains(k)) continue;
            const Line& line = known[static_cast<size_t>(k)];
            // A paragraph "a\nb" needs two given lines, and a match then moves `i` on by 2.
            const qsizetype n = line.plain.split(u'\n').size();
            if (i + n > given.size()) continue;
            // The index compared only first lines, so the whole paragraph is checked here.
            const QString joined = given.mid(i, n).join(u'\n');
            if (joined != line.plain && joined != line.coworker) continue;
            out.append(line.piece);
            used.insert(k);
            i += n;
            matched = true;
            break;
        }
        if (matched) continue;
        out.append(paragraph(given[i], items));
        ++i;
    }
    return PageDocument::json(out, items);
}

// Strips the quote mark, then the indent, then one list marker, and passes what remains to
// mentions(). A line without a list marker keeps its leading spaces as text.
AttributedText paragraph(const QString& line, const ItemLookup& items)
{
    bool quoted = false;
    QString body = line;
    if (body.startsWith(QStringLiteral("> "))) {
        quoted = true;
        body = body.mid(2);
    } else if (body == u">") {
        quoted = true;
        body.clear();
    }
    qsizetype spaces = 0;
    while (spaces < body.size() && body[spaces] == u' ') ++spaces;
    const QString rest = body.mid(spaces);

    static const QRegularExpression bulletBox(QStringLiteral("^[-*+•] \\[([ xX])\\] "));
    static const QRegularExpression bareBox(QStringLiteral("^\\[([ xX]?)\\] "));
    static const QRegularExpression bullet(QStringLiteral("^[-*+•] "));
    static const QRegularExpression numbered(QStringLiteral("^(\\d{1,9})[.)] "));

    Block block = quoted ? Block::quote : Block::p;
    QString stays = body;
    std::optional<qint64> listStart;
    bool listed = true;
    // The box patterns are tried before the bullet, because "- [ ] x" would also match the bullet
    // and leave "[ ] x" as text.
    if (QRegularExpressionMatch m = bulletBox.match(rest); m.hasMatch()) {
        block = m.captured(1) == u" " ? Block::todo : Block::done;
        stays = rest.mid(m.capturedLength());
    } else if (m = bareBox.match(rest); m.hasMatch()) {
        block = m.captured(1).isEmpty() || m.captured(1) == u" " ? Block::todo : Block::done;
        stays = rest.mid(m.capturedLength());
    } else if (m = bullet.match(rest); m.hasMatch()) {
        block = Block::ul;
        stays = rest.mid(m.capturedLength());
    } else if (m = numbered.match(rest); m.hasMatch()) {
        block = Block::ol;
        bool ok = false;
        // The pattern allows at most nine digits, so the number fits in a qint64.
        const qint64 number = m.captured(1).toLongLong(&ok);
        if (ok) listStart = number;
        stays = rest.mid(m.capturedLength());
    } else {
        listed = false;
    }

    Attributes a;
    a.insert(PageKey::block, toText(block));
    // Two spaces make one level, rounded down and capped: 5 spaces give depth 2, 16 give 8 and so
    // 6.
    a.insert(PageKey::depth, listed ? std::min<qint64>(spaces / 2, 6) : qint64(0));
    if (listStart) a.insert(PageKey::listStart, *listStart);
    // A quoted list item keeps its list block and records the quote separately; lines() reads
    // both.
    if (quoted && block != Block::quote) a.insert(PageKey::inQuote, true);

    AttributedText out = mentions(stays, items);
    out.append(QStringLiteral("\n"));
    // The range includes the newline, which in an empty paragraph is the only character that can
    // carry the block attributes.
    out.addAttributes(a, 0, out.length());
    return out;
}

// Text between matches goes through links(), so addresses beside a chip still become links.
AttributedText mentions(const QString& text, const ItemLookup& items)
{
    static const QRegularExpression pattern(QStringLiteral("\\[@([^\\]\\n]*)\\]\\(node:([A-Za-z0-9-]+)\\)"));
    AttributedText out;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append(links(text.mid(at, m.capturedStart() - at)));
        const QString label = m.captured(1);
        if (const std::optional<Node> node = items.node(m.captured(2))) {
            Attributes a;
            a.insert(PageKey::mention, node->id);
            // The item's present title replaces the label written in the text, unless the title is
            // empty.
            a.insert(PageKey::mentionLabel, node->title.isEmpty() ? label : node->title);
            out.append(QString(objectReplacement), a);
        } else {
            // For an unknown id only "@" and the label remain; the brackets and the id are
            // dropped.
            out.append(links(u'@' + label));
        }
        at = m.capturedEnd();
    }
    out.append(links(text.mid(at)));
    return out;
}

// The pattern runs to the next space, quote or angle bracket, so it also takes in punctuation that
// closes the sentence. That is chopped one character at a time: an address followed by ")." loses
// both. What is left becomes a link only if it parses strictly and has a host.
AttributedText links(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s<>\"]+"));
    static const QString trailing = QStringLiteral(".,;:!?)]'\"");
    AttributedText out(text);
    for (QRegularExpressionMatchIterator it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString address = m.captured(0);
        while (!address.isEmpty() && trailing.contains(address.back())) address.chop(1);
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()) continue;
        const qsizetype offset = m.capturedStart();
        if (offset + address.size() > text.size()) continue;
        out.addAttribute(PageKey::link, address, offset, address.size());
    }
    return out;
}

} // namespace corbelia::NotesText
