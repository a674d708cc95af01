/*
 * Keeps a page's marks in one picture per layer and lays these over each other when the widget
 * paints. cover chooses the part of the page the pictures hold, with its density and scale, and
 * invalidate notes what is out of date in each. paintEvent then has paintLayer bring the pictures
 * up to date before it puts them together. A picture remembers the frame it was painted for, so
 * after a zoom it can be shown stretched until settle has it painted again.
 */
#include "sketch/SketchPageView.h"

#include "sketch/NoteField.h"
#include "sketch/StrokeRenderer.h"

#include "platform/Log.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <utility>

namespace corbelia {

namespace {

// A name that is no known pen counts as plain ink.
bool multiplies(const QString& pen)
{
    const std::optional<Ink::PenID> id = Ink::penID(pen);
    return id && Ink::pen(*id).multiply;
}

// The pixels of a picture of `density` that show `area` (points).
QRect pixelsOf(const QRect& area, double density)
{
    // The start rounds down and the size up: at density 1.5 an x of 11 and a width of 101 give 16
    // and 152.
    const int x = int(std::floor(area.x() * density)), y = int(std::floor(area.y() * density));
    return QRect(x, y, int(std::ceil(area.width() * density)), int(std::ceil(area.height() * density)));
}

const char* layerName(SketchPageView::Layer layer)
{
    switch (layer) {
    case SketchPageView::Layer::live: return "live";
    case SketchPageView::Layer::glow: return "glow";
    default: return "ink";
    }
}

} // namespace

SketchPageView::~SketchPageView()
{
    if (m_host) m_host->removeEventFilter(this);
    // The note field, a child, ends its note as it goes with the widget's
    // children: what that changes must no longer reach this half-gone view.
    if (m_sketch) disconnect(m_sketch, nullptr, this, nullptr);
    // Both connections are cut before the gesture is committed below, so signals sent meanwhile do
    // not come back here.
    if (m_noteField) disconnect(m_noteField, nullptr, this, nullptr);
    // A page that goes under the pen (scrolled away, or the document read
    // afresh) keeps the stroke drawn so far. Its words are not asked for:
    // the host may itself be going.
    if (m_gesture) commitGesture(false);
}

// Takes page units to view points, the page turned as shown. `scale` is a parameter because
// pictures are painted at the scale they were framed at, which may lag behind the view's; at scale
// 2 a shown point (10, 20) lands at (20, 40).
QTransform SketchPageView::pageTransform(double scale) const
{
    return TextLines::displayToPage(m_pageSize, m_turns).inverted() * QTransform::fromScale(scale, scale);
}

// From the view's present points to those of the pictures' frame. Framed at scale 1 and now shown
// at 2, a rectangle at x 100 and 40 wide becomes x 50 and 20 wide. A scale that is not positive
// leaves it as it is.
QRectF SketchPageView::toCover(const QRectF& rect) const
{
    const double now = drawingScale();
    if (!(m_coverScale > 0) || !(now > 0) || m_coverScale == now) return rect;
    const double k = m_coverScale / now;
    return QRectF(rect.topLeft() * k, rect.size() * k);
}

// The way back from toCover, but for a given scale, since a single picture may still be of an
// older frame than m_coverScale.
QRectF SketchPageView::fromCover(const QRectF& rect, double scale) const
{
    const double now = drawingScale();
    if (!(scale > 0) || !(now > 0) || scale == now) return rect;
    const double k = now / scale;
    return QRectF(rect.topLeft() * k, rect.size() * k);
}

// The reverse of pageTransform at the drawing scale: the scale is taken off first, then the turn.
// The lower bound keeps a scale of 0 from dividing by zero.
QPointF SketchPageView::pagePoint(const QPointF& at) const
{
    return TextLines::displayToPage(m_pageSize, m_turns).map(at / std::max(drawingScale(), 0.0001));
}

// Keeps the sketch's order, which matters because an eraser clears only strokes that come before
// it.
QList<SketchStroke> SketchPageView::pageStrokes() const
{
    QList<SketchStroke> out;
    if (!m_sketch) return out;
    for (const SketchStroke& stroke : m_sketch->strokes())
        if (stroke.onPage() == m_page) out.append(stroke);
    return out;
}

void SketchPageView::followScale()
{
    const double scale = drawingScale();
    if (scale == m_scaleSeen) return;
    m_scaleSeen = scale;
    // A zoom step stretches what is painted; the pictures are painted
    // afresh once the steps stop.
    const bool painted = std::any_of(m_layers.cbegin(), m_layers.cend(),
                                     [](const LayerPicture& picture) { return !picture.contents.isNull(); });
    if (painted && isVisible()) {
        settle(false);
        update();
        return;
    }
    // With nothing painted to stretch, or nobody to see it, there is no reason to wait.
    reload();
}

void SketchPageView::reload()
{
    // The strokes may have changed, which still() would not notice.
    m_stills.clear();
    cover(false);
    // The saved layers are left out: they are asked for again only when cover takes a new frame.
    invalidate({Layer::glow, Layer::ink, Layer::live});
    update();
}

void SketchPageView::settle(bool now)
{
    if (now) {
        // Stopped before cover runs, because cover keeps the old pictures while this timer is
        // active.
        if (m_settle) m_settle->stop();
        cover(false);
        update();
        return;
    }
    if (!m_settle) {
        m_settle = new QTimer(this);
        m_settle->setSingleShot(true);
        m_settle->setInterval(120);
        connect(m_settle, &QTimer::timeout, this, [this] { settle(true); });
    }
    // Starting a running timer sets it back to its full 120 ms, so a row of zoom steps ends in one
    // repaint after the last.
    m_settle->start();
}

QRect SketchPageView::visibleArea() const
{
    return visibleRegion().boundingRect() & rect();
}

// Frames the pictures anew when the part in sight, the density or the scale calls for it. `shown`
// adds a part that must be covered although the window does not show it; `force` skips the checks
// that would keep the present frame.
void SketchPageView::cover(bool force, const QRect& shown)
{
    double base = 2.0;
    if (window() && window()->windowHandle()) base = window()->windowHandle()->devicePixelRatio();
    else if (const QScreen* screen = QGuiApplication::primaryScreen()) base = screen->devicePixelRatio();
    const QRect visible = visibleArea() | (shown & rect());
    if (visible.isEmpty()) return;
    const double scale = drawingScale();
    // Picture pixels for one view point. A screen ratio of 2, a magnification of 3 and a drawing
    // scale of 1.5 give 4.
    const double target = base * std::max(magnification() / std::max(scale, 0.0001), 0.01);
    const bool inside = coversInView(visible);
    if (!force) {
        if (target == m_density && scale == m_coverScale && inside) return;
        // The old pictures stay, stretched to the zoom, through a pinch and
        // until the zoom settles.
        if (inside && (m_pinching || (m_settle && m_settle->isActive()))) return;
    }
    // A quarter of the longer side is added all round, so short scrolls stay inside the frame: 800
    // by 600 in sight gets 200 more on each side, as far as the view reaches.
    const int margin = int(std::ceil(0.25 * std::max(visible.width(), visible.height())));
    const QRect area = visible.adjusted(-margin, -margin, margin, margin) & rect();
    if (!force && area == m_covered && target == m_density && scale == m_coverScale) return;
    m_covered = area;
    m_density = target;
    m_coverScale = scale;
    // The whole view's size at this frame, from which the pixel size asked of savedMarks is worked
    // out.
    m_coverSize = size();
    // The fields above come first, as invalidate compares the pictures with them.
    invalidate({Layer::savedGlow, Layer::savedInk, Layer::glow, Layer::ink, Layer::live});
}

bool SketchPageView::coversInView(const QRect& area) const
{
    if (m_covered.isEmpty()) return false;
    if (m_coverScale == drawingScale()) return m_covered.contains(area);
    // A zoom rounds the view's size to whole points, the page's shape not.
    return fromCover(QRectF(m_covered), m_coverScale).adjusted(-1, -1, 1, 1).contains(QRectF(area));
}

// Gives each layer named one of three outcomes: a picture whose marks are still coming stays, one
// with nothing to show is dropped, and the others get a pending region for paintLayer. Without
// `rect` the whole frame is pending.
void SketchPageView::invalidate(std::initializer_list<Layer> layers, const std::optional<QRectF>& rect)
{
    // What each picture has to show.
    std::array<bool, layerCount> shows{};
    for (const SketchStroke& stroke : pageStrokes()) {
        // An eraser paints nothing, so a layer is not kept for it alone.
        if (stroke.erases()) continue;
        shows[int(multiplies(stroke.pen) ? Layer::glow : Layer::ink)] = true;
        if (shows[int(Layer::glow)] && shows[int(Layer::ink)]) break;
    }
    // The stroke in hand is not among the sketch's strokes yet, so its layer is counted here.
    if (m_gesture && m_sketch && m_sketch->kit().tool.pen) {
        if (Ink::pen(*m_sketch->kit().tool.pen).multiply) shows[int(Layer::glow)] = true;
        else shows[int(Layer::live)] = true;
    }
    const bool savedAsked = std::any_of(layers.begin(), layers.end(),
                                        [](Layer layer) { return layer == Layer::savedGlow || layer == Layer::savedInk; });
    // The saved marks still being drawn elsewhere: their pictures stay as
    // they are until the marks come.
    std::array<bool, layerCount> coming{};
    if (savedAsked && savedMarks && !m_covered.isEmpty()) {
        // Asked as the paint will ask, so the picture is drawn once.
        const QSize pixels = (QSizeF(m_coverSize) * m_density).toSize();
        const QRect part = pixelsOf(m_covered, m_density);
        for (const Layer layer : {Layer::savedGlow, Layer::savedInk}) {
            // No value means the marks are still being drawn; a null image means there are none.
            const std::optional<QImage> marks = savedMarks(layer == Layer::savedGlow, pixels, part);
            coming[int(layer)] = !marks;
            shows[int(layer)] = marks && !marks->isNull();
        }
    }
    for (const Layer layer : layers) {
        LayerPicture& picture = m_layers[int(layer)];
        if (coming[int(layer)]) {
            // With nothing pending paintLayer leaves the picture alone; savedMarksDrawn asks for
            // it again.
            picture.pending = QRegion();
            continue;
        }
        if (!shows[int(layer)]) {
            // Nothing to show: the picture goes rather than being painted empty.
            picture.pending = QRegion();
            if (!picture.contents.isNull()) {
                picture.contents = QImage();
                update(fromCover(QRectF(picture.frame), picture.scale).toAlignedRect());
            }
            continue;
        }
        // Nothing is framed yet; cover invalidates all the layers once something is.
        if (m_covered.isEmpty()) continue;
        // A part can be repainted only in a picture of the present frame. One of an older frame
        // has to be painted whole.
        const bool current = !picture.contents.isNull() && picture.frame == m_covered &&
                             picture.density == m_density && picture.scale == m_coverScale;
        if (rect && current) {
            const QRect part = toCover(*rect).toAlignedRect() & m_covered;
            if (part.isEmpty()) continue;
            // Added to what is already waiting, as several samples may come before the next paint.
            picture.pending += part;
            update(fromCover(QRectF(part), m_coverScale).toAlignedRect());
        } else {
            picture.pending = m_covered;
            update(fromCover(QRectF(m_covered), m_coverScale).toAlignedRect());
        }
    }
}

void SketchPageView::savedMarksDrawn()
{
    // Has savedMarks asked again for both layers, now that it may have an answer.
    invalidate({Layer::savedGlow, Layer::savedInk});
}

void SketchPageView::invalidateLive(const std::optional<QRectF>& rect)
{
    if (!m_sketch) return;
    const SketchKit& kit = m_sketch->kit();
    // An eraser clears plain ink and highlights alike, while a pen touches just the one layer it
    // draws in.
    if (!kit.tool.pen) return invalidate({Layer::ink, Layer::glow}, rect);
    invalidate({Ink::pen(*kit.tool.pen).multiply ? Layer::glow : Layer::live}, rect);
}

// The layer's finished strokes without the one in hand, so that each new sample draws one stroke
// instead of all. The pointer leads into m_stills and holds only until that changes. Null when the
// picture cannot be made; glow and ink then draw all their strokes.
const QImage* SketchPageView::still(Layer layer, const QList<SketchStroke>& strokes)
{
    const auto found = m_stills.constFind(int(layer));
    // The strokes are not compared, so whoever changes them has to clear m_stills.
    if (found != m_stills.cend() && found->frame == m_covered && found->density == m_density &&
        found->scale == m_coverScale)
        return &found->image;
    m_stills.remove(int(layer));
    const QSize pixels(int(std::ceil(m_density * m_covered.width())), int(std::ceil(m_density * m_covered.height())));
    if (pixels.width() < 1 || pixels.height() < 1) return nullptr;
    Still made{m_covered, m_density, m_coverScale, QImage(pixels, QImage::Format_ARGB32_Premultiplied)};
    if (made.image.isNull()) return nullptr;
    made.image.setDevicePixelRatio(m_density);
    made.image.fill(Qt::transparent);
    {
        // The painter's scope ends before the image is moved into m_stills.
        QPainter painter(&made.image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Page units to frame points, then shifted so that the frame's corner is the picture's
        // origin.
        painter.setWorldTransform(pageTransform(m_coverScale) *
                                  QTransform::fromTranslate(-m_covered.x(), -m_covered.y()));
        StrokeRenderer::drawStrokes(painter, strokes);
    }
    return &m_stills.insert(int(layer), std::move(made))->image;
}

// Brings one picture up to date within its pending region and does nothing when that is empty. The
// region is cleared, its old content wiped, and the layer's strokes drawn again through the clip.
void SketchPageView::paintLayer(Layer layer)
{
    LayerPicture& picture = m_layers[int(layer)];
    if (picture.pending.isEmpty() || m_covered.isEmpty()) return;
    QElapsedTimer clock;
    clock.start();
    // Only the part covered is drawn, never the whole page at a high zoom.
    const QRect savedPart = pixelsOf(m_covered, m_density);
    std::optional<QImage> marks;
    if ((layer == Layer::savedGlow || layer == Layer::savedInk) && savedMarks) {
        marks = savedMarks(layer == Layer::savedGlow, (QSizeF(m_coverSize) * m_density).toSize(), savedPart);
        // Still being drawn: the picture stays as it is until they come.
        if (!marks) {
            picture.pending = QRegion();
            return;
        }
    }
    const QSize pixels(int(std::ceil(m_density * m_covered.width())), int(std::ceil(m_density * m_covered.height())));
    if (picture.contents.isNull() || picture.frame != m_covered || picture.density != m_density ||
        picture.scale != m_coverScale) {
        picture.contents = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // The pending region is kept, so the next paint tries again.
        if (picture.contents.isNull()) return;
        picture.contents.setDevicePixelRatio(m_density);
        picture.contents.fill(Qt::transparent);
        picture.frame = m_covered;
        picture.density = m_density;
        picture.scale = m_coverScale;
        // The new picture is empty, so a smaller pending part would leave the rest of it blank.
        picture.pending = m_covered;
    }
    const QRegion region = picture.pending & m_covered;
    picture.pending = QRegion();
    picture.lastPainted = region.boundingRect();
    // The pictures are painted at the zoom they were framed at.
    const QTransform toLayer = QTransform::fromTranslate(-m_covered.x(), -m_covered.y());
    const QTransform pageToLayer = pageTransform(m_coverScale) * toLayer;
    QPainter painter(&picture.contents);
    // The fill below takes the region's bounding rectangle; the clip keeps it and the strokes off
    // pixels that were not asked for.
    painter.setClipRegion(region.translated(-m_covered.topLeft()));
    // Source replaces pixels. Under SourceOver a transparent fill would change nothing, and the
    // old strokes would stay beneath the new.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(region.boundingRect().translated(-m_covered.topLeft()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const auto [inkStrokes, glowStrokes] = StrokeRenderer::splitLayers(pageStrokes());
    const std::optional<SketchStroke> live = liveStroke();
    const auto drawStill = [&](const QImage& image) {
        painter.save();
        painter.setWorldTransform(toLayer);
        painter.drawImage(QRectF(m_covered), image);
        painter.restore();
    };
    switch (layer) {
    case Layer::savedGlow:
    case Layer::savedInk:
        if (marks && !marks->isNull()) {
            painter.setWorldTransform(toLayer);
            // Placed by its own pixel corner, not the frame's. For a frame at x 11 and density 1.5
            // the part starts at pixel 16, which is 10.67 points; drawn at 11 it would sit a third
            // of a point off.
            painter.drawImage(QRectF(QPointF(savedPart.topLeft()) / m_density, QSizeF(marks->size()) / m_density),
                              *marks);
        }
        break;
    case Layer::live:
        painter.setWorldTransform(pageToLayer);
        // A plain pen's stroke has this layer to itself, so a new sample leaves the finished ink
        // untouched.
        if (live && !live->erases() && !multiplies(live->pen)) StrokeRenderer::drawStroke(painter, *live, m_liveInk.get());
        break;
    case Layer::glow: {
        painter.setWorldTransform(pageToLayer);
        const bool extra = live && (live->erases() || multiplies(live->pen));
        // An eraser over a layer without strokes has nothing to clear.
        if (glowStrokes.isEmpty() && (!extra || live->erases())) break;
        if (!extra) {
            StrokeRenderer::drawStrokes(painter, glowStrokes);
        } else if (const QImage* kept = still(layer, glowStrokes)) {
            drawStill(*kept);
            StrokeRenderer::drawLiveOver(painter, *live, m_liveInk.get());
        } else {
            // Without a kept picture all the strokes are drawn again, the one in hand last.
            StrokeRenderer::drawStrokes(painter, glowStrokes, &*live, m_liveInk.get());
        }
        break;
    }
    case Layer::ink: {
        painter.setWorldTransform(pageToLayer);
        // Only an eraser in hand alters this layer; a pen's stroke shows in the live or glow layer
        // until it is finished.
        const QImage* kept = live && live->erases() ? still(layer, inkStrokes) : nullptr;
        if (kept) {
            drawStill(*kept);
            StrokeRenderer::drawLiveOver(painter, *live, nullptr);
        } else {
            StrokeRenderer::drawStrokes(painter, inkStrokes, live && live->erases() ? &*live : nullptr);
        }
        break;
    }
    }
    painter.end();
    // How long each paint takes, for measuring the feel of drawing.
    if (qgetenv("CORBELIA_INKTIME") == "1")
        log(QStringLiteral("INKPAINT %1 %2 ms strokes %3 pts %4")
                .arg(QLatin1String(layerName(layer)))
                .arg(clock.elapsed())
                .arg(pageStrokes().size())
                .arg(m_gesture ? m_gesture->points.size() : 0));
}

bool SketchPageView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) watchHost();
    // A pinch that starts over the view goes on to the host, which zooms.
    if (event->type() == QEvent::NativeGesture) notePinch(event);
    return QWidget::event(event);
}

