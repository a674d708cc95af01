/*
 * Shows the current menu and its submenu as panels over a window, and turns pointer and wheel
 * input into calls on the shared MenuCenter, which holds what is open, highlighted or closing.
 * MenuLayer listens to that centre: a change runs rebuild, which fills the panels and, while a
 * menu is shown, has placePanels position them and pass on the opening scale and opacity. A
 * MenuPanel turns its entries into row frames in relayout; painting, hit testing and the placing
 * of custom views all read those frames together with the scroll offset. New entries or a new
 * resting scroll must therefore go through relayout before anything else uses the rows.
 */
#include "interface/MenuLayer.h"

#include "interface/Accessibility.h"
#include "interface/BackdropBlur.h"
#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Glass.h"
#include "interface/MenuKeepOff.h"
#include "interface/MenuPlacer.h"
#include "interface/SmallViews.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "interface/WindowServices.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

namespace corbelia {

// Solid wins over light: a menu flagged both ways is drawn solid.
MenuLook menuLook(bool light, bool solid)
{
    if (solid) return MenuLook::solid;
    return light ? MenuLook::light : MenuLook::glass;
}

bool menuStandIn()
{
    // Read once, on the first call; a later change of the environment has no effect in this
    // process.
    static const bool on = qgetenv("CORBELIA_MENU_STANDIN") == "1";
    return on;
}

TitleDetailSplit titleDetailSplit(double W, double t, double d)
{
    // The title takes what it needs up to 70% of the room, and the detail gets the rest less a gap
    // of 6.6. With W 200, t 180 and d 100 the title gets 140 and the detail 53.4; with t 50 the
    // detail gets its full 100.
    const double T = std::min(0.7 * W, t);
    double D = std::min(W - T - 6.6, d);
    // In a very narrow row the gap alone can eat the rest: W 10 and t 20 give 7 and -3.6, which
    // becomes 0, and the caller then draws no detail.
    if (D < 0) D = 0;
    return {T, D};
}

namespace {

// These three measures are used both by keyRowWidth and by the painting of item rows; changing a
// literal in one place alone would make the measured width disagree with the drawn one.
constexpr double kRowPad = 8.8;
constexpr double kSpacing = 11;
constexpr double kLead = 22;
// How much wider than asked a menu grows for its rows' keys.
constexpr double kMostWidening = 1.5;

QFont hintFont(bool light)
{
    // Both the measuring and the drawing of a key go through this font, so the room reserved for
    // it fits what is painted.
    return light ? systemFont(12, AppKitWeight::regular, 1.1, false, true) : interFont(13.2, 400);
}

// Whether any row leads with an icon, a swatch or a glyph: then every row
// keeps room for one.
bool leadSlot(const std::vector<MenuEntry>& entries)
{
    for (const MenuEntry& e : entries)
        if (e.kind == MenuEntry::Kind::item && (e.item.icon || e.item.swatch || e.item.glyph)) return true;
    return false;
}

// The width a row with a key needs to show its whole title beside the key.
double keyRowWidth(const MenuItem& it, bool slot, bool light)
{
    // Adds up the same pieces that paintEvent lays out for an item row. A title 100 wide with a
    // key 30 wide needs 17.6 + 100 + 11 + 30 = 158.6, and 33 more when the rows keep a leading
    // slot.
    double w = 2 * kRowPad + (slot ? kLead + kSpacing : 0);
    w += QFontMetricsF(interFont(15.4, 400)).horizontalAdvance(it.title) + kSpacing;
    w += QFontMetricsF(hintFont(light)).horizontalAdvance(it.hint.value_or(QString()));
    if (it.submenu) w += 14 + kSpacing;
    if (it.toggle) w += 28.6 + kSpacing;
    // An item that is unchecked reserves nothing for the mark, just as the painting leaves no gap
    // for it.
    if (it.checked.value_or(false)) w += 16 + kSpacing;
    return w;
}

// The colours of an item row, chosen once per paint for the light or the dark surfaces.
struct Palette {
    QColor primary, icon, secondary, danger, highlight;
    bool light;
};

Palette rowPalette(bool light)
{
    if (light) return {Theme::ink(), Theme::inkSecondary(), Theme::inkMuted(), Theme::danger(), Theme::wash(), true};
    return {Theme::panelInk(), Theme::panelInkSoft(), Theme::panelInkMuted(), Theme::dangerOnGlass(), Theme::panelFill(),
            false};
}

double entryHeight(const MenuEntry& e, QWidget* custom)
{
    switch (e.kind) {
    case MenuEntry::Kind::item: return MenuPanel::rowHeight;
    case MenuEntry::Kind::separator: return 1 + 2 * 6.6;
    case MenuEntry::Kind::label: return 26.4 + 4.4;
    case MenuEntry::Kind::swatches: return 4.4 + 30.8 + 28.6 + 2.2;
    case MenuEntry::Kind::custom: return custom ? custom->sizeHint().height() : 0;
    }
    return 0;
}

// The round colour cell `i` of a swatches entry framed `f` (content space).
QRectF swatchCellIn(const QRectF& f, int i)
{
    // Painting and hit testing both ask here, so the discs seen and the discs hit stay the same. A
    // frame 224.4 wide leaves 220 for nine cells, about 24.4 each.
    const QRectF cells(f.left() + 2.2, f.top() + 35.2, f.width() - 4.4, 28.6);
    const double cw = cells.width() / 9;
    return QRectF(cells.left() + cw * i, cells.top(), cw, cells.height());
}

// How far a pull past the end shows: less and less the further it goes.
double rubberBand(double pull, double extent)
{
    // The result keeps the sign of the pull and nears the extent without reaching it. A pull of
    // 100 in an extent of 200 shows as (1 - 1/1.275) * 200, about 43.1.
    if (extent <= 0) return 0;
    const double a = std::abs(pull);
    return std::copysign((1 - 1 / (a * 0.55 / extent + 1)) * extent, pull);
}

double rubberPull(double shown, double extent)
{
    // The inverse of rubberBand: 43.1 shown in an extent of 200 gives back a pull of about 100.
    // The cap at 99.9% of the extent keeps the division away from zero, since the curve has no
    // pull for the full extent.
    if (extent <= 0) return 0;
    const double r = std::min(std::abs(shown), extent * 0.999);
    return std::copysign(extent / 0.55 * (1 / (1 - r / extent) - 1), shown);
}

void paintSwitch(QPainter& p, const QRectF& box, bool on, bool light)
{
    // The track is pinned to the right edge of the box and centred in its height. The knob is 13.5
    // across, which leaves a margin of 1.5 around it at either end.
    const QRectF track(box.right() - 28.6, box.center().y() - 8.25, 28.6, 16.5);
    p.fillPath(Effects::capsule(track),
               on ? Theme::accent() : (light ? QColor::fromRgbF(0, 0, 0, 0.12f) : QColor::fromRgbF(1, 1, 1, 0.2f)));
    const double k = track.height() - 3;
    const QRectF knob(on ? track.right() - 1.5 - k : track.left() + 1.5, track.top() + 1.5, k, k);
    Effects::shadow(p, Effects::capsule(knob), QColor::fromRgbF(0, 0, 0, 0.2f), 2, QPointF(0, 0.5));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(knob);
}

// The shadow of a menu's surface, in the room around it: it stands just
// under its panel and lets every press through to what it is drawn over.
class MenuShadow : public QWidget {
public:
    // A sibling of the panel rather than a child: the panel is masked to its surface, so anything
    // it drew in the surrounding room would be cut off.
    MenuShadow(const MenuPanel* panel, QWidget* parent)
        : QWidget(parent)
        , m_panel(panel)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        Accessibility::hide(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The guarded pointer turns null once the panel is destroyed, so a late paint does
        // nothing.
        if (BackdropBlur::capturing() || !m_panel) return;
        QPainter p(this);
        m_panel->paintShadow(p);
    }

private:
    QPointer<const MenuPanel> m_panel;
};

} // namespace

// MenuPanel ---------------------------------------------------------------------

MenuPanel::MenuPanel(bool submenu, QWidget* parent)
    : QWidget(parent)
    , m_submenu(submenu)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, move events would come only while a button is held, and rows would not
    // light up under a resting hand.
    setMouseTracking(true);
    Accessibility::install();
    // A panel without a parent has no widget to hold the shadow, so each later use of m_shadow
    // checks for null.
    if (parent) {
        m_shadow = new MenuShadow(this, parent);
        m_shadow->hide();
        m_shadow->stackUnder(this);
    }
    // Kept hidden between menus (a submenu's panel for the next submenu):
    // a reader finds a closed menu nowhere.
    Accessibility::leaveTreeWhileHidden(this);
    m_pump = new AnimationPump(this, [this] {
        // The tick after the spring-back ends still places the rows: the
        // spring may end between two ticks, and the last tick that saw it
        // running placed them short of rest.
        if (m_bounce.running() || m_placedBounce != m_bounce.value()) placeCustom();
        return animating();
    });
    // scrollBy restarts this timer for every step that still pulls past the end, so the
    // spring-back begins 90 ms after the last of them.
    m_bounceBack = new QTimer(this);
    m_bounceBack->setSingleShot(true);
    m_bounceBack->setInterval(90);
    connect(m_bounceBack, &QTimer::timeout, this, &MenuPanel::settleBounce);
    MenuCenter& c = MenuCenter::shared();
    // The scroll is corrected first, so the repaint shows the newly highlighted row in view.
    connect(&c, &MenuCenter::highlightedChanged, this, [this] {
        keepHighlightInView();
        update();
        menuFocusMoved(this);
    });
    // The row whose submenu is open counts as lit, so a change of submenu alters how this panel
    // looks.
    connect(&c, &MenuCenter::subChanged, this, qOverload<>(&QWidget::update));
}

