/*
 * Turns the JSON tree of a rich-text document into WordprocessingML body markup.
 * BodyWriter::blocks walks the block nodes and calls itself for quotes, list items, table cells
 * and unknown wrappers, while inlines turns text nodes into runs; a Scope handed down the calls
 * carries list level, quote depth and boldness. Numbering keys, ordered-list starts, link targets,
 * image data and a drawing counter gather in the BodyWriter on the way. The relationship and
 * numbering parts are built from that state, so the walk must be finished before they are asked
 * for.
 */
#include "office/word/DocxWriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace corbelia::DocxWriter {

namespace {

// Reads leniently, like attrsOf, typeOf and stringAttr below: a missing member or one of another
// JSON type counts as empty, so callers can use the result without checks of their own.
QJsonArray contentOf(const QJsonObject& node)
{
    const QJsonValue content = node.value(QStringLiteral("content"));
    return content.isArray() ? content.toArray() : QJsonArray();
}

QJsonObject attrsOf(const QJsonObject& node)
{
    const QJsonValue attrs = node.value(QStringLiteral("attrs"));
    return attrs.isObject() ? attrs.toObject() : QJsonObject();
}

QString typeOf(const QJsonValue& node)
{
    const QJsonValue type = node.toObject().value(QStringLiteral("type"));
    return type.isString() ? type.toString() : QString();
}

QString stringAttr(const QJsonObject& attrs, const QString& name)
{
    const QJsonValue value = attrs.value(name);
    return value.isString() ? value.toString() : QString();
}

std::optional<QString> linkHref(const QJsonObject& node)
{
    const QJsonValue marks = node.value(QStringLiteral("marks"));
    if (!marks.isArray()) return std::nullopt;
    for (const QJsonValue& mark : marks.toArray()) {
        if (typeOf(mark) != u"link") continue;
        const QJsonValue href = attrsOf(mark.toObject()).value(QStringLiteral("href"));
        if (href.isString()) return href.toString();
        return std::nullopt;
    }
    return std::nullopt;
}

// Adds up the grid columns the row's own cells cover: cells with colspan 2, none and 3 give 2 + 1
// + 3 = 6. The limits of 1 and 1000 have to agree with those in BodyWriter::cell, or the grid
// would not fit the gridSpan values.
qint64 rowWidth(const QJsonObject& row)
{
    qint64 width = 0;
    for (const QJsonValue& cell : contentOf(row)) {
        const std::optional<qint64> span = intValue(attrsOf(cell.toObject()).value(QStringLiteral("colspan")));
        width += span && *span >= 1 ? std::min<qint64>(*span, 1000) : 1;
    }
    return width;
}

// Indexed by heading level minus one. The ids have to match rows of writerStyleRows(), where these
// styles are defined.
const QStringList& headingStyles()
{
    static const QStringList styles = {"Heading1", "Heading2", "Heading3", "Heading4", "Heading5", "Heading6"};
    return styles;
}

// Builds an inline picture in a paragraph of its own. cx and cy are in EMU and are written twice,
// as the extent in the text and as the size of the shape, and the two have to be equal.
// relationship must be the id of an entry in media, and drawing must be new for each call because
// it becomes the docPr id.
QString drawingParagraph(const QString& relationship, qint64 cx, qint64 cy, const QString& alt, qint64 drawing)
{
    const QString text = escape(alt);
    const QString x = QString::number(cx), y = QString::number(cy);
    return QStringLiteral("<w:p><w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"") + x +
           QStringLiteral("\" cy=\"") + y +
           QStringLiteral("\"/><wp:effectExtent t=\"0\" r=\"0\" b=\"0\" l=\"0\"/><wp:docPr id=\"") + QString::number(drawing) +
           QStringLiteral("\" name=\"") + text + QStringLiteral("\" descr=\"") + text + QStringLiteral("\" title=\"") + text +
           QStringLiteral("\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks "
                          "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" noChangeAspect=\"1\"/>"
                          "</wp:cNvGraphicFramePr><a:graphic xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
                          "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic "
                          "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:nvPicPr><pic:cNvPr "
                          "id=\"0\" name=\"\" descr=\"\"/><pic:cNvPicPr><a:picLocks noChangeAspect=\"1\" "
                          "noChangeArrowheads=\"1\"/></pic:cNvPicPr></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"") +
           relationship +
           QStringLiteral("\" cstate=\"none\"/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr "
                          "bwMode=\"auto\"><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"") +
           x + QStringLiteral("\" cy=\"") + y +
           QStringLiteral("\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
                          "</a:graphic></wp:inline></w:drawing></w:r></w:p>");
}

} // namespace

// Makes text fit for both element content and quoted attribute values, so both kinds of quote are
// replaced too. Control characters other than tab and line ends are dropped without a substitute.
QString escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside this switch, continue goes on with the next character of the loop, while break
        // only leaves the switch and lets the character run through the checks below.
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); continue;
        case u'<': out += QLatin1String("&lt;"); continue;
        case u'>': out += QLatin1String("&gt;"); continue;
        case u'"': out += QLatin1String("&quot;"); continue;
        case u'\'': out += QLatin1String("&apos;"); continue;
        default: break;
        }
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') continue;
        // Characters XML cannot carry at all would make the part unreadable.
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) continue;
        // A surrogate pair is copied whole and moves i past its second half. A half without its
        // partner is dropped, here or by the test below, since it has no valid UTF-8 form.
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += c;
                out += text.at(++i);
            }
            continue;
        }
        if (c.isLowSurrogate()) continue;
        out += c;
    }
    return out;
}

