/*
 * Draws a button with the active sheet's name and opens a menu of all the sheets on a click.
 * setSheets() supplies the names and the active one, and a choice in the menu goes out through
 * choose; the button's own name changes only when setSheets() is called again. The highlight
 * depends on the pointer and on the shared menu's state, so both trigger repaints.
 */
#include "viewers/documents/SheetPicker.h"

#include "interface/Fonts.h"
#include "interface/MenuCenter.h"
#include "interface/Motion.h"
#include "interface/Symbols.h"
#include "pages/tools/MenuAnchor.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

namespace {

const QColor restInk(0x48, 0x48, 0x4A);
const QColor litInk(0x1C, 0x1C, 0x1E);
const QColor secondary(0x6E, 0x6E, 0x73);
const QColor hoverFill(0xF2, 0xF2, 0xF7);
// sizeHint() and paintEvent() share these measures, so the name gets the room it was measured for.
// Without the text they add up to 42.35 across.
constexpr double leading = 13.2, trailing = 11, spacing = 6.6, capsuleHeight = 35.2, chevronSize = 11.55;

QFont nameFont() { return interFont(14.3, 500); }

} // namespace

SheetPicker::SheetPicker(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus with the widget that had it.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &SheetPicker::toggleMenu);
    // The capsule follows the menu opening and closing elsewhere too.
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, [this] { update(); });
}

void SheetPicker::setSheets(const QStringList& names, const QString& active)
{
    m_names = names;
    m_active = active;
    setAccessibleName(QStringLiteral("Sheet: ") + active);
    // The size policy is fixed and the hint follows the active name, so the layout has to ask for
    // the size again.
    updateGeometry();
    update();
}

bool SheetPicker::lit() const
{
    return m_hover || MenuCenter::shared().isOpen(QString::fromLatin1(menuID));
}

QSize SheetPicker::sizeHint() const
{
    const double text = QFontMetricsF(nameFont()).horizontalAdvance(m_active);
    // The width is rounded up so that the name is not elided at its own size: a text of 60 gives
    // 102.35 and so 103. The height of 35.2 rounds to 35.
    return QSize(int(std::ceil(leading + text + spacing + chevronSize + trailing)), int(std::lround(capsuleHeight)));
}

void SheetPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown() && !reduceMotion()) {
        const QPointF centre = QRectF(rect()).center();
        // Moving the origin to the centre and back makes the pressed button shrink around its
        // middle instead of its top left corner.
        painter.translate(centre);
        painter.scale(0.96, 0.96);
        painter.translate(-centre);
    }
    const QRectF box(0, (height() - capsuleHeight) / 2, width(), capsuleHeight);
    if (lit()) {
        QPainterPath capsule;
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.fillPath(capsule, hoverFill);
    }
    painter.setFont(nameFont());
    painter.setPen(lit() ? litInk : restInk);
    const QRectF name(box.left() + leading, box.top(), box.width() - leading - spacing - chevronSize - trailing,
                      box.height());
    painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetricsF(nameFont()).elidedText(m_active, Qt::ElideRight, name.width()));
    const QRectF chevron(box.right() - trailing - chevronSize, box.center().y() - chevronSize / 2, chevronSize,
                         chevronSize);
    Symbols::draw(painter, chevron, QStringLiteral("chevron.down"), secondary, chevronSize);
}

void SheetPicker::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SheetPicker::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SheetPicker::toggleMenu()
{
    // The entries are built anew on each click, so they show the names and the active sheet of
    // that moment.
    std::vector<MenuEntry> entries;
    for (const QString& name : m_names) {
        MenuItem item;
        item.id = freshMenuID();
        item.icon = QStringLiteral("tablecells");
        item.title = name;
        item.checked = name == m_active;
        QPointer<SheetPicker> self(this);
        item.action = [self, name] {
            // The menu can outlive the button, and calling an empty std::function would throw, so
            // both are checked.
            if (self && self->choose) self->choose(name);
        };
        entries.push_back(MenuEntry::makeItem(std::move(item)));
    }
    MenuCenter::shared().toggle(QString::fromLatin1(menuID), menuAnchor(this), MenuPlacement::bottomStart, menuWidth,
                                std::move(entries));
}

} // namespace corbelia
