#pragma once

#include "canvas/model/CanvasModelState.h"
#include "canvas/model/CanvasProbe.h"
#include "canvas/cards/Fans.h"
#include "interface/Motion.h"
#include "platform/Date.h"

#include <memory>

namespace corbelia {

class DisplayTicker;

// The canvas model's placement: which nodes and fan cards the shown folder
// places, the culled rectangle and the cards drawn in it, the refresh pass
// and its scheduling on frame ticks, and the zoom the cards are drawn at
// (committed to a stop once the camera rests).
class CanvasModelPlacement : public CanvasModelState {
public:
    ~CanvasModelPlacement() override;

    double cardZoom() const { return m_cardZoom; }
    double layerZoom() const { return m_layerZoom; }
    double titleZoom() const { return m_titleZoom; }
    const QRectF& cull() const { return m_cull; }
    const QList<DrawnCard>& cards() const { return m_cards; }
    const QList<QRectF>& pending() const { return m_pending; }
    bool overview() const { return m_overview; }
    bool zoomedOut() const { return m_zoomedOut; }
    int cullCount() const { return m_cullCount; }
    CanvasProbe& probe() { return m_probe; }

    // ---- Placement and culling ----
    void refreshCards();
    const QList<Node>& placedNodes();
    // How many nodes and fan cards the folder places, without copying them.
    qsizetype placedCount();
    QSizeF cardSize(const Node& node, QSizeF (*sizing)(const Node&));
    std::optional<Fans::Fan> fan(const QString& key);
    std::optional<Node> node(const std::optional<QString>& key);
    QStringList expandFanKeys(const QStringList& keys);
    // Where a node is drawn now: moved along with a drag that carries it,
    // or on its way from where it stood before an animated move.
    QPointF shownPosition(const Node& node) const;
    // Where each drawn card stands now, by card key.
    QHash<QString, QPointF> shownPositions() const;
    // The cards of `from` glide from those points to wherever their items
    // stand now, on a spring of `seconds`; a card that did not move stays.
    void glideCards(const QHash<QString, QPointF>& from, double seconds);
    // Whether a glide runs; ended glides are let go.
    bool cardsGliding();
    QList<Node> onScreenNodes();
    // The canvas rectangle the view shows; null before the view has a width.
    QRectF visibleArea() const;
    // The keys of the placed cards whose drawn rectangle, at the stored
    // position, meets the visible area: the cards a whole frame of the
    // folder shows.
    QStringList keysInView();
    // Cards the person has dragged and let go of stay drawn above the cards
    // around them, the latest on top, while the window lives; their stored
    // order in the folder stays as it was. `keys` keep their order among
    // themselves.
    void lift(const QStringList& keys);

    // ---- Frame ticks, refresh scheduling and the drawn zoom ----
    void startFrameTicker();
    void frameTick();
    void refreshSoon();
    void watchModel();
    bool showsOverview() const;
    static const QList<double>& zoomStops();
    static double zoomStop(double atLeast);
    void commitDrawnZoom();
    void commitDrawnZoomSoon();
    void rehoverIfStill(int turn);
    static QString zoomStopText(double stop);

protected:
    using CanvasModelState::CanvasModelState;

    struct PlacedKey {
        qint64 revision = 0;
        int fans = 0;
        std::optional<QString> folder;
        qsizetype nodes = 0;
        bool operator==(const PlacedKey&) const = default;
    };
    struct Placed {
        PlacedKey key;
        QList<Node> nodes;
    };
    PlacedKey placedKey() const;
    // The fan cards' stand-in nodes, and the fans by card key.
    const QList<Node>& fanProxies();
    // The placed nodes in placing order: the library's own, then `proxies`
    // (the list fanProxies() gave). Valid while the library and `proxies` are
    // unchanged, so for one pass only.
    QList<const Node*> placedPointers(const QList<Node>& proxies);
    // The placed nodes near the screen, pointing into the placement (valid
    // until the placement or the culled list is rebuilt).
    QList<const Node*> onScreen();

    double m_cardZoom = 1;
    double m_drawnZoom = 1;
    QRectF m_cull;
    QList<DrawnCard> m_cards;
    bool m_overview = false;
    bool m_zoomedOut = false;
    bool m_carriedLeftBehind = false;
    // The window opens on the space's top level without entering it, so
    // that first showing counts as an entry.
    bool m_mountAllOnScreen = true;
    // Until the shown folder's camera is placed, the cull rectangle belongs
    // to the camera of before.
    bool m_needsCamera = true;
    int m_pointerTurn = 0;
    Date m_lastSync = Date::distantPast();
    QHash<QString, Fans::Fan> m_fanByKey;
    CanvasProbe m_probe{[this] { return CanvasProbe::Facts{m_camera.zoom, int(m_cards.size()), m_overview}; }};

private:
    DrawnCard drawnCard(const Node& node);

    double m_titleZoom = 0.8;
    double m_layerZoom = 1;
    QList<QRectF> m_pending;
    int m_cullCount = 0;
    int m_restTurn = 0;
    std::optional<Placed> m_culled;
    std::optional<Placed> m_placedCache;
    struct PlacedFans {
        PlacedKey key;
        QList<Node> proxies;
        QSet<QString> members;
    };
    std::optional<PlacedFans> m_fansCache;
    std::optional<std::pair<PlacedKey, qsizetype>> m_placedCount;
    QHash<QString, int> m_lifted; // card key to when it was let go of
    int m_lifts = 0;
    bool m_watching = false;
    bool m_syncWaiting = false;
    std::unique_ptr<DisplayTicker> m_frameLink;
    QList<QMetaObject::Connection> m_watches;
    struct CardGlide {
        QPointF from;
        double start = 0;
        Animation animation;
    };
    QHash<QString, CardGlide> m_glides;
};

} // namespace corbelia