// Takes a JSON number or a string holding one and cuts the fraction off toward zero: 2.9 gives 2
// and -2.9 gives -2. Other types, text that isn't a number, NaN, infinities and huge values give
// no result, so each caller supplies its own default.
std::optional<qint64> intValue(const QJsonValue& value)
{
    double number = std::nan("");
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // 9.0e15 lies just under 2 to the power 53, up to which a double holds every whole number
    // exactly, and far inside qint64, so the cast is defined.
    if (!std::isfinite(number) || std::fabs(number) > 9.0e15) return std::nullopt;
    return static_cast<qint64>(number);
}

QString hexDigest(const QByteArray& digest)
{
    return QString::fromLatin1(digest.toHex());
}

QString paragraph(const QString& properties, const QString& runs)
{
    if (properties.isEmpty() && runs.isEmpty()) return QStringLiteral("<w:p/>");
    QString out = QStringLiteral("<w:p>");
    if (!properties.isEmpty()) out += QStringLiteral("<w:pPr>") + properties + QStringLiteral("</w:pPr>");
    return out + runs + QStringLiteral("</w:p>");
}

// Escapes text itself, but takes props as a finished rPr element or an empty string. Each tab
// becomes a w:tab between two pieces, so a lone tab splits into two empty pieces and leaves just
// the w:tab. xml:space keeps spaces at the ends of a piece, which could otherwise be trimmed.
QString BodyWriter::run(const QString& text, const QString& props)
{
    QString out = QStringLiteral("<w:r>") + props;
    const QStringList pieces = text.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) out += QStringLiteral("<w:tab/>");
        if (!pieces.at(i).isEmpty())
            out += QStringLiteral("<w:t xml:space=\"preserve\">") + escape(pieces.at(i)) + QStringLiteral("</w:t>");
    }
    return out + QStringLiteral("</w:r>");
}

