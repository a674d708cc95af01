/*
 * Shows a stretch of answer text with its links and library items, in one of two modes fixed at
 * construction. Without items a rich-text QLabel draws the words; with one or more, the text is
 * cut into words that the flow places and paints itself, with ItemChip buttons between them. Both
 * modes build m_runs first and make a LinkStop for each link, whose rectangles are set again on
 * every resize. In label mode a separate QTextDocument of the same HTML tells where the links
 * fall, so it has to wrap as the label does. CodeText, at the end, shows plain code that does not
 * wrap.
 */
#include "coworker/panel/InlineFlow.h"

#include "coworker/Coworker.h"
#include "coworker/panel/InlineFlowAccessible.h"
#include "coworker/panel/LinkStop.h"
#include "coworker/panel/PanelLayouts.h"
#include "coworker/panel/PanelStyles.h"
#include "interface/Accessibility.h"
#include "interface/FileGlyph.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "interface/TooltipCenter.h"
#include "library/Library.h"
#include "platform/MimeTypes.h"

#include <QApplication>
#include <QHash>
#include <functional>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace corbelia {

namespace {

// Sizes come in unscaled and are multiplied by this wherever a font or a line pitch is made: 13 is
// drawn at 14.3.
constexpr double scale = 1.1;

QString colorCSS(const QColor& color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

} // namespace

ItemChip::ItemChip(const AnswerRun& run, double size, bool tight, QWidget* parent)
    : QAbstractButton(parent)
    , m_run(run)
    , m_size(size)
    , m_tight(tight)
{
    setCursor(Qt::PointingHandCursor);
    // Tab only: a click leaves the keyboard where the panel has it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(shownTitle());
    setAccessibleDescription(QStringLiteral("Opens it beside what’s on screen"));
    tooltip(this, tooltipText(), std::nullopt, TooltipSide::bottom);
    connect(this, &QAbstractButton::clicked, this, &ItemChip::open);
}

// The library's present title wins over the text of the answer, which serves only when the item is
// not found.
QString ItemChip::shownTitle() const
{
    const std::optional<Node> node = Library::shared().node(m_run.id);
    return node ? node->title : m_run.text;
}

std::optional<QString> ItemChip::pageText() const
{
    if (!m_run.page) return std::nullopt;
    return QStringLiteral("p. ") + QString::number(*m_run.page);
}

QString ItemChip::tooltipText() const
{
    const std::optional<Node> node = Library::shared().node(m_run.id);
    if (!node) return m_run.text;
    QString tip = QStringLiteral("Open ") + node->title;
    if (m_run.page) tip += QStringLiteral(" at page ") + QString::number(*m_run.page);
    return tip + QStringLiteral(" beside");
}

// Adds up what paintEvent draws, so the two must keep the same numbers. A found item whose title
// is 100 wide, without a page, takes 13.2 for the padding, 20.9 for the icon and its gap, and 100:
// 134.1, rounded up to 135, then 4.4 of space after it, 139.4 in all. A title counts for 330 at
// most and is elided beyond that.
QSizeF ItemChip::sizeF() const
{
    const bool found = Library::shared().node(m_run.id).has_value();
    double width = 5.5 + 7.7;
    if (found) width += 15.4 + 5.5;
    // An item marked page-only but without a page falls back to its title. The other branch can
    // therefore read pageText() without checking it.
    if (!m_run.pageOnly || !m_run.page) {
        width += std::min(QFontMetricsF(panelFont(m_size * scale, 500)).horizontalAdvance(shownTitle()), 330.0);
        if (const auto page = pageText())
            width += 5.5 + QFontMetricsF(panelFont(m_size * 0.86 * scale, 500)).horizontalAdvance(*page);
    } else {
        width += QFontMetricsF(panelFont(m_size * scale, 500)).horizontalAdvance(*pageText());
    }
    return {std::ceil(width) + (m_tight ? 1.1 : 4.4), 24.2};
}

QSize ItemChip::sizeHint() const
{
    const QSizeF size = sizeF();
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

void ItemChip::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ItemChip::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ItemChip::mouseReleaseEvent(QMouseEvent* event)
{
    // The keys that went with this click, not those held when the click is
    // handled: the two differ when the click waited behind other work.
    m_clickKeys = event->modifiers();
    // The base call emits clicked, which runs open(). If the chip is deleted during that, self
    // becomes null and no member is touched. Otherwise the keys are dropped, so that a later press
    // from the keyboard does not act on the modifiers of this click.
    const QPointer<ItemChip> self(this);
    QAbstractButton::mouseReleaseEvent(event);
    if (self) m_clickKeys.reset();
}

void ItemChip::keyPressEvent(QKeyEvent* event)
{
    // click() ends in the same open(), but with m_clickKeys empty, so the modifiers are then asked
    // of the keyboard.
    if (pressesLikeAClick(*event)) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ItemChip::open()
{
    Library& library = Library::shared();
    // Looked up again at the click, since the item may have been removed or put in the trash after
    // the chip was made; then nothing opens.
    const std::optional<Node> node = library.node(m_run.id);
    if (!node || Library::isTrashed(node->id, library.nodes())) return;
    const Qt::KeyboardModifiers keys = m_clickKeys.value_or(QApplication::queryKeyboardModifiers());
    // Ctrl-click opens the item in place; Shift, Alt and Meta alone open beside.
    if (keys & Qt::ControlModifier)
        Coworker::shared().reveal(*node, m_run.page, m_run.find);
    else
        Coworker::shared().revealBeside(*node, m_run.page, m_run.find);
}

void ItemChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The face leaves out the space after the chip that sizeF added, 1.1 or 4.4, so the next word
    // keeps its distance from it.
    QRectF face(0, 0, width() - (m_tight ? 1.1 : 4.4), 24.2);
    if (isDown() && !reduceMotion()) {
        p.translate(face.center());
        p.scale(0.96, 0.96);
        p.translate(-face.center());
    }
    QPainterPath shape;
    shape.addRoundedRect(face, 7.7, 7.7);
    p.fillPath(shape, panelWhite(m_hover ? 0.16 : 0.09));
    if (hasFocus()) {
        QPainterPath ring;
        ring.addRoundedRect(face.adjusted(1, 1, -1, -1), 6.7, 6.7);
        p.strokePath(ring, focusRingPen());
    }
    // The left edge of what is drawn next. It moves past the icon only if the item was found, just
    // as sizeF counts it.
    double x = 5.5;
    const std::optional<Node> node = Library::shared().node(m_run.id);
    if (node) {
        const QRectF icon(x, (24.2 - 15.4) / 2, 15.4, 15.4);
        switch (node->kind) {
        case NodeKind::folder:
            Symbols::draw(p, icon, QStringLiteral("folder.fill"), nodeQColor(node->color), 12.1);
            break;
        case NodeKind::file:
            paintFileGlyph(p, icon, mimeType(node->title, std::optional<QString>(node->mime)), node->title, 15.4,
                           panelWhite(0.62), false);
            break;
        case NodeKind::page: Symbols::draw(p, icon, QStringLiteral("doc.text"), panelWhite(0.62), 12.1); break;
        case NodeKind::link: Symbols::draw(p, icon, QStringLiteral("globe"), panelWhite(0.62), 12.1); break;
        }
        x += 15.4 + 5.5;
    }
    const double right = face.right() - 7.7;
    if (!m_run.pageOnly || !m_run.page) {
        const QFont small = panelFont(m_size * 0.86 * scale, 500);
        const double pageWidth = pageText() ? QFontMetricsF(small).horizontalAdvance(*pageText()) + 5.5 : 0;
        const QFont font = panelFont(m_size * scale, 500);
        p.setFont(font);
        p.setPen(panelWhite(0.96));
        // What the page label and its gap leave for the title. The extra half pixel here and the
        // extra pixel of the box keep rounding from eliding a title that just fits; a longer one
        // loses its middle and keeps its start and end.
        const double room = right - x - pageWidth;
        p.drawText(QRectF(x, 0, room + 1, 24.2), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(shownTitle(), Qt::ElideMiddle, room + 0.5));
        if (const auto page = pageText()) {
            p.setFont(small);
            p.setPen(panelWhite(0.62));
            // pageWidth includes the gap before the page label, so 5.5 is added back to reach
            // where the label itself starts.
            p.drawText(QRectF(right - pageWidth + 5.5, 0, pageWidth, 24.2), Qt::AlignVCenter | Qt::AlignLeft, *page);
        }
    } else {
        p.setFont(panelFont(m_size * scale, 500));
        p.setPen(panelWhite(0.96));
        p.drawText(QRectF(x, 0, right - x + 1, 24.2), Qt::AlignVCenter | Qt::AlignLeft, *pageText());
    }
}

QFont InlineFlow::runFont(const AnswerRun& run, double size)
{
    // A code run is set at 0.9 of the size and its bold flag is not read. html() writes the same
    // 0.9 into its style, and the two must change together.
    if (run.code) {
        QFont font = monoFont(false, run.italic, size * scale * 0.9);
        return font;
    }
    QFont font = panelFont(size * scale, run.bold ? 600 : 400);
    font.setItalic(run.italic);
    return font;
}

InlineFlow::InlineFlow(const QString& text, double size, double lineHeight, bool bold, const QColor& ink,
                       QWidget* parent)
    : AnswerPiece(parent)
    , m_text(text)
    , m_size(size)
    , m_lineHeight(lineHeight)
    , m_ink(ink)
{
    installInlineFlowAccessibility();
    // The space between rows in flow mode: the wanted pitch less the height of the ink. Size 13 at
    // a line height of 1.5 asks for 21.45; with ink 17 high, 4.45 remains. A pitch smaller than
    // the ink gives 0, not rows that overlap.
    m_lineSpacing = std::max(0.0, size * scale * lineHeight - inkHeight(panelFont(size * scale, 400)));
    m_runs = AnswerRuns::build(text, bold, AnswerRuns::libraryLookup());
    const bool items =
        std::any_of(m_runs.cbegin(), m_runs.cend(), [](const AnswerRun& r) { return r.kind == AnswerRun::Kind::item; });
    // From here on m_label tells the modes apart: when it is set m_pieces stays empty, and when it
    // is null the pieces hold everything.
    if (!items) {
        m_label = new QLabel(this);
        m_label->setTextFormat(Qt::RichText);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_label->setOpenExternalLinks(false);
        m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        m_label->setContentsMargins(0, 0, 0, 0);
        AnswerRun plain;
        plain.bold = bold;
        // laidOut() takes this font as its document's default, so the label and the document
        // measure the same words alike.
        m_label->setFont(runFont(plain, m_size));
        m_label->setText(html());
        QPalette palette = m_label->palette();
        palette.setColor(QPalette::WindowText, ink);
        palette.setColor(QPalette::Text, ink);
        palette.setColor(QPalette::Link, ink);
        palette.setColor(QPalette::Highlight, panelWhite(0.3));
        palette.setColor(QPalette::HighlightedText, ink);
        m_label->setPalette(palette);
        // Its words reach readers through the flow's own element, with the
        // link stops among them.
        Accessibility::hide(m_label);
        connect(m_label, &QLabel::linkActivated, this, [](const QString& link) { openLink(link); });
        // The same parsedLink test decides on the stops here, the anchors in html() and the
        // controls in readingOrder(). Stops are matched to links by their order, so a different
        // test in one place would shift every later match.
        m_hasLinks = std::any_of(m_runs.cbegin(), m_runs.cend(),
                                 [](const AnswerRun& r) { return parsedLink(r.link).has_value(); });
        // Made after the label, so that they stand over it.
        for (const AnswerRun& run : std::as_const(m_runs))
            if (parsedLink(run.link)) m_stops.append(new LinkStop(run.text, *run.link, this));
        return;
    }
    // Words keep their trailing spaces; chips stand between them.
    for (qsizetype from = 0; from < m_runs.size(); ++from) {
        const AnswerRun& run = m_runs[from];
        if (run.kind == AnswerRun::Kind::item) {
            // The size stays empty until the chip exists, further down. The run's index is kept so
            // that a piece can be traced back to its whole run.
            m_pieces.append({run, {}, nullptr, int(from)});
            continue;
        }
        QString word;
        const auto emit = [&] {
            AnswerRun piece = run;
            piece.text = word;
            // A target that does not parse is plain text, as in text mode.
            if (!parsedLink(piece.link)) piece.link.reset();
            const QFontMetricsF metrics(runFont(piece, m_size));
            m_pieces.append({piece, QSizeF(metrics.horizontalAdvance(word), metrics.height()), nullptr, int(from)});
            word.clear();
        };
        // Cuts after each space: "open the file" becomes "open ", "the " and "file", which can
        // then fall on different lines. A run with empty text makes no piece, and so no stop
        // either.
        for (const QChar c : run.text) {
            word.append(c);
            if (c == u' ') emit();
        }
        if (!word.isEmpty()) emit();
    }
    static const QString tightAfter = QStringLiteral(",.;:!?)]");
    // Chips and link stops are made in the order drawn.
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        Piece& piece = m_pieces[i];
        if (piece.run.kind != AnswerRun::Kind::item) {
            if (!piece.run.link) continue;
            // The words of one link share one stop, so Tab halts once per link however many words
            // it has.
            if (i > 0 && m_pieces[i - 1].stop && m_pieces[i - 1].from == piece.from) {
                piece.stop = m_pieces[i - 1].stop;
                continue;
            }
            const AnswerRun& whole = m_runs[piece.from];
            piece.stop = new LinkStop(whole.text, *piece.run.link, this);
            m_stops.append(piece.stop);
            continue;
        }
        // With a comma right after the chip, the chip leaves 1.1 after itself instead of 4.4, so
        // the comma sits close to it.
        const bool tight = i + 1 < m_pieces.size() && m_pieces[i + 1].run.kind == AnswerRun::Kind::text &&
                           !m_pieces[i + 1].run.text.isEmpty() && tightAfter.contains(m_pieces[i + 1].run.text.front());
        piece.chip = new ItemChip(piece.run, m_size, tight, this);
        piece.size = piece.chip->sizeF();
    }
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change over a link.
    setMouseTracking(true);
}

QString InlineFlow::html() const
{
    const double pitch = m_size * scale * m_lineHeight;
    QString out = QStringLiteral("<p style=\"margin:0; line-height:%1px\">").arg(pitch, 0, 'f', 2);
    for (const AnswerRun& run : m_runs) {
        const QFont font = runFont(run, m_size);
        // Escaped before the line breaks go in, or the <br/> tags would be escaped too and show as
        // text.
        QString piece = run.text.toHtmlEscaped();
        piece.replace(u'\n', QStringLiteral("<br/>"));
        // The label's own font is the plain run's; spans only differ from it.
        QString style = QStringLiteral("font-weight:%1;").arg(font.weight());
        if (run.code)
            style += QStringLiteral(" font-family:'%1'; font-size:%2px;")
                         .arg(font.family())
                         .arg(m_size * scale * 0.9, 0, 'f', 2);
        if (run.italic) style += QStringLiteral(" font-style:italic;");
        if (const auto url = parsedLink(run.link)) {
            // The faint line under it is drawn apart (paintLinkLines).
            out += QStringLiteral(
                       "<a href=\"%1\" style=\"color:%2; text-decoration:none;\"><span style=\"%3\">%4</span></a>")
                       .arg(url->toString(QUrl::FullyEncoded).toHtmlEscaped(), colorCSS(m_ink), style, piece);
        } else {
            out += QStringLiteral("<span style=\"%1\">%2</span>").arg(style, piece);
        }
    }
    return out + QStringLiteral("</p>");
}

// Goes by the runs, so it serves both modes: "See ", a link and " for more" give the words "See",
// the link's stop and the words "for more". Neighbouring plain runs, such as a bold word within a
// sentence, are joined into one part.
QList<InlineFlow::ReadPart> InlineFlow::readingOrder() const
{
    QList<ReadPart> parts;
    QList<QWidget*> chips;
    for (const Piece& piece : m_pieces)
        if (piece.chip) chips.append(piece.chip);
    // Both counters move in run order, which is the order the constructor made the chips and the
    // stops in.
    qsizetype chip = 0, stop = 0;
    const auto control = [&](QWidget* widget) {
        if (widget) parts.append({QString(), widget});
    };
    for (const AnswerRun& run : m_runs) {
        if (run.kind == AnswerRun::Kind::item) {
            control(chip < chips.size() ? chips[chip++] : nullptr);
        } else if (parsedLink(run.link) && (m_label || !run.text.isEmpty())) {
            // Each link run has its stop, as the constructor made them.
            control(stop < m_stops.size() ? m_stops[stop++] : nullptr);
        } else if (!parts.isEmpty() && !parts.last().control) {
            parts.last().words += run.text;
        } else {
            parts.append({run.text, nullptr});
        }
    }
    // Words that are only the space between two controls say nothing.
    parts.removeIf([](const ReadPart& part) { return !part.control && part.words.trimmed().isEmpty(); });
    // Done only after the runs are joined: tidying each run on its own would turn "foo " and "bar"
    // into "foobar".
    for (ReadPart& part : parts) part.words = part.words.simplified();
    return parts;
}

void InlineFlow::setSelectable(bool on)
{
    // In flow mode the words are painted, not held by a label, so there is nothing to select and
    // the call does nothing.
    if (!m_label) return;
    m_label->setTextInteractionFlags(on ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                        : Qt::LinksAccessibleByMouse);
}

QList<QRectF> InlineFlow::frames(double width) const
{
    // Painting, hit testing and placing all come here with the same sizes, so they agree on where
    // each piece stands.
    QList<QSizeF> sizes;
    for (const Piece& piece : m_pieces) sizes.append(piece.size);
    // Gives the size of a piece held to width w: one 250 wide and 20 high, held to 100, counts as
    // three rows, 60 high. The floor of 1 keeps a zero width from dividing by zero.
    return FlowLayout{0, m_lineSpacing}.place(sizes, width, [this](int i, double w) {
        return QSizeF(w, m_pieces.at(i).size.height() * std::ceil(m_pieces.at(i).size.width() / std::max(w, 1.0)));
    });
}

// For label mode only, since it reads m_label. The document is built once and laid out again when
// the width differs from the last one asked for. All callers share it, so a result holds only
// until the next call with another width.
QTextDocument& InlineFlow::laidOut(double width) const
{
    if (!m_layout) {
        m_layout = std::make_unique<QTextDocument>();
        // A QTextDocument has a margin of its own by default, which would move its lines away from
        // the label's.
        m_layout->setDocumentMargin(0);
        m_layout->setDefaultFont(m_label->font());
        QTextOption wrap = m_layout->defaultTextOption();
        wrap.setWrapMode(QTextOption::WordWrap);
        m_layout->setDefaultTextOption(wrap);
        m_layout->setHtml(html());
    }
    if (m_layout->textWidth() != width) m_layout->setTextWidth(width);
    // Its lines are made when its size is asked for.
    m_layout->size();
    return *m_layout;
}

namespace {

// Every line's stretch of each link of a laid-out text, less the space a
// line ends with: the piece of text it is of, its line, and where it stands.
void eachLinkStretch(QTextDocument& document,
                     const std::function<void(const QTextFragment&, const QTextLine&, const QRectF&)>& visit)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        const QPointF origin = layout->position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isAnchor()) continue;
            // A fragment's position counts from the start of the document and a line's from the
            // start of its block, so the block's start is taken off to compare them.
            const int from = fragment.position() - block.position();
            const int to = from + fragment.length();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // The part that link and line share: a link over characters 10 to 30, with lines
                // breaking at 20, gives 10 to 20 and 20 to 30.
                const int start = std::max(from, line.textStart());
                int end = std::min(to, line.textStart() + line.textLength());
                while (end > start && block.text().at(end - 1).isSpace()) --end;
                if (start >= end) continue;
                // In right-to-left text the later character lies further left, hence the smaller x
                // and the absolute width.
                const double x1 = line.cursorToX(start);
                const double x2 = line.cursorToX(end);
                visit(fragment, line,
                      QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(), std::abs(x2 - x1), line.height()));
            }
        }
    }
}

} // namespace

