#include "canvas/cards/PageCardView.h"

#include "canvas/cards/BandText.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/cards/CardTitle.h"
#include "media/PaintBands.h"
#include "canvas/cards/PainterReset.h"
#include "canvas/cards/ShadowTiles.h"
#include "interface/Fonts.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "pages/document/SymbolCatalogue.h"
#include "platform/Unicode.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QtMath>

namespace corbelia {

namespace {

const QChar pictureMark(0xFFFC);

bool blank(const QString& text)
{
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
    return true;
}

bool isHeading(Block block)
{
    return block == Block::h1 || block == Block::h2 || block == Block::h3;
}

// One character whose first scalar has the emoji presentation, or one
// character of two or more scalars that begins with an emoji.
bool isEmojiIcon(const QString& icon)
{
    if (icon.isEmpty()) return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, icon);
    if (finder.toNextBoundary() != icon.size()) return false;
    const QList<uint> scalars = icon.toUcs4();
    if (scalars.isEmpty()) return false;
    if (hasEmojiPresentation(scalars.front())) return true;
    return scalars.size() >= 2 && isEmoji(scalars.front());
}

} // namespace

PageCardView::PageCardView(std::optional<Excerpt> excerpt, std::optional<Pictures> pictures)
    : m_excerpt(std::move(excerpt))
    , m_pictures(std::move(pictures))
{
}

bool PageCardView::isNameless(const QString& title)
{
    return blank(title) || title == QStringLiteral("Corbelia");
}

void PageCardView::paintIcon(QPainter& p, const QRectF& box, const QString& name, double size)
{
    if (isEmojiIcon(name)) {
        p.save();
        p.setFont(emojiFont(size * 0.9));
        p.setPen(Theme::ink());
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, name);
        p.restore();
        return;
    }
    const QString symbol = SymbolCatalogue::symbolName(name).value_or(QStringLiteral("doc.text"));
    Symbols::draw(p, QRectF(box.topLeft(), QSizeF(size, size)), symbol, Theme::ink(), size * 0.85);
}

void PageCardView::paint(QPainter& p, const QRectF& rect, const Node& node, double zoom, bool renaming,
                         const CardEnv& env)
{
    if (follow(node, env)) draw(p, rect, node, zoom, renaming, env);
}

bool PageCardView::follow(const Node& node, const CardEnv& env)
{
    // Load whenever the page's stamp changes; old lines stay until new ones come.
    const double stamp = node.updatedAt.timeIntervalSince1970();
    if (env.library && (m_loaded != node.id || m_loadedAt != stamp)) {
        if (PaintBands::inBand()) {
            PaintBands::missed();
            return false;
        }
        m_loaded = node.id;
        m_loadedAt = stamp;
        std::weak_ptr<bool> alive = m_alive;
        Library* library = env.library;
        const QString id = node.id;
        lines(*library, id, [this, alive, library, id, env](const Excerpt& lines) {
            if (alive.expired()) return;
            if (!m_excerpt || *m_excerpt != lines) {
                m_excerpt = lines;
                env.changedNow();
            }
            const bool hasPicture = std::any_of(
                lines.begin(), lines.end(), [](const ExcerptLine& line) { return line.text == QString(pictureMark); });
            if (!hasPicture) return;
            pictures(*library, id, [this, alive, env](const Pictures& made) {
                if (alive.expired()) return;
                bool same = m_pictures && m_pictures->size() == made.size();
                for (qsizetype i = 0; same && i < made.size(); ++i)
                    same = (*m_pictures)[i].has_value() == made[i].has_value() &&
                           (!made[i] || (*m_pictures)[i]->cacheKey() == made[i]->cacheKey());
                if (same) return;
                m_pictures = made;
                env.changedNow();
            });
        });
    }
    return true;
}

