/*
 * Brings files, pictures, web addresses and text onto the canvas, and puts the selected items on
 * the clipboard. A paste is sorted by content and given a free place near the mouse; pictures are
 * first written to a temporary file on a worker thread and then join the path of ordinary files
 * through addFiles. Files can arrive later than the call, so filesArrived checks that the view is
 * unchanged before showNewCards moves it. Added items follow one order: the library makes them,
 * the cards are refreshed, and then they are selected and brought into view.
 */
#include "canvas/model/CanvasModel.h"

#include "canvas/model/CanvasClipboard.h"
#include "canvas/model/CanvasKeys.h"
#include "chrome/CanvasInput.h"
#include "canvas/model/LinkItems.h"
#include "library/CardGeometry.h"
#include "library/Library.h"
#include "library/UndoJournal.h"
#include "pages/document/PageMarkdown.h"
#include "platform/HeifPicture.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <cmath>

namespace corbelia {

// ---- Adding files ----

namespace {

// Below the lowest card of `nodes`, lined up with the leftmost.
QPointF belowAll(const QList<Node>& nodes, double gap)
{
    // The list must not be empty. Node positions are card centres, so half the height is added to
    // reach the bottom edge: a card at y 100 that is 224 high, with a gap of 160, gives 372.
    double x = nodes.front().x;
    // A picture of no known shape counts as the largest it can be, and waits
    // for no measuring.
    double y = nodes.front().y + CardGeometry::boundingSize(nodes.front()).height() / 2;
    for (const Node& node : nodes) {
        x = std::min(x, node.x);
        y = std::max(y, node.y + CardGeometry::boundingSize(node).height() / 2);
    }
    return QPointF(x, y + gap);
}

} // namespace

QStringList CanvasModelPaste::addFiles(const QStringList& urls, const std::optional<QPointF>& at,
                                  const std::optional<QString>& into, const std::optional<QString>& undoName,
                                  std::function<void(const QStringList&)> arrived)
{
    // No folder given means the one on screen. For another folder nothing here can be selected or
    // shown, so the returned list is empty and the caller hears of the files through its callback.
    if (into && into != m_folderID) {
        // Into a folder that is not on screen: below its lowest card.
        const QList<Node> children = m_library.children(into);
        const QPointF place = children.isEmpty() ? QPointF(0, 0) : belowAll(children, 28 + 132);
        m_library.addFiles(urls, into, true, std::move(arrived), place);
        refreshCards();
        return {};
    }
    QPointF place(m_camera.x, m_camera.y);
    if (at) {
        place = *at;
    } else if (const QList<Node> nodes = folderNodes(); !nodes.isEmpty()) {
        place = belowAll(nodes, 160);
    }
    // The camera at the time of the call is kept so that filesArrived can tell whether the user
    // has moved the view since.
    const Camera camera = m_camera;
    QPointer<CanvasModel> self(&model());
    const QStringList ids = m_library.addFiles(
        urls, m_folderID, true,
        [self, undoName, camera, arrived = std::move(arrived)](const QStringList& came) {
            // If the model has gone, the undo step still gets its name; only the showing of cards
            // is dropped.
            if (self)
                self->filesArrived(came, undoName, camera);
            else if (undoName && !came.isEmpty())
                UndoJournal::shared().setActionName(*undoName);
            if (arrived) arrived(came);
        },
        place);
    refreshCards();
    select(QSet<QString>(ids.cbegin(), ids.cend()), false);
    return ids;
}

void CanvasModelPaste::filesArrived(const QStringList& ids, const std::optional<QString>& undoName, const Camera& camera)
{
    // The step is named before the checks below, since they may return early and the name is due
    // wherever the user is looking.
    if (undoName && !ids.isEmpty()) UndoJournal::shared().setActionName(*undoName);
    // The user moved on: leave the view where it is.
    if (!(m_camera == camera) || m_drag || m_marquee || m_renaming) return;
    QStringList shown;
    // Cards that now lie in another folder are left out. An id without a node is passed on, and
    // showNewCards skips it if it has no rectangle on screen.
    for (const QString& id : ids) {
        const Node* node = m_library.nodePtr(id);
        if (!node || node->parentID == m_folderID) shown.append(id);
    }
    showNewCards(shown);
}

void CanvasModelPaste::showNewCards(const QStringList& ids)
{
    QList<QRectF> rects;
    for (const QString& id : ids)
        if (const std::optional<QRectF> rect = screenRect(id)) rects.append(*rect);
    if (rects.isEmpty()) return;
    QRectF all = rects.front();
    for (const QRectF& r : rects) all = all.united(r);
    // A viewport of 1000 by 800 leaves 952 by 656 here. New cards wholly inside it cause no
    // movement; a group that fits is centred as a whole, and a larger one is centred on its first
    // card.
    const QRectF comfortable = QRectF(QPointF(0, 0), m_viewport).adjusted(24, 72, -24, -72);
    if (comfortable.contains(all)) return;
    const QRectF centred =
        all.width() <= comfortable.width() && all.height() <= comfortable.height() ? all : rects.front();
    const QPointF to = canvasPoint(centred.center());
    moveCamera({to.x(), to.y(), m_camera.zoom}, true, std::nullopt);
}

QPointF CanvasModelPaste::blockOrigin(int count, QPointF near, QSizeF card, QSizeF step) const
{
    // The block has at most four columns, and the result is the centre of its first card, not of
    // the block. Six cards with a step of 256 by 264 make four columns and two rows, so the
    // block's centre lies 384 right and 132 below the first card. The free spot is sought for the
    // whole block, then that offset is taken off again.
    const int n = std::max(count, 1);
    const int columns = std::min(n, 4);
    const int rows = (n + 3) / 4;
    const double ex = step.width() * (columns - 1) / 2;
    const double ey = step.height() * (rows - 1) / 2;
    const QPointF centre =
        freeSpot(near + QPointF(ex, ey), QSizeF(card.width() + 2 * ex, card.height() + 2 * ey));
    return centre - QPointF(ex, ey);
}

// ---- Pasting and copying ----

std::optional<QPointF> CanvasModelPaste::mouseCanvasPoint() const
{
    if (!m_window) return std::nullopt;
    // The point goes from screen to window to view, and only then to the canvas. A mouse outside
    // the view gives nothing, and paste falls back to the camera's centre.
    const QPointF inWindow = m_window->mapFromGlobal(PointerState::mouseNow());
    const QPointF inView = inWindow - m_frameInWindow.topLeft();
    if (!QRectF(QPointF(0, 0), m_viewport).contains(inView)) return std::nullopt;
    return canvasPoint(inView);
}

bool CanvasModelPaste::paste(const QMimeData& data, int changeCount)
{
    // One key press can reach both the key monitor and the Edit menu.
    static std::optional<std::pair<int, double>> lastPaste;
    // The same clipboard count within 0.4 seconds is answered as handled without adding anything.
    // A swallowed repeat does not renew the time, so the span runs from the paste that was let
    // through.
    const double now = Date::now().seconds;
    if (lastPaste && lastPaste->first == changeCount && now - lastPaste->second < 0.4) return true;
    lastPaste = std::pair{changeCount, now};
    const QPointF at = mouseCanvasPoint().value_or(QPointF(m_camera.x, m_camera.y));
    // The first kind that matches wins: files, then a picture, then web addresses. False tells the
    // caller that nothing here could be pasted.
    if (const std::optional<QStringList> files = CanvasClipboard::filePaths(data)) {
        addFiles(*files, blockOrigin(int(files->size()), at, QSizeF(256, 224), QSizeF(256, 264)));
        return true;
    }
    if (const auto picture = CanvasClipboard::pictureData(data)) {
        pastePicture(picture->first, picture->second, freeSpot(at, QSizeF(256, 224)));
        return true;
    }
    const QList<WebAddress> addresses = CanvasClipboard::webURLs(data);
    if (addresses.isEmpty()) return false;
    addLinks(addresses, blockOrigin(int(addresses.size()), at, QSizeF(256, 160), QSizeF(220, 260)));
    return true;
}

bool CanvasModelPaste::commandReachesCanvas() const
{
    return CanvasKeys::canvasOwnsKeys(model()) && m_window && CanvasKeys::isKeyWindow(m_window);
}

bool CanvasModelPaste::pasteCommand()
{
    if (!commandReachesCanvas()) return false;
    // The clipboard may have no data to give, so the pointer is tested before it is read.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && paste(*data, CanvasClipboard::changeCount());
}

bool CanvasModelPaste::copyCommand()
{
    return commandReachesCanvas() && copySelection();
}

bool CanvasModelPaste::canPasteNow() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return CanvasKeys::canvasOwnsKeys(model()) && data && CanvasClipboard::canPaste(*data);
}

