#pragma once

#include "media/BandReads.h"
#include "media/CardEnv.h"
#include "canvas/cards/CardTitle.h"
#include "media/DiskImage.h"
#include "canvas/cards/PageCardView.h"
#include "interface/Animated.h"
#include "library/FolderPeek.h"
#include "library/Node.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace corbelia {

// The face of a folder and the items peeking out of it; laid out and
// painted as CardFaces.h says of every face.

// The place of one item peeking out of a folder, in the 120 x 96 design box.
struct Slot {
    double cx = 0, top = 0, tilt = 0;
    bool operator==(const Slot&) const = default;
};

// One item peeking out of a folder's pocket: a small folder, a picture, a
// website's picture or a paper sheet.
class PeekItem {
public:
    ~PeekItem();
    static QSizeF size(const FolderPeek& peek, int count, Library& library);
    static QColor folderColor(NodeColor color, std::optional<NodeColor> parent);
    static bool isTextLike(const FolderPeek& peek);
    void paint(QPainter& painter, const FolderPeek& peek, const Slot& slot, int count, double screenScale, double hair,
               std::optional<NodeColor> parent, const CardEnv& env);
    static void paintLandscape(QPainter& painter, const QRectF& rect);

private:
    void paintSheet(QPainter& painter, const QRectF& rect, const FolderPeek& peek, double radius, double screenScale,
                    double hair, const CardEnv& env);
    // False in a band that would have to ask (it misses instead).
    bool askForThumbnail(const FolderPeek& peek, const CardEnv& env);
    // Asks the store for the thumbnail the file has not got (main thread).
    void requestThumbnail(const FolderPeek& peek, const CardEnv& env);
    bool m_made = false;
    bool m_asked = false;
    bool m_cutAsked = false;
    bool m_cutFailed = false;
    PictureRecheck m_recheck; // a website's picture missing in a band
    QUuid m_token = QUuid::createUuid();
    DiskImage m_picture;
    std::unique_ptr<PageCardView> m_page;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The folder drawing: shadow, ring, back, up to three peeks, the item
// sliding in while it is dragged over the folder, the pocket.
class FolderIconView {
public:
    static const QList<Slot>& slots(int shown);
    static double hairFor(double screenScale);
    static const QImage& shadow(); // made once, any thread
    // In a band the peeks must be the ones drawn last and no item may be
    // sliding (its place moves with the clock): else the band misses.
    // No peeks (nullptr): a plain sheet of paper stands in the folder.
    void paint(QPainter& painter, const QRectF& rect, NodeColor color, const QList<FolderPeek>* peeks, double open,
               double screenScale, double ring, const CardEnv& env);

    // The item dragged over the folder, and the folder's item count, as of
    // this paint: a new item slides in from above, one that leaves sinks
    // into the pocket when the count grew (it was dropped in) or lifts out.
    // A band may not start that: false there when anything changed (the
    // band misses and the main thread follows).
    bool follow(const std::optional<FolderPeek>& incoming, int count, const CardEnv& env);
    static constexpr double clearAfter = 0.21; // seconds × the slow-motion factor

private:
    std::vector<std::unique_ptr<PeekItem>> m_items;
    QStringList m_itemIDs;
    bool m_followed = false;
    std::optional<QString> m_incomingID;
    std::optional<int> m_lastCount;
    std::optional<FolderPeek> m_slipping;
    int m_slide = 0; // counts the slides in, so a clearing knows its own
    Animated m_slipY{-40};
    Animated m_slipOpacity{0};
    std::unique_ptr<PeekItem> m_slipItem;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Makes the folder shadow and the pictures of folders at rest ahead of their
// first use, off the main thread.
void prewarmCardShadows();

// Whether anything drawn in `rect` may fall inside the painter's clip (a
// band of rows, the part of a card the cards in front leave bare), with
// room for pictures put down at the nearest whole pixel.
bool mayReach(const QPainter& painter, const QRectF& rect);

// A folder: its drawing with the item count and name on the pocket.
class FolderCardView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, int count, const QList<FolderPeek>& peeks,
               double zoom, double open, bool renaming, double ring, const CardEnv& env,
               const std::optional<FolderPeek>& incoming = std::nullopt);
    const FolderIconView& icon() const { return m_icon; }
    static QString countText(int count);
    // The back every folder face fills before its paper, peeks and pocket:
    // its box below the tab, which stays put while the pocket tips open.
    static std::pair<QRectF, double> solidBox()
    {
        constexpr double k = drawingScale;
        return {QRectF((224 - k * 120) / 2 + 4 * k, 16 * k, 112 * k, 80 * k), 8 * k};
    }
    // The folder drawing's 120 x 96 box, scaled across the card.
    static constexpr double drawingScale = 11.0 / 6.0;

private:
    FolderIconView m_icon;
    CardTitle::Kept m_title;
};

} // namespace corbelia