MenuPanel::~MenuPanel()
{
    // The shadow belongs to the panel's parent, so it would outlive the panel if it were not
    // deleted here.
    delete m_shadow.data();
}

bool MenuPanel::event(QEvent* event)
{
    // Raised over the window's other layers, the panel takes its shadow along.
    if (event->type() == QEvent::ZOrderChange && m_shadow) m_shadow->stackUnder(this);
    return QWidget::event(event);
}

void MenuPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shadow) {
        m_shadow->setGeometry(geometry());
        m_shadow->show();
        m_shadow->stackUnder(this);
    }
}

void MenuPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_shadow) m_shadow->setGeometry(geometry());
}

// Replaces the content of a panel that may already be on screen. Custom widgets and row faces are
// carried over by id where they still apply. m_custom holds one slot for each entry, null where
// there is no widget, and the code relies on both lists sharing their indices.
void MenuPanel::setMenu(const std::vector<MenuEntry>& entries, double width, std::optional<double> maxHeight,
                        double limit, bool light, bool solid)
{
    std::map<QString, QWidget*> kept;
    for (size_t i = 0; i < m_custom.size() && i < m_entries.size(); ++i) {
        QWidget* w = m_custom[i];
        if (!w) continue;
        // A widget survives only if the old and the new entry both ask to keep it and agree on id
        // and view state; a changed state gets a freshly made widget.
        const auto same = std::find_if(entries.begin(), entries.end(), [&](const MenuEntry& e) {
            return e.keepsView && e.kind == MenuEntry::Kind::custom && e.id() == m_entries[i].id() &&
                   e.viewState == m_entries[i].viewState;
        });
        if (m_entries[i].keepsView && same != entries.end())
            kept[m_entries[i].id()] = w;
        else
            w->deleteLater();
    }
    m_custom.clear();
    // The old entries are held until the end, where menuRowsChecked receives them after the new
    // rows are in place.
    const std::vector<MenuEntry> before = std::exchange(m_entries, entries);
    // This platform names keys in words where a glyph was ("Backspace" for
    // "⌫"): a menu whose row would cut its title beside its key grows, a
    // little, to show both.
    const bool slot = leadSlot(m_entries);
    // Measured in drawn units with the new light flag, because m_light still holds the previous
    // menu's. Rows with a detail are left out: they share their room between title and detail
    // instead.
    double need = 0;
    for (const MenuEntry& e : m_entries)
        if (e.kind == MenuEntry::Kind::item && e.item.hint && !e.item.detail)
            need = std::max(need, (keyRowWidth(e.item, slot, light) + 2 * padding + 1) / 1.1); // a point to spare
    // A menu never gets narrower than asked nor wider than one and a half times that. Asked for
    // 220, a need of 180 gives 220, a need of 250 gives 250 and a need of 400 gives 330.
    m_width = std::max(width, std::min(need, width * kMostWidening));
    m_maxHeight = maxHeight;
    m_limit = limit;
    m_light = light;
    m_solid = solid;
    updateFaces();
    for (const MenuEntry& e : m_entries) {
        QWidget* w = nullptr;
        if (const auto it = kept.find(e.id()); e.kind == MenuEntry::Kind::custom && it != kept.end()) {
            w = it->second;
            // Taken out of the map so that the clean-up after the loop does not delete a widget
            // now in use.
            kept.erase(it);
        } else if (e.kind == MenuEntry::Kind::custom && e.view) {
            w = e.view();
            if (w) {
                w->setParent(this);
                w->show();
            }
        }
        // Pushed even when null, or the widgets after it would slip onto the wrong entries.
        m_custom.push_back(w);
    }
    // What is left was not claimed by a new entry. Deletion is deferred, since this can run inside
    // an event of one of these widgets.
    for (const auto& [id, w] : kept) w->deleteLater();
    // Needs m_custom complete, because it reads one slot for each entry to get the heights.
    relayout();
    // The new faces may have started a transition, which needs ticks to be drawn.
    m_pump->poke();
    menuRowsChecked(this, before);
}

