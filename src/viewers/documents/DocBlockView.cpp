/*
 * Turns a document block into flat lists of things to draw (shapes, ticks, pictures, laid-out
 * texts and overlays) and works out its height. The constructor picks a layout by block kind;
 * quotes and table cells build views of their own, whose lists adopt() copies in at an offset.
 * Widths come in as unscaled points, while stored positions are already multiplied by the scale s.
 * Frames that scroll sideways are kept as index ranges into those lists, inner ones first, so
 * painting and hit testing can shift and clip what lies inside by the offsets the caller passes in
 * the same order.
 */
#include "viewers/documents/DocBlockView.h"

#include "interface/Fonts.h"
#include "office/document/DocPicture.h"
#include "pages/document/MarkdownBlocks.h"
#include "viewers/documents/DocFlow.h"
#include "viewers/documents/DocPictures.h"
#include "viewers/documents/DocType.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextLine>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <map>

namespace corbelia {

namespace {

const QColor ink(28, 28, 30);
const QColor secondary(72, 72, 74);
const QColor faint(110, 110, 115);
const QColor faintStrike(176, 176, 181);
const QColor linkBlue(0, 113, 227);
const QColor codeBackground(242, 242, 247);
const QString anchorScheme = QStringLiteral("corbelia-doc-anchor");

double hairline(double s) { return std::max(s / 1.1, 1.0); }

// The height of a line of the style's text at scale `s`. Markdown outside
// tables sets each line on a whole number of scaled points, so a long file
// keeps step with the same file in the editor instead of drifting.
double lineHeightOf(const DocStyle& style, double s)
{
    const double nominal = style.size * s * style.line;
    return style.markdown && !style.cell ? std::round(nominal) : nominal;
}

// Room above and below a picture, or the panel standing for one.
constexpr double pictureInset = 8;

QColor black(double opacity)
{
    QColor c(0, 0, 0);
    c.setAlphaF(float(opacity));
    return c;
}

// Lays a layout's lines out one under the other, each line `lineHeight`
// high with its ink centred, and returns the height taken.
double layLines(QTextLayout& layout, double width, double lineHeight)
{
    layout.beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(width, 1.0));
        // A line takes its full height even when its ink is smaller: with a height of 24 and ink
        // of 18 it is moved down by 3. Ink of 30 starts at the top and the line grows to 30, so
        // lines do not run into each other.
        const double ink = line.ascent() + line.descent();
        line.setPosition(QPointF(0, y + std::max((lineHeight - ink) / 2, 0.0)));
        y += std::max(lineHeight, ink);
    }
    layout.endLayout();
    return y;
}

} // namespace

// Makes an address inside the document from a target text. The target is percent-encoded before it
// goes into the query, so that an & or = in it is not read as a delimiter: "A & B" travels as
// A%20%26%20B. docAnchorTarget() undoes this.
QString docAnchorURL(const QString& target)
{
    QUrl url;
    url.setScheme(anchorScheme);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("to"), QString::fromUtf8(QUrl::toPercentEncoding(target)));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

// Gives back the text put in by docAnchorURL(), or nothing when the address has another scheme or
// lacks the query item, which tells the caller that it is not an in-document link. The value is
// read still encoded and decoded once here; decoding it twice would spoil a target that itself
// contains a percent sign.
std::optional<QString> docAnchorTarget(const QString& address)
{
    const QUrl url(address);
    if (url.scheme() != anchorScheme)
        return std::nullopt;
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("to")))
        return std::nullopt;
    return QUrl::fromPercentEncoding(query.queryItemValue(QStringLiteral("to"), QUrl::FullyEncoded).toUtf8());
}

// Lays the block out completely, so after construction the lists are filled and the height is
// final. context.width is in unscaled points and m_width in pixels. A block that draws nothing,
// such as a section without afterSection, leaves the height as it was initialised.
DocBlockView::DocBlockView(const DocBlock& block, const Context& context) : m_context(context)
{
    const double s = context.s;
    m_width = context.width * s;
    const DocStyle& style = context.style;
    using Kind = DocBlock::Kind;
    switch (block.kind) {
    case Kind::paragraph: {
        const auto [heading, tracking] = DocStyle::heading(block.level, style);
        const double pad = block.level == 0 && !style.cell && !style.quoted ? 3 * s : 0;
        // Markdown and page-table text wraps greedily, as their editors do;
        // headings are balanced.
        const DocType::Wrap wrap = style.markdown || style.editor ? DocType::Wrap::greedy
                                   : block.level != 0             ? DocType::Wrap::balance
                                                                  : DocType::Wrap::pretty;
        m_height = pad + addInlines(block.inlines, heading, tracking, context.width, {0, pad}, wrap) + pad;
        break;
    }
    case Kind::item:
        addItem(block);
        break;
    case Kind::task:
        addTask(block);
        break;
    case Kind::continuation: {
        const double indent = 24.0 * double(block.depth + 1);
        const double pad = style.markdown && !style.quoted ? 3 * s : 0;
        m_height = pad + addInlines(block.inlines, style, 0, context.width - indent, {indent * s, pad},
                                    DocType::Wrap::greedy) +
                   pad;
        break;
    }
    case Kind::quote:
        addQuote(block);
        break;
    case Kind::code:
        addCode(block);
        break;
    case Kind::pre: {
        const double px = style.size * s;
        m_height = addPlain(block.text, systemFont(style.size, style.weight, s), style.color, px * style.line,
                            m_width, {0, 0}, true);
        break;
    }
    case Kind::aside: {
        const double h = addPlain(block.text, systemFont(12, AppKitWeight::regular, s), faint, 12 * s * 1.4, m_width,
                                  {0, 0}, true);
        m_height = h + 16 * s;
        m_overlays.push_back({QRectF(0, m_height - hairline(s), m_width, hairline(s)), black(0.07)});
        break;
    }
    case Kind::rule:
        m_height = hairline(s);
        m_fills.push_back({QRectF(0, 0, m_width, m_height), black(0.12)});
        break;
    case Kind::section:
        if (context.afterSection) {
            m_fills.push_back({QRectF(0, 0, m_width, hairline(s)), black(0.07)});
            m_height = hairline(s) + 24 * s;
        }
        break;
    case Kind::table:
        layTable(block);
        break;
    }
}

