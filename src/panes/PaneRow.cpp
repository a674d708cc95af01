/*
 * Draws one row of a pane's list and turns mouse input into calls on the functions in its options.
 * Enter and leave events only report hover; the highlight and the open-beside button change when
 * setHovered is called. Pick and renaming are fixed when the row is built, so a change in either
 * needs a new row. While renaming, a PaneRename field takes the title's place and reports once,
 * through its done function, whether it committed or was cancelled.
 */
#include "panes/PaneRow.h"

#include "interface/FileGlyph.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "platform/MimeTypes.h"
#include "search/RelativeDate.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace corbelia {

namespace {

QColor ink() { return colorFromHex(0x1C1C1E); }
QColor ink2() { return colorFromHex(0x48484A); }
QColor ink3() { return colorFromHex(0x6E6E73); }
QColor gray6() { return colorFromHex(0xF2F2F7); }

// Painting and resizeEvent both build on these, which keeps the rename field over the title: text
// starts at 8.8 + 19.8 + 13.2 = 41.8.
constexpr double leading = 8.8, iconBox = 19.8, iconGap = 13.2, besideSize = 35.2, trailing = 4.4;

// A missing, empty or generic type says nothing about the file, so the type is then worked out
// from the title.
QString effectiveMime(const Node& node)
{
    if (node.mime && !node.mime->isEmpty() && *node.mime != u"application/octet-stream") return *node.mime;
    return mimeType(node.title);
}

} // namespace

QString kindSymbol(NodeKind kind)
{
    switch (kind) {
    case NodeKind::folder: return QStringLiteral("folder");
    case NodeKind::file: return QStringLiteral("doc");
    case NodeKind::page: return QStringLiteral("doc.text");
    case NodeKind::link: return QStringLiteral("globe");
    }
    // Reached only by a value outside the enum, as the switch returns for each kind it names.
    return QStringLiteral("doc");
}

QLabel* paneText(const QString& text, double size, int weight, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setFont(interFont(size, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

PaneIconButton::PaneIconButton(QString symbol, const QString& label, double size, QColor tint,
                               std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_size(size)
    , m_tint(std::move(tint))
{
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // With Tab focus only, a click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function throws, so a button without an action has to be checked
        // for here.
        if (action) action();
    });
}

QSize PaneIconButton::sizeHint() const
{
    // Rounded up so that the painted box fits: a size of 35.2 asks for 36 pixels.
    const int side = static_cast<int>(std::ceil(m_size));
    return QSize(side, side);
}

void PaneIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(gray6());
        p.drawRoundedRect(box, 8.8, 8.8);
    }
    // Pressed, it shrinks a little about its centre.
    if (isDown()) {
        // The hover box is already painted by now, so the scaling reaches only the symbol.
        p.translate(box.center());
        p.scale(0.96, 0.96);
        p.translate(-box.center());
    }
    Symbols::draw(p, box, m_symbol, m_hover ? ink() : m_tint, 14.3);
}

void PaneIconButton::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void PaneIconButton::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

PaneRename::PaneRename(Library& library, Node node, std::function<void()> done, QWidget* parent)
    : QLineEdit(parent)
    , m_library(library)
    , m_node(std::move(node))
    , m_done(std::move(done))
{
    setObjectName(QStringLiteral("PaneRename"));
    setFrame(false);
    setFont(interFont(15.4, 500));
    setPlaceholderText(QStringLiteral("Corbelia"));
    setAccessibleName(QStringLiteral("Name"));
    setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(ink().name()));
    setText(m_node.title);
    // Focus waits for the event loop, when the row under construction can have been placed and
    // shown. With this as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, this, [this] {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    });
}

void PaneRename::finish(bool commit)
{
    if (m_ended) return;
    // Set before any call out, because renaming or the done function may take the focus away and
    // come back here through focusOutEvent.
    m_ended = true;
    const QString title = text().trimmed();
    if (commit && !title.isEmpty()) {
        // Compares with the library's present title, not the copy taken when the field was made,
        // which may have aged.
        const Node* stored = m_library.nodePtr(m_node.id);
        if (!stored || stored->title != title) m_library.rename(m_node.id, title);
    }
    if (m_done) m_done();
}

// Marking the field as ended also keeps the focus loss that may follow Escape from committing the
// abandoned text.
void PaneRename::cancel()
{
    if (m_ended) return;
    m_ended = true;
    if (m_done) m_done();
}

// Return and Escape skip the base handler, which leaves the event accepted, so parent widgets
// don't get the key as well.
void PaneRename::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        finish(true);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PaneRename::focusOutEvent(QFocusEvent* event)
{
    // The base class deals with the loss first, as finish calls out to the row's owner and belongs
    // last.
    QLineEdit::focusOutEvent(event);
    finish(true);
}

QString PaneRow::kindWord(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder: return QStringLiteral("Folder");
    case NodeKind::page: return QStringLiteral("Page");
    case NodeKind::link: return QStringLiteral("Link");
    case NodeKind::file: break;
    }
    return fileKindWord(effectiveMime(node), node.title);
}

QString PaneRow::kindLine(const Node& node, const Date& now)
{
    const QString word = kindWord(node);
    // A date at or before distantPast stands for an unknown change time, so the line is then the
    // kind word alone.
    if (node.updatedAt <= Date::distantPast()) return word;
    return word + QStringLiteral(" · ") + relativeDate(node.updatedAt, now);
}