// The elements are added in the sequence the schema fixes for run properties, so a new one has to
// go in its proper place and not at the end. bCs, iCs and szCs repeat a setting for complex
// scripts. Sizes count half points: 19 means 9.5 pt.
QString BodyWriter::RunProps::xml() const
{
    QString out;
    if (style) out += QStringLiteral("<w:rStyle w:val=\"") + *style + QStringLiteral("\"/>");
    if (font)
        out += QStringLiteral("<w:rFonts w:ascii=\"") + *font + QStringLiteral("\" w:cs=\"") + *font +
               QStringLiteral("\" w:eastAsia=\"") + *font + QStringLiteral("\" w:hAnsi=\"") + *font + QStringLiteral("\"/>");
    if (bold) out += QStringLiteral("<w:b/><w:bCs/>");
    if (italic) out += QStringLiteral("<w:i/><w:iCs/>");
    if (strike) out += QStringLiteral("<w:strike/>");
    if (color) out += QStringLiteral("<w:color w:val=\"") + *color + QStringLiteral("\"/>");
    if (size)
        out += QStringLiteral("<w:sz w:val=\"") + QString::number(*size) + QStringLiteral("\"/><w:szCs w:val=\"") +
               QString::number(*size) + QStringLiteral("\"/>");
    if (underline) out += QStringLiteral("<w:u w:val=\"single\"/>");
    if (shading) out += QStringLiteral("<w:shd w:fill=\"") + *shading + QStringLiteral("\" w:color=\"auto\" w:val=\"clear\"/>");
    return out.isEmpty() ? out : QStringLiteral("<w:rPr>") + out + QStringLiteral("</w:rPr>");
}

// Collects the mark types into a set first, so their order and repeats have no effect. Of the
// scope it reads only bold, which is how text in a header cell becomes bold without a mark.
BodyWriter::RunProps BodyWriter::runProps(const QJsonObject& node, const Scope& scope)
{
    QSet<QString> types;
    const QJsonValue marks = node.value(QStringLiteral("marks"));
    if (marks.isArray())
        for (const QJsonValue& mark : marks.toArray()) {
            const QJsonValue type = mark.toObject().value(QStringLiteral("type"));
            if (type.isString()) types.insert(type.toString());
        }
    RunProps props;
    // The link look depends on the mark alone. Whether the run ends up inside a w:hyperlink is
    // settled later by flushLink from the target's scheme.
    if (types.contains(QStringLiteral("link"))) {
        props.style = QStringLiteral("Hyperlink");
        props.color = QStringLiteral("0563C1");
    }
    if (types.contains(QStringLiteral("code"))) {
        props.font = QStringLiteral("Consolas");
        props.shading = QStringLiteral("F2F2F2");
    }
    props.bold = types.contains(QStringLiteral("bold")) || scope.bold;
    props.italic = types.contains(QStringLiteral("italic"));
    props.strike = types.contains(QStringLiteral("strike"));
    props.underline = types.contains(QStringLiteral("underline")) || types.contains(QStringLiteral("link"));
    return props;
}

// Returns the w:num id for a list, making one on first use. Bullet lists have no instance and
// share the key bullets-undefined, hence one id; each ordered list brings its own instance, so two
// lists starting at 1 get keys such as ordered-1-4 and ordered-1-5 and count separately.
qint64 BodyWriter::numId(const QString& reference, const std::optional<qint64>& instance)
{
    const QString key = reference + QLatin1Char('-') + (instance ? QString::number(*instance) : QStringLiteral("undefined"));
    if (const auto found = numIds.constFind(key); found != numIds.cend()) return found->id;
    // Id 1 is taken by the fixed w:num in numberingPart, so the first key gets 0 + 2 = 2 and the
    // next 3. The size has to be read before the insert.
    const qint64 id = numIds.size() + 2;
    numIds.insert(key, {id, reference});
    numOrder.append(key);
    return id;
}

