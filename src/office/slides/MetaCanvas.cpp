/*
 * Turns metafile bytes into a bitmap by replaying their records. The entry point tells the two
 * formats apart, the matching player works out the picture frame, and makeCanvas creates the
 * bitmap, the painter and the frame-to-pixel transform before any record runs. Drawing methods
 * take logical coordinates, map them to bitmap pixels with the mapping in force at that moment,
 * and then either paint at once or, inside a path bracket, add to the shared path. The bracket is
 * painted or turned into a clip when it ends.
 */
#include "office/slides/MetaCanvas.h"

#include <QPainter>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corbelia {

namespace {

constexpr quint32 placeableKey = 0x9AC6CDD7;
constexpr quint32 emfSignature = 0x464D4520;

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

} // namespace

// ---- Reading -------------------------------------------------------------

MetaCanvas::MetaCanvas(const QByteArray& data) : m_data(data) {}

// Defined here, where QPainter is a complete type, because the header only declares it and the
// unique_ptr member has to delete it.
MetaCanvas::~MetaCanvas() = default;

QByteArray MetaCanvas::bytes(qint64 at, qint64 length) const
{
    // Compares by subtraction, so that a huge length cannot overflow a sum.
    if (at < 0 || length <= 0 || at > m_data.size() || length > m_data.size() - at)
        return {};
    return m_data.mid(at, length);
}

quint32 MetaCanvas::u32(qint64 at) const
{
    // A field that is only partly inside the data also reads as 0.
    if (at < 0 || at + 4 > m_data.size())
        return 0;
    return qFromLittleEndian<quint32>(m_data.constData() + at);
}

qint32 MetaCanvas::i32(qint64 at) const
{
    return qint32(u32(at));
}

quint16 MetaCanvas::u16(qint64 at) const
{
    if (at < 0 || at + 2 > m_data.size())
        return 0;
    return qFromLittleEndian<quint16>(m_data.constData() + at);
}

qint16 MetaCanvas::i16(qint64 at) const
{
    return qint16(u16(at));
}

quint8 MetaCanvas::u8(qint64 at) const
{
    if (at < 0 || at >= m_data.size())
        return 0;
    return quint8(m_data.at(at));
}

float MetaCanvas::f32(qint64 at) const
{
    const quint32 bits = u32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    // Infinities and NaN become 0, so they cannot spread through a transform.
    return std::isfinite(value) ? value : 0.0f;
}

QColor MetaCanvas::colorRef(qint64 at) const
{
    return QColor(u8(at), u8(at + 1), u8(at + 2));
}

QRectF MetaCanvas::rectL(qint64 at) const
{
    const double l = i32(at), t = i32(at + 4), r = i32(at + 8), b = i32(at + 12);
    // Edges may be stored in either order; sorting them keeps width and height from going
    // negative.
    return QRectF(std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t));
}

QRectF MetaCanvas::rect16(qint64 at) const
{
    // WMF order: bottom, right, top, left.
    const double b = i16(at), r = i16(at + 2), t = i16(at + 4), l = i16(at + 6);
    return QRectF(std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t));
}

std::vector<QPointF> MetaCanvas::points(qint64 at, qint64 count, qint64 end, bool small) const
{
    const qint64 size = small ? 4 : 8;
    // Only whole points that end before the limit count. A declared 100 small points with 40 bytes
    // left gives 10, which also keeps the reservation below in proportion to the record.
    const qint64 fit = end > at ? (end - at) / size : 0;
    const qint64 n = std::max<qint64>(0, std::min(count, fit));
    std::vector<QPointF> out;
    out.reserve(size_t(n));
    for (qint64 i = 0; i < n; ++i) {
        const qint64 p = at + i * size;
        out.emplace_back(small ? i16(p) : i32(p), small ? i16(p + 2) : i32(p + 4));
    }
    return out;
}

// ---- Entry, frames and loops ---------------------------------------------

