#include "panes/PanesLayout.h"

#include "library/Library.h"
#include "panes/PaneCard.h"
#include "panes/PaneDrag.h"
#include "panes/PaneSeparator.h"
#include "panes/Panes.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace corbelia {

// The ring around the active column, over everything, taking no clicks.
class PanesLayout::Ring : public QWidget {
public:
    explicit Ring(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("SelectedRing"));
    }
    QRectF on;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (on.isEmpty()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.12f), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(on.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
};

PanesLayout::PanesLayout(QWidget* main, QWidget* parent)
    : QWidget(parent)
    , m_main(main)
{
    setObjectName(QStringLiteral("PanesLayout"));
    m_main->setParent(this);
    m_main->setProperty("inMainView", true);
    m_main->show();
    m_ring = new Ring(this);
    Panes& panes = Panes::shared();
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
    connect(&Library::shared(), &Library::revisionChanged, this, [] { Panes::shared().pruneGone(); });
}

void PanesLayout::relayoutSoon()
{
    if (m_queued) return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        m_queued = false;
        relayout();
    });
}

void PanesLayout::relayout()
{
    Panes& panes = Panes::shared();
    const double W = width(), H = height();
    const QStringList visible = panes.visible(W / 1.1);
    const QHash<QString, double> widths = panes.widths(visible, W);
    const bool mainIn = visible.contains(Panes::mainID);
    const double mainWidth = panes.mainWidth(mainIn ? std::optional<double>(widths.value(Panes::mainID, W)) : std::nullopt, W);
    panes.setLastLayout({visible, widths});
    panes.setLayoutWidth(W / 1.1);
    const QHash<QString, double>& live = PaneDrag::shared().widths();
    const auto width = [&](const QString& id, double computed) { return live.value(id, computed); };

    const QSize oldMain = m_main->size();
    const double shownMain = mainIn ? width(Panes::mainID, mainWidth) : mainWidth;
    m_main->setGeometry(0, 0, static_cast<int>(std::lround(shownMain)), static_cast<int>(H));
    m_main->setVisible(mainIn);
    recordMainFrame();
    if (m_main->size() != oldMain) Q_EMIT mainResized();

    QStringList others = visible;
    others.removeAll(Panes::mainID);
    double x = mainIn ? shownMain : 0;
    QSet<QString> keep;
    QRectF ringRect;
    if (visible.size() >= 2 && panes.activeID() == Panes::mainID) ringRect = QRectF(0, 0, shownMain, H);
    for (qsizetype i = 0; i < others.size(); ++i) {
        const QString& id = others[i];
        const Panes::Pane* pane = panes.pane(id);
        if (!pane) continue;
        keep.insert(id);
        if (mainIn || i >= 1) {
            PaneSeparator*& divider = m_dividers[id];
            const QString before = i == 0 ? Panes::mainID : others[i - 1];
            if (divider && divider->before() != before) {
                divider->deleteLater();
                divider = nullptr;
            }
            if (!divider) {
                divider = new PaneSeparator(before, id, this);
                divider->show();
            }
            divider->setPass(widths, visible);
            divider->setGeometry(static_cast<int>(std::lround(x - PaneSeparator::grabLeft)), 0,
                                 static_cast<int>(std::lround(PaneSeparator::stripWidth + PaneSeparator::grabLeft +
                                                              PaneSeparator::grabRight)),
                                 static_cast<int>(H));
            x += PaneSeparator::stripWidth;
        } else if (PaneSeparator* old = m_dividers.take(id)) {
            old->deleteLater();
        }
        PaneCard*& card = m_cards[id];
        if (!card) {
            card = new PaneCard(*pane, this);
            card->show();
        }
        const double w = width(id, widths.value(id, 0));
        card->setGeometry(static_cast<int>(std::lround(x)), 0, static_cast<int>(std::lround(w)), static_cast<int>(H));
        card->setPass(*pane, visible, widths);
        if (visible.size() >= 2 && panes.activeID() == id) ringRect = QRectF(card->geometry());
        x += w;
    }
    for (auto it = m_cards.begin(); it != m_cards.end();) {
        if (keep.contains(it.key())) {
            ++it;
            continue;
        }
        // Deleted later: the click that closed the pane may be running in it.
        it.value()->hide();
        it.value()->deleteLater();
        it = m_cards.erase(it);
    }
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
    m_ring->on = ringRect;
    m_ring->raise();
    m_ring->update();
    update();
    const bool changed = visible != m_visible;
    m_visible = visible;
    if (m_laidOut && changed) panes.keepFocusVisible();
    m_laidOut = true;
}

void PanesLayout::recordMainFrame()
{
    if (!window()) return;
    Panes::shared().setFrame(Panes::mainID, QRectF(m_main->mapTo(window(), QPoint(0, 0)), QSizeF(m_main->size())));
}

void PanesLayout::paintEvent(QPaintEvent*)
{
    // The cards' soft shadows, under them.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const PaneCard* card : std::as_const(m_cards)) {
        if (!card->isVisible()) continue;
        const QRectF r(card->geometry());
        for (int step = 0; step < 8; ++step) {
            const double grow = -17.6 + 44.0 * (step + 1) / 8.0;
            const QRectF layer = r.adjusted(-grow / 2, -grow / 2 + 19.8 * 0.5, grow / 2, grow / 2 + 19.8 * 0.5);
            p.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(0.18 / 8 * 0.35)));
            p.drawRoundedRect(layer, radius + grow / 4, radius + grow / 4);
        }
    }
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
