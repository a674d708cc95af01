#include "interface/Glass.h"

#include "interface/Accessibility.h"
#include "interface/BackdropBlur.h"
#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/MenuKeepOff.h"
#include "interface/PressStyle.h"
#include "interface/SmallViews.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"

#include <QKeyEvent>
#include <QCache>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <climits>
#include <cmath>
#include <memory>

namespace corbelia {

namespace {

// The two shadows that stand in for the live glass in an inactive window.
void paintSubstituteShadow(QPainter& painter, const QPainterPath& shape)
{
    Effects::shadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.09f), 2, QPointF(0, 1));
    Effects::shadow(painter, shape, QColor::fromRgbF(0, 0, 0, 0.12f), 14, QPointF(0, 12));
}

// A glass surface's substitute shadow, drawn by a widget of its own with
// room around the surface: drawn by the surface itself, the shadow is cut
// square at the surface's edge, and what shows of it is a grey corner
// outside the rounded shape. It may stand over what holds the surface, so
// it leaves the surface's own shape out.
class OutsideShadow : public QWidget {
public:
    // Two blur radii around the shape and the 12 it falls down, and some.
    static constexpr int room = 44;

    explicit OutsideShadow(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // The surface's shape in its own coordinates, and the opacity it is drawn with.
    void setShape(const QPainterPath& shape, double opacity)
    {
        if (shape == m_shape && opacity == m_opacity) return;
        m_shape = shape;
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_shape.isEmpty() || window()->isActiveWindow() || BackdropBlur::capturing()) return;
        // Made apart and cut there: cut out in the window's own picture, the
        // shape would take away what lies under it as well.
        const double ratio = devicePixelRatioF();
        QImage made((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        made.setDevicePixelRatio(ratio);
        made.fill(Qt::transparent);
        {
            QPainter q(&made);
            q.setRenderHint(QPainter::Antialiasing);
            q.translate(room, room);
            paintSubstituteShadow(q, m_shape);
            q.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            q.fillPath(m_shape, Qt::black);
        }
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawImage(QPointF(0, 0), made);
    }
    // A window's widgets hear of its activation only as these: the window
    // alone gets the change event. Left unpainted, the shadow showed only
    // where the surface over it was painted again, in its box's corners.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) update();
        return QWidget::event(e);
    }

private:
    QPainterPath m_shape;
    double m_opacity = 1;
};

// How far a surface is faded by opacity effects on it and its ancestors
// below `above`: it is drawn through them into a picture of its own, so its
// painter does not know, and its shadow outside them would stay dark while
// it fades.
double fadeOf(const QWidget* host, const QWidget* above = nullptr)
{
    double opacity = 1;
    for (const QWidget* w = host; w && w != above; w = w->isWindow() ? nullptr : w->parentWidget())
        if (const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
            effect && effect->isEnabled())
            opacity *= effect->opacity();
    return opacity;
}

// Keeps a surface's outside shadow beside it, over its box and the room
// around it: in its parent just below it, or, when the parent is a box of
// the surface's own thickness (a group, a row of the header) that would cut
// the shadow square at the surface's edge and leave grey corners outside
// its rounded shape, in the first ancestor that is not, just over the box
// that holds the surface. The shadow is made once the surface has a parent
// (a surface is often made before it is placed), is shown while the
// surface is, and goes with it.
class ShadowKeeper : public QObject {
public:
    static constexpr const char* property = "glassOutsideShadow";