void InlineFlow::paintLinkLines(QPainter& p) const
{
    QTextDocument& document = laidOut(width());
    eachLinkStretch(document, [&](const QTextFragment& fragment, const QTextLine& line, const QRectF& stretch) {
        // The fragment's format may name only part of its font; resolving fills in the rest from
        // the document's default. The underline then sits at the right depth for that font below
        // the line's baseline.
        const QFontMetricsF metrics(fragment.charFormat().font().resolve(document.defaultFont()));
        const double y = stretch.top() + line.ascent() + metrics.underlinePos();
        p.fillRect(QRectF(stretch.left(), y, stretch.width(), 1), panelWhite(0.3));
    });
}

double InlineFlow::heightAt(double width) const
{
    if (m_label) {
        // The text never changes, so its height at a width is measured
        // once: a rich label lays its whole text out again for each ask.
        // (A width summed from parts may fall a hair short of the whole.)
        const int at = int(std::floor(width + 0.01));
        if (at != m_measuredWidth) {
            m_measuredWidth = at;
            m_measuredHeight = m_label->heightForWidth(at);
        }
        return m_measuredHeight;
    }
    double bottom = 0;
    for (const QRectF& frame : frames(width)) bottom = std::max(bottom, frame.bottom());
    return std::ceil(bottom);
}