bool CanvasModelPaste::canCopyNow() const
{
    return CanvasKeys::canvasOwnsKeys(model()) && !m_selection.isEmpty();
}

void CanvasModelPaste::pastePicture(const QByteArray& data, bool isPNG, QPointF at)
{
    const QString name = CanvasClipboard::pictureName();
    QPointer<CanvasModel> self(&model());
    struct Written {
        std::optional<QString> file;
        bool diskFull = false;
    };
    // Decoding and writing can be slow, so they run on a worker. The model pointer is only carried
    // along there and is first tested in the queued call below, on the application's thread, where
    // the model lives.
    QThreadPool::globalInstance()->start([self, data, isPNG, name, at] {
        Written written;
        QByteArray png = data;
        if (!isPNG) {
            // TIFF and JPEG through Qt's readers, HEIC and AVIF through libheif.
            const QImage image = decodePicture(data);
            QBuffer out(&png);
            // The buffer writes into png, which still holds the source bytes. It is cleared before
            // opening because writing alone would not shorten it, and a longer source would leave
            // its tail behind the new picture. An empty png afterwards means failure.
            if (image.isNull() || !(png.clear(), out.open(QIODevice::WriteOnly)) || !image.save(&out, "PNG"))
                png.clear();
        }
        if (!png.isEmpty()) {
            // A folder of its own for each picture lets the file keep its plain name without
            // clashing, and lets the whole folder be removed afterwards.
            const QString folder = QDir::tempPath() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
            QFile file(folder + u'/' + name);
            // Written bytes may still sit in the file's buffer, so a full disk can first show at
            // the flush. The path is set only once that has succeeded, and an unset path is what
            // the code below takes as failure.
            if (QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(png) == png.size() &&
                file.flush())
                written.file = file.fileName();
            else
                written.diskFull = file.error() == QFileDevice::ResourceError;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, written, at] {
                if (!written.file) {
                    if (self)
                        self->library().reportFailure(
                            written.diskFull ? QStringLiteral("Couldn’t paste the picture: there isn’t enough space on "
                                                              "the disk. Free up some space, then try again.")
                                             : QStringLiteral("Couldn’t paste the picture. Copy it again, then paste."));
                    return;
                }
                const QString folder = QFileInfo(*written.file).absolutePath();
                // With no model left to take the picture in, the temporary folder is removed here,
                // as the callback further down will not run.
                if (!self) {
                    QDir(folder).removeRecursively();
                    return;
                }
                // The copy stays until the library has taken it in.
                self->addFiles({*written.file}, at, std::nullopt, std::nullopt,
                               [folder](const QStringList&) { QDir(folder).removeRecursively(); });
            },
            Qt::QueuedConnection);
    });
}