    explicit ShadowKeeper(QWidget* surface)
        : QObject(surface)
        , m_surface(surface)
    {
        surface->setProperty(property, QVariant::fromValue(static_cast<QObject*>(this)));
        surface->installEventFilter(this);
    }
    ~ShadowKeeper() override
    {
        for (const QPointer<QWidget>& w : std::as_const(m_watched))
            if (w) w->removeEventFilter(this);
        delete m_shadow.data();
    }
    static ShadowKeeper* of(const QWidget* surface)
    {
        return surface ? static_cast<ShadowKeeper*>(surface->property(property).value<QObject*>()) : nullptr;
    }
    // The shape in the surface's coordinates, and the opacity of the
    // painter it was drawn with.
    void setShape(const QPainterPath& shape, double opacity)
    {
        m_shape = shape;
        m_opacity = opacity;
        if (m_shadow) m_shadow->setShape(shape, opacity * fadeOf(m_surface, m_shadow->parentWidget()));
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The surface's parent, or above it when the parent is a row or a
    // column of the surface's own thickness that holds it whole (a group, a
    // row of a header), which would cut the shadow square at the surface's
    // edge: the first ancestor that is not, or that fades what it holds
    // through an effect, or the window. And the child of that ancestor that
    // holds the surface.
    std::pair<QWidget*, QWidget*> place() const
    {
        QWidget* branch = m_surface;
        QWidget* host = m_surface->parentWidget();
        const auto tight = [&](const QWidget* in) {
            const QRect box(m_surface->mapTo(in, QPoint(0, 0)), m_surface->size());
            return in->rect().contains(box) &&
                   (in->height() <= m_surface->height() + 2 || in->width() <= m_surface->width() + 2);
        };
        while (!host->isWindow() && host->parentWidget() && !host->graphicsEffect() && tight(host)) {
            branch = host;
            host = host->parentWidget();
        }
        return {host, branch};
    }
    void watch(QWidget* host)
    {
        QList<QPointer<QWidget>> chain;
        for (QWidget* w = m_surface->parentWidget(); w; w = w == host ? nullptr : w->parentWidget()) chain.append(w);
        for (const QPointer<QWidget>& w : std::as_const(m_watched))
            if (w && !chain.contains(w)) w->removeEventFilter(this);
        for (const QPointer<QWidget>& w : std::as_const(chain))
            if (!m_watched.contains(w)) w->installEventFilter(this);
        m_watched = chain;
    }
    void follow()
    {
        // Making or moving the shadow can restack its new siblings, which
        // comes back here through the ancestors watched.
        if (m_following) return;
        m_following = true;
        const auto done = qScopeGuard([this] { m_following = false; });
        if (m_surface->isWindow() || !m_surface->parentWidget()) {
            // Never a window of its own.
            watch(nullptr);
            if (m_shadow) m_shadow->hide();
            return;
        }
        const auto [host, branch] = place();
        watch(host);
        if (!m_shadow) {
            m_shadow = new OutsideShadow(host);
        } else if (m_shadow->parentWidget() != host) {
            m_shadow->setParent(host);
        }
        const int room = OutsideShadow::room;
        m_shadow->setShape(m_shape, m_opacity * fadeOf(m_surface, host));
        m_shadow->setGeometry(
            QRect(m_surface->mapTo(host, QPoint(0, 0)), m_surface->size()).adjusted(-room, -room, room, room));
        if (branch == m_surface) {
            m_shadow->stackUnder(m_surface);
        } else {
            // Over the box that holds the surface, which would cut it, and
            // under whatever stands over that box.
            QWidget* over = nullptr;
            const QObjectList& siblings = host->children();
            for (qsizetype i = siblings.indexOf(branch) + 1; i < siblings.size() && !over; ++i)
                if (auto* w = qobject_cast<QWidget*>(siblings[i]); w && w != m_shadow && !w->isWindow()) over = w;
            if (over)
                m_shadow->stackUnder(over);
            else
                m_shadow->raise();
        }
        m_shadow->setVisible(m_surface->isVisibleTo(host));
    }

    QWidget* m_surface;
    QPointer<OutsideShadow> m_shadow;
    QList<QPointer<QWidget>> m_watched;
    bool m_following = false;
    QPainterPath m_shape;
    double m_opacity = 1;
};

} // namespace

GlassProbe& GlassProbe::shared()
{
    static GlassProbe* instance = new GlassProbe;
    return *instance;
}

void GlassProbe::setStandIn(bool on)
{
    if (on == m_standIn) return;
    m_standIn = on;
    Q_EMIT standInChanged();
}

bool glassEnvironment(const QWidget* widget, const char* name)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(name);
        if (v.isValid()) return v.toBool();
    }
    return false;
}

void setGlassEnvironment(QWidget* widget, const char* name, bool on)
{
    widget->setProperty(name, on);
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>()) child->update();
}

bool GlassBackground::standsIn(const QWidget* host)
{
    return glassEnvironment(host, "glassStandIn") || GlassProbe::shared().standIn();
}