double InlineFlow::idealWidth() const
{
    // A wrapping label's size hint is a width it would like to wrap at, not
    // the width of its text on one line.
    if (m_label) return std::ceil(laidOut(-1).idealWidth());
    // The pieces on one line: the spaces between words and after chips are already part of their
    // widths.
    double width = 0;
    for (const Piece& piece : m_pieces) width += piece.size.width();
    return width;
}

void InlineFlow::resizeEvent(QResizeEvent*)
{
    if (m_label) m_label->setGeometry(rect());
    if (!m_label) {
        const QList<QRectF> placed = frames(width());
        // The frames are fractional; aligning grows each to whole pixels, so that a chip is not
        // cut at its edge.
        for (qsizetype i = 0; i < m_pieces.size(); ++i)
            if (m_pieces[i].chip) m_pieces[i].chip->setGeometry(placed[i].toAlignedRect());
    }
    placeStops();
}

void InlineFlow::placeStops()
{
    // Without links there is nothing to place, and the second layout of label mode is spared.
    if (m_stops.isEmpty()) return;
    QHash<LinkStop*, QList<QRectF>> pieces;
    // A piece on the line of the one before joins it.
    const auto add = [&](LinkStop* stop, const QRectF& box) {
        // "read " and "more" on one line become a single rectangle that covers the space between
        // them; a word on the next line differs in its top and starts another.
        QList<QRectF>& mine = pieces[stop];
        if (!mine.isEmpty() && std::abs(mine.last().top() - box.top()) < 0.5 && box.left() >= mine.last().left())
            mine.last() = mine.last().united(box);
        else
            mine.append(box);
    };
    if (m_label) {
        // A link's pieces follow each other; another link, or plain text
        // between, starts the next one.
        int at = -1;
        int lastStart = -1, lastEnd = -1;
        QString lastTarget;
        eachLinkStretch(laidOut(width()), [&](const QTextFragment& fragment, const QTextLine&, const QRectF& stretch) {
            // A fragment is visited once for each line it spans, and the same start means it is
            // still that fragment. A new one that begins where the last ended, with the same
            // target, goes on with the same link. As both positions start at -1, the first visit
            // brings the count to 0.
            if (fragment.position() != lastStart) {
                const QString target = fragment.charFormat().anchorHref();
                if (fragment.position() != lastEnd || target != lastTarget) ++at;
                lastStart = fragment.position();
                lastEnd = fragment.position() + fragment.length();
                lastTarget = target;
            }
            // The check keeps the count from reading past the end of the stops.
            if (at < m_stops.size()) add(m_stops[at], stretch);
        });
    } else {
        const QList<QRectF> placed = frames(width());
        for (qsizetype i = 0; i < m_pieces.size(); ++i) {
            const Piece& piece = m_pieces[i];
            if (!piece.stop) continue;
            const QFontMetricsF metrics(runFont(piece.run, m_size));
            // Measured without the trailing space, so that the focus ring ends at the last letter
            // of the link.
            add(piece.stop, QRectF(placed[i].topLeft(),
                                   QSizeF(metrics.horizontalAdvance(piece.run.text.trimmed()), placed[i].height())));
        }
    }
    // A stop for which nothing was gathered is given an empty list, which clears what it held at
    // an earlier width.
    for (LinkStop* stop : std::as_const(m_stops)) stop->place(pieces.value(stop));
}