QList<Node> CanvasModelPaste::addLinks(const QList<WebAddress>& addresses, QPointF at)
{
    // An empty result means no link was made, so selection and view stay as they were.
    const QList<Node> made = makeLinkItems(m_library, addresses, m_folderID, at);
    if (made.isEmpty()) return made;
    refreshCards();
    QStringList ids;
    for (const Node& n : made) ids.append(n.id);
    select(QSet<QString>(ids.cbegin(), ids.cend()), false);
    showNewCards(ids);
    return made;
}

void CanvasModelPaste::addText(const QString& text, QPointF at)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return;
    // The two-character line ending comes first in the pattern; otherwise it would count as two
    // breaks and leave an empty line between.
    QStringList lines = trimmed.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    std::optional<QString> title;
    const QString first = lines.front().trimmed();
    // A first line of up to 80 characters becomes the title and leaves the body: “Plan” above “Buy
    // milk” gives a page titled “Plan” holding “Buy milk”. A longer one stays in the body, and the
    // page is made without a title.
    if (first.size() <= 80) {
        title = first;
        lines.removeFirst();
    }
    const QString body = lines.join(u'\n').trimmed();
    const std::optional<Node> page =
        m_library.newNode(NodeKind::page, title, m_folderID, freeSpot(at, QSizeF(200, 248)));
    if (!page) return;
    // The body is saved before the cards are refreshed. Text of one short line has no body left,
    // so nothing is saved beyond the new page.
    if (!body.isEmpty()) {
        const QString doc = PageMarkdown::documentJSON(body);
        if (!doc.isEmpty()) m_library.savePage(page->id, doc);
    }
    refreshCards();
    select({page->id}, false);
    showNewCards({page->id});
}