// Gives the children of a pPr in schema order. A numbered item gets a numPr and, if no style was
// passed, ListParagraph; a continuation, a task item or plain text gets an indent at most. A
// numbered paragraph also registers its list through numId, so a list that never yields one leaves
// no w:num behind.
QString BodyWriter::paragraphProperties(const Scope& scope, const std::optional<QString>& style_,
                                        const std::optional<QString>& shading, const std::optional<Spacing>& spacing)
{
    std::optional<QString> style = style_;
    qint64 indent = 0;
    bool writeIndent = false;
    QString numbering;
    if (!scope.list || scope.continuation) {
        if (scope.level >= 0) {
            // Level 1 gives (1 + 1) * 720 = 1440 twips, the left indent levelXML writes for the
            // same level, so follow-on paragraphs line up with the item's text. A level below 0
            // means outside any list.
            indent = (scope.level + 1) * 720;
            writeIndent = true;
        }
    } else {
        if (!style) style = QStringLiteral("ListParagraph");
        numbering = QStringLiteral("<w:numPr><w:ilvl w:val=\"") + QString::number(scope.level) +
                    QStringLiteral("\"/><w:numId w:val=\"") + QString::number(numId(*scope.list, scope.instance)) +
                    QStringLiteral("\"/></w:numPr>");
    }
    QString border;
    if (scope.quote >= 1) {
        indent += scope.quote * 360;
        writeIndent = true;
        border = QStringLiteral("<w:pBdr><w:left w:val=\"single\" w:color=\"BFBFBF\" w:sz=\"18\" w:space=\"8\"/></w:pBdr>");
    }
    QString out;
    if (style) out += QStringLiteral("<w:pStyle w:val=\"") + *style + QStringLiteral("\"/>");
    out += numbering + border;
    if (shading) out += QStringLiteral("<w:shd w:fill=\"") + *shading + QStringLiteral("\" w:color=\"auto\" w:val=\"clear\"/>");
    if (spacing)
        out += QStringLiteral("<w:spacing w:after=\"") + QString::number(spacing->after) + QStringLiteral("\" w:before=\"") +
               QString::number(spacing->before) + QStringLiteral("\" w:line=\"") + QString::number(spacing->line) +
               QStringLiteral("\"/>");
    if (writeIndent) out += QStringLiteral("<w:ind w:left=\"") + QString::number(indent) + QStringLiteral("\"/>");
    return out;
}

// Returns one string per block-level element, in document order. cell() depends on this, because
// it looks at the start of the last string to see whether the content ends with a table.
QStringList BodyWriter::blocks(const QJsonArray& nodes, const Scope& scope)
{
    QStringList out;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        const QString type = typeOf(value);
        if (type == u"paragraph") {
            out.append(paragraph(paragraphProperties(scope, std::nullopt, std::nullopt, std::nullopt),
                                 inlines(contentOf(node), scope).join(QString())));
        } else if (type == u"heading") {
            qint64 level = intValue(attrsOf(node).value(QStringLiteral("level"))).value_or(1);
            if (level < 1) level = 1;
            if (level > 5) level = 6;
            out.append(paragraph(paragraphProperties(scope, headingStyles().at(level - 1), std::nullopt, std::nullopt),
                                 inlines(contentOf(node), scope).join(QString())));
        } else if (type == u"blockquote") {
            Scope inner = scope;
            inner.quote += 1;
            out += blocks(contentOf(node), inner);
        } else if (type == u"bulletList" || type == u"orderedList" || type == u"taskList") {
            list(node, scope, out);
        } else if (type == u"codeBlock") {
            codeBlock(node, scope, out);
        } else if (type == u"horizontalRule") {
            out.append(QStringLiteral("<w:p><w:pPr><w:pBdr><w:bottom w:val=\"single\" w:color=\"BFBFBF\" w:sz=\"6\" "
                                      "w:space=\"1\"/></w:pBdr></w:pPr></w:p>"));
        } else if (type == u"image") {
            out.append(picture(attrsOf(node)));
        } else if (type == u"embed") {
            const QString label = stringAttr(attrsOf(node), QStringLiteral("label"));
            out.append(paragraph(paragraphProperties(scope, std::nullopt, std::nullopt, std::nullopt),
                                 label.isEmpty() ? QString() : run(label, QString())));
        } else if (type == u"table") {
            out.append(table(node, scope));
        } else {
            out += blocks(contentOf(node), scope);
        }
    }
    return out;
}