namespace {

struct GlassState {
    bool active = false;
    bool standIn = false;
    bool off = false;
};

GlassState glassState(const QWidget* host)
{
    return {host && host->window()->isActiveWindow(), GlassBackground::standsIn(host),
            glassEnvironment(host, "glassOff")};
}

// The layers of the glass that do not depend on what lies behind it: its
// tint and the light along its edge, then the substitutes.
void paintGlassLayers(QPainter& painter, const QPainterPath& shape, const GlassState& state, bool keeper)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!state.off) {
        painter.fillPath(shape, Theme::glassTint());
        const QRectF box = shape.boundingRect();
        QLinearGradient edge(box.topLeft(), box.bottomLeft());
        edge.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.22f));
        edge.setColorAt(0.5, QColor::fromRgbF(1, 1, 1, 0.06f));
        edge.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.10f));
        painter.setClipPath(shape, Qt::IntersectClip);
        painter.strokePath(shape, QPen(QBrush(edge), 2.0));  // half of it falls inside the clip
        painter.setClipping(false);
    }
    if (!state.active) {
        if (!keeper) paintSubstituteShadow(painter, shape);
        const QRectF box = shape.boundingRect();
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, colorFromHex(0x4E4E50));
        g.setColorAt(1, colorFromHex(0x464648));
        painter.fillPath(shape, g);
    } else if (state.standIn) {
        painter.fillPath(shape, QColor(71, 71, 71));
    }
    painter.restore();
}

} // namespace

void GlassBackground::paintKept(QPainter& painter, const QWidget* host, const QPainterPath& shape,
                                const QString& shapeName, const std::optional<QRegion>& within)
{
    // Drawn within the part asked for, through one clip, leaving the
    // painter's clip as it was.
    const auto clipped = [&](auto draw) {
        if (!within) {
            draw();
            return;
        }
        painter.save();
        painter.setClipRegion(*within, Qt::IntersectClip);
        draw();
        painter.restore();
    };
    // Copied only where the picture lands on whole pixels at full opacity:
    // anywhere else it is drawn as it always was.
    const QTransform& transform = painter.transform();
    const bool whole = transform.type() <= QTransform::TxTranslate && transform.dx() == std::round(transform.dx()) &&
                       transform.dy() == std::round(transform.dy());
    if (!host || !whole || painter.opacity() != 1.0 || !painter.device()) {
        clipped([&] { paint(painter, host, shape, false); });
        return;
    }
    const GlassState state = glassState(host);
    ShadowKeeper* keeper = ShadowKeeper::of(host);
    const double ratio = painter.device()->devicePixelRatio();
    const QSize size = host->size();
    QString key = shapeName;
    key += u'|' + QString::number(size.width()) + u'x' + QString::number(size.height()) + u'@' +
           QString::number(ratio) + u'|' + QString::number(int(state.active)) + QString::number(int(state.standIn)) +
           QString::number(int(state.off)) + QString::number(int(keeper != nullptr)) + u'|' +
           QString::number(Theme::glassTint().rgba64(), 16);
    // Kept past the application's end: pictures outliving it are never freed.
    static auto& pictures = *new QCache<QString, QPixmap>(32 * 1024 * 1024);
    QPixmap* picture = pictures.object(key);
    if (!picture) {
        auto made = std::make_unique<QPixmap>((QSizeF(size) * ratio).toSize());
        made->setDevicePixelRatio(ratio);
        made->fill(Qt::transparent);
        {
            QPainter p(made.get());
            paintGlassLayers(p, shape, state, keeper != nullptr);
        }
        const qint64 cost = qint64(made->width()) * made->height() * 4;
        picture = made.get();
        if (!pictures.insert(key, made.release(), int(std::min<qint64>(cost, INT_MAX)))) {
            clipped([&] { paint(painter, host, shape, false); });
            return;
        }
    }
    // Through a clip of many rectangles the raster engine blends the copy a
    // span at a time, handing the rows out to the shared thread pool and
    // waiting for them; through a clip of one rectangle it copies the rows
    // itself. One rectangle at a time gives the same pixels without the
    // handing out, where the rectangles meet on whole pixels of the device:
    // the picture's own scale, whole, and no turn or other scale (a widget
    // drawn through another painter's transform, as QWidget::render does).
    const QTransform device = painter.deviceTransform();
    const bool onPixels = ratio == std::round(ratio) && device.type() <= QTransform::TxScale &&
                          device.m11() == ratio && device.m22() == ratio && device.dx() == std::round(device.dx()) &&
                          device.dy() == std::round(device.dy());
    if (within && within->rectCount() > 1 && !painter.hasClipping() && onPixels) {
        painter.save();
        for (const QRect& part : *within) {
            painter.setClipRect(part);
            painter.drawPixmap(QPointF(0, 0), *picture);
        }
        painter.restore();
    } else if (!within || !within->isEmpty()) {
        clipped([&] { painter.drawPixmap(QPointF(0, 0), *picture); });
    }
    if (keeper) keeper->setShape(painter.transform().map(shape), painter.opacity());
}

