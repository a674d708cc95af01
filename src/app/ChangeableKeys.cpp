/*
 * Shows a command's shortcut as keycaps on a button and swaps them for a prompt while that command
 * is being recorded. The keys and the recording state are read from ShortcutKeys::shared() at each
 * use, so refresh has to run after a change there. It aims three springs: how hidden each face is,
 * and the width. The ticker then calls tick, which resizes and repaints until they rest, while
 * paintEvent draws both faces at their present values, so that they cross-fade.
 */
#include "app/ChangeableKeys.h"

#include "app/Keycap.h"
#include "interface/DisplayTicker.h"
#include "interface/Effects.h"
#include "interface/Fonts.h"
#include "interface/Theme.h"
#include "interface/TooltipCenter.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

namespace {
const QString kWords = QStringLiteral("Type new keys…");
constexpr double kFaceHeight = 26.4;
constexpr double kPadding = 3.3;

QColor accent(double alpha = 1)
{
    QColor c = colorFromHex(0x0071E3);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

Animation swapSpring()
{
    return Animation::spring(0.3 * slowMotion());
}
} // namespace

ChangeableKeys::ChangeableKeys(ShortcutKeys::Command command, QWidget* parent)
    : QAbstractButton(parent)
    , m_command(command)
{
    setCursor(Qt::PointingHandCursor);
    // A Tab stop of the sheet: Space and Return start recording, as a click does.
    setFocusPolicy(Qt::StrongFocus);
    // Must exist before refresh below, which calls tick, and tick stops the ticker when nothing
    // moves.
    m_ticker = new DisplayTicker([this](double) { tick(); }, this);
    m_tip = tooltip(this, tooltipText(), std::nullopt, TooltipSide::bottom);
    refresh();
}

bool ChangeableKeys::recording() const
{
    return ShortcutKeys::shared().recording() == m_command;
}

bool ChangeableKeys::changed() const
{
    return ShortcutKeys::shared().isChanged(m_command);
}

QStringList ChangeableKeys::caps() const
{
    return ShortcutKeys::shared().combo(m_command).symbols();
}

QString ChangeableKeys::tooltipText() const
{
    if (recording()) return QStringLiteral("Press the new keys");
    if (changed()) return QStringLiteral("Changed · click to change again");
    return QStringLiteral("Click to change");
}

double ChangeableKeys::keysWidth() const
{
    // The dot and its gap, then the caps with 4.4 between them: three caps 26 wide take 78 + 8.8 =
    // 86.8, or 94.5 with the dot. paintKeysFace steps by the same numbers, so change both
    // together.
    double w = changed() ? 5.5 + 2.2 : 0;
    const QStringList list = caps();
    for (int i = 0; i < list.size(); ++i) w += Keycap::size(list[i]).width() + (i ? 4.4 : 0);
    return w;
}

double ChangeableKeys::wordsWidth() const
{
    return QFontMetricsF(interFont(13.75, 500)).horizontalAdvance(kWords) + 2 * 5.5;
}

bool ChangeableKeys::swapping() const
{
    // The width counts too: new keys of another length move it while both faces stay still.
    return m_keysHidden.running() || m_wordsHidden.running() || m_width.running();
}

void ChangeableKeys::refresh()
{
    // The sheet refreshes every button several times a recording; a reader
    // hears each rename, so only changed words are set.
    const QString name =
        ShortcutKeys::title(m_command) + QStringLiteral(": ") + caps().join(u'+') + QStringLiteral(". Change");
    if (accessibleName() != name) setAccessibleName(name);
    const QString description = recording() ? QStringLiteral("Press the new keys") : QString();
    if (accessibleDescription() != description) setAccessibleDescription(description);
    if (m_tip) m_tip->setLabel(tooltipText());

    const bool now = recording();
    const double target = now ? wordsWidth() : keysWidth();
    if (!m_measured) {
        // The first look is the settled one: nothing swaps into place.
        m_measured = true;
        m_wasRecording = now;
        // Both values run from 0, fully shown, to 1, fully hidden, and the two faces always aim at
        // opposite ends.
        m_keysHidden.jump(now ? 1 : 0);
        m_wordsHidden.jump(now ? 0 : 1);
        m_width.jump(target);
    } else {
        // Springs are set only when the state flips, so repeated refreshes do not restart a swap
        // under way.
        if (now != m_wasRecording) {
            m_wasRecording = now;
            m_keysHidden.set(now ? 1 : 0, swapSpring());
            m_wordsHidden.set(now ? 0 : 1, swapSpring());
        }
        // Compared with the target, not the present value, which differs throughout a swap. This
        // also catches keys that changed without a recording flip.
        if (std::abs(m_width.target() - target) > 1e-9) m_width.set(target, swapSpring());
    }
    // Applies the size at once, which the first look needs since its jumps start no ticker.
    tick();
    if (swapping()) m_ticker->start(this);
}

void ChangeableKeys::tick()
{
    // Asked before the size is read: a swap that ends in between must still
    // leave the button at its final width.
    const bool moving = swapping();
    const QSize size = sizeHint();
    // The minimum is checked as well, because a size that happens to match may not have been fixed
    // yet.
    if (size != this->size() || minimumSize() != size) setFixedSize(size);
    update();
    if (!moving) m_ticker->stop();
}

QSize ChangeableKeys::sizeHint() const
{
    // Follows the animated width, rounded up so that no part of a pixel is cut off: 60.2 + 6.6 =
    // 66.8 gives 67.
    return {static_cast<int>(std::ceil(m_width.value() + 2 * kPadding)),
            static_cast<int>(std::ceil(kFaceHeight + 2 * kPadding))};
}

void ChangeableKeys::keyPressEvent(QKeyEvent* event)
{
    // Enter on the keypad carries KeypadModifier, so that one is masked out; with any other
    // modifier, such as Shift, the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ChangeableKeys::enterEvent(QEnterEvent*)
{
    m_hover = true;
    update();
}

void ChangeableKeys::leaveEvent(QEvent*)
{
    m_hover = false;
    update();
}

void ChangeableKeys::paintKeysFace(QPainter& p, const QRectF& box) const
{
    double x = box.left();
    if (changed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent());
        p.drawEllipse(QRectF(x, box.center().y() - 2.75, 5.5, 5.5));
        x += 5.5 + 2.2;
    }
    const QStringList list = caps();
    for (const QString& cap : list) {
        const QSizeF s = Keycap::size(cap);
        Keycap::paint(p, QRectF(QPointF(x, box.top()), s), cap);
        x += s.width() + 4.4;
    }
}

void ChangeableKeys::paintWordsFace(QPainter& p, const QRectF& box) const
{
    p.setFont(interFont(13.75, 500));
    p.setPen(colorFromHex(0x0066CC));
    p.drawText(box, Qt::AlignCenter, kWords);
}

// One face, centred, faded to 1 − t, blurred by 1.5 × t and moved down by
// t of its height; with reduced motion it only fades.
void ChangeableKeys::paintFace(QPainter& p, double width, double hidden, bool keys) const
{
    // A fully hidden face costs nothing, so at rest only one of the two is drawn.
    if (hidden >= 1) return;
    const QPointF centre(this->width() / 2.0, height() / 2.0);
    const bool still = reduceMotion();
    // At hidden 0.4 the face has opacity 0.6, a blur of 0.6 and a drop of 10.56.
    const double blur = still ? 0 : 1.5 * hidden;
    const double drop = still ? 0 : hidden * kFaceHeight;
    p.save();
    p.setOpacity(1 - hidden);
    if (blur <= 0.01) {
        const QRectF at(centre.x() - width / 2, centre.y() - kFaceHeight / 2 + drop, width, kFaceHeight);
        keys ? paintKeysFace(p, at) : paintWordsFace(p, at);
    } else {
        const double ratio = devicePixelRatioF();
        // Room for the blur to spread beyond the face. A blur of 0.6 gives a pad of 2, so a face
        // 60 wide at ratio 2 needs (60 + 4) × 2 = 128 pixels across.
        const double pad = std::ceil(blur * 3);
        QImage image(QSize(static_cast<int>(std::ceil((width + 2 * pad) * ratio)),
                           static_cast<int>(std::ceil((kFaceHeight + 2 * pad) * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is read for blurring.
            QPainter face(&image);
            face.setRenderHint(QPainter::Antialiasing);
            const QRectF at(pad, pad, width, kFaceHeight);
            keys ? paintKeysFace(face, at) : paintWordsFace(face, at);
        }
        // The image is in device pixels, so the blur is scaled by the ratio; the ratio is then set
        // on the result so that it draws at logical size.
        QImage soft = Effects::blurred(image, blur * ratio);
        soft.setDevicePixelRatio(ratio);
        // Taking the pad off again puts the face exactly where the unblurred branch would, so
        // nothing jumps when the blur runs out.
        p.drawImage(QPointF(centre.x() - width / 2 - pad, centre.y() - kFaceHeight / 2 + drop - pad), soft);
    }
    p.restore();
}

void ChangeableKeys::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the one-pixel outline falls on whole pixels and stays inside the
    // widget.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(bounds, 11, 11);
    // How far the button has gone over to recording.
    const double on = 1 - m_wordsHidden.value();
    // The tint grows with the swap, up to a 10% fill and a 50% outline, and takes the place of the
    // hover shade while it shows.
    if (on > 0.001) {
        p.fillPath(shape, accent(0.10 * on));
        p.setPen(QPen(accent(0.5 * on), 1));
        p.drawPath(shape);
    } else if (m_hover) {
        p.fillPath(shape, QColor(0, 0, 0, 13));
    }
    // The keyboard is here: ringed, so that Space and Return act on what is seen.
    if (hasFocus()) p.strokePath(QPainterPath(shape), QPen(accent(), 2));
    // Each face keeps its own full width during the swap; only the button's width is animated, and
    // both stay centred in it.
    paintFace(p, keysWidth(), m_keysHidden.value(), true);
    paintFace(p, wordsWidth(), m_wordsHidden.value(), false);
}

} // namespace corbelia