// Moves the event filter along when the view gets another parent, so that pinches over the host
// are noticed too.
void SketchPageView::watchHost()
{
    if (m_host == parentWidget()) return;
    if (m_host) m_host->removeEventFilter(this);
    m_host = parentWidget();
    if (m_host) m_host->installEventFilter(this);
}

bool SketchPageView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::NativeGesture) notePinch(event);
    // The event is only looked at, not taken, so the host still handles it.
    return QWidget::eventFilter(watched, event);
}

// The same event may come through both event() and the host's filter. That does no harm: a second
// end finds m_pinching already cleared.
void SketchPageView::notePinch(const QEvent* event)
{
    switch (static_cast<const QNativeGestureEvent*>(event)->gestureType()) {
    case Qt::ZoomNativeGesture:
        m_pinching = true;
        break;
    case Qt::EndNativeGesture:
        // The fingers are off: the pictures are painted for the zoom at once.
        if (!std::exchange(m_pinching, false)) break;
        // m_pinching has to be cleared by now, or cover would keep the stretched pictures.
        settle(true);
        break;
    default:
        break;
    }
}

void SketchPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followScale();
    // Comes after followScale, whose timer makes cover keep pictures that still reach across the
    // part in sight.
    cover(false);
}

void SketchPageView::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Scrolling moves the page: the pictures follow what is in sight.
    cover(false);
}