QImage MetaCanvas::draw(const QByteArray& data, int size)
{
    const qint64 n = data.size();
    if (n < 40)
        return {};
    MetaCanvas canvas(data);
    const quint32 first = canvas.u32(0);
    // Under 88 bytes there is no room for the EMF header fields read later, so only a placeable
    // WMF is accepted.
    if (n < 88)
        return first == placeableKey ? canvas.playWMF(size) : QImage();
    // A leading 1 is too common to prove an EMF, so the signature at offset 40 must match as well.
    if (first == 1)
        return canvas.u32(40) == emfSignature ? canvas.playEMF(size) : QImage();
    if (first == placeableKey)
        return canvas.playWMF(size);
    return {};
}

bool MetaCanvas::makeCanvas(int size, const QRectF& frame)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (!(frame.width() > 0) || !(frame.height() > 0))
        return false;
    // The longer side gets the clamped size. A 200 by 100 frame at size 1000 has a scale of 5 and
    // becomes 1000 by 500.
    const double scale = std::min(std::max(size, 16), 4096) / std::max(frame.width(), frame.height());
    // At least one pixel, so a very thin frame still makes a valid image.
    const int width = std::max(int(std::lround(frame.width() * scale)), 1);
    const int height = std::max(int(std::lround(frame.height() * scale)), 1);
    m_image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull())
        return false;
    // A new QImage holds undefined pixels until it is filled.
    m_image.fill(Qt::transparent);
    // 72 dots per inch, so that a point size is a pixel size.
    m_image.setDotsPerMeterX(2835);
    m_image.setDotsPerMeterY(2835);
    m_painter = std::make_unique<QPainter>(&m_image);
    m_painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    // Moves the frame's corner to the origin first and scales second; the other order would shift
    // by unscaled units.
    m_device = QTransform::fromTranslate(-frame.x(), -frame.y()) * QTransform::fromScale(scale, scale);
    m_pixel = scale;
    // Starts from a default device context, so a player must set its own mapping after this call.
    m_dc = MetaDC();
    return true;
}

QImage MetaCanvas::playEMF(int size)
{
    const qint64 n = m_data.size();
    QRectF frame;
    const double devX = i32(72), devY = i32(76), mmX = i32(80), mmY = i32(84);
    if (devX > 0 && devY > 0 && mmX > 0 && mmY > 0) {
        // The frame is in hundredths of a millimetre and is converted to device units. With 1920
        // pixels over 480 mm the factor is 0.04, so a frame 10000 wide becomes 400.
        const double sx = devX / (mmX * 100), sy = devY / (mmY * 100);
        const double l = i32(24), t = i32(28), r = i32(32), b = i32(36);
        frame = QRectF(sx * l, sy * t, sx * (r - l), sy * (b - t));
    }
    if (!(frame.width() > 0) || !(frame.height() > 0)) {
        const double l = i32(8), t = i32(12), r = i32(16), b = i32(20);
        // Falls back on the bounds, whose right and bottom edges are inclusive: 10 to 19 is 10
        // wide.
        frame = QRectF(l, t, r - l + 1, b - t + 1);
    }
    if (!makeCanvas(size, frame))
        return {};
    // The header is itself a record, so its length is the offset of the next one.
    qint64 at = u32(4);
    while (at + 8 <= n) {
        const quint32 type = u32(at);
        const qint64 length = u32(at + 4);
        // A length below 8 could not cover the type and length fields, and 0 would loop forever.
        // Type 14 ends the file. Whatever was drawn before the stop is kept.
        if (length < 8 || at + length > n || type == 14)
            break;
        emfRecord(type, at, length);
        at += length;
    }
    // Ends painting before the bitmap is handed out.
    m_painter.reset();
    return m_image;
}