void BodyWriter::list(const QJsonObject& node, const Scope& scope, QStringList& out)
{
    const QString type = typeOf(node);
    // Starts from a fresh Scope and not from a copy, so the outer list's reference, instance and
    // continuation flag don't reach the nested items.
    Scope item;
    // Word knows nine list levels, 0 to 8, and numberingPart defines just those, so deeper lists
    // stay at 8.
    item.level = std::min<qint64>(scope.level + 1, 8);
    item.quote = scope.quote;
    item.bold = scope.bold;
    if (type == u"orderedList") {
        const QJsonValue value = attrsOf(node).value(QStringLiteral("start"));
        double number = std::nan("");
        if (value.isDouble()) {
            number = value.toDouble();
        } else if (value.isString()) {
            bool ok = false;
            const double read = value.toString().trimmed().toDouble(&ok);
            if (ok) number = read;
        } else if (value.isUndefined() || value.isNull()) {
            number = 1;
        }
        // A start of 3.7 becomes 3, and a negative one ends up as 0. Text that isn't a number
        // leaves NaN, which fails isfinite below and so gives 1.
        number = std::floor(number);
        qint64 start = 1;
        // Starts past what a count can hold are read as the plain 1.
        if (std::isfinite(number) && number != 0 && std::fabs(number) < 9.0e15)
            start = number < 0 ? 0 : static_cast<qint64>(number);
        // Each distinct start is stored once, and its index decides which abstract numbering
        // numberingPart writes for it. Lists with the same start share that definition and differ
        // in their instance.
        if (std::find(starts.begin(), starts.end(), start) == starts.end()) starts.push_back(start);
        instance += 1;
        item.list = QStringLiteral("ordered-") + QString::number(start);
        item.instance = instance;
    } else if (type == u"bulletList") {
        item.list = QStringLiteral("bullets");
    }
    // A task list leaves item.list unset, so paragraphProperties gives its entries an indent and
    // no numbering; the box is an ordinary character at the start of the text.
    const bool task = type == u"taskList";
    for (const QJsonValue& entry : contentOf(node)) {
        const QJsonObject entryNode = entry.toObject();
        QJsonArray children = contentOf(entryNode);
        const bool firstIsParagraph = !children.isEmpty() && typeOf(children.first()) == u"paragraph";
        Scope rest = item;
        rest.continuation = true;
        // A task entry gets its box paragraph even when it is empty or opens with another kind of
        // block. In the other lists an empty entry writes nothing and uses up no number.
        if (task) {
            const bool checked = attrsOf(entryNode).value(QStringLiteral("checked")).toBool(false);
            RunProps box;
            box.font = QStringLiteral("Segoe UI Symbol");
            QString runs = run(QString(QChar(checked ? 0x2612 : 0x2610)) + QLatin1Char(' '), box.xml());
            if (firstIsParagraph) {
                runs += inlines(contentOf(children.first().toObject()), scope).join(QString());
                children.removeFirst();
            }
            out.append(paragraph(paragraphProperties(item, std::nullopt, std::nullopt, std::nullopt), runs));
            out += blocks(children, rest);
            continue;
        }
        if (children.isEmpty()) continue;
        if (firstIsParagraph) {
            out.append(paragraph(paragraphProperties(item, std::nullopt, std::nullopt, std::nullopt),
                                 inlines(contentOf(children.first().toObject()), scope).join(QString())));
            children.removeFirst();
            out += blocks(children, rest);
        } else {
            // An entry that opens with, say, a heading is written without the continuation flag,
            // so that the heading itself carries the marker.
            out += blocks(children, item);
        }
    }
}

// Writes one shaded paragraph per line. The children's text is joined before it is split, so lines
// don't depend on how it was cut into nodes. Empty text still gives one empty paragraph. With the
// list cleared, code in an item keeps the indent but gets no number.
void BodyWriter::codeBlock(const QJsonObject& node, const Scope& scope, QStringList& out)
{
    QString text;
    for (const QJsonValue& child : contentOf(node)) {
        const QJsonValue piece = child.toObject().value(QStringLiteral("text"));
        if (piece.isString()) text += piece.toString();
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    Scope line = scope;
    line.list.reset();
    line.instance.reset();
    line.continuation = true;
    RunProps code;
    code.font = QStringLiteral("Consolas");
    code.size = 19;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only the outer lines get a gap of 120 twips: three lines yield the pairs 120 and 0, 0
        // and 0, 0 and 120, while a single line gets both. 276 means 276 / 240 = 1.15 lines.
        const Spacing spacing{i == 0 ? 120 : 0, i == lines.size() - 1 ? 120 : 0, 276};
        out.append(paragraph(paragraphProperties(line, std::nullopt, QStringLiteral("F4F4F2"), spacing),
                             lines.at(i).isEmpty() ? QString() : run(lines.at(i), code.xml())));
    }
}

