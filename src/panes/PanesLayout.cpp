/*
 * Lays the main view and the visible panes out from left to right and paints what surrounds them.
 * A change in the pane model queues one pass of relayout(), while a resize, a show or a divider
 * drag runs it at once. A pass asks the model for the columns and their widths, writes the result
 * back, then creates, moves or drops cards and dividers to match. Two click-through overlays share
 * the layout's coordinates: one rounds the corners and paints the fades, the other draws the ring.
 */
#include "panes/PanesLayout.h"
#include "interface/Motion.h"

#include "interface/Animated.h"
#include "interface/DisplayTicker.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "panes/PaneCard.h"
#include "panes/PaneDrag.h"
#include "panes/PaneSeparator.h"
#include "panes/Panes.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace corbelia {

// The ring around the active column, over everything, taking no clicks:
// each column's ring fades in and out over 0.12 s as it becomes the active
// one and stops being it.
class PanesLayout::Ring : public QWidget {
public:
    explicit Ring(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("SelectedRing"));
    }
    // The columns' frames by id, and the ringed one (none: no ring).
    void setColumns(const QHash<QString, QRectF>& frames, const std::optional<QString>& on)
    {
        // slowMotion() scales the duration: a factor of 2 makes the fade last 0.24 s.
        const Animation fade = Animation::timed(0.12 * slowMotion(), timingCurve(0, 0, 0.58, 1));
        QHash<QString, Column> kept;
        for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
            // The old entry is carried over with its running fade. A new column starts at opacity
            // 0, and one missing from `frames` is dropped without fading out.
            Column column = m_columns.value(it.key());
            column.frame = it.value();
            const double to = on == it.key() ? 1 : 0;
            // Passes can come in quick succession, so a fade already heading for this target is
            // left alone; setting it again would restart it.
            if (column.opacity.target() != to) column.opacity.set(to, fade);
            kept.insert(it.key(), column);
        }
        m_columns = std::move(kept);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12f), 1.5));
        p.setBrush(Qt::NoBrush);
        bool running = false;
        for (const Column& column : std::as_const(m_columns)) {
            // Must come before the skip below: a fade that has only just begun still shows 0, and
            // if it were not counted no further frame would be asked for.
            running = running || column.opacity.running();
            const double shown = column.opacity.value();
            if (shown <= 0 || column.frame.isEmpty()) continue;
            p.setOpacity(shown);
            // The inset is half the pen's width, so the stroke stays inside the column: at a left
            // edge of 0 it covers 0 to 1.5.
            p.drawRoundedRect(column.frame.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
        }
        // Each painted frame asks for the next one, until no fade is running.
        if (running) update();
    }

private:
    struct Column {
        QRectF frame;
        Animated opacity{0};
    };
    QHash<QString, Column> m_columns;
};

