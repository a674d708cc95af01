/*
 * Draws one picture block, or a text placeholder when there is no picture, and turns a click or an
 * accessibility press into a call of the enlarge callback. Everything enters through set(), which
 * stores the values, then updates the accessible texts, cursor and size, and asks for a repaint.
 * The static size helpers serve both the sizing and the painting, so the widget's height agrees
 * with what is drawn in it.
 */
#include "pages/blocks/PageImageView.h"

#include "interface/Accessibility.h"
#include "interface/Fonts.h"
#include "pages/document/PageJSON.h"
#include "pages/editor/PageTextView.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <cmath>

namespace corbelia {

namespace {

// A missing alt or one that isn't a string counts as empty.
QString alt(const QJsonObject& node) {
    const QJsonValue v = PageJSON::attrs(node).value(QStringLiteral("alt"));
    return v.isString() ? v.toString() : QString();
}

// Shared by measuring and drawing the placeholder; with different flags the text could wrap
// differently from the height reserved for it.
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// A magnifying glass with a plus: clicking enlarges the picture. Drawn at
// twice the size for sharp screens, the hot spot in the lens.
const QCursor& zoomInCursor() {
    // Built on first use and then kept, because a pixmap can't be made before the application
    // object exists.
    static const QCursor cursor = [] {
        constexpr double scale = 2;
        QPixmap pixmap(int(24 * scale), int(24 * scale));
        // From here on the painter works in 24 by 24 units on a 48 by 48 pixel image, and the hot
        // spot of 10, 10 matches the lens centre.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF lens(10, 10);
        const auto stroke = [&](const QColor& colour, double width) {
            p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(lens, 6.5, 6.5);
            p.drawLine(QPointF(14.8, 14.8), QPointF(21, 21));
            p.drawLine(QPointF(7, 10), QPointF(13, 10));
            p.drawLine(QPointF(10, 7), QPointF(10, 13));
        };
        p.setBrush(QColor(255, 255, 255, 220));
        p.setPen(Qt::NoPen);
        p.drawEllipse(lens, 6.5, 6.5);
        // White must go first: the black stroke covers its middle and leaves 1.1 units showing on
        // each side.
        stroke(Qt::white, 4);   // the halo keeps it visible on dark pictures
        stroke(Qt::black, 1.8);
        p.end();
        return QCursor(pixmap, 10, 10);
    }();
    return cursor;
}

} // namespace

PageImageView::PageImageView(QJsonObject node, std::optional<BlockPicture> picture, double width, bool selected,
                             std::function<void()> enlarge, QWidget* parent)
    : QWidget(parent)
    , m_enlarge(std::move(enlarge)) {
    // Pressing the picture through assistive technologies enlarges it, as a click does.
    QPointer<PageImageView> self(this);
    // The callback may be called after the widget is gone, hence the guarded pointer. The picture
    // is checked at the time of the press, so a later set() decides whether pressing does
    // anything; false means nothing was enlarged.
    Accessibility::makePressable(this, QAccessible::Graphic, [self] {
        if (!self || !self->m_picture || !self->m_enlarge) return false;
        self->m_enlarge();
        return true;
    });
    set(std::move(node), std::move(picture), width, selected);
}

void PageImageView::set(QJsonObject node, std::optional<BlockPicture> picture, double width, bool selected) {
    m_node = std::move(node);
    m_picture = std::move(picture);
    m_width = width;
    m_selected = selected;
    // Reads the fields assigned above, so it has to come after them. The update() that follows is
    // needed because a resize to the same size repaints nothing.
    configure();
    update();
}

void PageImageView::configure() {
    const QString text = alt(m_node);
    if (m_picture) {
        setAccessibleName(text.isEmpty() ? QStringLiteral("Picture") : text);
        setAccessibleDescription(QStringLiteral("Enlarges it"));
        setCursor(zoomInCursor());
    } else {
        setAccessibleName(placeholderText(m_node));
        setAccessibleDescription(QString());
        unsetCursor();
    }
    // Rounded up so that a fractional last row or column isn't cut off.
    resize(int(std::ceil(m_width)), int(std::ceil(viewHeight())));
}

QString PageImageView::placeholderText(const QJsonObject& node) {
    const QString text = alt(node);
    // An alt text of "Cat" gives "[Image: Cat]".
    return text.isEmpty() ? QStringLiteral("[Image]") : QStringLiteral("[Image: ") + text + u']';
}

QFont PageImageView::placeholderFont() {
    return systemFont(16.5, AppKitWeight::regular, 1.0, true);
}

double PageImageView::placeholderHeight(const QJsonObject& node, double width) {
    const QFontMetricsF metrics(placeholderFont());
    // The huge height leaves wrapping limited by the width alone.
    const QRectF r = metrics.boundingRect(QRectF(0, 0, std::max(width, 1.0), 1e6), textFlags, placeholderText(node));
    return std::max(1.0, std::ceil(r.height()));
}

// A 400 by 300 picture becomes 440 by 330 in a width of 600, and 220 by 165 in a width of 220,
// keeping its proportions. A picture of zero width gets height 0 instead of a division by zero.
QSizeF PageImageView::drawnSize(QSizeF size, double width) {
    const double sw = size.width() * 1.1;
    const double d = std::min(width, sw);
    return {d, sw > 0 ? size.height() * 1.1 * d / sw : 0};
}

double PageImageView::viewHeight() const {
    if (!m_picture) return placeholderHeight(m_node, m_width);
    return std::max(1.0, drawnSize(m_picture->size, m_width).height());
}

void PageImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_picture) {
        p.setFont(placeholderFont());
        p.setPen(QColor(110, 110, 115));
        p.drawText(QRectF(0, 0, m_width, height()), textFlags, placeholderText(m_node));
        return;
    }
    const QSizeF drawn = drawnSize(m_picture->size, m_width);
    // At the text's leading edge, as wide as it may be.
    const QRectF r(0, 0, drawn.width(), drawn.height());
    QPainterPath shape;
    shape.addRoundedRect(r, 13.2, 13.2);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.save();
    p.setClipPath(shape);
    p.drawImage(r, m_picture->image);
    // Painted while the clip is still set, so the tint follows the rounded corners.
    if (m_selected) p.fillRect(r, QColor(0, 113, 227, int(std::lround(0.18 * 255))));
    p.restore();
    QPainterPath edge;
    // The inset of half a unit keeps the one-unit stroke inside the picture, and the radius
    // shrinks by the same half, from 13.2 to 12.7, to stay parallel to the corner.
    edge.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 12.7, 12.7);
    p.setPen(QPen(QColor(0, 0, 0, int(std::lround(0.1 * 255))), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

void PageImageView::mousePressEvent(QMouseEvent* event) {
    // Cleared for every button, so an earlier press can't combine with a later release into a
    // click.
    m_pressed = false;
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        // Control-click is the page's context menu, not an enlargement.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, event->position().toPoint(),
                               event->globalPosition().toPoint(), event->modifiers());
        // Delivered at once, which is why an event on the stack will do. Returning here leaves the
        // press unset, so the release that follows doesn't enlarge.
        QCoreApplication::sendEvent(this, &menu);
        return;
    }
    // A placeholder accepts the press too but doesn't arm the click.
    m_pressed = m_picture.has_value();
    event->accept();
}

void PageImageView::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging off the widget before letting go cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Reset before the callback runs, so nothing it sets off finds the press still pending.
    m_pressed = false;
    if (click && m_enlarge) m_enlarge();
}

} // namespace corbelia