std::optional<QString> CanvasModelPaste::folderCard(QPointF viewPoint)
{
    const QPointF p = canvasPoint(viewPoint);
    std::optional<QString> best;
    double bestDistance = 0;
    for (const Node& node : placedNodes()) {
        // Folders lying in a fan are passed over.
        if (node.kind != NodeKind::folder || fanID(node.id)) continue;
        const double dx = std::abs(node.x - p.x());
        const double dy = std::abs(node.y - p.y());
        // The point must lie within 112 sideways and 88 up or down of the folder's centre, in
        // canvas units, so the reach does not depend on the zoom.
        if (dx > 112 || dy > 88) continue;
        // Where folders overlap, the smaller sum of both distances wins: 40 and 60 beats 100 and
        // 10. On a tie the earlier one stays.
        if (!best || dx + dy < bestDistance) {
            best = node.id;
            bestDistance = dx + dy;
        }
    }
    return best;
}

QList<QUrl> CanvasModelPaste::pasteboardWriters(const QStringList& ids, bool itemLinks) const
{
    QList<QUrl> out;
    for (const QString& id : ids) {
        const Node* node = m_library.nodePtr(id);
        if (!node) continue;
        switch (node->kind) {
        case NodeKind::folder:
        case NodeKind::file:
            // Items without a usable address are left out, so the result can be shorter than the
            // ids. Here that means a folder or file that is missing or has no path.
            if (m_library.linkSync().isMissing(*node)) break;
            if (const std::optional<QString> url = m_library.url(*node)) out.append(QUrl::fromLocalFile(*url));
            break;
        case NodeKind::page:
            if (itemLinks) out.append(QUrl(QStringLiteral("corbelia://item/") + node->id));
            break;
        case NodeKind::link:
            if (node->url) {
                // An address needs a scheme to be passed on: “example.com” alone parses as valid
                // but has none, so it is skipped.
                const QUrl url(*node->url, QUrl::StrictMode);
                if (url.isValid() && !url.scheme().isEmpty()) out.append(url);
            }
            break;
        }
    }
    return out;
}

bool CanvasModelPaste::copySelection()
{
    // Stale keys are dropped first, and fans are replaced by their members, since the writer looks
    // up single nodes.
    pruneSelection();
    const QList<QUrl> urls = pasteboardWriters(expandFanKeys(QStringList(m_selection.cbegin(), m_selection.cend())), true);
    // Returning here leaves the clipboard's present contents untouched.
    if (urls.isEmpty()) return false;
    auto* data = new QMimeData;
    data->setUrls(urls);
    QStringList texts;
    // Programs that take only text get one line per item, with local files as plain paths rather
    // than file addresses.
    for (const QUrl& url : urls) texts.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    data->setText(texts.join(u'\n'));
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}

} // namespace corbelia
