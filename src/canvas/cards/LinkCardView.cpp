/*
 * Paints a website's card: its captured picture, a loading look, or a globe with the title.
 * LinkCardView compares `loading` with the previous paint to notice a capture ending, then drops
 * the old picture's facts and lets a new top piece be cut. The cut answers later through a
 * callback that calls for a redraw. Bands change none of this state; they report a miss where the
 * main thread must act. LoadingSite draws from the clock alone and keeps nothing between frames.
 */
#include "canvas/cards/LinkCardView.h"

#include "media/BandReads.h"
#include "canvas/cards/CardPaint.h"
#include "media/PaintBands.h"
#include "canvas/cards/PainterReset.h"
#include "interface/Fonts.h"
#include "interface/KeptLines.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "media/ImageStore.h"
#include "library/Library.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace corbelia {

// The head is fully opaque and the trail fades to 0.2 at the spoke 11 behind. With head 0 and
// spoke 11, -11 % 12 is -11 in C++, so adding 12 gives 1 behind and an opacity of about 0.93.
double LoadingSite::spokeOpacity(int spoke, int head)
{
    const int behind = ((head - spoke) % 12 + 12) % 12;
    return 0.2 + 0.8 * (11 - behind) / 11.0;
}

void LoadingSite::paintSpinner(QPainter& p, const QRectF& box, const QColor& color, double seconds)
{
    // Moves 12 steps a second, one turn each second: at 2.3 s, floor(27.6) is 27, which leaves
    // spoke 3.
    const int head = static_cast<int>(std::fmod(std::floor(seconds * 12), 12.0));
    const double size = box.width();
    p.save();
    p.translate(box.center());
    p.setPen(noPen());
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.rotate(i * 30);
        QColor spoke = color;
        spoke.setAlphaF(static_cast<float>(spokeOpacity(i, head)));
        p.setBrush(spoke);
        const double w = 0.09 * size, h = 0.28 * size;
        // The spoke's middle lies 0.33 of the size above the centre. In a 14 box it reaches from
        // about 2.7 to 6.6, inside the radius of 7.
        p.drawRoundedRect(QRectF(-w / 2, -0.33 * size - h / 2, w, h), w / 2, w / 2);
        p.restore();
    }
    p.restore();
}

void LoadingSite::paint(QPainter& p, const QRectF& rect, bool simple, bool waiting, const CardEnv& env)
{
    if (simple) return;
    const QString text = QStringLiteral("Loading website");
    const QFont font = interFont(13, 500);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // A waiting card has no spinner, so the text alone is centred.
    const double spinner = waiting ? 0 : 14 + 8;
    const double rowWidth = spinner + textWidth;
    double x = rect.center().x() - rowWidth / 2;
    const double y = rect.center().y();
    const QColor grey = Theme::inkMuted();
    const double seconds = env.now();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!waiting) {
        paintSpinner(p, QRectF(x, y - 7, 14, 14), grey, seconds);
        x += spinner;
    }
    p.setFont(font);
    const QRectF line(x, y - 10, textWidth + 1, 20);
    if (waiting) {
        p.setPen(grey);
    } else if (env.reduceMotion) {
        p.setPen(Theme::inkSecondary());
    } else {
        // The phase runs from -0.25 to 1.5 every 1.4 s, and the light band spans 0.25 of the line
        // to either side. It starts wholly left of the text and ends wholly right of it, so the
        // restart does not show. At 0.7 s it covers 0.375 to 0.875 of the line.
        const double phase = std::fmod(seconds, 1.4) / 1.4 * 1.75 - 0.25;
        QLinearGradient band(QPointF(line.left() + (phase - 0.25) * line.width(), 0),
                             QPointF(line.left() + (phase + 0.25) * line.width(), 0));
        band.setColorAt(0, grey);
        band.setColorAt(0.5, QColor::fromRgbF(0.92f, 0.92f, 0.92f));
        band.setColorAt(1, grey);
        p.setPen(QPen(QBrush(band), 1));
    }
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