// Over the pane cards: their corners rounded with a smooth edge (the ground
// and shadows painted back outside each card's rounded outline), the veil
// of ground a new card comes out of, and the picture of a closed card
// fading where it stood. It takes no clicks.
class PanesLayout::Frames : public QWidget {
public:
    explicit Frames(PanesLayout* layout)
        : QWidget(layout)
        , m_layout(layout)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("PaneFrames"));
        m_pump = new AnimationPump(this, [this] { return fading(); });
    }

    void came(const QString& id)
    {
        // The value is the veil's opacity, not the card's: it starts at 1, hiding the card, and at
        // 0.3 the card shows through at 70 percent. An earlier veil for the same id is replaced.
        m_coming.insert(id, std::make_shared<Animated>(1));
        m_coming[id]->set(0, Animation::timed(fadeIn, curveA()));
        m_pump->poke();
    }
    void went(PaneCard* card)
    {
        // Needs the card still shown and in its place, so relayout() calls this before hiding it.
        // A hidden or empty card leaves no picture.
        if (!card->isVisible() || card->size().isEmpty()) return;
        // The card's last look, with its corners cut smoothly, fades away.
        QPixmap look = card->grab();
        QPixmap rounded(look.size());
        // Lets the shape below be given in widget units: at a ratio of 2, a 300 by 200 card fills
        // 600 by 400 pixels.
        rounded.setDevicePixelRatio(look.devicePixelRatio());
        rounded.fill(Qt::transparent);
        QPainter p(&rounded);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(card->size())), radius, radius);
        p.fillPath(shape, Qt::black);
        // SourceIn multiplies the picture by the alpha already there, so a corner pixel the black
        // shape covers by 40 percent keeps 40 percent of the card's look.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.drawPixmap(0, 0, look);
        p.end();
        auto fade = std::make_shared<Animated>(1);
        fade->set(0, Animation::timed(fadeOut, curveA()));
        // The entry holds its own picture and position, so it does not depend on the card, which
        // is deleted soon after.
        m_going.append({rounded, QRectF(card->geometry()), fade});
        m_pump->poke();
    }
    bool fading() const
    {
        for (const auto& coming : m_coming)
            if (coming->running()) return true;
        for (const Going& going : m_going)
            if (going.opacity->running()) return true;
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ground = Theme::ground();
        // The main view's corners are cut round as the cards' are, also when
        // it stands alone.
        if (const QWidget* main = m_layout->m_main; main && main->isVisible() && main->parentWidget() == m_layout) {
            // geometry() is relative to the parent, so it fits this overlay only while the main
            // view is the layout's own child, as tested above.
            const QRectF r(main->geometry());
            QPainterPath outline;
            outline.addRoundedRect(r, radius, radius);
            QPainterPath box;
            box.addRect(r);
            p.fillPath(box.subtracted(outline), ground);
        }
        for (auto it = m_layout->m_cards.constBegin(); it != m_layout->m_cards.constEnd(); ++it) {
            const PaneCard* card = it.value();
            if (!card->isVisible()) continue;
            const QRectF r(card->geometry());
            QPainterPath outline;
            outline.addRoundedRect(r, radius, radius);
            // What stands behind the corners, filled antialiased over the
            // card's square ones: the ground and the cards' shadows.
            paintCorners(p, r, outline, ground);
            // The veil fills only the rounded outline, which leaves the corners and shadows just
            // painted untouched.
            if (const auto coming = m_coming.value(it.key()); coming && coming->value() > 0) {
                p.save();
                p.setOpacity(coming->value());
                p.fillPath(outline, ground);
                p.restore();
            }
        }
        for (const Going& going : m_going) {
            p.save();
            p.setOpacity(going.opacity->value());
            // The source rectangle counts the pixmap's own pixels and the target widget units, so
            // a 600 by 400 picture lands in a 300 by 200 place at a ratio of 2.
            p.drawPixmap(going.at, going.look, QRectF(QPointF(0, 0), going.look.size()));
            p.restore();
        }
        // Both lists are emptied together once the last fade ends. Until then a finished entry
        // stays at opacity 0: a picture gone after 0.09 s waits for a veil begun with it, which
        // takes 0.15 s.
        if (!fading()) {
            m_coming.clear();
            m_going.clear();
        }
    }