QImage MetaCanvas::playWMF(int size)
{
    const qint64 n = m_data.size();
    const double l = i16(6), t = i16(8), r = i16(10), b = i16(12);
    const QRectF frame(std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t));
    if (!makeCanvas(size, frame))
        return {};
    // Window and viewport both start as the frame, so the mapping changes nothing until a record
    // alters one of them. A window extent set to twice the frame's width then halves x. This has
    // to follow makeCanvas, which resets the device context.
    m_dc.mapMode = 8;
    m_dc.winOrg = m_dc.vpOrg = frame.topLeft();
    m_dc.winExt = m_dc.vpExt = frame.size();
    m_wmf = true;
    // The standard header follows the 22-byte placeable one and gives its own size in 16-bit
    // words: 9 words put the first record at 40.
    qint64 at = n < 26 ? 22 : 22 + 2 * qint64(u16(24));
    while (at + 6 <= n) {
        // Record sizes count 16-bit words, including the 6 bytes of size and function number.
        // Function 0 ends the file.
        const qint64 length = 2 * qint64(u32(at));
        const quint16 function = u16(at + 4);
        if (length < 6 || at + length > n || function == 0)
            break;
        wmfRecord(function, at + 6, length - 6);
        at += length;
    }
    m_painter.reset();
    return m_image;
}

// ---- Mapping and paths -------------------------------------------------------

