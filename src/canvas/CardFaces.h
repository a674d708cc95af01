#pragma once

#include "canvas/CardEnv.h"
#include "canvas/DiskImage.h"
#include "canvas/MediaCardViews.h"
#include "canvas/Fans.h"
#include "canvas/TextHeads.h"
#include "interface/Animated.h"
#include "library/Block.h"
#include "library/FolderPeek.h"
#include "library/Node.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QUuid>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace corbelia {

// The faces of cards, one painter per kind. Each is laid out in card points
// at zoom 1 and paints into the painter's current coordinates, which map
// the card's box (its natural size at the given rectangle's top left) to
// wherever the host draws it; `zoom` is the canvas zoom the card is seen at
// (small print, pixel budgets). Faces keep the little state their loads
// need between paints and never write to the library (the page excerpts
// fill the library's in-memory excerpt caches only).

// The first lines of a text file on a white sheet; ruled lines at far zoom.
class TextHeadView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, bool simple, const CardEnv& env);
    static void paintSheetLines(QPainter& painter, const QRectF& rect);

private:
    std::optional<TextHead> m_head;
    QString m_loaded; // the id and stamp the load ran for
    double m_loadedAt = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The preview at the top of a file card: a text head, a thumbnail, or the
// file's glyph while there is none (asking the picture store for one).
class FilePreviewTile {
public:
    ~FilePreviewTile();
    void paint(QPainter& painter, const QRectF& rect, const Node& node, double zoom, const CardEnv& env);

private:
    void ensure(const Node& node, const QString& mime, const CardEnv& env);
    bool m_madeThumb = false;
    QUuid m_token = QUuid::createUuid();
    bool m_asked = false;
    double m_updatedAt = 0;
    TextHeadView m_head;
    ZipContentsView m_zip;
    VideoStillView m_video;
    AudioWaveView m_audio;
    DiskImage m_picture;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A file that is not shown as a picture: preview tile, title, size line.
class FileCardView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, double zoom, bool renaming,
               const CardEnv& env);
    // The white card every file face fills before its tile and lines.
    static std::pair<QRectF, double> solidBox() { return {QRectF(0, 0, 176, 224), 20}; }
    // Whether the node is an edited copy kept here (asked once per path).
    static bool isEditedHere(const Node& node, Library& library);
    // A cloud file's card that became the only selected card brings the file
    // down; the host calls it when the card appears and when the selection
    // changes. True when a download was started.
    static bool comeDownWhenSelected(const Node& node, const QSet<QString>& selection, Library& library);

private:
    FilePreviewTile m_tile;
};

// A picture file filling its card, with the missing band and one badge.
class ImageCardView {
public:
    void paint(QPainter& painter, const QRectF& rect, const Node& node, const QSizeF& size, double zoom,
               bool renaming, const CardEnv& env);

private:
    bool m_madeThumb = false;
    bool m_asked = false;
    DiskImage m_picture;
    FileCardView m_fallback;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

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
    bool m_cutFailed = false;
    bool m_fetched = false;
    bool m_cutAsked = false;
    std::optional<bool> m_wasLoading;
    DiskImage m_picture;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A page: icon, title, the first lines of the page with its first pictures.
class PageCardView {
public:
    using Excerpt = QList<ExcerptLine>;
    using Pictures = QList<std::optional<QImage>>;

    PageCardView() = default;
    // Seeded from what is already known (the small faces in fans and peeks).
    PageCardView(std::optional<Excerpt> excerpt, std::optional<Pictures> pictures);

    void paint(QPainter& painter, const QRectF& rect, const Node& node, double zoom, bool renaming,
               const CardEnv& env);
    // The white card every page face fills before its lines.
    static std::pair<QRectF, double> solidBox() { return {QRectF(0, 0, 176, 224), 16}; }
    static void paintIcon(QPainter& painter, const QRectF& box, const QString& name, double size);
    static bool isNameless(const QString& title);