void GlassBackground::paint(QPainter& painter, const QWidget* host, const QPainterPath& shape, bool blur)
{
    const GlassState state = glassState(host);
    // 0: what lies behind, blurred.
    if (blur && state.active && !state.standIn) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        BackdropBlur(blurRadius).paint(painter, host, shape);
        painter.restore();
    }
    // 1: the glass, its tint and the light along its edge, and 2: the
    // substitutes. A surface with an outside shadow hands it its shape (in
    // the surface's coordinates) at every paint.
    ShadowKeeper* keeper = ShadowKeeper::of(host);
    paintGlassLayers(painter, shape, state, keeper != nullptr);
    if (keeper) keeper->setShape(painter.transform().map(shape), painter.opacity());
}

void paintBubbleGlass(QPainter& painter, const QWidget* host, const QRectF& rect, double radius)
{
    const QPainterPath shape = Effects::continuousRect(rect, radius);
    GlassBackground::paint(painter, host, shape, true);
    QLinearGradient sheen(rect.topLeft(), rect.bottomLeft());
    sheen.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.054f));
    sheen.setColorAt(0.3, QColor::fromRgbF(1, 1, 1, 0));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape, sheen);
    painter.restore();
}

QPainterPath pressedShape(const std::function<QPainterPath(const QRectF&)>& base, const QRectF& r, double scale)
{
    if (scale == 1.0) return base(r);
    const QSizeF s(r.width() * scale, r.height() * scale);
    return base(QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s));
}

// GlassPill ------------------------------------------------------------------

GlassPill::GlassPill(bool single, bool compact, QWidget* parent)
    : QWidget(parent)
    , m_single(single)
    , m_compact(compact)
{
    setAttribute(Qt::WA_TranslucentBackground);
    menuKeepOff(this);
    new ShadowKeeper(this);
    connect(&GlassProbe::shared(), &GlassProbe::standInChanged, this, qOverload<>(&QWidget::update));
}

void GlassPill::addItem(QWidget* item)
{
    item->setParent(this);
    m_items << item;
    item->show();
    updateGeometry();
    layoutItems();
}

QSize GlassPill::sizeHint() const
{
    double w = 2 * padding();
    int shown = 0;
    for (QWidget* item : m_items) {
        if (item->isHidden()) continue;
        w += item->sizeHint().width();
        ++shown;
    }
    if (shown > 1) w += 2.2 * (shown - 1);
    return QSize(int(std::ceil(w)), int(std::round(pillHeight())));
}

void GlassPill::layoutItems()
{
    double x = padding();
    for (QWidget* item : m_items) {
        if (item->isHidden()) continue;
        const QSize s = item->sizeHint();
        item->setGeometry(int(std::round(x)), int(std::round((height() - s.height()) / 2.0)), s.width(), s.height());
        x += s.width() + 2.2;
    }
}

void GlassPill::resizeEvent(QResizeEvent*)
{
    layoutItems();
}

bool GlassPill::event(QEvent* e)
{
    if (e->type() == QEvent::LayoutRequest) layoutItems();
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) update();
    return QWidget::event(e);
}

void GlassPill::paintEvent(QPaintEvent*)
{
    if (BackdropBlur::capturing()) return;
    QPainter p(this);
    GlassBackground::paintKept(p, this, Effects::capsule(QRectF(rect())), QStringLiteral("capsule"));
}