QTransform MetaCanvas::transform() const
{
    QTransform scale;
    // Only modes 7 and 8 use the extents. A zero window extent leaves the scale at 1 instead of
    // dividing by zero.
    if ((m_dc.mapMode == 7 || m_dc.mapMode == 8) && m_dc.winExt.width() != 0 && m_dc.winExt.height() != 0) {
        double sx = m_dc.vpExt.width() / m_dc.winExt.width();
        double sy = m_dc.vpExt.height() / m_dc.winExt.height();
        if (m_dc.mapMode == 7) {
            // Mode 7 keeps both axes at the same scale by taking the smaller one, but each keeps
            // its sign so that a flipped axis stays flipped: 2 and -3 become 2 and -2.
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        scale = QTransform::fromScale(sx, sy);
    }
    // QTransform products apply from left to right: world, window origin, scale, viewport origin,
    // then bitmap pixels.
    return m_dc.world * QTransform::fromTranslate(-m_dc.winOrg.x(), -m_dc.winOrg.y()) * scale
        * QTransform::fromTranslate(m_dc.vpOrg.x(), m_dc.vpOrg.y()) * m_device;
}

double MetaCanvas::lineScale() const
{
    // The geometric mean of the two axis scales, so 2 and 8 give 4.
    return std::sqrt(std::abs(transform().determinant()));
}

QPainterPath& MetaCanvas::currentPath(QPainterPath& fresh)
{
    // Outside a bracket the caller draws into its own temporary path and must paint it; inside one
    // it gets the shared path and must leave the painting to finishPath.
    if (!m_building)
        return fresh;
    if (!m_path)
        m_path = QPainterPath();
    return *m_path;
}

void MetaCanvas::moveTo(QPointF p)
{
    // The position is kept in logical units, so it follows later changes of the mapping.
    m_current = p;
    if (m_building) {
        QPainterPath unused;
        currentPath(unused).moveTo(transform().map(p));
    }
}

void MetaCanvas::lineTo(QPointF p)
{
    const QTransform t = transform();
    QPainterPath fresh;
    QPainterPath& path = currentPath(fresh);
    // A path without elements has no starting point yet, so the line begins at the current
    // position.
    if (path.elementCount() == 0)
        path.moveTo(t.map(m_current));
    path.lineTo(t.map(p));
    m_current = p;
    if (!m_building)
        paint(path, false, true);
}

void MetaCanvas::poly(const std::vector<QPointF>& logical, Figure figure)
{
    if (logical.empty())
        return;
    const QTransform t = transform();
    std::vector<QPointF> pts;
    pts.reserve(logical.size());
    for (const QPointF& q : logical)
        pts.push_back(t.map(q));
    QPainterPath fresh;
    QPainterPath& path = currentPath(fresh);
    const size_t n = pts.size();
    switch (figure) {
    case Figure::polygon:
    case Figure::polyline:
        if (n < 2)
            return;
        path.moveTo(pts[0]);
        for (size_t i = 1; i < n; ++i)
            path.lineTo(pts[i]);
        if (figure == Figure::polygon)
            path.closeSubpath();
        break;
    case Figure::lineTo:
        if (path.elementCount() == 0 || !m_building)
            path.moveTo(t.map(m_current));
        for (const QPointF& q : pts)
            path.lineTo(q);
        m_current = logical.back();
        break;
    case Figure::bezier:
        path.moveTo(pts[0]);
        // Each curve takes three points after the start, and an incomplete group at the end is
        // dropped: 6 points give one curve and leave two unused.
        for (size_t i = 1; i + 2 < n; i += 3)
            path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        break;
    case Figure::bezierTo:
        if (path.elementCount() == 0 || !m_building)
            path.moveTo(t.map(m_current));
        for (size_t i = 0; i + 2 < n; i += 3)
            path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
        m_current = logical.back();
        break;
    }
    if (!m_building)
        paint(path, figure == Figure::polygon, true);
}

void MetaCanvas::polyPoly(const std::vector<std::vector<QPointF>>& lists, bool closed)
{
    const QTransform t = transform();
    QPainterPath fresh;
    QPainterPath& path = currentPath(fresh);
    for (const auto& list : lists) {
        // Fewer than two points make no line, but the other lists are still drawn.
        if (list.size() < 2)
            continue;
        path.moveTo(t.map(list[0]));
        for (size_t i = 1; i < list.size(); ++i)
            path.lineTo(t.map(list[i]));
        if (closed)
            path.closeSubpath();
    }
    // All lists are painted as one path, so the fill rule can turn an inner polygon into a hole.
    if (!m_building)
        paint(path, closed, true);
}

void MetaCanvas::shape(const QRectF& rect, double cornerWidth, double cornerHeight, ShapeKind kind)
{
    QPainterPath logical;
    switch (kind) {
    case ShapeKind::ellipse:
        logical.addEllipse(rect);
        break;
    case ShapeKind::rectangle:
        logical.addRect(rect);
        break;
    case ShapeKind::rounded:
        // Corner sizes are full ellipse diameters, hence the halving, and a radius never exceeds
        // half the side: a corner 40 wide in a rectangle 30 wide gets a radius of 15.
        logical.addRoundedRect(rect, std::min(std::abs(cornerWidth) / 2, rect.width() / 2),
                               std::min(std::abs(cornerHeight) / 2, rect.height() / 2), Qt::AbsoluteSize);
        break;
    }
    // The outline is built in logical units and mapped afterwards, so rotation and shear affect it
    // too.
    const QPainterPath mapped = transform().map(logical);
    if (m_building) {
        QPainterPath unused;
        currentPath(unused).addPath(mapped);
    } else {
        paint(mapped, true, true);
    }
}

void MetaCanvas::arc(const QRectF& box, QPointF start, QPointF end, ArcKind kind)
{
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    const double cx = box.center().x(), cy = box.center().y();
    const double rx = box.width() / 2, ry = box.height() / 2;
    // Dividing by the radii turns the ellipse into a circle, which gives the angle parameter that
    // the cosine and sine below expect.
    const double a0 = std::atan2((start.y() - cy) / ry, (start.x() - cx) / rx);
    double a1 = std::atan2((end.y() - cy) / ry, (end.x() - cx) / rx);
    // Brings the end below the start, so the arc always runs with falling angles. Equal angles
    // make a full turn, and a start of 0 with an end of 90 degrees covers 270.
    while (a1 >= a0)
        a1 -= 2 * M_PI;
    // About one segment for every 5.6 degrees, but at least 8 for short arcs.
    const int k = std::max(int((a0 - a1) / (M_PI / 32)), 8);
    const QTransform t = transform();
    std::vector<QPointF> pts;
    QPointF last;
    for (int i = 0; i <= k; ++i) {
        const double a = a0 + (a1 - a0) * i / k;
        last = QPointF(cx + rx * std::cos(a), cy + ry * std::sin(a));
        pts.push_back(t.map(last));
    }
    QPainterPath fresh;
    QPainterPath& path = currentPath(fresh);
    if (kind == ArcKind::arcTo) {
        size_t from = 0;
        if (!m_building) {
            path.moveTo(t.map(m_current)); // a fresh path: the line from the current position
        } else if (path.elementCount() == 0) {
            path.moveTo(pts[0]); // an empty bracket: the arc starts its own subpath
            from = 1;
        }
        for (size_t i = from; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        // Only arcTo moves the current position; the other kinds leave it alone.
        m_current = last;
    } else {
        path.moveTo(pts[0]);
        for (size_t i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        if (kind == ArcKind::chord)
            path.closeSubpath();
        if (kind == ArcKind::pie) {
            path.lineTo(t.map(QPointF(cx, cy)));
            path.closeSubpath();
        }
    }
    if (!m_building)
        paint(path, kind == ArcKind::chord || kind == ArcKind::pie, true);
}

// ---- Brackets, clipping, objects and the stack ---------------------------

void MetaCanvas::beginPath()
{
    // Opening a bracket drops anything an unfinished one had collected.
    m_path = QPainterPath();
    m_building = true;
}

void MetaCanvas::finishPath(bool fill, bool stroke)
{
    // Uses the pen, brush and fill rule selected now, not those in force when the points were
    // added.
    if (m_path)
        paint(*m_path, fill, stroke);
    m_path.reset();
    m_building = false;
}

void MetaCanvas::selectClipPath(quint32 mode)
{
    // The path is already in bitmap pixels, so it must not be mapped again.
    if (m_path)
        combineClip(*m_path, mode);
    m_path.reset();
    m_building = false;
}

void MetaCanvas::clipRect(const QRectF& rect, quint32 mode)
{
    QPainterPath path;
    path.addRect(rect);
    combineClip(transform().map(path), mode);
}

void MetaCanvas::clipRegion(const std::vector<QRectF>& rects, quint32 mode)
{
    QPainterPath path;
    for (const QRectF& r : rects)
        path.addRect(r);
    // Region rectangles are in device units and skip the window, viewport and world mapping that
    // clipRect applies.
    combineClip(m_device.map(path), mode);
}

void MetaCanvas::combineClip(QPainterPath path, quint32 mode)
{
    const Qt::FillRule rule = m_dc.evenOdd ? Qt::OddEvenFill : Qt::WindingFill;
    path.setFillRule(rule);
    QPainterPath everything;
    everything.addRect(QRectF(0, 0, m_image.width(), m_image.height()));
    // Without a clip, the whole bitmap is the starting area for the set operations.
    QPainterPath base = m_dc.clip.value_or(everything);
    base.setFillRule(rule);
    switch (mode) {
    case 1:
        m_dc.clip = base.intersected(path);
        break;
    case 2:
        // Without a clip everything is visible already, so a union has nothing to add.
        if (m_dc.clip)
            m_dc.clip = base.united(path);
        break;
    case 3:
        // Keeps what lies in exactly one of the two areas.
        m_dc.clip = base.subtracted(path).united(path.subtracted(base));
        break;
    case 4:
        m_dc.clip = base.subtracted(path);
        break;
    default:
        // A copied path clips under the nonzero rule; the results of the set
        // operations above keep the rule they were made for, since their
        // holes are not wound the other way.
        m_dc.clip = path;
        m_dc.clip->setFillRule(Qt::WindingFill);
        break;
    }
}

void MetaCanvas::select(quint32 index)
{
    // The high bit marks a built-in object, which needs no entry in the table.
    if (index & 0x80000000u) {
        switch (index & 0xFF) {
        case 0: m_dc.brush = grey(1); break;
        case 1: m_dc.brush = grey(0.75); break;
        case 2: m_dc.brush = grey(0.5); break;
        case 3: m_dc.brush = grey(0.25); break;
        case 4: m_dc.brush = grey(0); break;
        case 5: m_dc.brush.reset(); break;
        case 6: m_dc.pen = MetaPen{grey(1), 0, false, 0}; break;
        case 7: m_dc.pen = MetaPen{grey(0), 0, false, 0}; break;
        case 8: m_dc.pen.null = true; break;
        default: break;
        }
        return;
    }
    // An unknown index leaves the device context as it is.
    const auto it = m_objects.find(index);
    if (it == m_objects.end())
        return;
    // The device context gets a copy, so erasing the object later does not affect what is
    // selected.
    if (const auto* pen = std::get_if<MetaPen>(&it->second))
        m_dc.pen = *pen;
    else if (const auto* brush = std::get_if<MetaBrush>(&it->second))
        m_dc.brush = brush->color;
    else if (const auto* font = std::get_if<MetaFont>(&it->second))
        m_dc.font = *font;
}

void MetaCanvas::addObject(const MetaObject& object)
{
    quint32 index = 0;
    // Finds the lowest free index, relying on the map's ascending keys: with 0, 1 and 3 in use the
    // new object gets 2.
    for (const auto& [used, unused] : m_objects) {
        (void)unused;
        if (used != index)
            break;
        ++index;
    }
    m_objects[index] = object;
}

void MetaCanvas::save()
{
    m_stack.push_back(m_dc);
}

void MetaCanvas::restore(qint32 n)
{
    const qint64 depth = qint64(m_stack.size());
    // A negative number counts back from the top; a positive one names a saved level. At depth 3,
    // restore(2) pops two states and ends on the second one saved. Widening before the negation
    // keeps the smallest 32-bit value from overflowing.
    qint64 count = n < 0 ? -qint64(n) : std::max<qint64>(depth - n + 1, 0);
    // Asking for more states than were saved goes back to the oldest one.
    count = std::min(count, depth);
    if (count == 0)
        return;
    for (qint64 i = 0; i < count; ++i) {
        m_dc = m_stack.back();
        m_stack.pop_back();
    }
}

// ---- Painting --------------------------------------------------------------

void MetaCanvas::applyClip(QPainter& painter) const
{
    // Callers wrap this in the painter's own save and restore, so the clip does not carry over to
    // the next drawing.
    if (m_dc.clip)
        painter.setClipPath(*m_dc.clip, Qt::IntersectClip);
}

void MetaCanvas::paint(const QPainterPath& source, bool fill, bool stroke)
{
    if (!m_painter || source.isEmpty())
        return;
    QPainter& painter = *m_painter;
    painter.save();
    applyClip(painter);
    QPainterPath path = source;
    if (fill && m_dc.brush) {
        path.setFillRule(m_dc.evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
        painter.fillPath(path, *m_dc.brush);
    }
    if (stroke && !m_dc.pen.null) {
        const MetaPen& pen = m_dc.pen;
        // In a WMF only pens with the 0x10000 bit have a scaled width. Unscaled pens and those of
        // width 0 are drawn one frame unit wide.
        const bool scaled = pen.width > 0 && !(m_wmf && !(pen.style & 0x10000));
        // A scaled width never falls below half a frame unit, so thin lines do not fade out.
        QPen qpen(pen.color, scaled ? std::max(pen.width * lineScale(), 0.5 * m_pixel) : m_pixel);
        const quint32 cap = pen.style & 0x0F00, join = pen.style & 0xF000;
        qpen.setCapStyle(cap == 0x0100 ? Qt::SquareCap : cap == 0x0200 ? Qt::FlatCap : Qt::RoundCap);
        qpen.setJoinStyle(join == 0x1000 ? Qt::BevelJoin : join == 0x2000 ? Qt::MiterJoin : Qt::RoundJoin);
        painter.strokePath(path, qpen);
    }
    painter.restore();
}

void MetaCanvas::fillRect(const QColor& color, const QRectF& rect)
{
    if (!m_painter)
        return;
    QPainterPath path;
    path.addRect(rect);
    m_painter->save();
    applyClip(*m_painter);
    m_painter->fillPath(transform().map(path), color);
    m_painter->restore();
}

void MetaCanvas::drawImage(const QImage& image, const QRectF& rect)
{
    if (!m_painter || image.isNull())
        return;
    // The image fills the upright bounding box of the mapped rectangle. Negative widths and
    // heights are normalized first, as they only describe the same area from another corner.
    const QRectF box = transform().mapRect(rect.normalized()).normalized();
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    m_painter->save();
    applyClip(*m_painter);
    m_painter->drawImage(box, image);
    m_painter->restore();
}

} // namespace corbelia