    // The excerpt and pictures of pages (PageCardView+Loads.cpp). Main thread.
    static std::optional<Excerpt> cachedLines(Library& library, const QString& id);
    static std::optional<Pictures> cachedPictures(Library& library, const QString& id);
    // Calls `done` on the main thread once the lines are known; requests of
    // one main-loop turn share one read, 200 ids per statement.
    static void lines(Library& library, const QString& id, std::function<void(const Excerpt&)> done);
    static void pictures(Library& library, const QString& id, std::function<void(const Pictures&)> done);
    // The picture list of a page document (at most 4 entries, depth first).
    static Pictures picturesOf(const QString& doc);
    static std::optional<QImage> pictureFrom(const std::optional<QString>& source);
    // Statements run by the excerpt reader so far (tests).
    static int excerptStatements();
    static void waitForLoads();

private:
    std::optional<Excerpt> m_excerpt;
    std::optional<Pictures> m_pictures;
    QString m_loaded; // the id and stamp the load ran for
    double m_loadedAt = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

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
    void paint(QPainter& painter, const FolderPeek& peek, const Slot& slot, int count, double screenScale,
               double hair, std::optional<NodeColor> parent, const CardEnv& env);
    static void paintLandscape(QPainter& painter, const QRectF& rect);

private:
    void paintSheet(QPainter& painter, const QRectF& rect, const FolderPeek& peek, double radius,
                    double screenScale, double hair, const CardEnv& env);
    void askForThumbnail(const FolderPeek& peek, const CardEnv& env);
    bool m_made = false;
    bool m_asked = false;
    bool m_cutAsked = false;
    bool m_cutFailed = false;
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
    void paint(QPainter& painter, const QRectF& rect, NodeColor color, const std::optional<QList<FolderPeek>>& peeks,
               double open, double screenScale, double ring, const CardEnv& env);

    // The item dragged over the folder, and the folder's item count, as of
    // this paint: a new item slides in from above, one that leaves sinks
    // into the pocket when the count grew (it was dropped in) or lifts out.
    void follow(const std::optional<FolderPeek>& incoming, int count, const CardEnv& env);
    const std::optional<FolderPeek>& slipping() const { return m_slipping; }
    double slipY() const { return m_slipY.value(); }
    double slipOpacity() const { return m_slipOpacity.value(); }
    static constexpr double clearAfter = 0.21; // seconds × the slow-motion factor

private:
    std::vector<std::unique_ptr<PeekItem>> m_items;
    QStringList m_itemIDs;
    bool m_followed = false;
    std::optional<QString> m_incomingID;
    std::optional<int> m_lastCount;
    std::optional<FolderPeek> m_slipping;
    Animated m_slipY{-40};
    Animated m_slipOpacity{0};
    std::unique_ptr<PeekItem> m_slipItem;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Makes the folder shadow ahead of its first use, off the main thread.
void prewarmCardShadows();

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
};

// Any node's face by its kind, at a given size (fans and spread cards).
class NodeCardFace {
public:
    NodeCardFace();
    ~NodeCardFace();
    void paint(QPainter& painter, const QRectF& rect, const Node& node, const QSizeF& size, double zoom, double ring,
               const CardEnv& env);

private:
    QString m_id;
    std::unique_ptr<FolderCardView> m_folder;
    std::unique_ptr<PageCardView> m_page;
    std::unique_ptr<LinkCardView> m_link;
    std::unique_ptr<ImageCardView> m_image;
    std::unique_ptr<FileCardView> m_file;
};

// A fan on the canvas: its first members dealt as a small tilted stack.
class FanCardView {
public:
    struct Pose {
        double rotation, x, y;
    };
    static Pose pose(int index, double spread);
    // 1.8 while the fan is spread open (unless motion is reduced), else 1
    // once settled and 0 for a fan just made; the host animates between them.
    static double spreadFactor(bool open, bool settled, bool reduceMotion);
    void paint(QPainter& painter, const QRectF& rect, const Fans::Fan& fan, const QList<Node>& members,
               const QList<QSizeF>& sizes, const QSizeF& size, double zoom, double spread, bool hover,
               const CardEnv& env);

private:
    std::vector<std::unique_ptr<NodeCardFace>> m_faces;
    QStringList m_ids;
};

// Where a card's inline rename field stands (card points) and its font
// size at a title zoom; a fan's field stands under its card.
struct RenameLook {
    QRectF rect;
    double size = 13;
};
RenameLook renameLook(const Node& node, const QSizeF& size, double titleZoom, bool fan);

// The radius the canvas rounds a node's card with.
double cardCornerRadius(const Node& node);

} // namespace corbelia
