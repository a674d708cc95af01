#include "canvas/view/ScreenPicture.h"

#include "canvas/view/CardLayer.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/view/DotGrid.h"
#include "media/PaintBands.h"
#include "canvas/view/ScreenPictureTarget.h"
#include "canvas/cards/TextPictures.h"
#include "platform/MainThread.h"

#include <QPaintDevice>
#include <QPainter>
#include <QSet>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace corbelia {

namespace {

quint64 looks = 0;
bool inBands = true;
QList<double> cutsAt; // shares of the height; none: learnt

// The fewest rows of a band in device pixels. A card that spans several
// bands has its face drawn in each, so the bands are as few as the threads
// that draw them: one each. Smaller bands balanced the threads no better
// and cost more in all; a picture drawn whole has its bands cut where each
// takes about as long instead.
constexpr int leastBandRows = 64;

// Below this many pixels a copy is done on the main thread: handing it to
// the helpers would cost more than it saves.
constexpr qsizetype leastSharedCopy = 256 * 1024;

// The picture of `size` in `count` bands of rows of equal height, and band `k` of them.
int bandCount(QSize size)
{
    return std::clamp((size.height() + leastBandRows - 1) / leastBandRows, 1, PaintBands::threads());
}
QRect bandRows(QSize size, int count, int k)
{
    const int rows = (size.height() + count - 1) / count;
    return QRect(0, k * rows, size.width(), std::max(0, std::min(rows, size.height() - k * rows)));
}

// The default pen, brush and font are shared by every painter of the
// process: each save() copies them (and restore() lets go of the copies),
// counting their shared data up and down, and the bands' threads would
// fight over those counts. A band's painter takes the same values as data
// of its own instead.
//
// The painter keeps the font its device gives as well as its font, and
// takes it from the application's font unless the device's dots per inch
// differ from the font's: `image` is begun at other dots per inch (making
// that font the painter's own) and then set back to `dpmY` dots per metre,
// before anything lays out text.
void beginOwnPainter(QPainter& p, QImage& image, int dpmY)
{
    image.setDotsPerMeterY(dpmY + 100); // about 2.5 dots per inch more
    p.begin(&image);
    image.setDotsPerMeterY(dpmY);
    QFont font = p.font();
    font.setStyleStrategy(font.styleStrategy()); // its own data, of the same value
    p.setFont(font);                             // at the device's dots per inch again
}

// The painter's engine keeps the last pen and brush it drew with, the
// shared defaults until it first draws: a draw with the band's own pen and
// no brush, outside the picture and the clip, makes them the band's.
void ownPenAndBrush(QPainter& p)
{
    // A pen equal to the painter's is not taken: another first.
    p.setPen(QPen(Qt::white));
    p.setPen(QPen(Qt::black));
    QBrush none(Qt::black);
    none.setStyle(Qt::NoBrush);
    p.setBrush(none);
    p.drawRect(QRect(-64, -64, 1, 1)); // touches no pixel
}

// The time this thread has run, in seconds.
double threadSeconds()
{
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return -1;
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

bool whole(double v)
{
    return std::abs(v - std::round(v)) < 1e-9;
}

// Where a scene has more than this share of the screen to draw again, it is
// drawn whole: one pass costs less than sorting out the parts.
constexpr double mostOfTheScreen = 0.5;

QTransform toScreen(const ScreenPicture::Scene& scene)
{
    const double k = scene.camera.scale();
    QTransform t;
    t.translate(scene.camera.originX(scene.view.width()), scene.camera.originY(scene.view.height()));
    t.scale(k, k);
    return t;
}

// Moves the image's pixels by `by`, leaving what they leave bare as it was.
void movePixels(QImage& image, QPoint by)
{
    const int w = image.width(), h = image.height();
    const int width = w - std::abs(by.x());
    if (width <= 0 || std::abs(by.y()) >= h) return;
    const int fromX = std::max(0, -by.x()), toX = std::max(0, by.x());
    const size_t bytes = size_t(width) * 4;
    const auto row = [&](int y) {
        std::memmove(image.scanLine(y + by.y()) + toX * 4, image.constScanLine(y) + fromX * 4, bytes);
    };
    // Rows taken in the order that reads each before it is written over.
    if (by.y() > 0)
        for (int y = h - 1 - by.y(); y >= 0; --y) row(y);
    else
        for (int y = -by.y(); y < h; ++y) row(y);
}

// Writes `rows` of `to` as movePixels() leaves them in `from`: the pixels
// moved by `by`, those it leaves bare as they were. `to` is another picture
// of the same size and format, so that rows apart can be written at once.
void moveRows(const QImage& from, uchar* to, QPoint by, const QRect& rows)
{
    const int w = from.width(), h = from.height();
    const qsizetype line = from.bytesPerLine();
    const int width = w - std::abs(by.x());
    const int fromX = std::max(0, -by.x()), toX = std::max(0, by.x());
    for (int y = rows.top(); y <= rows.bottom(); ++y) {
        const uchar* const same = from.constScanLine(y);
        uchar* const row = to + y * line;
        const int source = y - by.y();
        if (width <= 0 || source < 0 || source >= h || std::abs(by.y()) >= h) {
            std::memcpy(row, same, size_t(w) * 4);
            continue;
        }
        std::memcpy(row + toX * 4, from.constScanLine(source) + fromX * 4, size_t(width) * 4);
        // The columns left bare: on the left for a move right, else on the right.
        if (by.x() > 0) std::memcpy(row, same, size_t(by.x()) * 4);
        if (by.x() < 0) std::memcpy(row + width * 4, same + width * 4, size_t(-by.x()) * 4);
    }
}

} // namespace

void ScreenPicture::lookChanged()
{
    CORBELIA_ASSERT_MAIN();
    ++looks;
}

void ScreenPicture::setDrawsInBands(bool on)
{
    CORBELIA_ASSERT_MAIN();
    inBands = on;
}

bool ScreenPicture::drawsInBands()
{
    return inBands;
}

void ScreenPicture::cutBandsAt(const QList<double>& shares)
{
    CORBELIA_ASSERT_MAIN();
    cutsAt = shares;
}

quint64 ScreenPicture::revision()
{
    // Each count only grows, so their sum changes whenever any does.
    return looks + TextPictures::shared().changes() + quint64(DotFieldPictures::made());
}

std::optional<QPoint> ScreenPicture::cameraMove(const Scene& was, const Scene& now, double scale)
{
    if (was.camera == now.camera) return QPoint();
    if (was.camera.zoom != now.camera.zoom || was.view != now.view) return std::nullopt;
    const QTransform a = toScreen(was), b = toScreen(now);
    const double dx = (b.dx() - a.dx()) * scale, dy = (b.dy() - a.dy()) * scale;
    if (!whole(dx) || !whole(dy)) return std::nullopt;
    const QPoint by(qRound(dx), qRound(dy));
    // The paper under the cards must be the kept paper moved as well.
    if (now.dots &&
        !DotFieldPictures::movesBy(DotGridLayout::make(was.camera, was.view), DotGridLayout::make(now.camera, now.view),
                                   QTransform::fromScale(scale, scale), scale, by))
        return std::nullopt;
    return by;
}

QList<std::pair<int, int>> ScreenPicture::turnedRows(const Scene& now, double scale)
{
    // A fan turns its members; a link's face turns the spokes of the
    // spinner it shows while its website loads. The rows a few pixels
    // either side of them too: a cut that near changes their edge rows.
    constexpr int near = 8;
    QList<std::pair<int, int>> rows;
    const QTransform t = toScreen(now);
    for (qsizetype i = 0; i < now.slots.size(); ++i) {
        const CardSlot& slot = now.slots[i];
        if (!slot.fan && !(slot.node.kind == NodeKind::link && slot.loading)) continue;
        const QRect points = CardLayer::outerRect(slot, now.centres[i], t);
        rows.append({qFloor(points.top() * scale) - near, qCeil((points.bottom() + 1) * scale) + near});
    }
    return rows;
}

std::optional<ScreenPicture::Change> ScreenPicture::changedParts(const Scene& now, double scale) const
{
    if (!m_scene) return std::nullopt;
    const Scene& was = *m_scene;
    if (was.view != now.view || was.dots != now.dots || was.zoomedOut != now.zoomedOut || was.pending != now.pending ||
        was.titleZoom != now.titleZoom || was.reduceMotion != now.reduceMotion || was.library != now.library ||
        was.accent != now.accent)
        return std::nullopt;
    const std::optional<QPoint> by = cameraMove(was, now, scale);
    if (!by) return std::nullopt;
    const QTransform t = toScreen(now);
    const QRect screen(QPoint(0, 0), QSize(qCeil(now.view.width() * scale), qCeil(now.view.height() * scale)));
    Change change{*by, {}};
    QList<QRect>& parts = change.parts;
    // In device pixels; parts that meet are joined, so that no pixel is
    // drawn twice.
    const auto addPixels = [&](QRect part) {
        part &= screen;
        if (part.isEmpty()) return;
        for (qsizetype i = 0; i < parts.size();) {
            if (parts[i].intersects(part)) {
                part |= parts[i];
                parts.removeAt(i);
                i = 0;
            } else {
                ++i;
            }
        }
        parts.append(part);
    };
    // Reaching out to every pixel the points touch.
    const auto add = [&](const QRect& points) {
        addPixels(QRectF(points.x() * scale, points.y() * scale, points.width() * scale, points.height() * scale)
                      .toAlignedRect());
    };
    // What the kept picture moved away from: the strips along the edges it
    // left bare, the rows above or below it whole and the columns beside it
    // only along it, so that the two do not meet (and join into all).
    const QRect kept = screen.translated(*by) & screen;
    if (kept.isEmpty()) return std::nullopt;
    if (kept.top() > 0) addPixels(QRect(0, 0, screen.width(), kept.top()));
    if (kept.bottom() < screen.bottom())
        addPixels(QRect(0, kept.bottom() + 1, screen.width(), screen.bottom() - kept.bottom()));
    if (kept.left() > 0) addPixels(QRect(0, kept.top(), kept.left(), kept.height()));
    if (kept.right() < screen.right())
        addPixels(QRect(kept.right() + 1, kept.top(), screen.right() - kept.right(), kept.height()));
    // A card's old place is where the moved picture now shows it: under
    // the new camera. Cards that came or went (a pan's new cards at the
    // edges) are drawn again where they are or were; the others must keep
    // their order, or they are drawn in another order: all again.
    // The screen keeps its lists as they were when nothing in them changed:
    // then no card needs a look.
    const bool same = was.slots.isSharedWith(now.slots) && was.centres.isSharedWith(now.centres);
    bool sameCards = was.slots.size() == now.slots.size();
    for (qsizetype k = 0; !same && sameCards && k < now.slots.size(); ++k)
        sameCards = was.slots[k].key() == now.slots[k].key();
    QSet<QString> wasKeys, nowKeys; // needed only when cards came or went
    if (!sameCards) {
        for (const CardSlot& slot : was.slots) wasKeys.insert(slot.key());
        for (const CardSlot& slot : now.slots) nowKeys.insert(slot.key());
    }
    qsizetype i = 0, j = 0;
    while (i < was.slots.size() || j < now.slots.size()) {
        if (!sameCards && i < was.slots.size() && !nowKeys.contains(was.slots[i].key())) {
            add(CardLayer::outerRect(was.slots[i], was.centres[i], t));
            ++i;
        } else if (!sameCards && j < now.slots.size() && !wasKeys.contains(now.slots[j].key())) {
            add(CardLayer::outerRect(now.slots[j], now.centres[j], t));
            ++j;
        } else if (i < was.slots.size() && j < now.slots.size()) {
            const CardSlot& a = was.slots[i];
            const CardSlot& b = now.slots[j];
            if (!same && a.key() != b.key()) return std::nullopt;
            const bool changed = !same && (was.centres[i] != now.centres[j] || !(a == b));
            if (changed) add(CardLayer::outerRect(a, was.centres[i], t));
            if (changed || CardLayer::timed(b)) add(CardLayer::outerRect(b, now.centres[j], t));
            ++i, ++j;
        } else {
            return std::nullopt; // a key twice: drawn whole, as anything unforeseen
        }
    }
    double area = 0;
    for (const QRect& part : std::as_const(parts)) area += double(part.width()) * part.height();
    if (area > mostOfTheScreen * screen.width() * screen.height()) return std::nullopt;
    return change;
}

void ScreenPicture::redraw(const Draw& draw, const std::optional<QList<QRect>>& parts)
{
    QPainter p(&m_image);
    if (!parts) {
        ++m_wholeDraws;
        draw(p);
        return;
    }
    const TextPictures::LookUpOnly lookUpOnly(TextPictures::shared());
    ++m_partDraws;
    // One pass a part, each under a plain rectangle: the clip the cards
    // already draw under.
    for (const QRect& part : *parts) {
        p.save();
        {
            const DevicePixels pixels(p);
            p.setClipRect(part);
        }
        draw(p);
        p.restore();
    }
}

bool ScreenPicture::redrawInBands(const Draw& draw, const QList<QRect>& parts,
                                  const std::function<void(const QRect&)>& putHere)
{
    // Each band draws the parts that cross its rows, as redraw() does, under
    // its clip as well.
    const BandDraw inRows = [&](QPainter& p, const QRect& rows) {
        for (const QRect& part : parts) {
            const QRect here = part & rows;
            if (here.isEmpty()) continue;
            p.save();
            {
                const DevicePixels pixels(p);
                p.setClipRect(here);
            }
            draw(p);
            p.restore();
        }
    };
    bool drawn = false;
    {
        const TextPictures::LookUpOnly lookUpOnly(TextPictures::shared());
        drawn = drawBands(inRows, putHere, {}, false);
    }
    if (drawn) {
        ++m_partDraws;
        return bool(putHere);
    }
    // The parts drawn again on the main thread cover whatever the bands
    // left of them: each part is drawn whole, over what was there.
    ++m_bandMisses;
    redraw(draw, parts);
    return false;
}

bool ScreenPicture::bandsFit(const Scene& now) const
{
    // The faces' pictures are kept by their size on the device: at a new
    // zoom (or the first frame) every band would miss them.
    if (!m_scene || m_scene->camera.zoom != now.camera.zoom || m_scene->view != now.view) return false;
    // A card drawn turned or scaled would differ by a level along its
    // edges where a band's clip cuts it.
    return std::none_of(now.slots.cbegin(), now.slots.cend(), CardLayer::turnsOrScales);
}

bool ScreenPicture::drawBands(const BandDraw& band, const std::function<void(const QRect&)>& putHere,
                              const std::function<void(const QRect&)>& drawn, bool whole)
{
    const int w = m_image.width(), h = m_image.height();
    // Parts are drawn in bands of equal height.
    BandSplit equal;
    BandSplit& split = whole ? m_split : equal;
    split.fit(h, bandCount(m_image.size()));
    if (whole && !cutsAt.isEmpty()) {
        QList<int> edges;
        for (const double share : std::as_const(cutsAt)) edges.append(qRound(share * h));
        split.cut(edges);
    }
    split.keepOut(m_turned);
    const int count = split.count();
    // Taken once here: bits() on the threads could detach the picture.
    uchar* const bits = m_image.bits();
    const qsizetype line = m_image.bytesPerLine();
    const QImage::Format format = m_image.format();
    const int dpmX = m_image.dotsPerMeterX(), dpmY = m_image.dotsPerMeterY();
    const auto rows = [&](int k) { return split.rows(k, w); };
    // Each band's time on its thread's clock (what the machine took from
    // other work does not count), written by its own thread and read once
    // all are done.
    std::vector<double> times(size_t(count), -1);
    PaintBands::takeMissed();
    bool missed = false;
    PaintBands::run(
        count,
        [&](int k) {
            if (rows(k).isEmpty()) { // two cuts kept out of the same card
                times[size_t(k)] = 0;
                return;
            }
            const double start = threadSeconds();
            {
                // The whole picture's pixels, size and coordinates: the band
                // is the whole draw under a clip.
                QImage all(bits, w, h, line, format);
                all.setDevicePixelRatio(m_scale);
                all.setDotsPerMeterX(dpmX);
                QPainter p;
                beginOwnPainter(p, all, dpmY);
                {
                    const DevicePixels pixels(p);
                    p.setClipRect(rows(k));
                }
                ownPenAndBrush(p);
                const PaintBands::InBand drawing;
                band(p, rows(k));
            }
            // A band that missed is put down too: the picture drawn whole
            // again is put down over all of it.
            if (putHere) putHere(rows(k));
            times[size_t(k)] = threadSeconds() - start;
        },
        [&](int k) {
            // Once a band missed, the rest is drawn again anyway.
            if (!missed) missed = PaintBands::takeMissed();
            if (!missed && drawn) drawn(rows(k));
        });
    PaintBands::runLater();
    missed = PaintBands::takeMissed() || missed;
    // A band that missed drew less than the rest: its time teaches nothing.
    if (whole && !missed && cutsAt.isEmpty()) m_split.took(times);
    return !missed;
}

void ScreenPicture::move(QPoint by)
{
    if (!inBands) {
        movePixels(m_image, by);
        return;
    }
    // Into the second picture, band by band: no band reads rows another
    // writes.
    if (m_spare.size() != m_image.size() || m_spare.format() != m_image.format()) {
        m_spare = QImage(m_image.size(), m_image.format());
        if (m_spare.isNull()) {
            movePixels(m_image, by);
            return;
        }
    }
    m_spare.setDevicePixelRatio(m_image.devicePixelRatio());
    m_spare.setDotsPerMeterX(m_image.dotsPerMeterX());
    m_spare.setDotsPerMeterY(m_image.dotsPerMeterY());
    uchar* const to = m_spare.bits();
    const QImage& from = m_image;
    const int count = bandCount(m_image.size());
    PaintBands::run(count, [&](int k) { moveRows(from, to, by, bandRows(from.size(), count, k)); });
    m_image.swap(m_spare);
}

void ScreenPicture::putDown(const ScreenPictureTarget& target) const
{
    qsizetype area = 0;
    for (const QRect& r : target.clip()) area += qsizetype(r.width()) * r.height();
    if (area < leastSharedCopy) {
        target.put(m_image, m_image.rect());
        return;
    }
    const int count = bandCount(m_image.size());
    PaintBands::run(count, [&](int k) { target.put(m_image, bandRows(m_image.size(), count, k)); });
}

bool ScreenPicture::paint(QPainter& painter, const Scene& scene, const Draw& draw, const Plan& plan)
{
    CORBELIA_ASSERT_MAIN();
    const QTransform device = painter.deviceTransform();
    const double s = device.m11();
    const QPaintDevice* target = painter.device();
    if (!target || !painter.worldTransform().isIdentity() || device.type() > QTransform::TxScale || s <= 0 ||
        device.m22() != s || !whole(device.dx()) || !whole(device.dy()) || painter.opacity() != 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || scene.view.isEmpty())
        return false;
    const QSize size(qCeil(scene.view.width() * s), qCeil(scene.view.height() * s));
    if (m_image.size() != size || m_scale != s) {
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_image.setDevicePixelRatio(s);
        m_spare = QImage();
        m_scene.reset();
        m_scale = s;
    }
    // Text sized in points follows the device's dots per inch: a picture
    // that would lay it out otherwise is no stand-in.
    if (m_image.isNull() || target->logicalDpiX() != m_image.logicalDpiX() ||
        target->logicalDpiY() != m_image.logicalDpiY())
        return false;

    m_turned = turnedRows(scene, s);
    const quint64 before = revision();
    const std::optional<Change> change = before == m_revision ? changedParts(scene, s) : std::nullopt;
    // What a drawing changes in the faces' look shows at the next frame:
    // the revision kept is the one the drawing started from.
    m_revision = before;
    const QPoint at(qRound(device.dx()), qRound(device.dy()));
    // The picture's pixels one for one, without its pixel ratio.
    const auto putThrough = [&](const QRect& rows) {
        painter.save();
        {
            const DevicePixels pixels(painter);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            const QImage plain(m_image.constBits(), m_image.width(), m_image.height(), m_image.bytesPerLine(),
                               m_image.format());
            copyPixels(painter, at + rows.topLeft(), plain, rows);
        }
        painter.restore();
    };
    // The threads' copies are only made where drawing in bands is on: off,
    // the picture is put down as it always was, to compare with.
    const std::optional<ScreenPictureTarget> direct =
        inBands ? ScreenPictureTarget::of(painter, m_image, at) : std::nullopt;
    const auto putHere = [&](const QRect& rows) { direct->put(m_image, rows); };
    bool putDownAlready = false;
    if (!change && inBands && bandsFit(scene)) {
        Draw band = draw;
        if (plan) {
            const QPainter planning(&m_image);
            band = plan(planning);
        }
        ++m_wholeDraws;
        ++m_bandDraws;
        // Each band is put down as it is done, while the rest are drawn: by
        // its own thread where it can write the target's pixels.
        const BandDraw inRows = [&](QPainter& p, const QRect&) { band(p); };
        putDownAlready = direct ? drawBands(inRows, putHere, {}, true) : drawBands(inRows, {}, putThrough, true);
        if (!putDownAlready) {
            ++m_bandMisses;
            QPainter p(&m_image);
            draw(p);
        }
    } else if (!change) {
        redraw(draw, std::nullopt);
    } else if (!change->parts.isEmpty()) {
        if (!change->by.isNull()) {
            move(change->by);
            ++m_moves;
        }
        if (inBands && bandsFit(scene))
            putDownAlready = redrawInBands(draw, change->parts, direct ? putHere : std::function<void(const QRect&)>());
        else
            redraw(draw, change->parts);
        // A part whose drawing changed the look (a dot field made) would
        // not match what is kept around it.
        if (revision() != before) {
            redraw(draw, std::nullopt);
            putDownAlready = false;
        }
    }
    m_scene = scene;
    if (!putDownAlready) {
        if (direct)
            putDown(*direct);
        else
            putThrough(m_image.rect());
    }
    return true;
}

} // namespace corbelia