// GlassButton -----------------------------------------------------------------

GlassButton::GlassButton(bool active, ShapeFn shape, bool glass, QWidget* parent)
    : QAbstractButton(parent)
    , m_active(active)
    , m_shape(std::move(shape))
    , m_glass(glass)
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    m_press = new PressStyle(this);
    m_pump = new AnimationPump(this, [this] { return m_dim.running(); });
    if (m_glass) new ShadowKeeper(this);
    connect(&GlassProbe::shared(), &GlassProbe::standInChanged, this, qOverload<>(&QWidget::update));
}

void GlassButton::setActive(bool active)
{
    if (active == m_active) return;
    // A button just used to switch something off keeps quiet until the
    // pointer leaves it.
    if (m_active && !active && m_hover) m_quiet = true;
    m_active = active;
    if (isCheckable()) setChecked(active);
    update();
}

void GlassButton::setDesignSize(QSizeF size)
{
    m_size = size;
    setFixedSize(QSize(int(std::round(size.width())), int(std::round(size.height()))));
    updateGeometry();
}

QSize GlassButton::sizeHint() const
{
    return QSize(int(std::round(m_size.width())), int(std::round(m_size.height())));
}

QColor GlassButton::fill() const
{
    if (m_active || isDown()) return Theme::glassLineStrong();
    if (m_hover && !m_quiet) return Theme::glassLine();
    return Qt::transparent;
}

void GlassButton::enterEvent(QEnterEvent* e)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void GlassButton::leaveEvent(QEvent* e)
{
    m_hover = false;
    m_quiet = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void GlassButton::mousePressEvent(QMouseEvent* e)
{
    // A button the pointer presses is in the pointer's hands: no ring, even
    // if it held the keyboard before.
    m_byPointer = true;
    QAbstractButton::mousePressEvent(e);
    update();
}

void GlassButton::mouseReleaseEvent(QMouseEvent* e)
{
    QAbstractButton::mouseReleaseEvent(e);
    update();
}

void GlassButton::keyPressEvent(QKeyEvent* e)
{
    // Return and Enter press the button that has the keyboard, as Space
    // does, once however long the key is held: its repeats reach whatever
    // the press put the keyboard on, and must not press that too.
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (!enter || (e->modifiers() & ~Qt::KeypadModifier)) return QAbstractButton::keyPressEvent(e);
    if (!e->isAutoRepeat()) click();
}

void GlassButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        const double to = isEnabled() ? 1.0 : 0.4;
        if (m_dimSeconds > 0 && isVisible())
            m_dim.set(to, Animation::timed(m_dimSeconds * slowMotion(), curveA()));
        else
            m_dim.jump(to);
        m_pump->poke();
    }
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::ActivationChange) update();
    QAbstractButton::changeEvent(e);
}

void GlassButton::focusInEvent(QFocusEvent* e)
{
    // Back with its window or from a popup, the button keeps the ring it had.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        m_byPointer = e->reason() == Qt::MouseFocusReason;
    update();
    QAbstractButton::focusInEvent(e);
}

void GlassButton::focusOutEvent(QFocusEvent* e)
{
    update();
    QAbstractButton::focusOutEvent(e);
}

bool GlassButton::ringShown() const
{
    return hasFocus() && !m_byPointer && isVisible();
}

bool GlassButton::hitButton(const QPoint& pos) const
{
    return m_shape(QRectF(rect())).contains(QPointF(pos));
}