void LinkCardView::paint(QPainter& p, const QRectF& rect, const Node& node, double zoom, bool renaming, bool loading,
                         bool waiting, const CardEnv& env)
{
    // Only the top left of `rect` counts; a link card is 240 x 150 whatever size is passed.
    const QRectF card(rect.topLeft(), QSizeF(240, 150));
    Library* library = env.library;
    const BandReads reads;
    // A view that has not noted any loading state yet also differs here, so its first paint must
    // be on the main thread.
    if (reads.inBand() && m_wasLoading != loading) {
        PaintBands::missed(); // the face notes the change on the main thread
        return;
    }
    // Must come before m_wasLoading is overwritten below. Bands cannot get in, since they left
    // above if the state differed.
    if (m_wasLoading && *m_wasLoading && !loading) {
        // A capture ended: read the new picture's facts, cut its piece anew.
        if (library) ImageStore::shared().forget(library->shotURL(node.id));
        m_cutFailed = false;
        // From now on the loading look fills in until the new picture can be drawn.
        m_fetched = true;
        m_cutAsked = false;
    }
    if (!reads.inBand()) m_wasLoading = loading;
    LinkReads scratch;
    const LinkReads& kept = m_reads.of(node, library, scratch); // after the forgetting above
    const QString& picture = kept.picture;
    // While loading, an older picture counts as absent, so the loading look replaces it.
    const bool exists = !loading && kept.exists;
    if (!loading && library && !exists) m_recheck.ask(picture, env);
    static const std::optional<QString> none;
    // After a failed cut the piece is ignored, which leads to the branch that draws the whole
    // picture.
    const std::optional<QString>& piece = exists && !m_cutFailed ? kept.top : none;
    const bool simple = zoom < 0.7;

    // Pictures, the loading look and the rename band keep to the rounded
    // corners, under a save; the globe and its title stand well inside
    // them, and what they change is put back by hand.
    const bool outlined = exists || loading || renaming;
    std::optional<PainterReset> state;
    if (outlined)
        p.save();
    else
        state.emplace(p);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, card, 12, colorFromHex(0xF2F2F7));
    OutlineClip cut(p);
    if (outlined) {
        QPainterPath outline;
        outline.addRoundedRect(card, 12, 12);
        cut.cut(outline);
    }
    DiskImage::Input input{std::nullopt, zoom * 240 * 1.1 * 2, true, Qt::AlignTop | Qt::AlignHCenter,
                           card.size(),  std::nullopt,         0, {}};
    if (piece) {
        input.url = piece;
        if (m_fetched)
            input.placeholder = [simple, &env](QPainter& painter, const QRectF& rect) {
                LoadingSite::paint(painter, rect, simple, false, env);
            };
        m_picture.paint(p, card, input, env);
    } else if (exists && !m_cutFailed) {
        if (m_fetched) LoadingSite::paint(p, card, simple, false, env);
        // The picture is there but its top piece is not. A band leaves m_cutAsked alone, so the
        // main thread's draw still asks.
        if (!m_cutAsked && reads.inBand()) {
            PaintBands::missed();
        } else if (!m_cutAsked) {
            m_cutAsked = true;
            std::weak_ptr<bool> alive = m_alive;
            // Success sets no flag: the redraw looks for the piece through m_reads again. Failure
            // sends the next paint to the whole picture, without the loading look.
            ImageStore::shared().cutTop(picture, [this, alive, env](bool made) {
                if (alive.expired()) return;
                if (!made) {
                    m_cutFailed = true;
                    m_fetched = false;
                }
                env.changedNow();
            });
        }
    } else if (exists) {
        input.url = picture;
        m_picture.paint(p, card, input, env);
    } else if (loading) {
        LoadingSite::paint(p, card, simple, waiting, env);
    } else {
        // The globe, with the title under it at normal zoom.
        const double titleRoom = zoom >= 0.7 ? 6 + 12 * 1.3 : 0;
        const QRectF globe(card.center().x() - 12, card.center().y() - (24 + titleRoom) / 2, 24, 24);
        // The clip is weighed once for both (the outline clip is not cut here).
        const std::optional<QRectF> shown = p.hasClipping() ? std::optional(p.clipBoundingRect()) : std::nullopt;
        // No clip means everything shows.
        const auto shows = [&](const QRectF& part) { return !shown || shown->intersects(part); };
        if (shows(globe)) Symbols::draw(p, globe, QStringLiteral("globe"), Theme::inkMuted(), 20);
        if (zoom >= 0.7 && shows(QRectF(card.left(), globe.bottom(), card.width(), 6 + 12 * 1.3 + 8))) {
            p.setPen(Theme::inkMuted());
            const QFont font = interFont(12, 500);
            p.setFont(font);
            const QRectF line(card.left() + 20, globe.bottom() + 6, card.width() - 40, 12 * 1.3);
            // Cut and laid out once per title, not on every frame.
            drawKeptLine(p, line, Qt::AlignHCenter | Qt::AlignVCenter, keptElidedText(font, node.title, line.width()));
        }
    }
    if (renaming) bottomBand(p, card, 60, 0.75);
    if (outlined)
        p.restore();
    else
        state.reset();
    // Drawn last, so the edge lies over the picture and the rename band.
    strokeInside(p, card, 12, QColor(0, 0, 0, qRound(0.1 * 255)));
}

} // namespace corbelia
