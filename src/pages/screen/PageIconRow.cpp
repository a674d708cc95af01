/*
 * Shows a page's icon above its title, or a button to add one. The library holds the icon; the row
 * keeps the node for its id and reads the icon anew each time. Changes in the library, in the open
 * menu, in the lock or in the header's hover lead to one refresh, which picks the button to show
 * and fades "Add icon" in or out. A click on either button opens or closes the icon picker. On a
 * locked page both buttons are hidden and the row paints the icon itself.
 */
#include "pages/screen/PageIconRow.h"

#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "pages/document/PageEmoji.h"
#include "pages/document/SymbolCatalogue.h"
#include "library/Library.h"
#include "pages/tools/IconPicker.h"
#include "pages/tools/MenuAnchor.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTextBoundaryFinder>
#include <unicode/uchar.h>

namespace corbelia {

namespace {

const QColor hoverFill(242, 242, 247);

// Counts what a reader sees as single characters: the finder starts at 0, each step to a boundary
// ends one, and -1 ends the loop. "ab" gives 2, a flag built from two code points gives 1.
int graphemeCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0) ++count;
    return count;
}

} // namespace

bool isShowablePageIcon(const QString& icon)
{
    if (icon.isEmpty()) return false;
    if (graphemeCount(icon) == 1) {
        // Whole code points are needed, as most emoji take two UTF-16 units. One grapheme means at
        // least one code point, so front() has something to return.
        const QList<uint> scalars = icon.toUcs4();
        const UChar32 first = UChar32(scalars.front());
        if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION)) return true;
        // Some characters count as emoji but show as text on their own. The digit 1 alone fails
        // here, while 1 with a variation selector and a keycap mark passes.
        if (scalars.size() >= 2 && u_hasBinaryProperty(first, UCHAR_EMOJI)) return true;
    }
    // What is not an emoji may still be a symbol's name, such as a word of several letters.
    return SymbolCatalogue::symbolName(icon).has_value();
}

void paintPageIcon(QPainter& painter, const QRectF& box, const QString& icon)
{
    // The emoji test comes first, so an emoji is never looked up as a symbol. A value that is
    // neither is drawn as text, so callers check isShowablePageIcon() before.
    const std::optional<QString> symbol = PageEmoji::isEmoji(icon) ? std::nullopt : SymbolCatalogue::symbolName(icon);
    if (symbol) {
        Symbols::draw(painter, box, *symbol, QColor(28, 28, 30), box.height() * 0.8);
        return;
    }
    painter.save();
    painter.setFont(emojiFont(box.height() * 0.8));
    painter.drawText(box, Qt::AlignCenter, icon);
    painter.restore();
}

PageIconRow::PageIconRow(Library& library, Node node, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_node(std::move(node))
{
    setObjectName(QStringLiteral("PageIconRow"));
    m_add = new GlassButton(false, [](const QRectF& r) {
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        return path;
    }, false, this);
    m_add->setObjectName(QStringLiteral("addIcon"));
    m_add->setAccessibleName(QStringLiteral("Add icon"));
    const QFont font = interFont(14.3, 500);
    const double textWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(QStringLiteral("Add icon")));
    // Padding, symbol, gap, text, padding: with text 60 wide, 11 + 12.65 + 6.6 + 60 + 11 = 101.25.
    // The label painter below uses the same offsets, so the two have to change together.
    m_add->setDesignSize(QSizeF(11 + 12.65 + 6.6 + textWidth + 11, 30.8));
    m_add->setLabelPainter([this, font](QPainter& p, const QRectF& r) {
        // The highlight stays while the menu is open, even after the pointer has moved into it;
        // the darker ink follows the pointer alone.
        const bool hot = m_add->hovered() || MenuCenter::shared().isOpen(menuID());
        if (hot) {
            QPainterPath capsule;
            capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
            p.fillPath(capsule, hoverFill);
        }
        const QColor ink = m_add->hovered() ? QColor(72, 72, 74) : QColor(110, 110, 115);
        Symbols::draw(p, QRectF(r.left() + 11, r.top(), 12.65, r.height()), QStringLiteral("face.smiling"), ink, 12.65);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(r.left() + 11 + 12.65 + 6.6, r.top(), r.width(), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Add icon"));
    });
    m_addFade = new QGraphicsOpacityEffect(m_add);
    // Almost clear rather than hidden, so the button can still take the keyboard and the pointer.
    m_addFade->setOpacity(0.001);
    m_add->setGraphicsEffect(m_addFade);
    connect(m_add, &QAbstractButton::clicked, this, &PageIconRow::toggleMenu);

    m_change = new GlassButton(false, [](const QRectF& r) {
        QPainterPath path;
        path.addRoundedRect(r, 11, 11);
        return path;
    }, false, this);
    m_change->setObjectName(QStringLiteral("changeIcon"));
    m_change->setAccessibleName(QStringLiteral("Change icon"));
    m_change->setToolTip(QStringLiteral("Change icon"));
    // The icon's 44 plus 6.6 of highlight on each side; the painter takes the 6.6 off again and
    // has 44 left for the icon.
    m_change->setDesignSize(QSizeF(44 + 13.2, 44 + 13.2));
    m_change->setLabelPainter([this](QPainter& p, const QRectF& r) {
        if (m_change->hovered() || MenuCenter::shared().isOpen(menuID())) {
            QPainterPath box;
            box.addRoundedRect(r, 11, 11);
            p.fillPath(box, hoverFill);
        }
        if (const auto shown = icon()) paintPageIcon(p, r.adjusted(6.6, 6.6, -6.6, -6.6), *shown);
    });
    connect(m_change, &QAbstractButton::clicked, this, &PageIconRow::toggleMenu);
    connect(&m_library, &Library::nodesChanged, this, &PageIconRow::refresh);
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, &PageIconRow::refresh);
    refresh();
}