// Joins neighbouring nodes with the same link target into one hyperlink. pending holds the
// fragments of the current group and current its target. With A and B linked to one address and C
// unlinked, A and B wait in pending until C brings a different target and flushes them; C leaves
// with the final flush.
QStringList BodyWriter::inlines(const QJsonArray& nodes, const Scope& scope)
{
    QStringList out;
    QStringList pending;
    std::optional<QString> current;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        const QString type = typeOf(value);
        QString fragment;
        if (type == u"hardBreak") {
            fragment = QStringLiteral("<w:r><w:br/></w:r>");
        } else if (type == u"text") {
            const QString text = stringAttr(node, QStringLiteral("text"));
            if (!text.isEmpty()) fragment = run(text, runProps(node, scope).xml());
        } else if (type == u"mention") {
            const QString label = stringAttr(attrsOf(node), QStringLiteral("label"));
            if (!label.isEmpty()) fragment = run(label, runProps(node, scope).xml());
        }
        // Nodes without markup are skipped before targets are compared, so an empty text node
        // inside a link doesn't split it.
        if (fragment.isEmpty()) continue;
        const std::optional<QString> target = linkHref(node);
        if (target != current) flushLink(current, out, pending);
        pending.append(fragment);
        // Has to come after the flush, because flushLink clears the target it is handed.
        current = target;
    }
    flushLink(current, out, pending);
    return out;
}