// Carries each row's icon and title faces over by item id, so that a changed text can move from
// the old one to the new. Faces of rows that are gone are dropped with the old map; if two items
// share an id, the first one's faces are kept.
void MenuPanel::updateFaces()
{
    std::map<QString, RowFaces> next;
    for (const MenuEntry& e : m_entries) {
        if (e.kind != MenuEntry::Kind::item) continue;
        auto old = m_faces.find(e.item.id);
        const bool fresh = old == m_faces.end();
        RowFaces faces = fresh ? RowFaces{} : old->second;
        faces.icon.setSymbol(e.item.icon.value_or(QString()));
        faces.title.setText(e.item.title);
        // A row that was not there before settles at once, so it appears with its content rather
        // than changing into it.
        if (fresh) {
            faces.icon.settle();
            faces.title.settle();
        }
        next.emplace(e.item.id, faces);
    }
    m_faces = std::move(next);
}

bool MenuPanel::animating() const
{
    if (m_bounce.running()) return true;
    for (const auto& [id, faces] : m_faces)
        if (faces.icon.running() || faces.title.running()) return true;
    return false;
}

// Recomputes the row frames in content space, where y 0 is the top of the unscrolled surface, then
// the size, the mask and everything placed from them. Safe to repeat: setMenu, scrolling and key
// navigation all come through here.
void MenuPanel::relayout()
{
    m_slot = leadSlot(m_entries);
    m_rows.clear();
    double y = padding;
    // Widths are given in unscaled units and drawn 1.1 times as wide; a width of 220 becomes a
    // surface 242 wide.
    const double W = m_width * 1.1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const double h = entryHeight(m_entries[i], m_custom[i]);
        m_rows.push_back({int(i), QRectF(padding, y, W - 2 * padding, h)});
        y += h;
    }
    m_contentHeight = y + padding;
    if (!m_maxHeight && m_contentHeight > m_limit) m_tall = true;
    const QSizeF size = panelSize();
    // Rows may have gone since the last layout, so the old offset can lie past the new end.
    // Content 500 tall in a panel of 300 allows at most 200, and content that fits allows only 0.
    m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, m_contentHeight - size.height()));
    // Rounded up so that the surface and the shadow room on both sides fit into whole pixels.
    setFixedSize(QSize(int(std::ceil(size.width() + 2 * shadowRoom)), int(std::ceil(size.height() + 2 * shadowRoom))));
    // Only the surface takes presses: the room for the shadow lies over the
    // menu's button and the controls beside the menu, and they keep theirs.
    setMask(QRegion(surfaceRect().toAlignedRect()));
    // Comes after the clamp, since the frames of the widgets depend on the scroll offset.
    placeCustom();
    reportRowFrames();
    update();
    if (m_shadow) m_shadow->update();
}

void MenuPanel::placeCustom()
{
    // Remembers the overshoot these frames were made with, so the pump can tell whether the
    // widgets still need one more placing.
    m_placedBounce = m_bounce.value();
    for (size_t i = 0; i < m_entries.size() && i < m_custom.size(); ++i)
        if (QWidget* w = m_custom[i]) w->setGeometry(entryFrame(int(i)).toRect());
}

double MenuPanel::scrollNow() const
{
    // m_scroll is the resting offset, kept between 0 and the end; the bounce adds the overshoot,
    // negative past the top and positive past the bottom.
    return m_scroll + m_bounce.value();
}

QRectF MenuPanel::entryFrame(int entry) const
{
    // An index out of range yields an empty rectangle, so callers may ask without checking first.
    if (entry < 0 || size_t(entry) >= m_rows.size()) return {};
    return m_rows[size_t(entry)].frame.translated(shadowRoom, shadowRoom - scrollNow());
}

QRectF MenuPanel::swatchCell(int entry, int cell) const
{
    if (entry < 0 || size_t(entry) >= m_rows.size()) return {};
    return swatchCellIn(m_rows[size_t(entry)].frame, cell).translated(shadowRoom, shadowRoom - scrollNow());
}

void MenuPanel::choose(int entry)
{
    if (entry < 0 || size_t(entry) >= m_entries.size() || m_entries[size_t(entry)].kind != MenuEntry::Kind::item) return;
    // Copied, because activating can lead to setMenu, which replaces the entries while the call is
    // still running.
    const MenuItem item = m_entries[size_t(entry)].item;
    MenuCenter::shared().activate(item);
}

void MenuPanel::pick(int entry, NodeColor color)
{
    if (entry < 0 || size_t(entry) >= m_entries.size()) return;
    // The callback is copied and the menu closed before it runs, so it sees the menu already on
    // its way out, and it does not depend on the entry still existing. Without a callback the
    // press just closes the menu.
    const auto pick = m_entries[size_t(entry)].pick;
    MenuCenter::shared().close();
    if (pick) pick(color);
}