void GlassButton::paintEvent(QPaintEvent*)
{
    if (BackdropBlur::capturing()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    const double s = m_press->scale();
    // A disabled step button (zoom out at the smallest level) is dimmed.
    const double resting = isEnabled() ? 1.0 : 0.4;
    if (!m_dim.running() && m_dim.target() != resting) m_dim.jump(resting);
    p.setOpacity(m_dimSeconds > 0 ? m_dim.value() : resting);
    if (m_glass) GlassBackground::paint(p, this, pressedShape(m_shape, r, s), false);
    m_press->apply(p);
    const QColor f = fill();
    if (f.alpha() > 0 && bodyShown()) p.fillPath(m_shape(r), f);
    if (m_label) m_label(p, r);
    if (ringShown()) {
        p.setOpacity(1);
        p.strokePath(m_shape(r.adjusted(2, 2, -2, -2)), QPen(m_ring, 2));
    }
}

// GlassIconButton / GlassCircle ---------------------------------------------

GlassIconButton::GlassIconButton(const QString& symbol, const QString& label, double width, double height,
                                 double iconSize, bool active, const std::optional<QString>& tip,
                                 TooltipSide tipSide, std::function<void()> action, QWidget* parent)
    : GlassButton(active, [](const QRectF& r) { return Effects::capsule(r); }, false, parent)
    , m_symbol(symbol)
{
    setDesignSize(QSizeF(width * 1.1, height * 1.1));
    setAccessibleName(label);
    // Most icon buttons act and never switch: a checkable button would read
    // as a check box to every one of them, and one drawn active only while
    // its menu is open has no state of its own to tell: a plain button.
    Accessibility::makePressable(this, QAccessible::Button, [this] {
        click();
        return true;
    });
    setLabelPainter([this, iconSize](QPainter& p, const QRectF& r) {
        Symbols::draw(p, r, m_symbol, Theme::glassInk(), iconSize * 1.1);
    });
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    tooltip(this, label, tip, tipSide);
}

void GlassIconButton::setSymbol(const QString& symbol, const QString& label)
{
    if (m_symbol == symbol && accessibleName() == label) return;
    m_symbol = symbol;
    setAccessibleName(label);
    if (auto* tip = findChild<TooltipAttachment*>(QString(), Qt::FindDirectChildrenOnly)) tip->setLabel(label);
    update();
}

GlassTextButton::GlassTextButton(const QString& title, const std::optional<QString>& symbol, bool disabled,
                                 bool active, std::function<void()> action, QWidget* parent)
    : GlassButton(active, [](const QRectF& r) { return Effects::capsule(r); }, false, parent)
    , m_title(title)
    , m_symbol(symbol)
{
    setDesignSize(QSizeF(labelWidth(symbol, title), 35.2));
    setAccessibleName(title);
    setEnabled(!disabled);
    setLabelPainter([this](QPainter& p, const QRectF& r) { paintLabel(p, r, m_symbol, m_title); });
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

void GlassTextButton::setToggles(bool toggles)
{
    setCheckable(toggles);
    if (toggles) setChecked(active());
}

void GlassTextButton::setTitle(const QString& title)
{
    if (title == m_title) return;
    m_title = title;
    setAccessibleName(title);
    setDesignSize(QSizeF(labelWidth(m_symbol, title), 35.2));
    update();
}

double GlassTextButton::labelWidth(const std::optional<QString>& symbol, const QString& title)
{
    const double icon = symbol ? 18.7 + 6.6 : 0;
    return std::ceil(QFontMetricsF(interFont(14.3, 500)).horizontalAdvance(title)) + icon + 2 * 11;
}

void GlassTextButton::paintLabel(QPainter& p, const QRectF& r, const std::optional<QString>& symbol,
                                 const QString& title)
{
    double x = r.left() + 11;
    if (symbol) {
        const double frame = 18.7;
        Symbols::draw(p, QRectF(x, r.center().y() - frame / 2, frame, frame), *symbol, Theme::glassInk(), 13.42);
        x += frame + 6.6;
    }
    p.setFont(interFont(14.3, 500));
    p.setPen(Theme::glassInk());
    p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
}

GlassCircle::GlassCircle(const QString& symbol, const QString& label, double iconSize, bool active,
                         const std::optional<QString>& shortcut, std::function<void()> action, QWidget* parent)
    : GlassButton(active,
                  [](const QRectF& r) {
                      QPainterPath p;
                      p.addEllipse(r);
                      return p;
                  },
                  true, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setDesignSize(QSizeF(44, 44));
    setAccessibleName(label);
    setLabelPainter([symbol, iconSize](QPainter& p, const QRectF& r) {
        Symbols::draw(p, r, symbol, Theme::glassInk(), iconSize * 1.1);
    });
    if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    tooltip(this, label, shortcut, TooltipSide::bottom);
}

} // namespace corbelia