private:
    // Each corner is made apart and cut to its shape there: a shadow is
    // copied straight into the window's own picture wherever it can be,
    // which keeps to a clip's bounding box only, so clipped to the corners'
    // shape it would lay its square over the card.
    void paintCorners(QPainter& p, const QRectF& card, const QPainterPath& outline, const QColor& ground) const
    {
        const double ratio = devicePixelRatioF();
        const QSizeF size(radius + 1, radius + 1);
        for (const QPointF& at : {card.topLeft(), QPointF(card.right() - size.width(), card.top()),
                                  QPointF(card.left(), card.bottom() - size.height()),
                                  QPointF(card.right() - size.width(), card.bottom() - size.height())}) {
            // Rounded outwards to whole units so that the patch covers the entire corner: a square
            // from 600 to 618.6 becomes 600 to 619.
            const QRect area = QRectF(at, size).toAlignedRect();
            // Sized in device pixels to stay sharp: 19 by 19 units at a ratio of 2 gives 38 by 38
            // pixels.
            QImage patch((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            patch.setDevicePixelRatio(ratio);
            patch.fill(ground);
            {
                QPainter q(&patch);
                q.setRenderHint(QPainter::Antialiasing);
                // From here on the patch is painted in the layout's coordinates, the same ones the
                // cards' geometries and the outline use.
                q.translate(-area.topLeft());
                for (const PaneCard* other : std::as_const(m_layout->m_cards))
                    if (other->isVisible()) shadow.paint(q, QRectF(other->geometry()));
                // The card's own rounded shape is taken out again.
                q.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                // An edge pixel half inside the outline keeps half of the patch, which gives the
                // smooth edge; further inside the patch becomes clear and the card shows.
                q.fillPath(outline, Qt::black);
            }
            p.drawImage(area.topLeft(), patch);
        }
    }

    // `at` is in the layout's coordinates. Copies of an entry share one fade through the pointer.
    struct Going {
        QPixmap look;
        QRectF at;
        std::shared_ptr<Animated> opacity;
    };
    PanesLayout* m_layout;
    AnimationPump* m_pump;
    QHash<QString, std::shared_ptr<Animated>> m_coming;
    QList<Going> m_going;
};

PanesLayout::PanesLayout(Library& library, QWidget* main, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_main(main)
{
    setObjectName(QStringLiteral("PanesLayout"));
    // Reparenting hides a widget, hence the show() below. As the first child, the main view also
    // starts out beneath the overlays created after it.
    m_main->setParent(this);
    m_main->setProperty("inMainView", true);
    m_main->show();
    m_frames = new Frames(this);
    m_ring = new Ring(this);
    Panes& panes = Panes::shared();
    panes.useLibrary(m_library);
    // One action on the strip may send several of these signals, so they go through the queued
    // pass instead of laying out once for each.
    for (auto signal : {&Panes::panesChanged, &Panes::activeIDChanged, &Panes::recentIDsChanged,
                        &Panes::fullscreenIDChanged, &Panes::weightsChanged})
        connect(&panes, signal, this, &PanesLayout::relayoutSoon);
    connect(&panes, &Panes::resizingChanged, this, [this] {
        if (Panes::shared().resizing())
            setCursor(Qt::SplitHCursor);
        else
            unsetCursor();
    });
    // A drag resizes only the two columns of its divider.
    connect(&PaneDrag::shared(), &PaneDrag::widthsChanged, this, &PanesLayout::relayout);
    // Nothing is laid out here directly: if pruning closes panes, panesChanged brings the pass.
    connect(&m_library, &Library::revisionChanged, this, [] { Panes::shared().pruneGone(); });
}

void PanesLayout::relayoutSoon()
{
    if (m_queued) return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so that a change signalled during it queues another one instead
        // of being lost.
        m_queued = false;
        relayout();
    });
}