QSizeF MenuPanel::panelSize() const
{
    const double W = m_width * 1.1;
    // Without scrolling the panel is as tall as its content. Otherwise the cap applies only to
    // what exceeds it: with a cap of 400, content of 500 gives 400 and content of 300 gives 300.
    if (!scrolls()) return {W, m_contentHeight};
    const double cap = m_maxHeight ? *m_maxHeight : m_limit;
    return {W, std::min(m_contentHeight, cap)};
}

QRectF MenuPanel::surfaceRect() const
{
    return QRectF(QPointF(shadowRoom, shadowRoom), panelSize());
}

void MenuPanel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // As a sibling, the shadow does not follow the panel's visibility by itself.
    if (m_shadow) m_shadow->hide();
    menuHidden(this);
}

void MenuPanel::moveEvent(QMoveEvent*)
{
    if (m_shadow) m_shadow->setGeometry(geometry());
    // The reported frames are in window coordinates, so a move makes the earlier ones stale.
    reportRowFrames();
}

void MenuPanel::reportRowFrames()
{
    // Submenus open from the main panel only, so a submenu's rows have no frames to report.
    if (m_submenu) return;
    MenuCenter& c = MenuCenter::shared();
    // Uses the resting offset without the bounce, so a submenu's anchor does not swing along with
    // the overshoot.
    const QPointF origin = WindowServices::windowFrame(this).topLeft() + QPointF(shadowRoom, shadowRoom - m_scroll);
    for (const MenuRowFrame& r : m_rows) {
        const MenuEntry& e = m_entries[size_t(r.entry)];
        if (e.kind == MenuEntry::Kind::item && e.item.submenu) c.reportRowFrame(e.item.id, r.frame.translated(origin));
    }
}

void MenuPanel::keepHighlightInView()
{
    MenuCenter& c = MenuCenter::shared();
    // Only a highlight moved by the keys scrolls the menu; a row lit by the pointer is already
    // under it, and scrolling would pull it away.
    if (!scrolls() || !c.highlighted() || !c.highlightByKey()) return;
    for (const MenuRowFrame& r : m_rows) {
        const MenuEntry& e = m_entries[size_t(r.entry)];
        if (e.kind != MenuEntry::Kind::item || e.item.id != *c.highlighted()) continue;
        const double h = panelSize().height();
        // Scrolls just far enough, with the padding as margin. In a panel 300 tall scrolled to
        // 100, a row ending at 450 moves the offset to 150 plus the padding. The first row starts
        // at the padding, so it leads back to exactly 0.
        if (r.frame.top() < m_scroll) m_scroll = r.frame.top() - padding;
        else if (r.frame.bottom() > m_scroll + h) m_scroll = r.frame.bottom() + padding - h;
        m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, m_contentHeight - h));
        relayout();
        return;
    }
}

bool MenuPanel::lit(const MenuItem& item) const
{
    if (item.disabled) return false;
    const MenuCenter& c = MenuCenter::shared();
    // The parent row stays lit while its submenu is open, even when the highlight has moved into
    // the submenu.
    return (c.highlighted() && *c.highlighted() == item.id) || (c.sub() && c.sub()->parent == item.id);
}

void MenuPanel::setOpening(double scale, double opacity, QPointF unitAnchor)
{
    m_openScale = scale;
    m_openOpacity = opacity;
    m_openAnchor = unitAnchor;
    update();
    // The shadow paints with the same scale and opacity but is a widget of its own, so it needs
    // its own repaint.
    if (m_shadow) m_shadow->update();
}

QPointF MenuPanel::toContent(QPointF p) const
{
    // The reverse of the shift in entryFrame: from widget coordinates to those of the row frames.
    return p - QPointF(shadowRoom, shadowRoom - scrollNow());
}

const MenuEntry* MenuPanel::entryAt(QPointF p, int* index) const
{
    // Tested first, because rows scrolled out of sight still have frames and must not be hit
    // beyond the surface.
    if (!surfaceRect().contains(p)) return nullptr;
    const QPointF c = toContent(p);
    for (const MenuRowFrame& r : m_rows)
        if (r.frame.adjusted(-padding, 0, padding, 0).contains(c)) {
            if (index) *index = r.entry;
            return &m_entries[size_t(r.entry)];
        }
    return nullptr;
}

void MenuPanel::transformForOpening(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    // Set before the early return, so a panel that only fades, at scale 1, still gets its opacity.
    p.setOpacity(m_openOpacity);
    if (m_openScale == 1.0) return;
    const QRectF surface = surfaceRect();
    const QPointF pivot(surface.left() + surface.width() * m_openAnchor.x(),
                        surface.top() + surface.height() * m_openAnchor.y());
    // Scales about the pivot, which stays put. At 0.97 with the anchor on the left edge, a surface
    // 200 wide keeps its left edge and draws its right one 6 further in.
    p.translate(pivot);
    p.scale(m_openScale, m_openScale);
    p.translate(-pivot);
}

QPainterPath MenuPanel::surfaceShape() const
{
    const double radius = menuLook(m_light, m_solid) == MenuLook::light ? 17.6 : 24.2;
    return Effects::continuousRect(surfaceRect(), radius);
}

// Called by the shadow widget with its own painter. It shares the panel's geometry, so the surface
// rectangle means the same place in both.
void MenuPanel::paintShadow(QPainter& p) const
{
    transformForOpening(p);
    const QPainterPath shape = surfaceShape();
    switch (menuLook(m_light, m_solid)) {
    case MenuLook::glass: Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.18f), 20, QPointF(0, 10)); break;
    case MenuLook::light:
        Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.05f), 4.4, QPointF(0, 2.2));
        Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.14f), 22, QPointF(0, 8.8));
        break;
    case MenuLook::solid:
        Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.10f), 3.3, QPointF(0, 2.2));
        Effects::shadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.23f), 19.8, QPointF(0, 17.6));
        break;
    }
}