// Text and pictures are stacked: runs are collected until a picture comes and laid out as one
// text, and the picture then goes on a row of its own at the left edge. The width is in points
// while at is in pixels, and the result is the height taken, in pixels.
double DocBlockView::addInlines(const std::vector<DocInline>& runs, const DocStyle& style, double tracking,
                                double width, QPointF at, DocType::Wrap wrap)
{
    const double s = m_context.s;
    const auto hasContent = [](const std::vector<DocInline>& list) {
        return std::any_of(list.begin(), list.end(), [](const DocInline& run) {
            return run.kind == DocInline::Kind::checkbox || run.kind == DocInline::Kind::lineBreak ||
                   (run.kind == DocInline::Kind::text &&
                    !run.text.trimmed().isEmpty());
        });
    };
    double y = 0;
    std::vector<DocInline> current;
    bool any = false;
    for (const DocInline& run : runs) {
        if (run.kind != DocInline::Kind::picture || !run.picture) {
            current.push_back(run);
            continue;
        }
        // White space between two pictures does not earn a line of its own.
        if (hasContent(current))
            y += addText(current, style, tracking, width, at + QPointF(0, y), wrap);
        current.clear();
        any = true;
        const DocPicture& picture = *run.picture;
        y += pictureInset * s;
        if (picture.data) {
            // Pictures shrink to fit and are not enlarged: 600 by 400 in a width of 300 becomes
            // 300 by 200. The lower bound of 1 keeps a picture of zero width from causing a
            // division by zero.
            const double w = std::min(width, picture.width);
            const double h = picture.height * w / std::max(picture.width, 1.0);
            m_pictures.push_back({QRectF(at.x(), at.y() + y, w * s, h * s), run.picture});
            const QFont font = systemFont(style.size);
            const QFontMetricsF metrics(font);
            // Below the picture comes what a text line has below its baseline, half the spare line
            // height plus the descent. A line of 24 with an ascent of 14 and a descent of 4 gives
            // 3 + 4 = 7 points. The font is measured unscaled, so the gap is multiplied by s
            // afterwards.
            const double gap = style.editor ? 0
                                            : (style.size * style.line - (metrics.ascent() + metrics.descent())) / 2 +
                                                  metrics.descent();
            y += h * s + pictureInset * s + gap * s;
        } else {
            // The panel that stands for a picture this preview cannot draw.
            const QFont font = systemFont(13, AppKitWeight::regular, s);
            const double line = 13 * s * 1.4;
            const double h = 12 * s + line + 12 * s;
            const QRectF panel(at.x(), at.y() + y, width * s, h);
            m_fills.push_back({panel, codeBackground, 12 * s});
            const QRectF icon(panel.left() + 14 * s, panel.top() + (h - 16 * s) / 2, 16 * s, 16 * s);
            QColor iconColor = faint;
            iconColor.setAlphaF(0.7f);
            m_fills.push_back({icon.adjusted(0.75 * s, 0.75 * s, -0.75 * s, -0.75 * s), Qt::transparent, 4 * s,
                               iconColor, 1.5 * s});
            addPlain(QStringLiteral("This picture is in the original file"), font, faint, line,
                     panel.width() - 52 * s, {icon.right() + 8 * s, panel.top() + 12 * s}, false);
            y += h + pictureInset * s;
        }
    }
    // Text left after the last picture is laid out if it shows something. With no picture at all,
    // blank text still gets its line, but runs that are all empty take no height.
    if (hasContent(current) || !any) {
        const bool allEmpty = std::all_of(current.begin(), current.end(), [](const DocInline& run) {
            return run.kind == DocInline::Kind::text && run.text.isEmpty();
        });
        if (!allEmpty)
            y += addText(current, style, tracking, width, at + QPointF(0, y), wrap);
    }
    return y;
}