void PageCardView::draw(QPainter& p, const QRectF& rect, const Node& node, double zoom, bool renaming,
                        const CardEnv& env) const
{
    const QRectF card(rect.topLeft(), QSizeF(176, 224));
    BoxShadow{16, 18, 40, -16, 0.18}.paint(p, card);
    // Only the hint is set and put back: a save and restore would copy the
    // painter's pen, brush and font, whose data all bands share. Every step
    // below sets its own pen and brush.
    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    fillRounded(p, card, 16, Qt::white); // everything below stays inside the padding

    const QRectF column = card.adjusted(16, 16, -16, -16);
    double y = column.top();
    if (node.icon) {
        paintIcon(p, QRectF(column.left(), y, 18, 18), *node.icon, 18);
        y += 18 + 8;
    }
    const bool nameless = isNameless(node.title);
    if (!renaming) {
        CardTitle title{nameless ? QStringLiteral("Corbelia") : node.title,
                        16,
                        144,
                        env.titleZoomOr(zoom),
                        FontWeight::semibold,
                        2,
                        nameless ? Theme::inkMuted() : Theme::ink(),
                        1.25,
                        -0.01,
                        qRgb(255, 255, 255)}; // on the card's fill
        const CardTitle::Laid laid = title.laidOut(m_title);
        const double height = laid.height();
        // Ink may stand a little outside the line boxes.
        if (mayShow(p, QRectF(column.left(), y, 144, height).adjusted(-8, -8, 8, 8)))
            laid.paint(p, QPointF(column.left(), y));
        y += height;
    } else {
        y += 16 * 1.25; // the rename field stands here
    }

    // The lines are read where they are kept: a list of the shown ones made
    // in every band would copy strings other bands read at the same time.
    const auto shown = [](const ExcerptLine& line) { return !blank(line.text); };
    const QRectF body(column.left(), y + 10, column.width(), std::max(0.0, column.bottom() - y - 10));
    if (zoom >= 0.3 && m_excerpt && mayShow(p, body) && std::any_of(m_excerpt->begin(), m_excerpt->end(), shown)) {
        // Clipped to the body only where something reaches past its whole
        // pixels (or is drawn glyph by glyph): a line's copy that lies
        // inside them puts down the same pixels without the clip, and the
        // painter's save, clip and restore cost more than the copy.
        bool clipped = false;
        const auto clipToBody = [&](bool clip) {
            if (clip == clipped) return;
            if (clip) {
                p.save();
                p.setClipRect(body, Qt::IntersectClip);
            } else {
                p.restore();
            }
            clipped = clip;
        };
        // As the painter's clip is with the body's cut into it.
        const auto showsInBody = [&](const QRectF& box) {
            return (p.hasClipping() ? p.clipBoundingRect().intersected(body) : body).intersects(box);
        };
        const QRectF onDevice = p.deviceTransform().mapRect(body);
        const QRect bodyPixels(QPoint(qCeil(onDevice.left() - 1e-9), qCeil(onDevice.top() - 1e-9)),
                               QPoint(qFloor(onDevice.right() + 1e-9) - 1, qFloor(onDevice.bottom() + 1e-9) - 1));
        double lineY = body.top();
        double inked = body.top(); // the bottom of what was drawn
        int pictureIndex = 0;
        int lineIndex = 0; // of the lines of text
        const double extra = 19.5 - bandInkHeight(systemFont(13 / 1.1, AppKitWeight::regular, 1.1));
        for (const ExcerptLine& line : *m_excerpt) {
            if (!shown(line)) continue;
            if (lineY > body.bottom()) break;
            if (line.text == QString(pictureMark)) {
                const int k = pictureIndex++;
                if (m_pictures && k < m_pictures->size() && (*m_pictures)[k]) {
                    const QImage& picture = *(*m_pictures)[k];
                    const double height = 144.0 * picture.height() / std::max(picture.width(), 1);
                    const QRectF frame(body.left(), lineY + 2, 144, height);
                    clipToBody(true);
                    QPainterPath corners;
                    corners.addRoundedRect(frame, 6, 6);
                    p.save();
                    const OutlineClip cut(p, corners);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawImage(frame, picture);
                    p.restore();
                    p.save();
                    p.setPen(QPen(QColor(0, 0, 0, qRound(0.1 * 255)), 1));
                    p.setBrush(noBrush());
                    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
                    p.restore();
                    inked = frame.bottom();
                    lineY += height + 4 + 6;
                }
                continue;
            }
            const bool heading = isHeading(line.block);
            CardText text;
            text.text = QString(line.text).replace(QLatin1Char('\t'), QLatin1Char(' '));
            text.font = systemFont(13, heading ? AppKitWeight::medium : AppKitWeight::regular);
            text.size = 13;
            text.lineHeight = 1.5;
            text.extra = extra;
            text.color = heading ? Theme::ink() : Theme::inkSecondary();
            text.lines = 1000;
            text.ground = qRgb(255, 255, 255); // the card's fill, under the body's clip
            // A band only reads what the main thread kept.
            const size_t shownLine = size_t(lineIndex++);
            if (!PaintBands::inBand() && m_lines.size() <= shownLine) m_lines.resize(shownLine + 1);
            const CardText::Laid laid = shownLine < m_lines.size() ? text.laidOut(body.width(), m_lines[shownLine])
                                                                   : text.laidOut(body.width());
            const double height = laid.height();
            if (showsInBody(QRectF(body.left(), lineY, body.width(), height).adjusted(-8, -8, 8, 8))) {
                const FoundText found = text.find(p, QPointF(body.left(), lineY), laid);
                clipToBody(!found.copied() || !bodyPixels.contains(found.reach()));
                found.put(p);
            }
            inked = lineY + height;
            lineY += height + 6;
        }
        clipToBody(false);
        // The same fade on every card: one picture per scale, from its corner.
        // White fading in over the white card changes no pixel but where the
        // lines reach into it (with room for ink standing below their boxes).
        const QSizeF fade(body.width(), 48);
        const double reach = inked + 8 - (body.bottom() - fade.height());
        if (reach > 0) {
            const PainterReset state(p);
            p.translate(body.left(), body.bottom() - fade.height());
            const QRectF whole(QPointF(0, 0), fade);
            paintPictured(
                p, Pictured::pageFade, qRgb(255, 255, 255), whole,
                [&](QPainter& q) {
                    QLinearGradient gradient(QPointF(0, 0), QPointF(0, fade.height()));
                    gradient.setColorAt(0, QColor(255, 255, 255, 0));
                    gradient.setColorAt(1, QColor(255, 255, 255, 255));
                    q.fillRect(whole, gradient);
                },
                reach < fade.height() ? QRectF(0, 0, fade.width(), reach) : QRectF());
        }
    }
    p.setRenderHint(QPainter::Antialiasing, smooth);
}

} // namespace corbelia