void MenuPanel::paintEvent(QPaintEvent*)
{
    // Nothing is drawn during a capture, which keeps the panel out of the picture taken of what
    // lies behind it.
    if (BackdropBlur::capturing()) return;
    QPainter p(this);
    transformForOpening(p);
    const QRectF surface = surfaceRect();
    const MenuLook look = menuLook(m_light, m_solid);
    const double radius = look == MenuLook::light ? 17.6 : 24.2;
    const QPainterPath shape = surfaceShape();
    QLinearGradient sheen(surface.topLeft(), surface.bottomLeft());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.054f));
    sheen.setColorAt(0.3, QColor::fromRgbF(1, 1, 1, 0));
    switch (look) {
    case MenuLook::glass:
        GlassBackground::paint(p, this, shape, true);
        p.fillPath(shape, sheen);
        break;
    case MenuLook::light: p.fillPath(shape, Theme::surface()); break;
    case MenuLook::solid:
        p.fillPath(shape, QColor::fromRgbF(0.4035f, 0.4035f, 0.4176f));
        p.fillPath(shape, sheen);
        // Drawn half a pixel inside, so that the one-wide line stays within the shape's edge.
        p.strokePath(Effects::continuousRect(surface.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5),
                     QPen(QColor::fromRgbF(1, 1, 1, 0.06f), 1));
        break;
    }

    p.save();
    // The clip is set before the shift, so it stays on the surface while the rows scroll beneath
    // it. After the shift the row frames can be used as they are.
    p.setClipPath(shape);
    p.translate(surface.left(), surface.top() - scrollNow());
    const Palette pal = rowPalette(m_light);
    const double W = m_width * 1.1;
    for (const MenuRowFrame& r : m_rows) {
        const MenuEntry& e = m_entries[size_t(r.entry)];
        const QRectF f = r.frame;
        switch (e.kind) {
        case MenuEntry::Kind::separator:
            p.fillRect(QRectF(0, f.top() + 6.6, W, 1), Theme::panelLine());
            break;
        case MenuEntry::Kind::label:
            p.setFont(interFont(13.2, 500));
            p.setPen(Theme::panelInkMuted());
            p.drawText(QRectF(f.left() + 8.8, f.top() + 4.4, f.width() - 17.6, 26.4), Qt::AlignLeft | Qt::AlignVCenter,
                       e.text);
            break;
        case MenuEntry::Kind::swatches: {
            p.setFont(interFont(13.2, 500));
            p.setPen(Theme::panelInkMuted());
            p.drawText(QRectF(f.left() + 6.6, f.top() + 4.4, f.width() - 13.2, 30.8), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Colour"));
            for (int i = 0; i < 9; ++i) {
                const NodeColor c = NodeColors::allCases[size_t(i)];
                const QPointF mid = swatchCellIn(f, i).center();
                // With no swatch hovered the optional is empty and matches none of the colours.
                if (m_swatchHover == c) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(Theme::panelFill());
                    p.drawEllipse(mid, 14.3, 14.3);
                }
                p.setBrush(nodeQColor(c));
                p.setPen(Qt::NoPen);
                p.drawEllipse(mid, 9.9, 9.9);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.1f), 1));
                p.drawEllipse(mid, 9.4, 9.4);
                if (e.selected == c)
                    Symbols::draw(p, QRectF(mid - QPointF(10, 10), QSizeF(20, 20)), QStringLiteral("checkmark"),
                                  Qt::white, 9.9);
            }
            break;
        }
        // Custom rows are child widgets, which Qt paints over the panel; only their room is kept
        // here.
        case MenuEntry::Kind::custom: break;
        case MenuEntry::Kind::item: {
            const MenuItem& it = e.item;
            p.save();
            // Multiplied with the current opacity, so a disabled row still fades with the menu: at
            // half opacity it is drawn at 0.2.
            if (it.disabled) p.setOpacity(p.opacity() * 0.4);
            if (lit(it)) {
                const QPainterPath hl =
                    m_light ? Effects::continuousRect(f, 11) : Effects::capsule(f);
                p.fillPath(hl, pal.highlight);
            }
            double x = f.left() + kRowPad;
            const double right = f.right() - kRowPad;
            const QRectF lead(x, f.center().y() - kLead / 2, kLead, kLead);
            // Swatch, glyph and icon are tried in that order. A row with none still counts as
            // having a lead when another row has one, which keeps the titles aligned.
            bool hasLead = true;
            if (it.swatch) {
                p.setPen(Qt::NoPen);
                p.setBrush(*it.swatch);
                p.drawEllipse(lead.center(), 7.7, 7.7);
            } else if (it.glyph) {
                it.glyph(p, lead);
            } else if (it.icon) {
                const QColor color = it.danger ? pal.danger : pal.icon;
                const auto faces = m_faces.find(it.id);
                if (faces != m_faces.end()) faces->second.icon.paint(p, lead, color, 14.85);
                else drawSymbolOrMark(p, lead, *it.icon, color, 14.85);
            } else if (!m_slot) {
                hasLead = false;
            }
            if (hasLead) x = lead.right() + kSpacing;
            // Trailing pieces, from the right edge inwards.
            double tr = right;
            // Each piece is drawn ending at tr and then moves tr inwards by its width and a gap.
            // Starting from 200, a chevron takes 186 to 200 and leaves 175; a switch then takes
            // 146.4 to 175 and leaves 135.4. keyRowWidth counts the same widths.
            if (it.submenu) {
                Symbols::draw(p, QRectF(tr - 14, f.top(), 14, f.height()), QStringLiteral("chevron.right"),
                              pal.secondary, 12.1);
                tr -= 14 + kSpacing;
            }
            if (it.toggle) {
                paintSwitch(p, QRectF(tr - 28.6, f.top(), 28.6, f.height()), *it.toggle, m_light);
                tr -= 28.6 + kSpacing;
            }
            if (it.checked.value_or(false)) {
                Symbols::draw(p, QRectF(tr - 16, f.top(), 16, f.height()), QStringLiteral("checkmark"), pal.primary,
                              14.3);
                tr -= 16 + kSpacing;
            }
            if (it.hint) {
                const QFont hf = hintFont(m_light);
                const double hw = QFontMetricsF(hf).horizontalAdvance(*it.hint);
                p.setFont(hf);
                p.setPen(pal.secondary);
                p.drawText(QRectF(tr - hw, f.top(), hw, f.height()), Qt::AlignRight | Qt::AlignVCenter, *it.hint);
                tr -= hw + kSpacing;
            }
            // The trailing pieces can take more than the row has, and a negative width must not
            // reach the title.
            const double avail = std::max(0.0, tr - x);
            const QFont tf = interFont(15.4, 400);
            if (it.detail) {
                const QFont df = interFont(14.3, 400);
                const auto split = titleDetailSplit(avail, QFontMetricsF(tf).horizontalAdvance(it.title),
                                                    QFontMetricsF(df).horizontalAdvance(*it.detail));
                p.setFont(tf);
                p.setPen(pal.primary);
                p.drawText(QRectF(x, f.top(), split.title, f.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(tf).elidedText(it.title, Qt::ElideRight, split.title));
                if (split.detail > 0) {
                    p.setFont(df);
                    p.setPen(pal.secondary);
                    p.drawText(QRectF(x + split.title + 6.6, f.top(), split.detail, f.height()),
                               Qt::AlignLeft | Qt::AlignVCenter,
                               QFontMetricsF(df).elidedText(*it.detail, Qt::ElideRight, split.detail));
                }
            } else if (const auto faces = m_faces.find(it.id); it.keepsOpen && faces != m_faces.end()) {
                // A refresh of a menu that stays open cross-fades the title.
                // It rolls by its own line's height and is clipped just outside it.
                const double lh = QFontMetricsF(tf).height();
                faces->second.title.paint(p, QRectF(x, f.center().y() - lh / 2, avail, lh), tf,
                                          it.danger ? pal.danger : pal.primary);
            } else {
                p.setFont(tf);
                p.setPen(it.danger ? pal.danger : pal.primary);
                // Rows with a glyph are cut in the middle, so the end of the title stays readable
                // as well as its start.
                const Qt::TextElideMode mode = it.glyph ? Qt::ElideMiddle : Qt::ElideRight;
                p.drawText(QRectF(x, f.top(), avail, f.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(tf).elidedText(it.title, mode, avail));
            }
            // Ends the dimming of a disabled row before the next one is drawn.
            p.restore();
            break;
        }
        }
    }
    // Drops the clip and the scroll shift, so the light look's border is drawn over the rows and
    // stays still while they scroll.
    p.restore();
    if (look == MenuLook::light)
        p.strokePath(Effects::continuousRect(surface.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5),
                     QPen(QColor::fromRgbF(0, 0, 0, 0.06f), 1));
}