// Builds one string from the runs together with formats, links and strikes, which refer to
// positions in that string. DocType then chooses the line breaks, which are written into the
// string as separators, and the stored positions have to be moved along with them.
double DocBlockView::addText(const std::vector<DocInline>& runs, const DocStyle& style, double tracking,
                             double width, QPointF at, DocType::Wrap wrap)
{
    const double s = m_context.s;
    // In-document links point at the whole visible text of their runs.
    std::map<QString, QString> anchors;
    // A link can be split into several runs by bold or italics: "See " and "Part 2" with the same
    // # address are joined, so both point to "See Part 2". A lone # is no target.
    if (m_context.anchors)
        for (const DocInline& run : runs)
            if (run.kind == DocInline::Kind::text && run.marks.link && run.marks.link->size() > 1 &&
                run.marks.link->startsWith(QLatin1Char('#')))
                anchors[*run.marks.link] += run.text;

    QString text;
    QList<QTextLayout::FormatRange> formats;
    std::vector<Link> links;
    std::vector<Strike> strikes;
    std::vector<int> addedBreaks;
    for (const DocInline& run : runs) {
        switch (run.kind) {
        case DocInline::Kind::checkbox: {
            QTextLayout::FormatRange range{int(text.size()), 1, {}};
            range.format.setFont(DocType::runFont({}, false, style, s));
            formats.push_back(range);
            text += run.checked ? QChar(0x2611) : QChar(0x2610);
            break;
        }
        case DocInline::Kind::lineBreak:
            text += QChar::LineSeparator;
            break;
        case DocInline::Kind::picture:
            break;
        case DocInline::Kind::text: {
            const DocMarks& marks = run.marks;
            QString piece = run.text;
            // A line separator starts a new line within one QTextLayout, which a newline does not.
            // Lengths are taken from piece after this and after runText(), because that is what
            // ends up in the string.
            piece.replace(QLatin1Char('\n'), QChar::LineSeparator);
            piece = DocType::runText(piece, marks.code);
            QTextCharFormat format;
            format.setFont(DocType::runFont(marks, marks.code, style, s));
            if (tracking != 0) {
                format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                format.setFontLetterSpacing(tracking * style.size * s);
            }
            if (marks.code)
                format.setBackground(codeBackground);
            if (marks.faint)
                format.setForeground(faint);
            // The layout strikes in the text's colour: faint text gets its
            // lighter line drawn over it instead.
            if (marks.strike && marks.faint) {
                const QFontMetricsF metrics(format.font());
                strikes.push_back({int(text.size()), int(piece.size()), metrics.strikeOutPos(), metrics.lineWidth()});
            } else if (marks.strike) {
                format.setFontStrikeOut(true);
            }
            if (marks.underline)
                format.setFontUnderline(true);
            // Raised or lowered by a share of the style's size; the run font
            // is already the smaller one.
            const double offset = marks.sub ? -0.2 : marks.sup ? 0.34 : 0;
            // The offset is a percentage for the run's own font, so the share of the style's size
            // is divided by 0.83: 0.34 becomes about 41 upwards and -0.2 about 24 downwards.
            if (offset != 0)
                format.setBaselineOffset(100 * offset / 0.83);
            if (marks.link) {
                std::optional<QString> target;
                const QString& link = *marks.link;
                if (link.startsWith(QLatin1Char('#'))) {
                    // A Markdown file names its headings by their slug; other
                    // documents by the link's own visible text.
                    if (style.markdown) {
                        if (const auto url = MarkdownBlocks::anchorURL(link.mid(1)))
                            target = url->toString(QUrl::FullyEncoded);
                    } else if (const auto found = anchors.find(link); found != anchors.end()) {
                        target = docAnchorURL(found->second);
                    }
                } else if (const QUrl url(link); url.isValid() && !url.scheme().isEmpty()) {
                    target = link;
                }
                // With anchors on, a link that leads nowhere is left looking like plain text. With
                // anchors off it keeps the link colours, but it has no entry in links, so linkAt()
                // does not find it.
                if (target || !m_context.anchors) {
                    format.setForeground(linkBlue);
                    format.setFontUnderline(true);
                    QColor under = linkBlue;
                    under.setAlphaF(0.35f);
                    format.setUnderlineColor(under);
                }
                if (target)
                    links.push_back({int(text.size()), int(piece.size()), *target});
            }
            formats.push_back({int(text.size()), int(piece.size()), format});
            text += piece;
            break;
        }
        }
    }
    auto layout = std::make_shared<QTextLayout>(text, DocType::runFont({}, false, style, s));
    highlight(*layout, formats);
    // Lines end where the measure chose, and nowhere else.
    const std::vector<int> ends = DocType::breaks(runs, style, wrap, tracking, s, width * s);
    if (!ends.empty()) {
        // Moves a position past the separators inserted before it. With ends at 10 and 20, a range
        // starting at 10 begins at 11, after the new separator, while one ending at 10 still ends
        // at 10, before it. A range from 5 to 15 becomes 5 to 16 and holds the separator.
        const auto shifted = [&ends](int at, bool inclusive) {
            const auto past = inclusive ? std::upper_bound(ends.begin(), ends.end(), at)
                                        : std::lower_bound(ends.begin(), ends.end(), at);
            return at + int(past - ends.begin());
        };
        for (QTextLayout::FormatRange& range : formats) {
            // The end is worked out from the old start, so this has to come before start is
            // changed.
            const int end = shifted(range.start + range.length, false);
            range.start = shifted(range.start, true);
            range.length = end - range.start;
        }
        for (Link& link : links) {
            const int end = shifted(link.start + link.length, false);
            link.start = shifted(link.start, true);
            link.length = end - link.start;
        }
        for (Strike& strike : strikes) {
            const int end = shifted(strike.start + strike.length, false);
            strike.start = shifted(strike.start, true);
            strike.length = end - strike.start;
        }
        // Inserting from the back keeps the earlier positions valid. In the finished string the
        // separator for ends[k] stands at ends[k] + k, so 10 and 20 become 10 and 21; the list
        // stays in ascending order, which the binary searches elsewhere rely on.
        for (auto it = ends.rbegin(); it != ends.rend(); ++it) text.insert(*it, QChar::LineSeparator);
        for (size_t k = 0; k < ends.size(); ++k) addedBreaks.push_back(ends[k] + int(k));
        layout->setText(text);
    }
    QTextOption option;
    // Greedy and balanced text relies wholly on the separators; just the pretty wrap lets the
    // layout break a line that is still too wide.
    option.setWrapMode(wrap == DocType::Wrap::pretty ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(formats);
    const double h = layLines(*layout, width * s, lineHeightOf(style, s));
    m_texts.push_back({layout, at, std::move(links), std::move(strikes), std::move(addedBreaks)});
    // paint() reads the colour by the text's index, so both lists have to grow together.
    m_textColors.push_back(style.color);
    return h;
}

// Marks the first place where the phrase occurs in this one text, by adding a background to its
// formats. Later occurrences are left alone, and a phrase running over into another text is not
// found.
void DocBlockView::highlight(const QTextLayout& layout, QList<QTextLayout::FormatRange>& formats) const
{
    if (!m_context.lit || m_context.lit->isEmpty())
        return;
    // Case and runs of white space (line ends included) do not matter.
    QStringList words;
    for (const QString& word : m_context.lit->split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        words << QRegularExpression::escape(word);
    if (words.isEmpty())
        return;
    // Each word is escaped, so punctuation in it is taken literally, and the words are joined by a
    // pattern for white space: "two  words" also matches across a line separator, which counts as
    // white space with Unicode properties on.
    const QRegularExpression phrase(words.join(QStringLiteral("\\s+")), QRegularExpression::CaseInsensitiveOption |
                                                                         QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = phrase.match(layout.text());
    if (!match.hasMatch())
        return;
    QTextLayout::FormatRange range{int(match.capturedStart()), int(match.capturedLength()), {}};
    QColor yellow = QColor::fromRgbF(1, 0.8f, 0);
    yellow.setAlphaF(0.42f);
    range.format.setBackground(yellow);
    formats.push_back(range);
}

// Lays out text in a single style, without links or strikes. With wrap off the width passed in is
// ignored and lines end at the text's own line breaks. The ranges in spacing are kept, with a
// highlight added after them.
double DocBlockView::addPlain(const QString& text, const QFont& font, const QColor& color, double lineHeight,
                              double width, QPointF at, bool wrap, const QList<QTextLayout::FormatRange>& spacing)
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_shared<QTextLayout>(shown, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    QList<QTextLayout::FormatRange> formats = spacing;
    highlight(*layout, formats);
    layout->setFormats(formats);
    const double h = layLines(*layout, wrap ? width : 1e6, lineHeight);
    m_texts.push_back({layout, at, {}, {}, {}});
    m_textColors.push_back(color);
    return h;
}

void DocBlockView::addItem(const DocBlock& block)
{
    const double s = m_context.s;
    const DocStyle& style = m_context.style;
    const double indent = 24.0 * double(block.depth + 1);
    // The number's own line keeps the style's multiple; the text's is the
    // rule's, and the item is at least one such line high.
    const double line = s * style.size * style.line;
    const double h = addInlines(block.inlines, style, 0, m_context.width - indent, {indent * s, s}, DocType::Wrap::greedy);
    m_height = std::max(h, lineHeightOf(style, s)) + 2 * s;
    if (!block.ordered) {
        const double d = 5 * s;
        m_fills.push_back({QRectF((indent - 14.5) * s, s + 10.25 * s, d, d), style.color, d / 2});
    } else {
        // Markdown's ordered items too: the number is part of what the list says.
        const QFont font = systemFont(style.size, AppKitWeight::regular, s);
        const QString number = QString::number(block.number) + QLatin1Char('.');
        // The number ends one space before the text. The space is measured unscaled and scaled
        // along with the indent.
        const double space = QFontMetricsF(systemFont(style.size)).horizontalAdvance(QLatin1Char(' '));
        const double frame = (indent - space) * s;
        // Digits of one width, so that the numbers of a list stand in columns.
        const TabularLine digits = tabularLine(number, font);
        // The number is right-aligned, so 9. and 10. end at the same place and grow to the left.
        // The formats of the tabular line have to go along, or the text could be laid out at
        // another width than the one measured.
        addPlain(number, font, secondary, line, 1e6, {frame - digits.width() + digits.line.x(), s}, false,
                 digits.layout->formats());
    }
}

void DocBlockView::addTask(const DocBlock& block)
{
    const double s = m_context.s;
    const DocStyle& style = m_context.style;
    const double indent = 24.0 * double(block.depth) + 4;
    // In Markdown the box's line falls on a whole point; what the rounding
    // took is given back below the row.
    const double nominal = style.size * s * style.line;
    const double h = lineHeightOf(style, s);
    const double box = 13 * s;
    const QRectF boxRect(indent * s, s + (h - box) / 2, box, box);
    if (block.checked)
        m_fills.push_back({boxRect, linkBlue, 3 * s});
    else
        m_fills.push_back({boxRect, Qt::white, 3 * s, black(0.35), hairline(s)});
    if (block.checked)
        m_ticks.push_back(boxRect);
    m_boxes.push_back({boxRect, block.checked});
    const double text = addInlines(block.inlines, style, 0, m_context.width - indent - 21,
                                   {(indent + 13 + 8) * s, s}, DocType::Wrap::greedy);
    // A nominal line of 22.4 laid out at 22 gives 0.4 back here; one rounded up, from 22.6 to 23,
    // takes nothing off.
    m_height = std::max(text, h) + 2 * s + std::max(nominal - h, 0.0);
}

// Lays each child out as a view of its own in a narrower context and stacks the results. A quote
// inside a quote loses another 19 points of width, 16 of them as indent on the left.
void DocBlockView::addQuote(const DocBlock& block)
{
    const double s = m_context.s;
    Context inner = m_context;
    inner.measures = nullptr;
    inner.style.color = secondary;
    inner.style.quoted = m_context.style.markdown;
    inner.width = m_context.width - 19;
    inner.afterSection = false;
    double y = 0;
    for (const DocFlow::Row& row : DocFlow::rows(block.children)) {
        y += row.gap * s;
        const DocBlockView view(row.block, inner);
        adopt(view, {16 * s, y});
        y += view.height();
    }
    m_height = y;
    m_fills.push_back({QRectF(0, 0, 3 * s, y), black(0.12), 1.5 * s});
}

void DocBlockView::addCode(const DocBlock& block)
{
    const double s = m_context.s;
    // In Markdown the multiple is bent so that a line is a whole number of pixels: at s = 1, 13 *
    // 1.65 = 21.45 becomes 21.
    const double multiple = m_context.style.markdown ? std::round(13 * s * 1.65) / (13 * s) : 1.65;
    const QFont font = systemFont(13, AppKitWeight::regular, s, false, true);
    const size_t text = m_texts.size();
    const double h = addPlain(block.text, font, ink, 13 * s * multiple, 1e6, {14 * s, 14 * s}, false);
    m_height = h + 28 * s;
    QColor ground;
    ground.setRgbF(0.9686274509803922f, 0.9686274509803922f, 0.9686274509803922f);
    // The box can be made only after the text has given the height, and it goes to the front of
    // the list so that it is painted first.
    m_fills.insert(m_fills.begin(), {QRectF(0, 0, m_width, m_height), ground, 12 * s, black(0.06), 1});
    // Long lines never wrap: they scroll sideways inside the box, whose
    // bottom keeps room for the bar that says how far.
    double natural = 0;
    const QTextLayout& laid = *m_texts[text].layout;
    for (int i = 0; i < laid.lineCount(); ++i) natural = std::max(natural, laid.lineAt(i).naturalTextWidth());
    const double drawn = natural + 28 * s;
    if (drawn > m_width + 0.5 * s) {
        const size_t fills = m_fills.size(), ticks = m_ticks.size(), pictures = m_pictures.size(),
                     overlays = m_overlays.size();
        // Just the text is in the frame; the other ranges are empty, so the ground and its border
        // stay still while the code moves. The frame stops 7 points above the bottom of the box,
        // and paint() puts the bar from 5 to 2 points above it.
        m_nested.push_back({QRectF(0, 0, m_width, m_height - 7 * s), drawn, {fills, fills}, {ticks, ticks},
                            {pictures, pictures}, {text, text + 1}, {overlays, overlays}});
    }
}

// Copies what a finished view holds into this one, moved by offset, and leaves the inner view as
// it was. Indices are the delicate part: the inner view's scroll frames count within its own
// lists, so they have to be rebased onto the sizes these lists had before the copy. The height is
// left to the caller.
void DocBlockView::adopt(const DocBlockView& inner, QPointF offset)
{
    const Sideways start{{}, 0, {m_fills.size(), 0}, {m_ticks.size(), 0}, {m_pictures.size(), 0},
                         {m_texts.size(), 0}, {m_overlays.size(), 0}};
    for (Fill fill : inner.m_fills) {
        fill.rect.translate(offset);
        m_fills.push_back(fill);
    }
    for (Text text : inner.m_texts) {
        text.at += offset;
        m_texts.push_back(text);
    }
    m_textColors.insert(m_textColors.end(), inner.m_textColors.begin(), inner.m_textColors.end());
    for (Picture picture : inner.m_pictures) {
        picture.rect.translate(offset);
        m_pictures.push_back(picture);
    }
    for (Fill fill : inner.m_overlays) {
        fill.rect.translate(offset);
        m_overlays.push_back(fill);
    }
    for (QRectF tick : inner.m_ticks)
        m_ticks.push_back(tick.translated(offset));
    for (Box box : inner.m_boxes) {
        box.rect.translate(offset);
        m_boxes.push_back(box);
    }
    // With 10 fills already here, an inner range of 2 to 5 becomes 12 to 15.
    const auto shifted = [](std::pair<size_t, size_t> span, std::pair<size_t, size_t> base) {
        return std::pair(span.first + base.first, span.second + base.first);
    };
    for (Sideways n : inner.m_nested) {
        n.frame.translate(offset);
        n.fills = shifted(n.fills, start.fills);
        n.ticks = shifted(n.ticks, start.ticks);
        n.pictures = shifted(n.pictures, start.pictures);
        n.texts = shifted(n.texts, start.texts);
        n.overlays = shifted(n.overlays, start.overlays);
        m_nested.push_back(n);
    }
    // A table that does not fit its place scrolls inside it.
    if (inner.scrollsSideways())
        m_nested.push_back({QRectF(offset, QSizeF(inner.m_context.width * inner.m_context.s, inner.m_height)),
                            inner.drawnWidth(),
                            {start.fills.first, m_fills.size()},
                            {start.ticks.first, m_ticks.size()},
                            {start.pictures.first, m_pictures.size()},
                            {start.texts.first, m_texts.size()},
                            {start.overlays.first, m_overlays.size()}});
}

// Finds the text and cursor position under a point given in this view's coordinates, or nothing
// when the point is beside every line. offsets holds one scroll distance for each frame in
// m_nested; a missing one counts as zero.
std::optional<DocBlockView::Spot> DocBlockView::textAt(QPointF point, const std::vector<double>& offsets) const
{
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const Text& text = m_texts[i];
        const Shift shift = m_nested.empty() ? Shift{} : shiftOf(&Sideways::texts, i, offsets);
        // The clip is where the frame stands on screen, so it is tested with the point as given;
        // the scroll distance is added afterwards to reach the layout's own coordinates.
        if (shift.clip && !shift.clip->contains(point))
            continue;
        const QPointF local = point + QPointF(shift.dx, 0) - text.at;
        for (int l = 0; l < text.layout->lineCount(); ++l) {
            const QTextLine line = text.layout->lineAt(l);
            if (local.y() < line.y() || local.y() >= line.y() + line.height() || local.x() < -2 ||
                local.x() > line.naturalTextWidth() + 2)
                continue;
            return Spot{i, line.xToCursor(local.x(), QTextLine::CursorBetweenCharacters)};
        }
    }
    return std::nullopt;
}

// Unlike textAt(), this finds a position for points outside the text too: above it the result is
// 0, below the last line the end, and left of a line that line's start. Clipping is ignored, so a
// point outside a scrolling frame still gives a position. An index out of range gives 0.
int DocBlockView::positionIn(size_t index, QPointF point, const std::vector<double>& offsets) const
{
    if (index >= m_texts.size()) return 0;
    const Text& text = m_texts[index];
    const Shift shift = m_nested.empty() ? Shift{} : shiftOf(&Sideways::texts, index, offsets);
    const QPointF local = point + QPointF(shift.dx, 0) - text.at;
    const int lines = text.layout->lineCount();
    if (lines == 0) return 0;
    if (local.y() < text.layout->lineAt(0).y()) return 0;
    for (int l = 0; l < lines; ++l) {
        const QTextLine line = text.layout->lineAt(l);
        if (local.y() < line.y() + line.height())
            return line.xToCursor(std::max(local.x(), 0.0), QTextLine::CursorBetweenCharacters);
    }
    return int(text.layout->text().size());
}

// Lists what the view shows by name and place: first the texts, then pictures, then check boxes,
// so the order need not be the reading order. The rectangles take no account of sideways
// scrolling.
std::vector<DocBlockView::Element> DocBlockView::elements() const
{
    std::vector<Element> out;
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const Text& text = m_texts[i];
        QString name;
        const QString all = text.layout->text();
        for (int c = 0; c < all.size(); ++c) {
            if (std::binary_search(text.addedBreaks.begin(), text.addedBreaks.end(), c)) continue;
            name += all[c] == QChar::LineSeparator ? QChar(u'\n') : all[c];
        }
        if (name.trimmed().isEmpty()) continue;
        out.push_back({Element::Kind::text, name, text.layout->boundingRect().translated(text.at), false});
    }
    for (const Picture& picture : m_pictures) {
        const std::optional<QString>& alt = picture.picture->alt;
        const QString name = alt && !alt->isEmpty() ? *alt : QStringLiteral("Picture");
        bool linked = false;
        if (picture.picture->link)
            if (const QUrl url(*picture.picture->link); url.isValid() && !url.scheme().isEmpty()) linked = true;
        out.push_back({linked ? Element::Kind::link : Element::Kind::picture, name, picture.rect, false});
    }
    for (const Box& box : m_boxes)
        out.push_back({Element::Kind::box, box.checked ? QStringLiteral("Checked") : QStringLiteral("Unchecked"), box.rect,
                       box.checked});
    return out;
}

// Gives each stored link with a rectangle for every line it touches, so a link running over two
// lines has two; a link made of several runs appears once for each run. Text links come before
// picture links, and scrolling is not taken into account.
std::vector<DocBlockView::LinkPlace> DocBlockView::links() const
{
    std::vector<LinkPlace> out;
    for (const Text& text : m_texts) {
        const QString all = text.layout->text();
        for (const Link& link : text.links) {
            LinkPlace place;
            place.target = link.target;
            for (int c = link.start; c < std::min(link.start + link.length, int(all.size())); ++c) {
                if (std::binary_search(text.addedBreaks.begin(), text.addedBreaks.end(), c)) continue;
                place.name += all[c] == QChar::LineSeparator ? QChar(u' ') : all[c];
            }
            const int end = link.start + link.length;
            for (int i = 0; i < text.layout->lineCount(); ++i) {
                const QTextLine line = text.layout->lineAt(i);
                // Cuts the link to this line: a link over 5 to 15 on a line over 11 to 30 gives 11
                // to 15, and a line it does not reach gives an empty range.
                const int from = std::max(link.start, line.textStart());
                const int to = std::min(end, line.textStart() + line.textLength());
                if (from >= to) continue;
                const double left = line.cursorToX(from), right = line.cursorToX(to);
                place.rects.push_back(
                    QRectF(std::min(left, right), line.y(), std::abs(right - left), line.height()).translated(text.at));
            }
            if (!place.rects.empty()) out.push_back(std::move(place));
        }
    }
    for (const Picture& picture : m_pictures) {
        if (!picture.picture->link) continue;
        if (const QUrl url(*picture.picture->link); !url.isValid() || url.scheme().isEmpty()) continue;
        const std::optional<QString>& alt = picture.picture->alt;
        out.push_back({alt && !alt->isEmpty() ? *alt : QStringLiteral("Picture"), *picture.picture->link, {picture.rect}});
    }
    return out;
}

// Returns the selection as the document has it: line ends added by the layout are dropped and
// separators become newlines. The range is cut to the text, and a selection whose text index does
// not exist gives an empty string.
QString DocBlockView::selectedText() const
{
    if (!m_selected || m_selected->text >= m_texts.size()) return {};
    const Text& text = m_texts[m_selected->text];
    const QString all = text.layout->text();
    QString out;
    for (int i = std::max(m_selected->from, 0); i < std::min<qsizetype>(m_selected->to, all.size()); ++i) {
        if (std::binary_search(text.addedBreaks.begin(), text.addedBreaks.end(), i)) continue;
        const QChar c = all[i];
        out += c == QChar::LineSeparator || c == QChar::ParagraphSeparator ? QChar(u'\n') : c;
    }
    return out;
}

// Works out how far an item is moved by the scrolling frames around it and which part of the view
// it can be seen through. list picks the kind of item, as a frame keeps a separate range for each
// kind. With an outer frame scrolled by 30 and an inner one by 50, an item in both gets a dx of
// 80.
DocBlockView::Shift DocBlockView::shiftOf(std::pair<size_t, size_t> Sideways::*list, size_t index,
                                          const std::vector<double>& offsets) const
{
    Shift shift;
    // Frames are listed inner first: an outer table, taken first here,
    // moves the frames inside it along with their tables.
    for (size_t j = m_nested.size(); j-- > 0;) {
        const Sideways& n = m_nested[j];
        const auto [from, to] = n.*list;
        if (index < from || index >= to)
            continue;
        // The frame moves with the ones outside it but not by its own scrolling, so dx is applied
        // here before this frame's offset is added. The margin leaves room for the rim and for the
        // space below.
        const QRectF frame = n.frame.adjusted(-1, -1, 1, 6 * m_context.s).translated(-shift.dx, 0);
        shift.clip = shift.clip ? shift.clip->intersected(frame) : frame;
        shift.dx += j < offsets.size() ? offsets[j] : 0;
    }
    return shift;
}

std::optional<size_t> DocBlockView::nestedAt(QPointF point, const std::vector<double>& offsets) const
{
    // The first listed frame holding the point is the innermost one; the
    // tables around it move it by their own offsets.
    for (size_t j = 0; j < m_nested.size(); ++j) {
        const Shift around = shiftOf(&Sideways::fills, m_nested[j].fills.first, offsets);
        const double own = j < offsets.size() ? offsets[j] : 0;
        if (m_nested[j].frame.translated(-(around.dx - own), 0).contains(point))
            return j;
    }
    return std::nullopt;
}

void DocBlockView::paint(QPainter& painter, QPointF origin) const
{
    paint(painter, origin, PictureWait{});
}

// Draws in a fixed order: fills, ticks, pictures, texts, overlays and at last the scroll bars.
// Ticks have to follow the boxes they stand on, and the table lines among the overlays must stay
// visible over cell backgrounds. The painter's state is restored at the end.
void DocBlockView::paint(QPainter& painter, QPointF origin, const PictureWait& wait,
                         const std::vector<double>& offsets) const
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto fill = [&](const Fill& f) {
        if (f.color.alpha() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(f.color);
            painter.drawRoundedRect(f.rect, f.radius, f.radius);
        }
        if (f.stroke) {
            painter.setPen(QPen(*f.stroke, f.strokeWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(f.rect, f.radius, f.radius);
        }
    };
    // An item of a nested table that scrolls is drawn moved by its offset
    // and seen through its frame.
    const auto shifted = [&](std::pair<size_t, size_t> Sideways::*list, size_t i, const auto& draw) {
        const Shift shift = m_nested.empty() ? Shift{} : shiftOf(list, i, offsets);
        if (!shift.clip) {
            draw();
            return;
        }
        painter.save();
        // The clip is set before the painter is moved, because the frame stays in place while what
        // is in it moves.
        painter.setClipRect(*shift.clip, Qt::IntersectClip);
        painter.translate(-shift.dx, 0);
        draw();
        painter.restore();
    };
    for (size_t i = 0; i < m_fills.size(); ++i)
        shifted(&Sideways::fills, i, [&] { fill(m_fills[i]); });
    for (size_t i = 0; i < m_ticks.size(); ++i) shifted(&Sideways::ticks, i, [&] {
        const QRectF& tick = m_ticks[i];
        QPainterPath path;
        path.moveTo(tick.left() + tick.width() * 0.24, tick.top() + tick.height() * 0.52);
        path.lineTo(tick.left() + tick.width() * 0.43, tick.top() + tick.height() * 0.7);
        path.lineTo(tick.left() + tick.width() * 0.76, tick.top() + tick.height() * 0.32);
        painter.setPen(QPen(Qt::white, std::max(tick.width() / 8, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    });
    for (size_t i = 0; i < m_pictures.size(); ++i) shifted(&Sideways::pictures, i, [&] {
        const Picture& picture = m_pictures[i];
        QPainterPath clip;
        const double r = 12 * m_context.s;
        clip.addRoundedRect(picture.rect, r, r);
        painter.fillPath(clip, codeBackground);
        // With a context the call is also given ready and may come back without an image; without
        // one the picture is asked for at once. If there is no image, the plain rounded ground
        // painted above stands in its place.
        const std::optional<QImage> image = wait.context ? DocPictures::image(*picture.picture, wait.context, wait.ready)
                                                         : DocPictures::imageNow(*picture.picture);
        if (image) {
            painter.save();
            painter.setClipPath(clip);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(picture.rect, *image);
            painter.restore();
        }
        if (!m_context.style.editor) {
            painter.setPen(QPen(black(0.1), 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(picture.rect.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        }
    });
    for (size_t i = 0; i < m_texts.size(); ++i) shifted(&Sideways::texts, i, [&] {
        painter.setPen(m_textColors[i]);
        const Text& text = m_texts[i];
        if (m_selected && m_selected->text == i && m_selected->to > m_selected->from) {
            QTextLayout::FormatRange chosen;
            chosen.start = m_selected->from;
            chosen.length = m_selected->to - m_selected->from;
            chosen.format.setBackground(QColor(0xB3, 0xD7, 0xFF));
            text.layout->draw(&painter, text.at, {chosen});
        } else {
            text.layout->draw(&painter, text.at);
        }
        // A struck run can wrap, so each line gets the part that falls on it; above is measured up
        // from the baseline.
        for (const Strike& strike : text.strikes)
            for (int l = 0; l < text.layout->lineCount(); ++l) {
                const QTextLine line = text.layout->lineAt(l);
                const int from = std::max(strike.start, line.textStart());
                const int to = std::min(strike.start + strike.length, line.textStart() + line.textLength());
                if (from >= to) continue;
                const double y = text.at.y() + line.y() + line.ascent() - strike.above;
                painter.save();
                painter.setPen(QPen(faintStrike, strike.thickness, Qt::SolidLine, Qt::FlatCap));
                painter.drawLine(QPointF(text.at.x() + line.cursorToX(from), y), QPointF(text.at.x() + line.cursorToX(to), y));
                painter.restore();
            }
    });
    for (size_t i = 0; i < m_overlays.size(); ++i)
        shifted(&Sideways::overlays, i, [&] { fill(m_overlays[i]); });
    // A thin bar under each scrolling table tells how far it is scrolled.
    for (size_t j = 0; j < m_nested.size(); ++j) {
        const Sideways& n = m_nested[j];
        const Shift around = shiftOf(&Sideways::fills, n.fills.first, offsets);
        const double own = j < offsets.size() ? offsets[j] : 0;
        const QRectF frame = n.frame.translated(-(around.dx - own), 0);
        // The bar shows the visible share: a frame 300 wide with 600 drawn gets a bar of 150, and
        // scrolling by 150 moves it 75. At the furthest scroll of 300 its end meets the frame's.
        const QRectF bar(frame.left() + own * frame.width() / n.drawn, frame.bottom() + 2 * m_context.s,
                         frame.width() * frame.width() / n.drawn, 3 * m_context.s);
        painter.save();
        if (around.clip) {
            // The frames around this one, without this one's own.
            QRectF outer = frame.adjusted(-1, -1, 1, 6 * m_context.s);
            for (size_t k = j + 1; k < m_nested.size(); ++k)
                if (m_nested[k].fills.first <= n.fills.first && n.fills.second <= m_nested[k].fills.second)
                    outer = outer.intersected(m_nested[k].frame.adjusted(-1, -1, 1, 6 * m_context.s));
            painter.setClipRect(outer, Qt::IntersectClip);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(black(0.25));
        painter.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
        painter.restore();
    }
    painter.restore();
}

// Returns the address under the point, looking at texts first and pictures after, or nothing. Text
// links were resolved in addText(), while a picture's address is checked here.
std::optional<QString> DocBlockView::linkAt(QPointF point, const std::vector<double>& offsets) const
{
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const Text& text = m_texts[i];
        if (text.links.empty())
            continue;
        const Shift shift = m_nested.empty() ? Shift{} : shiftOf(&Sideways::texts, i, offsets);
        if (shift.clip && !shift.clip->contains(point))
            continue; // scrolled out of its frame
        const QPointF local = point + QPointF(shift.dx, 0) - text.at;
        for (int i = 0; i < text.layout->lineCount(); ++i) {
            const QTextLine line = text.layout->lineAt(i);
            if (local.y() < line.y() || local.y() >= line.y() + line.height() || local.x() > line.naturalTextWidth())
                continue;
            // CursorOnCharacter gives the character under the point rather than the nearest gap,
            // which the half-open test needs: a link at 5 with length 3 answers for 5, 6 and 7.
            const int at = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
            for (const Link& link : text.links)
                if (at >= link.start && at < link.start + link.length)
                    return link.target;
        }
    }
    for (size_t i = 0; i < m_pictures.size(); ++i) {
        const Picture& picture = m_pictures[i];
        const Shift shift = m_nested.empty() ? Shift{} : shiftOf(&Sideways::pictures, i, offsets);
        if (shift.clip && !shift.clip->contains(point))
            continue;
        if (!picture.rect.contains(point + QPointF(shift.dx, 0)) || !picture.picture->link)
            continue;
        // A link with no scheme is no address: the picture stays a plain image.
        if (const QUrl url(*picture.picture->link); url.isValid() && !url.scheme().isEmpty())
            return picture.picture->link;
    }
    return std::nullopt;
}

} // namespace corbelia
