/*
 * Paints the title pill and fills the menu it opens. A click passes through toggleMenu(), which
 * builds fresh rows from the strip and hands them to MenuCenter; a chosen row calls back into
 * Panes. Only the pane's id, title and hover state are kept here, while the open panes and the
 * menu's state are read from the shared objects at each use. sizeHint() and paintEvent() share the
 * same margins and must change together.
 */
#include "panes/PaneSwitcher.h"

#include "interface/Fonts.h"
#include "interface/MenuCenter.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/Node.h"
#include "panes/PaneRow.h"
#include "panes/Panes.h"

#include <QFontMetricsF>
#include <QPainter>

namespace corbelia {

namespace {
constexpr double textGap = 4.4, before = 8.8, after = 6.6, pillHeight = 35.2, chevron = 11;
}

PaneSwitcher::PaneSwitcher(QString paneID, QString title, QWidget* parent)
    : QAbstractButton(parent)
    , m_paneID(std::move(paneID))
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("PaneSwitcher"));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_title);
    connect(this, &QAbstractButton::clicked, this, &PaneSwitcher::toggleMenu);
    // The pill's background depends on whether its menu is open, so a change of the current menu
    // has to repaint it.
    connect(&MenuCenter::shared(), &MenuCenter::currentChanged, this, qOverload<>(&QWidget::update));
}

std::vector<MenuEntry> PaneSwitcher::entries(const QString& paneID)
{
    Panes& panes = Panes::shared();
    std::vector<MenuEntry> list;
    MenuItem main;
    main.id = freshMenuID();
    main.icon = QStringLiteral("house");
    main.title = QStringLiteral("Main view");
    main.action = [] { Panes::shared().activate(Panes::mainID); };
    list.push_back(MenuEntry::makeItem(main));
    for (const Panes::Pane& pane : panes.panes()) {
        MenuItem row;
        row.id = freshMenuID();
        row.icon = kindSymbol(pane.kind);
        row.title = panes.title(pane);
        row.checked = pane.id == paneID;
        // The action runs after the loop has ended, so it holds its own copy of the id instead of
        // a reference into the strip.
        const QString id = pane.id;
        row.action = [id] { Panes::shared().activate(id); };
        list.push_back(MenuEntry::makeItem(row));
    }
    return list;
}

void PaneSwitcher::toggleMenu()
{
    // The frame is given in window coordinates, not the button's own.
    const QPoint origin = mapTo(window(), QPoint(0, 0));
    const QRectF frame(origin, QSizeF(size()));
    MenuCenter::shared().toggle(menuID, frame, MenuPlacement::bottomStart, 240, entries(m_paneID));
}

QString PaneSwitcher::shownText() const
{
    const Panes::Pane* pane = Panes::shared().pane(m_paneID);
    // A pane that has already closed gives null here, and the title is then shown as it was given.
    return pane && pane->kind == NodeKind::file ? displayTitle(m_title) : m_title;
}

QSize PaneSwitcher::sizeHint() const
{
    const QFontMetricsF metrics(interFont(14.3, 500));
    // A text 100 wide gives 8.8 + 100 + 4.4 + 11 + 6.6 = 130.8, rounded up to 131; longer titles
    // stop at 420 and are elided when painted.
    const double w = before + metrics.horizontalAdvance(shownText()) + textGap + chevron + after;
    return QSize(static_cast<int>(std::ceil(std::min(w, 420.0))), static_cast<int>(std::ceil(pillHeight)));
}

void PaneSwitcher::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, (height() - pillHeight) / 2, width(), pillHeight);
    if (m_hover || MenuCenter::shared().isOpen(menuID)) {
        p.setPen(Qt::NoPen);
        p.setBrush(colorFromHex(0xF2F2F7));
        p.drawRoundedRect(box, 8.8, 8.8);
    }
    const QFont font = interFont(14.3, 500);
    const QFontMetricsF metrics(font);
    const double room = box.width() - before - textGap - chevron - after;
    const Panes::Pane* pane = Panes::shared().pane(m_paneID);
    // A file's title is cut in the middle so that its end stays readable; other titles lose their
    // end.
    const Qt::TextElideMode mode = pane && pane->kind == NodeKind::file ? Qt::ElideMiddle : Qt::ElideRight;
    const QString text = metrics.elidedText(shownText(), mode, std::max(0.0, room));
    p.setFont(font);
    p.setPen(colorFromHex(0x1C1C1E));
    const QRectF textBox(before, box.top(), metrics.horizontalAdvance(text) + 1, box.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text);
    Symbols::draw(p, QRectF(textBox.right() + textGap, box.top(), chevron, box.height()), QStringLiteral("chevron.down"),
                  colorFromHex(0x6E6E73), chevron);
}

void PaneSwitcher::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void PaneSwitcher::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

} // namespace corbelia