void MenuPanel::mouseMoveEvent(QMouseEvent* e)
{
    MenuCenter& c = MenuCenter::shared();
    // A menu on its way out no longer follows the pointer, or it could light rows and open
    // submenus again.
    if (c.closing()) return;
    int index = -1;
    const MenuEntry* entry = entryAt(e->position(), &index);
    // Empty for gaps, labels, separators, swatches and custom rows, which take no highlight.
    const QString id = entry && entry->kind == MenuEntry::Kind::item ? entry->item.id : QString();
    // The old row is left before the new one is entered, so the centre hears of both in that
    // order.
    if (!m_hoverRow.isEmpty() && m_hoverRow != id) c.hover(m_hoverRow, std::nullopt);
    m_hoverRow = id;
    std::optional<NodeColor> swatch;
    if (entry && entry->kind == MenuEntry::Kind::swatches) {
        const QRectF f = m_rows[size_t(index)].frame;
        const QPointF p = toContent(e->position());
        for (int i = 0; i < 9; ++i) {
            const QPointF mid = swatchCellIn(f, i).center();
            // The hit area is the hover disc. Where cells are narrower than 28.6 neighbouring
            // discs overlap, and the later colour wins there.
            if (std::hypot(p.x() - mid.x(), p.y() - mid.y()) <= 14.3) swatch = NodeColors::allCases[size_t(i)];
        }
    }
    if (swatch != m_swatchHover) {
        m_swatchHover = swatch;
        update();
    }
    // Returns before the submenu handling, so crossing a separator or label does not close an open
    // submenu.
    if (id.isEmpty()) {
        setCursor(swatch ? Qt::PointingHandCursor : Qt::ArrowCursor);
        return;
    }
    const MenuItem& item = entry->item;
    setCursor(item.disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Passed in window coordinates, the same ones in which the row frames are reported.
    c.hover(item.id, QPointF(WindowServices::windowFrame(this).topLeft() + e->position()));
    // Only the main panel opens or closes the submenu; moving inside the submenu leaves it open.
    if (!m_submenu) {
        if (item.submenu && !item.disabled) c.openSub(item, false);
        else c.closeSub(item.id);
    }
}

void MenuPanel::leaveEvent(QEvent*)
{
    // The centre is told that the row was left, since no further move event will come to say so.
    if (!m_hoverRow.isEmpty()) MenuCenter::shared().hover(m_hoverRow, std::nullopt);
    m_hoverRow.clear();
    m_swatchHover.reset();
    update();
}

void MenuPanel::mousePressEvent(QMouseEvent* e)
{
    // A press on the surface stays accepted and goes no further; one in the shadow room is passed
    // on to the parent.
    if (!surfaceRect().contains(e->position())) e->ignore();
}

void MenuPanel::mouseReleaseEvent(QMouseEvent* e)
{
    MenuCenter& c = MenuCenter::shared();
    // Items are chosen on release, by the row under the pointer at that moment, which need not be
    // the row that was pressed.
    if (c.closing() || !c.current() || e->button() != Qt::LeftButton) return;
    int index = -1;
    const MenuEntry* entry = entryAt(e->position(), &index);
    if (!entry) return;
    if (entry->kind == MenuEntry::Kind::item) choose(index);
    else if (entry->kind == MenuEntry::Kind::swatches && m_swatchHover) pick(index, *m_swatchHover);
}

void MenuPanel::wheelEvent(QWheelEvent* e)
{
    const QPoint pixels = e->pixelDelta();
    // Exact pixel distances are preferred. Otherwise half the angle is used: a wheel notch of -120
    // scrolls down by 60. The sign is turned because a positive wheel value moves towards the top.
    scrollBy(pixels.isNull() ? -e->angleDelta().y() / 2.0 : -double(pixels.y()));
}

// Moves the rows by delta, downwards when positive. Movement past either end is kept in m_pull and
// shown damped through the bounce.
void MenuPanel::scrollBy(double delta)
{
    if (!scrolls()) return;
    const double h = panelSize().height();
    const double end = std::max(0.0, m_contentHeight - h);
    // Only a menu whose content is larger than its room scrolls or bounces.
    if (end <= 0) return;
    // With reduced motion the offset simply stops at the ends, and no pull or spring is involved.
    if (reduceMotion()) {
        m_scroll = std::clamp(m_scroll + delta, 0.0, end);
        relayout();
        return;
    }
    // A spring-back under way is caught where it is on screen.
    if (m_bounce.running()) m_pull = rubberPull(m_bounce.value(), h);
    // Offset, pull and step are summed and split again. In a panel 300 tall with its end at 200,
    // an offset of 190 and a step of 40 give 230: the offset stops at 200, the pull is 30, and
    // about 15.6 of it shows. A step back uses up the pull before the rows leave the end.
    const double travel = m_scroll + m_pull + delta;
    m_scroll = std::clamp(travel, 0.0, end);
    m_pull = travel - m_scroll;
    m_bounce.jump(rubberBand(m_pull, h));
    if (m_pull != 0) m_bounceBack->start();
    relayout();
}

void MenuPanel::settleBounce()
{
    // m_scroll already rests at the end that was passed, so only the overshoot has to spring back
    // to zero.
    m_pull = 0;
    m_bounce.set(0, Animation::spring(0.4 * slowMotion()));
    m_pump->poke();
}

// MenuLayer ---------------------------------------------------------------------

namespace {

// A menu of views that take the keys themselves (a picker, a search field)
// leaves to them the keys it does not use: it gives them the keyboard
// however it opened, by the pointer, a key or a reader's press, or those
// keys would go on to what lies under it. Once the panel is on screen, and
// not if a key closed the menu first. Closed, it gives the keyboard back to
// what held it, rather than leave it in a panel about to hide.
void takeKeyboard(MenuPanel* panel)
{
    // Guarded, because the widget that held the keyboard may be destroyed while the menu is open.
    QPointer<QWidget> before(QApplication::focusWidget());
    // The panel is the timer's context, so the call is dropped if the panel is destroyed first.
    QTimer::singleShot(0, panel, [panel] {
        const MenuCenter& c = MenuCenter::shared();
        if (!c.current() || c.closing() || !panel->isVisible()) return;
        QWidget* focus = QApplication::focusWidget();
        // A view inside the panel that already took the keyboard keeps it.
        if (focus && panel->isAncestorOf(focus)) return;
        // Bounds the walk in case the focus chain does not lead back to the panel.
        int steps = 0;
        for (QWidget* w = panel->nextInFocusChain(); w && w != panel && steps < 100000;
             w = w->nextInFocusChain(), ++steps)
            if (panel->isAncestorOf(w) && w->isVisibleTo(panel) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                return;
            }
    });
    // Kept so that the watcher can tell this menu's closing from a refresh of its content.
    const QString id = MenuCenter::shared().current() ? MenuCenter::shared().current()->id : QString();
    // A child of the panel, so the connection ends with the panel even if the menu's close is
    // never seen.
    auto* watch = new QObject(panel);
    QObject::connect(&MenuCenter::shared(), &MenuCenter::currentChanged, watch, [panel, before, id, watch] {
        if (MenuCenter::shared().isOpen(id)) return;
        // Done after the first close; the watcher must not act on later menus.
        watch->deleteLater();
        QWidget* focus = QApplication::focusWidget();
        // The keyboard is returned only if it is still inside the panel. If it has moved elsewhere
        // in the meantime, it is left there.
        if (focus && panel->isAncestorOf(focus) && before && before->isVisible() && !panel->isAncestorOf(before))
            before->setFocus(Qt::OtherFocusReason);
    });
}

std::function<std::vector<QRectF>()>& footSource()
{
    // One slot shared by all layers, created on first use.
    static std::function<std::vector<QRectF>()> f;
    return f;
}

} // namespace

// Replaces the previous source. An empty function means no foot: placePanels tests for it before
// calling.
void MenuLayer::setFootBand(std::function<std::vector<QRectF>()> foot)
{
    footSource() = std::move(foot);
}

MenuLayer::MenuLayer(QWidget* window)
    : QWidget(window)
    , m_window(window)
{
    // The layer itself covers nothing and takes no input. The panels are children of the window,
    // so this size does not clip them.
    setGeometry(0, 0, 0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_main = new MenuPanel(false, window);
    m_sub = new MenuPanel(true, window);
    m_main->hide();
    m_sub->hide();
    window->installEventFilter(this);
    m_pump = new AnimationPump(this, [this] {
        placePanels();
        return animating();
    });
    MenuCenter& c = MenuCenter::shared();
    connect(&c, &MenuCenter::shownChanged, this, &MenuLayer::rebuild);
    connect(&c, &MenuCenter::subChanged, this, &MenuLayer::rebuild);
    connect(&c, &MenuCenter::closingChanged, this, [this](const Animation& a) {
        MenuCenter& c = MenuCenter::shared();
        // Starts the way out: the menu fades and shrinks slightly, and the submenu fades on its
        // own, shorter curve. With reduced motion the shrink target is 1, which leaves the fade
        // alone.
        if (c.closing()) {
            m_fade.set(0, a);
            m_shrink.set(reduceMotion() ? 1 : 0.98, a);
            m_subFade.set(0, Animation::timed(0.07 * slowMotion(), curveA()));
            m_pump->poke();
        }
        rebuild();
    });
}

bool MenuLayer::animating() const
{
    return m_open.running() || m_fade.running() || m_shrink.running() || m_subFade.running();
}

bool MenuLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) rebuild();
    // The event is only observed; returning false lets the window handle it as usual.
    return false;
}