void InlineFlow::paintRing(QPainter& p) const
{
    // The flow draws the ring for the focused stop, once per rectangle, so a link broken over two
    // lines gets two rings.
    for (const LinkStop* stop : m_stops) {
        if (!stop->hasFocus()) continue;
        p.setRenderHint(QPainter::Antialiasing);
        for (const QRectF& piece : stop->pieces()) {
            QPainterPath ring;
            ring.addRoundedRect(piece.adjusted(-1.5, 0, 1.5, 0), 3.3, 3.3);
            p.strokePath(ring, focusRingPen());
        }
    }
}

void InlineFlow::paintEvent(QPaintEvent*)
{
    if (m_label) {
        // Under the label's words, which it draws over them.
        if (m_hasLinks) {
            QPainter p(this);
            paintLinkLines(p);
            paintRing(p);
        }
        return;
    }
    QPainter p(this);
    paintRing(p);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QList<QRectF> placed = frames(width());
    for (qsizetype i = 0; i < m_pieces.size(); ++i) {
        const Piece& piece = m_pieces[i];
        // Chips are child widgets and paint themselves.
        if (piece.chip) continue;
        const QFont font = runFont(piece.run, m_size);
        p.setFont(font);
        p.setPen(m_ink);
        const QRectF box = placed[i];
        const QFontMetricsF metrics(font);
        // drawText takes the baseline when given a point, so the ascent is added to the top of the
        // box.
        p.drawText(QPointF(box.left(), box.top() + metrics.ascent()), piece.run.text);
        if (piece.run.link) {
            const double y = box.top() + metrics.ascent() + metrics.underlinePos();
            p.fillRect(QRectF(box.left(), y, metrics.horizontalAdvance(piece.run.text.trimmed()), 1), panelWhite(0.3));
        }
    }
}