QString PaneRow::shownTitle(const Node& node)
{
    return node.title.isEmpty() ? QStringLiteral("Corbelia") : node.title;
}

bool PaneRow::opensBeside(Qt::KeyboardModifiers modifiers)
{
    // Shift is masked out, so Option with Shift still opens beside, while Option with Command or
    // Control opens here.
    return (modifiers & (Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier)) == Qt::AltModifier;
}

PaneRow::PaneRow(Library& library, Options options, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("PaneRow"));
    setAccessibleName(shownTitle(m_options.node));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(static_cast<int>(std::ceil(rowHeight)));
    m_beside = new PaneIconButton(QStringLiteral("sidebar.right"),
                                  QStringLiteral("Open ") + shownTitle(m_options.node) + QStringLiteral(" beside"),
                                  besideSize, ink3(),
                                  [this] {
                                      if (m_options.open) m_options.open(true);
                                  },
                                  this);
    // An explicit hide is needed, since a child left alone would appear together with the row.
    m_beside->setVisible(false);
    if (m_options.renaming) {
        m_rename = new PaneRename(m_library, m_options.node, m_options.renamed, this);
        setCursor(Qt::ArrowCursor);
    }
}

void PaneRow::setHovered(bool hovered)
{
    if (m_hovered == hovered) return;
    m_hovered = hovered;
    // The button stays while it has the keyboard focus, because hiding it would throw that focus
    // away.
    m_beside->setVisible((m_hovered || m_beside->hasFocus()) && !m_options.renaming);
    update();
}

QSize PaneRow::sizeHint() const
{
    return QSize(240, static_cast<int>(std::ceil(rowHeight)));
}

void PaneRow::resizeEvent(QResizeEvent*)
{
    const int side = static_cast<int>(std::ceil(besideSize));
    m_beside->setGeometry(static_cast<int>(width() - trailing - besideSize), (height() - side) / 2, side, side);
    if (m_rename) {
        const double x = leading + iconBox + iconGap;
        // Leaves the button's place free even though the button is hidden while renaming: a row
        // 240 wide gives a left edge of 39 and a width of 154.
        m_rename->setGeometry(static_cast<int>(x) - 2, 4, static_cast<int>(width() - x - trailing - besideSize - 4.4), 25);
    }
}

void PaneRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Node& node = m_options.node;
    if (m_hovered || m_options.picked || m_options.renaming) {
        p.setPen(Qt::NoPen);
        p.setBrush(gray6());
        p.drawRoundedRect(QRectF(rect()), 8.8, 8.8);
    }
    const QRectF icon(leading, (height() - iconBox) / 2, iconBox, iconBox);
    switch (node.kind) {
    case NodeKind::folder: Symbols::draw(p, icon, QStringLiteral("folder"), nodeQColor(node.color), 16.5); break;
    case NodeKind::page: Symbols::draw(p, icon, QStringLiteral("doc.text"), ink2(), 16.5); break;
    case NodeKind::link: Symbols::draw(p, icon, QStringLiteral("globe"), ink3(), 16.5); break;
    case NodeKind::file: paintFileGlyph(p, icon, effectiveMime(node), node.title, iconBox, ink3(), false); break;
    }
    const double x = icon.right() + iconGap;
    const double room = width() - x - trailing - besideSize - 4.4;
    // Two line boxes, 23.1 and 18.48 high, centred together in the row.
    const double top = (height() - 23.1 - 18.48) / 2;
    // The field covers this place while renaming, so only the title is left out; the kind line
    // below is still drawn.
    if (!m_options.renaming) {
        const QFont font = interFont(15.4, 500);
        p.setFont(font);
        p.setPen(ink());
        // A file's title loses its middle, so that the extension at its end stays readable.
        const Qt::TextElideMode mode = node.kind == NodeKind::file ? Qt::ElideMiddle : Qt::ElideRight;
        p.drawText(QRectF(x, top, room, 23.1), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(font).elidedText(shownTitle(node), mode, room));
    }
    const QFont small = interFont(13.2, 400);
    p.setFont(small);
    p.setPen(ink3());
    // The time is read at each paint, so the age shown moves on only when the row repaints.
    p.drawText(QRectF(x, top + 23.1, room, 18.48), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(small).elidedText(kindLine(node, Date::now()), Qt::ElideRight, room));
}

void PaneRow::enterEvent(QEnterEvent*)
{
    if (m_options.hover) m_options.hover(true);
}

void PaneRow::leaveEvent(QEvent*)
{
    if (m_options.hover) m_options.hover(false);
}

void PaneRow::mousePressEvent(QMouseEvent* event)
{
    // A press while renaming never arms the row, so its release opens nothing.
    m_pressed = event->button() == Qt::LeftButton && !m_options.renaming;
}

// Qt sends this in place of the second press, after the first release has already opened the item.
// The base handler must not be called: it forwards to mousePressEvent, which would arm the row
// again.
void PaneRow::mouseDoubleClickEvent(QMouseEvent*)
{
    // The second click of a double click opens nothing more.
    m_pressed = false;
}

void PaneRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the row abandons the click.
    if (!m_pressed || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    m_pressed = false;
    if (m_options.open) m_options.open(opensBeside(event->modifiers()));
}

} // namespace corbelia
