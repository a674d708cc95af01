/*
 * Shows what is in the trash selection: a hint when it is empty, a header with a preview for one
 * item, a header with a list for several. show() stores the selection and rebuild() replaces the
 * whole content, with preview() choosing the body by kind and, for files, by type. Text arrives
 * later through showHead(), which compares a generation number so that a late load cannot fill the
 * wrong card. After a rebuild, fitHeader() adapts the header's wording to its width, and resizes
 * call it again. The buttons only call the restore and askForever callbacks, so nothing is deleted
 * or restored here.
 */
#include "trash/TrashDetail.h"

#include "canvas/cards/TextHeads.h"
#include "interface/Buttons.h"
#include "interface/FileGlyph.h"
#include "interface/FileGlyphView.h"
#include "interface/Fonts.h"
#include "interface/ItemKindIcon.h"
#include "interface/SmallViews.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "platform/MimeTypes.h"
#include "trash/TrashLabel.h"
#include "trash/TrashPreviews.h"
#include "trash/TrashRow.h"
#include "viewers/pdf/PDFKitView.h"
#include "viewers/pdf/PDFState.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

namespace corbelia {

namespace {

const QColor ink = colorFromHex(0x1C1C1E);
const QColor grey = colorFromHex(0x6E6E73);

// The text preview's padding: wider at the sides than above and below.
void padText(QTextDocument& document)
{
    // frameFormat() returns a copy, so the changed margins take effect only once it is set back on
    // the root frame. Starting from the present format keeps its other properties.
    QTextFrameFormat frame = document.rootFrame()->frameFormat();
    frame.setLeftMargin(30.8);
    frame.setRightMargin(30.8);
    frame.setTopMargin(26.4);
    frame.setBottomMargin(26.4);
    document.rootFrame()->setFrameFormat(frame);
}

QString shownTitle(const Node& node)
{
    return node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
}

QScrollArea* scroller(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal bar off there is no sideways
    // scroll bar, so long names have to give way inside their rows instead.
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card's body fill shows through: setting the widget turned its
    // own fill on.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return area;
}

} // namespace

TrashDetail::TrashDetail(Library& library, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
{
    setObjectName(QStringLiteral("TrashDetail"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    rebuild();
}

TrashDetail::~TrashDetail() = default;

QString TrashDetail::kindLabel(NodeKind kind)
{
    switch (kind) {
    case NodeKind::folder: return QStringLiteral("Folder");
    case NodeKind::file: return QStringLiteral("File");
    case NodeKind::page: return QStringLiteral("Page");
    case NodeKind::link: return QStringLiteral("Link");
    }
    // Reached only by a value outside the four kinds. The switch has no default, so a compiler
    // that warns about unhandled enum values will point here when a kind is added.
    return {};
}

QString TrashDetail::deletedRange(const QList<Node>& items)
{
    if (items.isEmpty()) return {};
    const QString first = TrashRow::shortDate(items.first().deletedAt);
    const QString last = TrashRow::shortDate(items.last().deletedAt);
    // The last item's date is written first, so the range reads forward in time only if the list
    // comes newest first; nothing is sorted here. Items whose short dates match show that date
    // once.
    return first == last ? first : last + QStringLiteral(" – ") + first;
}

// The long and short forms differ only in the word "deleted": one file gives "File · deleted" and
// its date, or "File ·" and its date. Several items give their date range without a kind.
// fitHeader() switches between the two forms.
QString TrashDetail::subtitle(const QList<Node>& items, bool longForm)
{
    if (items.isEmpty()) return {};
    if (items.size() > 1) return longForm ? QStringLiteral("deleted ") + deletedRange(items) : deletedRange(items);
    const Node& one = items.first();
    return kindLabel(one.kind) + (longForm ? QStringLiteral(" · deleted ") : QStringLiteral(" · ")) +
           TrashRow::shortDate(one.deletedAt);
}

void TrashDetail::show(const QList<Node>& items)
{
    // Showing the same selection again keeps the present widgets, and with them the scroll
    // position and any loaded text. An empty selection has no header, so it is rebuilt each time.
    if (items == m_items && m_header) return;
    m_items = items;
    // Raised before rebuild(), because textPreview() captures the new number there. Raised
    // afterwards, it would make the new card's own load look out of date.
    ++m_generation;
    rebuild();
}

QStringList TrashDetail::texts() const
{
    QStringList out;
    // Visibility is asked relative to this widget, so labels count even while the card itself is
    // not on screen, and only those hidden inside it are left out.
    for (const QLabel* l : findChildren<QLabel*>())
        if (l->isVisibleTo(this) && !l->text().isEmpty()) out.push_back(l->text());
    for (const QTextEdit* t : findChildren<QTextEdit*>()) out.push_back(t->toPlainText());
    return out;
}

QWidget* TrashDetail::message(const QString& text)
{
    // Made without a parent; it gets one when the caller puts it into the column. The stretches
    // above and below keep the text in the vertical middle.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(35.2, 35.2, 35.2, 35.2);
    auto* l = trashLabel(text, 14.3, 400, grey, box);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    // A wrapped label placed by alignment gets its one-line hint's size and
    // is cut: give it its measure and the height its lines take there.
    l->setFixedWidth(246);
    l->setFixedHeight(l->heightForWidth(246));
    column->addStretch();
    column->addWidget(l, 0, Qt::AlignHCenter);
    column->addStretch();
    return box;
}

QWidget* TrashDetail::listOf(const QList<Node>& nodes, bool withKinds)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(17.6, 17.6, 17.6, 17.6);
    column->setSpacing(4.4);
    for (const Node& node : nodes) {
        auto* row = new QWidget(content);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(11, 7, 11, 7);
        line->setSpacing(11);
        auto* icon = new ItemKindIcon(node, row);
        icon->setFixedSize(22, 22);
        line->addWidget(icon);
        QLabel* name = trashLabel(withKinds ? shownTitle(node) : node.title, 14.3, 400, ink, row);
        name->setMinimumWidth(40);
        line->addWidget(name, 1);
        if (withKinds) line->addWidget(trashLabel(kindLabel(node.kind), 13.2, 400, grey, row));
        column->addWidget(row);
    }
    column->addStretch();
    return scroller(content, nullptr);
}

QWidget* TrashDetail::textPreview(const Node& node, const QString& path)
{
    auto* text = new QTextEdit;
    text->setObjectName(QStringLiteral("TrashTextBody"));
    // Read by the file's name, as the card's title shows it.
    text->setAccessibleName(node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title);
    text->setReadOnly(true);
    text->setAcceptRichText(false);
    text->setFrameShape(QFrame::NoFrame);
    // Lines wrap at the card's width; a word longer than a line breaks.
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont mono(QStringLiteral("Menlo"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSizeF(13.2);
    text->setFont(mono);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Text, colorFromHex(0x48484A));
    palette.setColor(QPalette::Base, Qt::white);
    text->setPalette(palette);
    padText(*text->document());
    m_text = text;
    // The load lands in the card as it is then, which may show another item.
    QPointer<TrashDetail> self(this);
    // Copied now, so the callback can compare it with the number current when the load lands. The
    // guarded pointer covers the other case, a card destroyed before then.
    const quint64 generation = m_generation;
    TextHeads::load(path, 0, node.title, node.mime ? *node.mime : QString(), [self, generation](const TextHead& head) {
        if (self) self->showHead(generation, head);
    });
    return text;
}

void TrashDetail::showHead(quint64 generation, const TextHead& head)
{
    // A load that lands after the selection moved on is dropped.
    if (generation != m_generation || !m_text) return;
    QTextEdit* text = m_text;
    if (head.text.isEmpty()) {
        text->hide();
        // The message takes the editor's place in the column and becomes m_body, since rebuild()
        // removes whatever m_body points to.
        m_body = message(QStringLiteral("This file is empty."));
        m_column->replaceWidget(text, m_body);
        text->deleteLater();
        m_bodyKind = QStringLiteral("text");
        return;
    }
    // Text first, then padding, then colours: setting plain text replaces the document's content
    // and would wipe formatting applied earlier.
    text->setPlainText(head.text);
    // New text comes with a new root frame, without the padding.
    padText(*text->document());
    QTextCursor cursor(text->document());
    for (const QTextLayout::FormatRange& range : head.colors) {
        cursor.setPosition(range.start);
        // Moves the cursor's end while its anchor stays, which selects the range: start 4 with
        // length 3 covers characters 4 to 6.
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        // Only the foreground is taken from the range and merged in, so the editor's fixed-width
        // font and size stay as set.
        format.setForeground(range.format.foreground());
        cursor.mergeCharFormat(format);
    }
}

// Folders, pages and links return from the switch; files go on to the tests below, where the first
// match wins. Each path sets m_bodyKind along with the widget it returns.
QWidget* TrashDetail::preview(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder: {
        // Lists at most the first 24 children: a folder of 30 shows 24 rows, with no sign of the
        // other six.
        const QList<Node> children = m_library.children(node.id).mid(0, 24);
        m_bodyKind = QStringLiteral("folder");
        if (children.isEmpty()) return message(QStringLiteral("This folder is empty."));
        return listOf(children, false);
    }
    case NodeKind::page: m_bodyKind = QStringLiteral("page"); return new TrashPageBody(m_library, node.id);
    case NodeKind::link: {
        m_bodyKind = QStringLiteral("link");
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(35.2, 35.2, 35.2, 35.2);
        column->setSpacing(13.2);
        column->addStretch();
        auto* globe = new ItemKindIcon(node, box);
        globe->setFixedSize(26, 26);
        column->addWidget(globe, 0, Qt::AlignHCenter);
        if (node.url) {
            QLabel* address = trashLabel(*node.url, 14.3, 400, ink, box);
            QFont font = address->font();
            font.setUnderline(true);
            address->setFont(font);
            address->setWordWrap(true);
            address->setAlignment(Qt::AlignCenter);
            column->addWidget(address);
        }
        column->addStretch();
        return box;
    }
    case NodeKind::file: break;
    }
    const std::optional<QString> path = m_library.url(node);
    // Tested ahead of the file types, since the PDF, picture and text previews all read from this
    // path. Without the original, a stored thumbnail is not tried either.
    if (!path || !QFileInfo::exists(*path)) {
        m_bodyKind = QStringLiteral("missing");
        return message(QStringLiteral("This file has no stored original."));
    }
    const QString type = ItemKindIcon::glyphType(node);
    if (type == u"application/pdf") {
        m_bodyKind = QStringLiteral("pdf");
        // Created for the first PDF and then reused by later views for as long as rebuild() keeps
        // it.
        if (!m_pdfState) m_pdfState = std::make_unique<PDFState>();
        PDFKitView::Inputs inputs;
        inputs.url = *path;
        inputs.state = m_pdfState.get();
        inputs.insetBottom = 17.6;
        return new PDFKitView(inputs);
    }
    if (node.isImage()) {
        m_bodyKind = QStringLiteral("picture");
        return new TrashPicture(*path, 26.4, false);
    }
    // Types such as application/json do not begin with "text/" but are readable as text. This
    // comes before the thumbnail test, so a text file shows its words even if it has a thumbnail.
    if (type.startsWith(u"text/") || type.contains(u"json") || type.contains(u"javascript")) {
        m_bodyKind = QStringLiteral("text");
        return textPreview(node, *path);
    }
    const QString thumb = m_library.thumbURL(node.id);
    if (QFileInfo::exists(thumb)) {
        m_bodyKind = QStringLiteral("thumbnail");
        return new TrashPicture(thumb, 35.2, true);
    }
    // No system preview service here: the file's own glyph stands for it.
    m_bodyKind = QStringLiteral("glyph");
    auto* glyph = new FileGlyphView(type, node.title, 96, grey, false);
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->addStretch();
    column->addWidget(glyph, 0, Qt::AlignCenter);
    column->addWidget(trashLabel(fileKindWord(type, node.title), 14.3, 400, grey, box), 0, Qt::AlignCenter);
    column->addStretch();
    glyph->setParent(box);
    return box;
}

void TrashDetail::rebuild()
{
    // Out of the card at once, gone once the event that rebuilt it is over
    // (a button of the old header may be what was pressed).
    for (QWidget* old : {m_header.data(), m_body.data()})
        if (old) {
            old->hide();
            // Without a parent the old widgets are no longer found by findChildren(), so texts()
            // does not report them while they wait to be deleted.
            old->setParent(nullptr);
            old->deleteLater();
        }
    while (QLayoutItem* item = m_column->takeAt(0)) delete item;
    // Only the first item's kind counts, not its type: the state also survives a text file, or
    // several items led by a file. An empty selection or any other kind drops it.
    if (!m_items.isEmpty() && m_items.first().kind == NodeKind::file) {
        // The PDF view keeps its state from one PDF to the next.
    } else {
        m_pdfState.reset();
    }
    // These pointed into the widgets just removed. fitHeader() and showHead() test for null, so a
    // resize or a late load during the rebuild leaves them alone.
    m_forever = nullptr;
    m_subtitle = nullptr;
    m_text = nullptr;
    if (m_items.isEmpty()) {
        m_header = nullptr;
        m_bodyKind = QStringLiteral("hint");
        m_body = message(QStringLiteral("Pick a deleted item to see what’s in it before you restore it."));
        m_column->addWidget(m_body);
        return;
    }
    const bool several = m_items.size() > 1;
    const Node& first = m_items.first();
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("TrashDetailHeader"));
    header->setFixedHeight(62);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(17.6, 0, 11, 0);
    row->setSpacing(11);
    if (several) {
        auto* stack = new SwapIcon(QStringLiteral("square.stack"), grey, 14.3, header);
        stack->setFixedSize(22, 22);
        row->addWidget(stack);
    } else {
        auto* icon = new ItemKindIcon(first, header);
        icon->setFixedSize(22, 22);
        row->addWidget(icon);
    }
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    // The two lines sit together in the middle of the header.
    titles->addStretch(1);
    const QString title = several ? QString::number(m_items.size()) + QStringLiteral(" items") : shownTitle(first);
    QLabel* name = trashLabel(title, 14.3, 600, ink, header);
    name->setObjectName(QStringLiteral("TrashDetailTitle"));
    name->setToolTip(title);
    name->setMinimumWidth(20);
    titles->addWidget(name);
    m_subtitle = trashLabel(subtitle(m_items, true), 13.2, 400, grey, header);
    m_subtitle->setObjectName(QStringLiteral("TrashDetailSubtitle"));
    m_subtitle->setMinimumWidth(20);
    // The label gets its real width only when the layout runs, after rebuild() has ended. Watching
    // its resize lets the wording be chosen again for that width.
    m_subtitle->installEventFilter(this);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    row->addLayout(titles, 1);
    // The buttons hold their own copy of the list. A callback that leads to show() replaces
    // m_items, and the list being acted on must not change with it.
    const QList<Node> items = m_items;
    m_forever = new GlassSecondaryButton(
        QStringLiteral("Delete forever"), colorFromHex(0xD70015), true,
        [this, items] {
            if (askForever) askForever(items);
        },
        header);
    m_forever->setObjectName(QStringLiteral("TrashDetailForever"));
    row->addWidget(m_forever);
    auto* restoreButton = new AccentButton(
        QStringLiteral("Restore"), colorFromHex(0x0071E3), true,
        [this, items] {
            if (restore) restore(items);
        },
        header);
    restoreButton->setObjectName(QStringLiteral("TrashDetailRestore"));
    restoreButton->setIcon(QStringLiteral("arrow.counterclockwise"));
    row->addWidget(restoreButton);
    m_header = header;
    m_column->addWidget(header);
    // A single item's preview sets m_bodyKind itself; listOf() does not, so the line below sets it
    // for several.
    m_body = several ? listOf(m_items, true) : preview(first);
    if (several) m_bodyKind = QStringLiteral("several");
    m_body->setParent(this);
    m_column->addWidget(m_body, 1);
    fitHeader();
}

void TrashDetail::fitHeader()
{
    if (!m_header || !m_subtitle) return;
    // The long subtitle when it fits on one line, else the short one.
    const QString longForm = subtitle(m_items, true);
    const double room = m_subtitle->width();
    // A label without a width yet keeps the long form. With 180 available, a long form 200 wide
    // gives way to the short one.
    const bool fits = room <= 0 || QFontMetricsF(m_subtitle->font()).horizontalAdvance(longForm) <= room;
    m_subtitle->setText(fits ? longForm : subtitle(m_items, false));
    // Depends on the card's width, not the subtitle's, so the space freed by the icon cannot
    // switch the button back: a card 430 wide shows the trash icon, one 450 wide the words.
    if (m_forever) m_forever->setIconOnly(width() > 0 && width() < 400 * 1.1 ? QStringLiteral("trash") : QString());
}

bool TrashDetail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_subtitle && event->type() == QEvent::Resize) fitHeader();
    return QWidget::eventFilter(watched, event);
}

void TrashDetail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitHeader();
    // Previews paint their own square backgrounds; the card's rounded
    // corners clip them.
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), 19.8, 19.8);
    setMask(QRegion(card.toFillPolygon().toPolygon()));
}

void TrashDetail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Moved in by half a pixel so that the one-pixel outline drawn along this path lies on whole
    // pixels instead of spreading over two.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 19.8, 19.8);
    p.fillPath(card, Qt::white);
    if (m_header) {
        p.save();
        p.setClipPath(card);
        // Tints the area below the header, inside the card's rounded corners. With the 62 high
        // header it starts at 62, and the dividing line takes row 61, the header's last. Without a
        // header the card stays white.
        p.fillRect(QRectF(0, m_header->height(), width(), height() - m_header->height()), colorFromHex(0xF4F4F7));
        p.fillRect(QRectF(0, m_header->height() - 1, width(), 1), QColor(0, 0, 0, 18));
        p.restore();
    }
    // Drawn last, so the fills above do not cover the outline.
    p.setPen(QPen(QColor(0, 0, 0, 18), 1));
    p.drawPath(card);
}

} // namespace corbelia
