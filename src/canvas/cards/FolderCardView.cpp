#include "canvas/cards/FolderCardView.h"

#include "canvas/cards/BoxBlur.h"
#include "canvas/cards/CardPaint.h"
#include "canvas/cards/CardTitle.h"
#include "canvas/cards/FolderShapes.h"
#include "media/PaintBands.h"
#include "canvas/cards/PainterReset.h"
#include "interface/Fonts.h"
#include "interface/Theme.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <cmath>

namespace corbelia {

const QList<Slot>& FolderIconView::slots(int shown)
{
    static const QList<Slot> none;
    static const QList<Slot> table[3] = {
        {{50, 8, 0}},
        {{66, 9, 4}, {40, 7, -4}},
        {{62, 9, 0}, {36, 7, -5}, {88, 7, 5}},
    };
    if (shown < 1 || shown > 3) return none;
    return table[shown - 1];
}

double FolderIconView::hairFor(double screenScale)
{
    if (screenScale <= 0.01) return 110;
    return std::max(1.1 / screenScale, 1.5);
}

const QImage& FolderIconView::shadow()
{
    // Made once, whichever thread asks first (the prewarm or a folder).
    static const QImage made = [] {
        QImage canvas(592, 496, QImage::Format_ARGB32_Premultiplied);
        if (canvas.isNull()) return QImage();
        canvas.fill(Qt::transparent);
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(4, 4);
            p.translate(14, 14);
            p.fillPath(FolderBackShape::path(), QColor::fromRgbF(0, 0, 0, 0.22f));
        }
        std::optional<QImage> blurred = boxBlur(canvas, 18);
        if (!blurred) return QImage();
        blurred->setDevicePixelRatio(4);
        return *blurred;
    }();
    return made;
}

namespace {

// How many peeks a folder shows.
qsizetype shownCount(const QList<FolderPeek>& peeks)
{
    return std::min<qsizetype>(peeks.size(), 3);
}

// The ids of the peeks a folder shows.
QStringList shownIDs(const QList<FolderPeek>& peeks)
{
    QStringList ids;
    for (qsizetype i = 0; i < shownCount(peeks); ++i) ids.append(peeks[i].id);
    return ids;
}

// Whether the folder shows the peeks of `ids`, asked without making a list
// (a band asks it of every folder it draws).
bool showsIDs(const QList<FolderPeek>& peeks, const QStringList& ids)
{
    if (shownCount(peeks) != ids.size()) return false;
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (peeks[i].id != ids[i]) return false;
    return true;
}

// The outlines every folder at rest shares, one copy for each thread: a copy
// made in every paint would count the one shared outline up and down on all
// the bands' threads at once.
const QPainterPath& backOutline()
{
    thread_local const QPainterPath back = FolderBackShape::path();
    return back;
}
const QPainterPath& closedPocket()
{
    thread_local const QPainterPath pocket = FolderPocketShape{0}.path();
    return pocket;
}

// The folder's cast shadow, from its picture made once.
const QRectF castAt(-14, -14 + 7.5, 148, 124);
void drawCast(QPainter& q)
{
    q.setRenderHint(QPainter::SmoothPixmapTransform);
    q.drawImage(castAt, FolderIconView::shadow());
}

} // namespace

bool mayReach(const QPainter& p, const QRectF& rect)
{
    const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    const double pad = scale > 1e-9 ? 2 / scale : 1e9;
    return mayShow(p, rect.adjusted(-pad, -pad, pad, pad));
}

void prewarmCardShadows()
{
    // The pictures every folder at rest draws, in each colour, at the scale
    // of the screen at zoom 1, where a launch's first frame draws them: made
    // while the window builds, that frame only puts them down.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->devicePixelRatio() : 1;
    QThreadPool::globalInstance()->start([scale] {
        if (FolderIconView::shadow().isNull()) return;
        preparePictured(Pictured::folderShadow, 0, castAt, scale, drawCast);
        for (const NodeColor color : NodeColors::allCases) {
            const QColor front = colorFromHex(hex(color));
            prepareShape(backOutline(), Pictured::folderBack, shade(front, 0.3), scale);
            prepareShape(closedPocket(), Pictured::folderPocket, front, scale);
        }
    });
}