void PanesLayout::relayout()
{
    Panes& panes = Panes::shared();
    const double W = width(), H = height();
    // The model chooses columns by the width divided by 1.1, so 1320 counts as 1200, but shares
    // out the full width. The divided value is also what setLayoutWidth() stores, since
    // mainVisible() puts it to visible() again and must get the same answer.
    const QStringList visible = panes.visible(W / 1.1);
    const QHash<QString, double> widths = panes.widths(visible, W);
    const bool mainIn = visible.contains(Panes::mainID);
    // While the main view is not among the columns, the model gets no width for it, only the
    // fallback W.
    const double mainWidth = panes.mainWidth(mainIn ? std::optional<double>(widths.value(Panes::mainID, W)) : std::nullopt, W);
    panes.setLastLayout({visible, widths});
    panes.setLayoutWidth(W / 1.1);
    const QHash<QString, double>& live = PaneDrag::shared().widths();
    // Widths of a running drag take precedence for the columns they name. The layout recorded
    // above keeps the computed widths.
    const auto width = [&](const QString& id, double computed) { return live.value(id, computed); };

    const QSize oldMain = m_main->size();
    // isHidden() tells the view's own state even while the layout itself is not on screen, which
    // isVisible() would not.
    const bool wasHidden = m_main->isHidden();
    const double shownMain = mainIn ? width(Panes::mainID, mainWidth) : mainWidth;
    m_main->setGeometry(0, 0, static_cast<int>(std::lround(shownMain)), static_cast<int>(H));
    m_main->setVisible(mainIn);
    recordMainFrame();
    if (m_main->size() != oldMain || m_main->isHidden() != wasHidden) Q_EMIT mainResized();

    QStringList others = visible;
    others.removeAll(Panes::mainID);
    double x = mainIn ? shownMain : 0;
    QSet<QString> keep;
    QHash<QString, QRectF> columns;
    if (mainIn) columns.insert(Panes::mainID, QRectF(0, 0, shownMain, H));
    for (qsizetype i = 0; i < others.size(); ++i) {
        const QString& id = others[i];
        const Panes::Pane* pane = panes.pane(id);
        if (!pane) continue;
        keep.insert(id);
        // A divider belongs to the column on its right and exists only if another column stands to
        // its left. With the main view out, the first pane has none.
        if (mainIn || i >= 1) {
            PaneSeparator*& divider = m_dividers[id];
            const QString before = i == 0 ? Panes::mainID : others[i - 1];
            // A divider is built for a fixed pair, so a new left neighbour needs a new divider.
            if (divider && divider->before() != before) {
                divider->deleteLater();
                divider = nullptr;
            }
            if (!divider) {
                divider = new PaneSeparator(before, id, this);
                divider->show();
            }
            divider->setPass(widths, visible);
            // The widget is wider than the strip it stands for and reaches over both neighbours to
            // be easier to grab; x advances by the strip alone.
            divider->setGeometry(static_cast<int>(std::lround(x - PaneSeparator::grabLeft)), 0,
                                 static_cast<int>(std::lround(PaneSeparator::stripWidth + PaneSeparator::grabLeft +
                                                              PaneSeparator::grabRight)),
                                 static_cast<int>(H));
            x += PaneSeparator::stripWidth;
        } else if (PaneSeparator* old = m_dividers.take(id)) {
            old->deleteLater();
        }
        // A card is kept as long as its pane's id stays visible; setPass() below hands it the
        // pane's current state.
        PaneCard*& card = m_cards[id];
        if (!card) {
            card = new PaneCard(m_library, *pane, this);
            card->show();
            // The first pass shows what is there; later panes fade in.
            if (m_laidOut) m_frames->came(id);
        }
        const double w = width(id, widths.value(id, 0));
        card->setGeometry(static_cast<int>(std::lround(x)), 0, static_cast<int>(std::lround(w)), static_cast<int>(H));
        card->setPass(*pane, visible, widths);
        columns.insert(id, QRectF(card->geometry()));
        x += w;
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleted later: the click that closed the pane may be running in it.
        m_frames->went(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = m_cards.erase(it);
    }
    // Cards and dividers made in this pass start on top of the overlays, so the order is restored
    // each time: corners over the cards, dividers over the corners to keep their grab area
    // reachable, the ring last.
    m_frames->setGeometry(rect());
    m_frames->raise();
    m_frames->update();
    for (auto it = m_dividers.begin(); it != m_dividers.end();) {
        if (keep.contains(it.key()) && it.value()) {
            it.value()->raise();
            ++it;
            continue;
        }
        if (it.value()) it.value()->deleteLater();
        it = m_dividers.erase(it);
    }
    m_ring->setGeometry(rect());
    // A column standing alone gets no ring; passing none also fades out one that was showing.
    m_ring->setColumns(columns, visible.size() >= 2 ? std::optional(panes.activeID()) : std::nullopt);
    m_ring->raise();
    m_ring->update();
    update();
    const bool changed = visible != m_visible;
    m_visible = visible;
    // Runs after the new layout is stored, and not on the first pass. Model changes it signals
    // come back as a queued pass, not a nested one.
    if (m_laidOut && changed) panes.keepFocusVisible();
    m_laidOut = true;
}

void PanesLayout::recordMainFrame()
{
    if (!window()) return;
    // Mapped to window coordinates, as the model's frames require: with the layout 40 below the
    // window's top, the main view's frame starts at (0, 40).
    Panes::shared().setFrame(Panes::mainID, QRectF(m_main->mapTo(window(), QPoint(0, 0)), QSizeF(m_main->size())));
}

bool PanesLayout::fading() const
{
    return m_frames->fading();
}

// Child widgets cover this painting, so the shadows show only between and beside the cards;
// paintCorners() repeats them inside the cards' square corners.
void PanesLayout::paintEvent(QPaintEvent*)
{
    // The cards' soft shadows, under them.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const PaneCard* card : std::as_const(m_cards))
        if (card->isVisible()) shadow.paint(p, QRectF(card->geometry()));
}

void PanesLayout::resizeEvent(QResizeEvent*)
{
    relayout();
}

void PanesLayout::showEvent(QShowEvent*)
{
    Panes::shared().installMonitors();
    relayout();
}

} // namespace corbelia