int InlineFlow::pieceAt(const QPointF& point) const
{
    const QList<QRectF> placed = frames(width());
    // Only link words count, and their targets were found to parse when the pieces were made. A
    // chip handles its own clicks, and in label mode there are no pieces, so the answer is -1.
    for (qsizetype i = 0; i < placed.size(); ++i)
        if (!m_pieces[i].chip && m_pieces[i].run.link && placed[i].contains(point)) return int(i);
    return -1;
}

void InlineFlow::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(pieceAt(event->position()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void InlineFlow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    if (const int i = pieceAt(event->position()); i >= 0) openLink(m_pieces[i].run.link);
}

QFont CodeText::codeFont()
{
    return monoFont(false, false, 14.3);
}

CodeText::CodeText(const QString& code, QWidget* parent)
    : AnswerPiece(parent)
    , m_label(new QLabel(this))
{
    // As plain text, tags within the code show as they were written instead of being read as
    // formatting.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(codeFont());
    m_label->setText(code);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, panelWhite(0.96));
    palette.setColor(QPalette::Highlight, panelWhite(0.3));
    m_label->setPalette(palette);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    // Needs the font and the text set above, since the flow takes its own first size from the
    // result.
    m_label->adjustSize();
    resize(m_label->size());
}

double CodeText::heightAt(double) const
{
    // The width asked about plays no part because the label does not wrap: three lines of code are
    // as high in 100 pixels as in 500, and idealWidth is that of the longest line.
    return m_label->sizeHint().height();
}

double CodeText::idealWidth() const
{
    return m_label->sizeHint().width();
}

void CodeText::setSelectable(bool on)
{
    m_label->setTextInteractionFlags(on ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

} // namespace corbelia