bool FolderIconView::follow(const std::optional<FolderPeek>& incoming, int count, const CardEnv& env)
{
    const std::optional<QString> id = incoming ? std::optional(incoming->id) : std::nullopt;
    if (m_followed && id == m_incomingID) return true;
    if (PaintBands::inBand()) {
        PaintBands::missed();
        return false;
    }
    if (!m_followed) {
        // What the folder shows when it first comes is not a change.
        m_followed = true;
        m_incomingID = id;
        m_lastCount = count;
        return true;
    }
    m_incomingID = id;
    const bool grew = m_lastCount && *m_lastCount < count;
    m_lastCount = count;
    const bool reduce = env.reduceMotion || reduceMotion();
    if (incoming) {
        // In from 40 above its slot, above the folder.
        m_slipping = incoming;
        ++m_slide;
        m_slipItem = std::make_unique<PeekItem>();
        m_slipY.jump(reduce ? 0 : -40);
        m_slipOpacity.jump(0);
        const Animation in = Animation::spring(0.26 * slowMotion());
        m_slipY.set(0, in);
        m_slipOpacity.set(1, in);
        env.changedNow();
        return true;
    }
    if (!m_slipping) return true;
    // Dropped in, it sinks into the pocket; taken elsewhere, it lifts out.
    const Animation out = Animation::timed((grew ? 0.2 : 0.15) * slowMotion(), timingCurve(0, 0, 0.58, 1));
    m_slipY.set(reduce ? 0 : (grew ? 14 : -36), out);
    m_slipOpacity.set(0, out);
    env.changedNow();
    std::weak_ptr<bool> alive = m_alive;
    const int leaving = m_slide;
    const std::function<void()> changed = env.changed;
    QTimer::singleShot(int(clearAfter * slowMotion() * 1000), [this, alive, leaving, changed] {
        if (alive.expired()) return;
        // An item that began sliding in meanwhile stays, the one that left
        // among them: it is a slide of its own.
        if (m_slipping && m_slide == leaving) {
            m_slipping.reset();
            m_slipItem.reset();
            if (changed) changed();
        }
    });
    return true;
}

