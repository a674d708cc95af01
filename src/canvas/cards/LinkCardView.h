#pragma once

#include "media/BandReads.h"
#include "media/CardEnv.h"
#include "media/DiskImage.h"
#include "canvas/cards/FaceReads.h"
#include "library/Node.h"

#include <QColor>
#include <QRectF>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace corbelia {

// The face of a saved website; laid out and painted as CardFaces.h says of
// every face.

// The loading look of a website card: a spinner and a shimmering line, or
// a still line while the capture waits its turn.
struct LoadingSite {
    static void paint(QPainter& painter, const QRectF& rect, bool simple, bool waiting, const CardEnv& env);
    static void paintSpinner(QPainter& painter, const QRectF& box, const QColor& color, double seconds);
    static double spokeOpacity(int spoke, int head);
};

// A saved website: the top of its captured page, the loading look, or a globe.
class LinkCardView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, double zoom, bool renaming, bool loading,
               bool waiting, const CardEnv& env);
    // The grey ground every link face fills before its picture or globe.
    static std::pair<QRectF, double> solidBox() { return {QRectF(0, 0, 240, 150), 12}; }

private:
    KeptLinkReads m_reads;
    PictureRecheck m_recheck;
    bool m_cutFailed = false;
    bool m_fetched = false;
    bool m_cutAsked = false;
    std::optional<bool> m_wasLoading;
    DiskImage m_picture;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corbelia