// Brings the panels in line with the centre's state, whether a menu opens, is refreshed, closes or
// the window changes size. m_mount is the mount number last shown, and -1 means that no menu is
// up.
void MenuLayer::rebuild()
{
    MenuCenter& c = MenuCenter::shared();
    if (!m_window) return;
    const auto& shown = c.shown();
    if (!shown) {
        if (m_mount != -1) menuClosed(m_main);
        m_main->hide();
        m_sub->hide();
        m_mount = -1;
        c.setPanelFrame(QRectF());
        return;
    }
    QWidget* main = WindowServices::mainWindow();
    // The lower of the window's and the main window's height bounds the menu.
    const double H = main ? std::min<double>(m_window->height(), main->height()) : m_window->height();
    const double limit = menuPanelLimit(*shown, H);
    // A refresh of the open menu keeps its mount number, and with it the panel, its scroll offset
    // and its widgets.
    const bool fresh = c.mount() != m_mount;
    // A new identity (and opening) only when a menu opens from closed.
    if (fresh) {
        // A menu closing still draws: the new one replaces it.
        if (m_mount != -1) menuClosed(m_main);
        m_mount = c.mount();
        // Light menus appear at once; the others run the opening from 0 to 1.
        const bool animates = !shown->light;
        m_fade.jump(1);
        m_shrink.jump(1);
        if (animates) {
            m_open.jump(0);
            m_open.set(1, Animation::timed(0.13 * slowMotion(), curveA()));
        } else {
            m_open.jump(1);
        }
        m_main->hide();
        // Deferred, because a press handled by the old panel may be what opened the new menu, and
        // that handler still has to return.
        m_main->deleteLater();
        m_main = new MenuPanel(false, m_window);
        nameMenu(m_main, m_window, *shown);
    }
    // A menu that is not closing gets full opacity and size back, undoing what an interrupted
    // close left behind.
    if (!c.closing()) {
        m_fade.jump(1);
        m_shrink.jump(1);
    }
    setGlassEnvironment(m_main, "glassStandIn", menuStandIn() && c.closing());
    // Filled before it is shown, so the panel already has its size and rows when it appears.
    m_main->setMenu(shown->entries, shown->width, menuMaxHeight(*shown, H), limit, shown->light, shown->solid);
    // While fading out the panel lets presses through to what lies beneath; the same call turns
    // this off again for an open menu.
    m_main->setAttribute(Qt::WA_TransparentForMouseEvents, c.closing());
    m_main->show();
    WindowServices::raiseLayer(m_main);
    if (fresh) {
        menuOpened(m_main);
        if (!shown->light && !shown->takesAllKeys()) takeKeyboard(m_main);
    }

    if (c.sub() && !c.closing()) {
        // The fade starts over only when another row's submenu opens; a refresh of the same one
        // does not flicker.
        if (m_subParent != c.sub()->parent) {
            m_subParent = c.sub()->parent;
            m_subFade.jump(0);
            m_subFade.set(1, Animation::timed(0.1 * slowMotion(), curveA()));
        }
        // The limit leaves 16 of the height free but never drops below 132: a height of 600 gives
        // 584, a height of 100 gives 132.
        m_sub->setMenu(c.sub()->entries, 220, std::nullopt, std::max(H - 16, 132.0), shown->light, shown->solid);
        m_sub->show();
        WindowServices::raiseLayer(m_sub);
    } else {
        m_subParent.clear();
        // A submenu still fading stays visible here, and placePanels hides it once the fade has
        // ended.
        if (!m_subFade.running()) m_sub->hide();
    }
    // Needs the sizes that setMenu has just given both panels.
    placePanels();
    m_pump->poke();
}