void FolderIconView::paint(QPainter& p, const QRectF& rect, NodeColor color, const QList<FolderPeek>* peeks,
                           double open, double screenScale, double ring, const CardEnv& env)
{
    if (PaintBands::inBand()) {
        // A band only draws what the main thread has set up, at its state.
        const bool sliding = m_slipping && m_slipItem && (m_slipY.running() || m_slipOpacity.running());
        if (sliding || (peeks && !showsIDs(*peeks, m_itemIDs))) {
            PaintBands::missed();
            return;
        }
    }
    // No clip is changed here (the peeks keep saves of their own around
    // theirs): what is, is put back by hand.
    const PainterReset state(p);
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Each part a band of rows, or the cards in front, leave bare is left out.
    if (!shadow().isNull() && mayReach(p, castAt)) paintPictured(p, Pictured::folderShadow, 0, castAt, drawCast);

    const QColor front = colorFromHex(hex(color));
    const QPainterPath& back = backOutline();
    if (ring > 0 && mayReach(p, back.boundingRect().adjusted(-ring, -ring, ring, ring))) {
        p.setPen(QPen(Theme::accent(), 2 * ring, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.setBrush(noBrush());
        p.drawPath(back);
    }
    if (mayReach(p, back.boundingRect())) fillShape(p, back, Pictured::folderBack, shade(front, 0.3));

    {
        const PainterReset lifted(p);
        p.translate(0, -4 * open);
        if (!peeks) {
            const QColor paper = colorFromHex(0xF4F1EC);
            fillShape(p, roundedPath(QRectF(22, 20, 76, 58), 4), Pictured::folderPaper, paper);
        } else {
            const int shown = static_cast<int>(shownCount(*peeks));
            const QList<Slot>& places = slots(shown);
            if (!PaintBands::inBand())
                keepByID(m_items, m_itemIDs, shownIDs(*peeks)); // a peek keeps its state while it stays
            const double hair = hairFor(screenScale);
            for (qsizetype i = places.size() - 1; i >= 0; --i)
                m_items[static_cast<size_t>(i)]->paint(p, (*peeks)[i], places[i], shown, screenScale, hair, color, env);
        }
    }

    // Behind the pocket, which hides what of it has gone below its edge.
    if (m_slipping && m_slipItem) {
        p.save();
        p.translate(0, m_slipY.value());
        p.setOpacity(p.opacity() * std::clamp(m_slipOpacity.value(), 0.0, 1.0));
        m_slipItem->paint(p, *m_slipping, Slot{50, 4, 0}, 1, screenScale, hairFor(screenScale), std::nullopt, env);
        p.restore();
        if (m_slipY.running() || m_slipOpacity.running()) env.changedNow(); // the next frame
    }

    if (open == 0) {
        // At rest, the same shape on every folder; a band above the pocket
        // (or a card covering all of it) leaves it out.
        const QPainterPath& pocket = closedPocket();
        if (mayReach(p, pocket.boundingRect())) fillShape(p, pocket, Pictured::folderPocket, front);
    } else {
        const QPainterPath pocket = FolderPocketShape{open}.path();
        p.fillPath(pocket, front);
        const QRectF box = pocket.boundingRect();
        QLinearGradient fade(box.topLeft(), box.bottomLeft());
        fade.setColorAt(0, QColor(0, 0, 0, qRound(0.08 * 255)));
        fade.setColorAt(0.45, QColor(0, 0, 0, 0));
        p.setOpacity(std::min(open, 1.0));
        p.fillPath(pocket, fade);
    }
}

QString FolderCardView::countText(int count)
{
    if (count == 1) return QStringLiteral("1 item");
    return QString::number(count) + QStringLiteral(" items");
}

void FolderCardView::paint(QPainter& p, const QRectF& rect, const Node& node, int count, const QList<FolderPeek>& peeks,
                           double zoom, double open, bool renaming, double ring, const CardEnv& env,
                           const std::optional<FolderPeek>& incoming)
{
    if (!m_icon.follow(incoming, count, env)) return;
    constexpr double k = drawingScale;
    const QRectF card(rect.topLeft(), QSizeF(224, 176));
    // The transform alone is put back: a save and restore would copy the
    // pen, brush and font whose data all bands share.
    const QTransform was = p.worldTransform();
    p.translate(card.left() + (224 - k * 120) / 2, card.top());
    p.scale(k, k);
    static const QList<FolderPeek> none;
    m_icon.paint(p, QRectF(0, 0, 120, 96), node.color, count != 0 ? &peeks : &none, open, 2.2 * k * zoom, ring / k,
                 env);
    p.setWorldTransform(was);

    // The name and count stand on the pocket's foot: a band of rows above
    // them, or a card in front hiding them, leaves them out.
    const double bottom = card.bottom() - 16;
    CardTitle title{node.title, 15, 184, env.titleZoomOr(zoom), FontWeight::semibold, 2, Qt::white, 1.2, -0.01};
    const CardTitle::Laid laid = renaming ? CardTitle::Laid() : title.laidOut(m_title); // a renamed title is not drawn
    const double titleHeight = renaming ? 15 * 1.2 : laid.height();
    const bool counted = zoom >= 0.7;
    const bool titled = !renaming && !node.title.isEmpty();
    const QRectF textBox(card.left() + 20, bottom - titleHeight, 184, titleHeight);
    // Room for ink outside the line boxes, the count's line above the name
    // taken in whole: it is not measured when nothing of it can show.
    const double inkRoom = 8 + titleHeight / 2;
    const QRectF reach = textBox.adjusted(-inkRoom, -inkRoom - (counted ? 11 * 1.5 * 2 : 0), inkRoom, inkRoom);
    if (!(counted || titled) || !mayReach(p, reach)) return;
    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    double y = textBox.top();
    if (counted) {
        CardText countLine =
            CardText::line(countText(count), interFont(11, 500), QColor(255, 255, 255, qRound(0.75 * 255)), 11, 1.5);
        countLine.tabularDigits = true;
        const double countHeight = countLine.pitch();
        const QPointF at(card.left() + 20, y - countHeight);
        // The name goes below what the count's line takes, drawn or not.
        if (mayReach(p, QRectF(at, QSizeF(184, countHeight)).adjusted(-8, -8, 8, 8)))
            y = at.y() + countLine.paint(p, at, 184);
        else if (titled)
            y = at.y() + countLine.height(184);
    }
    if (titled && mayReach(p, textBox.adjusted(-inkRoom, -inkRoom, inkRoom, inkRoom)))
        laid.paint(p, QPointF(card.left() + 20, y));
    p.setRenderHint(QPainter::Antialiasing, smooth);
}

} // namespace corbelia