// Empty when the node is gone, has no icon, or has one that cannot be drawn. In the last case the
// row offers "Add icon", as if there were none.
std::optional<QString> PageIconRow::icon() const
{
    const std::optional<Node> node = m_library.node(m_node.id);
    if (!node || !node->icon || !isShowablePageIcon(*node->icon)) return std::nullopt;
    return node->icon;
}

// The button that fits the present state, used as the anchor for the picker's menu.
QWidget* PageIconRow::button() const
{
    return icon() ? static_cast<QWidget*>(m_change) : m_add;
}

// An open menu counts, so the button does not fade away from under it.
bool PageIconRow::addShown() const
{
    return m_headerHovered || m_add->hovered() || MenuCenter::shared().isOpen(menuID()) || m_add->hasFocus();
}

void PageIconRow::setEditable(bool editable)
{
    if (m_editable == editable) return;
    m_editable = editable;
    refresh();
}

void PageIconRow::setHeaderHovered(bool hovered)
{
    if (m_headerHovered == hovered) return;
    m_headerHovered = hovered;
    refresh();
}

void PageIconRow::toggleMenu()
{
    if (!m_editable) return;
    MenuCenter& menus = MenuCenter::shared();
    if (menus.isOpen(menuID())) {
        menus.close();
        return;
    }
    IconPickerView::open(m_library, m_node.id, icon(), menuAnchor(button()));
}

void PageIconRow::refresh()
{
    const bool hasIcon = icon().has_value();
    // At most one of the two buttons is visible, and neither on a locked page.
    m_change->setVisible(m_editable && hasIcon);
    m_add->setVisible(m_editable && !hasIcon);
    // The icon sits on the row's leading edge; its highlight reaches 6.6
    // beyond it, and the capsule of "Add icon" 11 beyond its symbol.
    const int changeSize = m_change->width();
    m_change->move(-7, (height() - changeSize) / 2);
    m_add->move(-11, (height() - m_add->height()) / 2);
    const double target = addShown() ? 1.0 : 0.001;
    // Refreshes come often, so a fade starts only when the opacity is off its target. It begins at
    // the present opacity, as no start value is set.
    if (std::abs(m_addFade->opacity() - target) > 1e-6) {
        auto* fade = new QPropertyAnimation(m_addFade, "opacity", this);
        fade->setDuration(int(150 * slowMotion()));
        fade->setEasingCurve(curveA());
        fade->setEndValue(target);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
    m_change->update();
    m_add->update();
    update();
}

void PageIconRow::paintEvent(QPaintEvent*)
{
    // On an editable page the change button draws the icon; painting here too would show it twice.
    if (m_editable) return;
    const auto shown = icon();
    if (!shown) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Close to where the button has it: that one starts at -7 and insets by 6.6, so its icon
    // begins at -0.4 against 0 here.
    paintPageIcon(p, QRectF(0, (height() - 44) / 2.0, 44, 44), *shown);
}

} // namespace corbelia