// Runs after each rebuild and on the animation's ticks, so it positions the panels and also passes
// on the current scale and opacity.
void MenuLayer::placePanels()
{
    MenuCenter& c = MenuCenter::shared();
    const auto& shown = c.shown();
    if (!shown || !m_window) return;
    QWidget* main = WindowServices::mainWindow();
    const double H = main ? std::min<double>(m_window->height(), main->height()) : m_window->height();
    const QRectF bounds(0, 0, m_window->width(), H);
    const bool at = shown->placement == MenuPlacement::at;
    // The foot and the rows to keep clear of are gathered only for menus placed at a point; other
    // placements get empty lists.
    const std::vector<QRectF> foot = at && footSource() ? footSource()() : std::vector<QRectF>{};
    const std::vector<QRectF> rows = at ? MenuKeepOffMark::frameList() : std::vector<QRectF>{};
    const QSizeF size = m_main->panelSize();
    const QPointF o = MenuPlacer::origin(*shown, foot, rows, size, bounds);
    // The panel starts shadowRoom before its surface, so it is moved back by that much to bring
    // the surface to the chosen origin.
    m_main->move((o - QPointF(MenuPanel::shadowRoom, MenuPanel::shadowRoom)).toPoint());
    // Taken from the panel's rounded position, so the stored frame matches what is on screen.
    const QRectF frame(QPointF(m_main->pos()) + QPointF(MenuPanel::shadowRoom, MenuPanel::shadowRoom), size);
    // Stored before the submenu is placed, since SubPlacer is given this frame.
    c.setPanelFrame(frame);
    const bool reduce = reduceMotion();
    const double open = m_open.value();
    // Opening grows from 0.97 to 1, so halfway it is 0.985. With reduced motion the size stays at
    // 1 and only the opacity changes.
    const double scale = c.closing() ? m_shrink.value() : (reduce ? 1.0 : 0.97 + 0.03 * open);
    const double opacity = c.closing() ? m_fade.value() : open;
    m_main->setOpening(scale, opacity, menuOpeningAnchor(shown->placement, shown->anchor, frame));

    // When the submenu has already gone from the centre there is no anchor left, so a panel still
    // fading keeps its last place.
    if (m_sub->isVisible() && c.sub()) {
        const QSizeF ss = m_sub->panelSize();
        const QPointF so = SubPlacer::origin(c.sub()->anchor, c.panelFrame(), ss, bounds);
        m_sub->move((so - QPointF(MenuPanel::shadowRoom, MenuPanel::shadowRoom)).toPoint());
        c.setSubFrame(QRectF(so, ss));
    }
    if (m_sub->isVisible()) {
        m_sub->setOpening(1, m_subFade.value(), QPointF());
        // The counterpart to rebuild's check: the last tick of the fade puts the panel away.
        if (!c.sub() && !m_subFade.running()) m_sub->hide();
    }
}

} // namespace corbelia