void SketchPageView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // While hidden nothing is in sight and cover returns early, so the frame is taken afresh.
    cover(true);
}

void SketchPageView::paintEvent(QPaintEvent* event)
{
    // Painted into a picture of its own (a grab), the part asked for is in
    // sight even where the window shows none of it.
    if (!coversInView(event->rect())) cover(false, event->rect());
    // The pictures are finished before the widget's own painter opens; a layer with nothing
    // pending returns at once.
    for (int i = 0; i < layerCount; ++i) paintLayer(Layer(i));
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const auto lay = [&](Layer layer) {
        const LayerPicture& picture = m_layers[int(layer)];
        if (picture.contents.isNull()) return;
        // Highlights multiply with the page instead of covering it.
        const bool glows = layer == Layer::savedGlow || layer == Layer::glow;
        if (glows) painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        // A picture of an older zoom is stretched to its place at the present one.
        painter.drawImage(fromCover(QRectF(picture.frame), picture.scale), picture.contents);
        if (glows) painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    // The page's picture is drawn without the stamps this program wrote, so
    // they lie over it rather than vanishing while it is held.
    if (!m_cover.isNull()) {
        painter.setOpacity(m_coverOpacity);
        painter.drawImage(QRectF(rect()), m_cover);
        painter.setOpacity(1);
    }
    // Saved marks lie beneath new ones, and the stroke in hand on top.
    lay(Layer::savedGlow);
    lay(Layer::savedInk);
    lay(Layer::glow);
    lay(Layer::ink);
    lay(Layer::live);
    if (m_sketch && m_pageSize.width() > 0) {
        // The note being typed shows in its field.
        const std::optional<QString> typing = m_noteField ? m_sketch->editingNote() : std::nullopt;
        // noteRoom wants the unturned page: one shown as 800 by 600 after a quarter turn is 600 by
        // 800.
        const QSizeF own = m_turns % 2 ? m_pageSize.transposed() : m_pageSize;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setWorldTransform(pageTransform());
        // With no field open `typing` is empty and equals no id, so no note is held back.
        for (const SketchNote& note : m_sketch->notes())
            if (note.page == m_page && !note.isBlank() && note.id != typing)
                drawNote(painter, note, m_turns, noteRoom(note, own, m_turns));
        painter.restore();
    }
    if (m_ringOpacity > 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_ringOpacity);
        // 3.3 points wide on screen at any zoom, inside the page's edge.
        painter.setPen(QPen(QColor::fromRgbF(1.0, 0.8, 0.0, 0.75), 3.3));
        painter.setBrush(Qt::NoBrush);
        // Half of 3.3 on each side, so the line's outer edge meets the view's edge and none of it
        // is cut off.
        painter.drawRect(QRectF(rect()).adjusted(1.65, 1.65, -1.65, -1.65));
    }
}

} // namespace corbelia