// Moves the pending fragments into the output and resets both link and pending. Only web, mail and
// phone targets become a w:hyperlink; with another target, or none, the runs go out unwrapped.
void BodyWriter::flushLink(std::optional<QString>& link, QStringList& into, QStringList& pending)
{
    static const QRegularExpression schemes(QStringLiteral("^(?:https?:|mailto:|tel:)"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (link && schemes.match(*link).hasMatch()) {
        // The form rIdLink1 can't clash with the plain rId numbers of images and fixed parts. Each
        // group gets its own entry, even if the target came before.
        const QString id = QStringLiteral("rIdLink") + QString::number(links.size() + 1);
        links.push_back({id, *link});
        into.append(QStringLiteral("<w:hyperlink w:history=\"1\" r:id=\"") + id + QStringLiteral("\">") +
                    pending.join(QString()) + QStringLiteral("</w:hyperlink>"));
    } else {
        into += pending;
    }
    pending.clear();
    link.reset();
}

// Places only images embedded as base64 data URLs. Another address, empty data or an unreadable
// size gives a grey italic paragraph with the alternative text, and media and drawings stay
// untouched.
QString BodyWriter::picture(const QJsonObject& attrs)
{
    const QString alt = stringAttr(attrs, QStringLiteral("alt"));
    RunProps faint;
    faint.italic = true;
    faint.color = QStringLiteral("808080");
    const QString placeholder =
        paragraph(QString(), run(alt.isEmpty() ? QStringLiteral("[Image]") : QStringLiteral("[Image: ") + alt + u']', faint.xml()));

    const QString src = stringAttr(attrs, QStringLiteral("src"));
    static const QRegularExpression dataURL(QStringLiteral(R"(^data:(image/[\w.+-]+);base64,(.+)$)"),
                                            QRegularExpression::DotMatchesEverythingOption);
    // The pattern checks the form, and the pieces are then cut out by position. The media type can
    // hold neither semicolon nor comma, so the first of each is the right place to cut; 5 is the
    // length of the leading "data:".
    if (!dataURL.match(src).hasMatch()) return placeholder;
    const QByteArray decoded = QByteArray::fromBase64(src.mid(src.indexOf(QLatin1Char(',')) + 1).toLatin1());
    if (decoded.isEmpty()) return placeholder;
    const QString mediaType = src.mid(5, src.indexOf(QLatin1Char(';')) - 5);
    static const QHash<QString, QString> extensions = {
        {"image/png", "png"}, {"image/jpeg", "jpg"}, {"image/gif", "gif"}, {"image/bmp", "bmp"}};
    QString extension = extensions.value(mediaType);

    QBuffer buffer;
    buffer.setData(decoded);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) return placeholder;
    double width = size.width(), height = size.height();
    // The Rotate90 bit is set in each transformation that includes a quarter turn, so stored sides
    // of 4000 by 3000 are laid out as 3000 by 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) std::swap(width, height);

    QByteArray stored = decoded;
    if (extension.isEmpty()) {
        const QImage image = reader.read();
        if (image.isNull()) return placeholder;
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        QImageWriter writer(&png, "png");
        if (!writer.write(image)) return placeholder;
        stored = png.data();
        extension = QStringLiteral("png");
    }

    // At 96 pixels per inch a pixel is 1440 / 96 = 15 twips, so a text width of 9360 holds 624
    // pixels. An image of 1248 by 800 is scaled by 0.5 to 624 by 400; the cap of 1 keeps small
    // images from growing.
    const double widest = static_cast<double>(widthTwips) / 15.0;
    const double scale = std::min(widest / std::max(width, 1.0), 1.0);
    // Rounds to whole pixels, at least 1 so that a very thin image keeps some size, then converts
    // at 914400 / 96 = 9525 EMU per pixel: 624 gives 5943600.
    const qint64 cx = static_cast<qint64>(std::max(std::floor(scale * width + 0.5), 1.0)) * 9525;
    const qint64 cy = static_cast<qint64>(std::max(std::floor(scale * height + 0.5), 1.0)) * 9525;

    // The name comes from the stored bytes, so a repeated image is kept once and its id reused.
    // New ids begin at rId7, as relationshipsPart gives rId1 to rId6 to fixed parts.
    const QString name = hexDigest(QCryptographicHash::hash(stored, QCryptographicHash::Sha1)) + u'.' + extension;
    QString id;
    for (const Media& m : media)
        if (m.name == name) id = m.id;
    if (id.isEmpty()) {
        id = QStringLiteral("rId") + QString::number(media.size() + 7);
        media.push_back({id, name, stored});
    }
    // Counted per placement and not per stored file, because two drawings of the same image still
    // need different docPr ids.
    drawings += 1;
    return drawingParagraph(id, cx, cy, alt, drawings);
}

// Starts from a fresh Scope, so list level, quote depth and numbering around the table don't reach
// the cell's content; only bold does, and a header cell sets it.
BodyWriter::Cell BodyWriter::cell(const QJsonObject& node, const Scope& scope)
{
    Cell c;
    c.header = typeOf(node) == u"tableHeader";
    Scope inner;
    inner.bold = c.header || scope.bold;
    const QStringList fragments = blocks(contentOf(node), inner);
    c.xml = fragments.isEmpty() ? QStringLiteral("<w:p/>") : fragments.join(QString());
    // A cell must end with a paragraph, also when its last block is a table.
    if (!fragments.isEmpty() && fragments.last().startsWith(QLatin1String("<w:tbl>"))) c.xml += QStringLiteral("<w:p/>");
    const QJsonObject attrs = attrsOf(node);
    const std::optional<qint64> colSpan = intValue(attrs.value(QStringLiteral("colspan")));
    const std::optional<qint64> rowSpan = intValue(attrs.value(QStringLiteral("rowspan")));
    c.colSpan = colSpan && *colSpan > 1 ? std::min<qint64>(*colSpan, 1000) : 1;
    c.rowSpan = rowSpan && *rowSpan >= 1 ? std::min<qint64>(*rowSpan, 1000) : 1;
    return c;
}

// Works in three passes: build the cells, insert fillers below cells that span rows, write the
// markup. Building in reading order also registers links, images and list numbers in that order.
QString BodyWriter::table(const QJsonObject& node, const Scope& scope)
{
    std::vector<QJsonObject> rows;
    for (const QJsonValue& r : contentOf(node))
        if (typeOf(r) == u"tableRow") rows.push_back(r.toObject());
    // Starting at 1 keeps the division of the table width below defined for a table without cells.
    qint64 columns = 1;
    for (const QJsonObject& r : rows) columns = std::max(columns, rowWidth(r));

    std::vector<std::vector<Cell>> cells;
    std::vector<bool> headerRows;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QJsonArray children = contentOf(rows[i]);
        // Only the first row can be a header row, and only if it has cells and each is a
        // tableHeader. Word then repeats it on every page the table reaches.
        bool header = i == 0 && !children.isEmpty();
        std::vector<Cell> row;
        for (const QJsonValue& child : children) {
            if (typeOf(child) != u"tableHeader") header = false;
            row.push_back(cell(child.toObject(), scope));
        }
        cells.push_back(std::move(row));
        headerRows.push_back(header);
    }
    // Cells that span down leave fillers at their grid place in the rows
    // below, which a page table does not list.
    for (size_t r = 0; r + 1 < cells.size(); ++r) {
        qint64 p = 0;
        for (size_t i = 0; i < cells[r].size(); ++i) {
            const Cell current = cells[r][i];
            if (current.rowSpan > 1) {
                std::vector<Cell>& next = cells[r + 1];
                // p is the grid column where the current cell starts, and the filler goes before
                // the first cell below that ends past it. For p = 1 and a next row of D and E, D
                // ends at 1 and E at 2, giving D, filler, E. Without such a cell it goes to the
                // end.
                qint64 sum = 0;
                size_t at = next.size();
                for (size_t j = 0; j < next.size(); ++j) {
                    sum += next[j].colSpan;
                    if (sum > p) {
                        at = j;
                        break;
                    }
                }
                Cell filler;
                filler.colSpan = current.colSpan;
                filler.rowSpan = current.rowSpan - 1;
                filler.continuation = true;
                filler.xml = QStringLiteral("<w:p/>");
                next.insert(next.begin() + static_cast<std::ptrdiff_t>(at), filler);
            }
            p += current.colSpan;
        }
    }

    // cell() recognises a nested table by this exact opening tag, so attributes on it would break
    // that check.
    QString out = QStringLiteral("<w:tbl><w:tblPr><w:tblW w:type=\"pct\" w:w=\"100%\"/><w:tblBorders>");
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        out += QStringLiteral("<w:") + QLatin1String(side) + QStringLiteral(" w:val=\"single\" w:color=\"auto\" w:sz=\"4\"/>");
    out += QStringLiteral("</w:tblBorders></w:tblPr><w:tblGrid>");
    const QString columnWidth = QString::number(widthTwips / columns);
    for (qint64 i = 0; i < columns; ++i) out += QStringLiteral("<w:gridCol w:w=\"") + columnWidth + QStringLiteral("\"/>");
    out += QStringLiteral("</w:tblGrid>");
    for (size_t r = 0; r < cells.size(); ++r) {
        out += QStringLiteral("<w:tr>");
        if (headerRows[r]) out += QStringLiteral("<w:trPr><w:tblHeader/></w:trPr>");
        for (const Cell& c : cells[r]) {
            out += QStringLiteral("<w:tc><w:tcPr>");
            if (c.colSpan >= 2) out += QStringLiteral("<w:gridSpan w:val=\"") + QString::number(c.colSpan) + QStringLiteral("\"/>");
            if (c.continuation) {
                out += QStringLiteral("<w:vMerge w:val=\"continue\"/>");
            } else {
                if (c.rowSpan >= 2) out += QStringLiteral("<w:vMerge w:val=\"restart\"/>");
                if (c.header) out += QStringLiteral("<w:shd w:fill=\"F2F2F2\" w:color=\"auto\" w:val=\"clear\"/>");
                out += QStringLiteral("<w:tcMar><w:top w:type=\"dxa\" w:w=\"60\"/><w:left w:type=\"dxa\" w:w=\"100\"/>"
                                      "<w:bottom w:type=\"dxa\" w:w=\"60\"/><w:right w:type=\"dxa\" w:w=\"100\"/></w:tcMar>");
            }
            out += QStringLiteral("</w:tcPr>") + c.xml + QStringLiteral("</w:tc>");
        }
        out += QStringLiteral("</w:tr>");
    }
    return out + QStringLiteral("</w:tbl>");
}

} // namespace corbelia::DocxWriter
