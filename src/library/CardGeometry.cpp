/*
 * Decides how large a card is and, for pictures without recorded dimensions, finds the shape in
 * the background. A size request tries what is known, else queues a measurement and answers with
 * the page size for the time being. The worker step changes no shared state itself: it hands its
 * result to the main thread, where one state object holds the measured sizes and the ids in flight
 * or waiting for a download. Recording a shape leads to a notification, after which the same
 * request finds the measured size.
 */
#include "library/CardGeometry.h"
#include "library/PictureStore.h"

#include "library/CloudFiles.h"
#include "library/Library.h"
#include "library/Node.h"
#include "platform/MainThread.h"
#include "platform/Notifications.h"

#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

namespace corbelia {

namespace {

const QSizeF pageSize(176, 224);

struct ShapeState {
    QHash<QString, QSizeF> measured;
    QSet<QString> inFlight;
    QSet<QString> awaitingDownload;
    bool postPending = false;
    const Library* library = nullptr;
};

ShapeState& state()
{
    static ShapeState shapes;
    return shapes;
}

const Library& shapesLibrary()
{
    ShapeState& s = state();
    return s.library ? *s.library : Library::shared();
}

} // namespace

const QString CardGeometry::shapesMeasured = QStringLiteral("app.corbelia.card-shapes-measured");

CardGeometryUnreadable& CardGeometryUnreadable::shared()
{
    static CardGeometryUnreadable instance;
    return instance;
}

void CardGeometryUnreadable::insert(const QString& id)
{
    if (m_ids.contains(id)) return;
    m_ids.insert(id);
    Q_EMIT idsChanged();
}

void CardGeometryUnreadable::remove(const QString& id)
{
    if (m_ids.remove(id)) Q_EMIT idsChanged();
}

QSizeF CardGeometry::size(double aspect)
{
    // A ratio that is not finite counts as square, since clamping would let NaN through.
    const double ratio = std::clamp(std::isfinite(aspect) ? aspect : 1.0, 0.32, 3.125);
    // 39424 is 176 x 224, so before the cap a picture card covers the same area as a page card. A
    // ratio of 1.5 gives 243 x 162; a ratio of 3.125 gives about 351 x 112, which the cap of 300
    // on the longer side brings to 300 x 96.
    double width = std::sqrt(ratio * 39424.0);
    double height = width / ratio;
    const double larger = std::max(width, height);
    if (larger > 300) {
        width *= 300 / larger;
        height *= 300 / larger;
    }
    return QSizeF(std::round(width), std::round(height)); // std::round takes halves away from zero
}

std::optional<QSizeF> CardGeometry::storedSize(const Node& node)
{
    // Both sides must be at least 1, which also keeps the division below from meeting zero.
    if (node.width && node.height && *node.width >= 1 && *node.height >= 1)
        return size(static_cast<double>(*node.width) / *node.height);
    return std::nullopt;
}

std::optional<QSizeF> CardGeometry::knownSize(const Node& node)
{
    switch (node.kind) {
    case NodeKind::folder:
        return QSizeF(224, 176);
    case NodeKind::page:
        return pageSize;
    case NodeKind::link:
        return QSizeF(240, 150);
    case NodeKind::file:
        break;
    }
    if (!node.isImage()) return pageSize;
    if (const std::optional<QSizeF> stored = storedSize(node)) return stored;
    auto measured = measuredSizes().constFind(node.id);
    if (measured != measuredSizes().constEnd()) return *measured;
    return std::nullopt;
}

QSizeF CardGeometry::size(const Node& node)
{
    if (const std::optional<QSizeF> known = knownSize(node)) return *known;
    measure(node);
    return pageSize;
}

QSizeF CardGeometry::cardSize(const Node& node)
{
    return size(node);
}

QSizeF CardGeometry::boundingSize(const Node& node)
{
    return knownSize(node).value_or(QSizeF(300, 300));
}

QHash<QString, QSizeF>& CardGeometry::measuredSizes()
{
    return state().measured;
}

const QSet<QString>& CardGeometry::inFlight()
{
    return state().inFlight;
}

const QSet<QString>& CardGeometry::awaitingDownload()
{
    return state().awaitingDownload;
}

void CardGeometry::setLibrary(const Library* library)
{
    state().library = library;
}

QThreadPool& CardGeometry::queue()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // lives for the process, like the queue it stands for
        made->setObjectName(QStringLiteral("corbelia.card-shapes"));
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

// Paths are worked out here, on the main thread, so the worker gets plain copies and never touches
// the library or the node. Repeated size requests for a picture still being measured end at the
// first check.
void CardGeometry::measure(const Node& node)
{
    ShapeState& s = state();
    if (s.inFlight.contains(node.id) || s.awaitingDownload.contains(node.id)) return;
    s.inFlight.insert(node.id);
    const Library& library = shapesLibrary();
    const QString thumbnail = library.thumbURL(node.id);
    const std::optional<QString> file = library.url(node);
    const QString id = node.id;
    queue().start([thumbnail, file, id] { readShape(thumbnail, file, id); });
}

void CardGeometry::remeasure(const Node& node)
{
    ShapeState& s = state();
    // This mark has to go before measure() is called, which returns early for ids waiting for a
    // download.
    s.awaitingDownload.remove(node.id);
    s.measured.remove(node.id);
    Unreadable::shared().remove(node.id);
    measure(node);
}

void CardGeometry::readShape(const QString& thumbnail, const std::optional<QString>& file, const QString& id)
{
    std::optional<QSizeF> pixels;
    bool unreadable = false;
    if (QFileInfo::exists(thumbnail)) {
        pixels = PictureStore::pixelSizeOf(thumbnail);
    } else if (file && isDataless(*file)) {
        // No size is recorded for a dataless file, so it keeps its provisional size, and the
        // waiting mark stops further requests from queueing it until remeasure() clears it.
        onMain([id] {
            state().inFlight.remove(id);
            state().awaitingDownload.insert(id);
        });
        return;
    } else if (file) {
        pixels = PictureStore::pixelSizeOf(*file);
        // A missing file is not unreadable; the mark needs a file that exists but yields no size.
        unreadable = !pixels && QFileInfo::exists(*file);
    }
    onMain([id, pixels, unreadable] { record(id, pixels, unreadable); });
}

void CardGeometry::record(const QString& id, const std::optional<QSizeF>& pixels, bool unreadable)
{
    CORBELIA_ASSERT_MAIN();
    ShapeState& s = state();
    s.inFlight.remove(id);
    const bool shaped = pixels && pixels->height() > 0;
    // A failed reading is stored too, as the page size, so that knownSize() answers from then on
    // and the picture is not queued again at each request.
    s.measured.insert(id, shaped ? size(pixels->width() / pixels->height()) : pageSize);
    if (unreadable) Unreadable::shared().insert(id);
    if (s.postPending) return;
    s.postPending = true;
    onMain([] {
        // Cleared before posting, so a shape recorded by a receiver of the notification can
        // schedule another one.
        state().postPending = false;
        Notifications::shared().post(shapesMeasured);
    });
}

bool CardGeometry::isUnreadablePicture(const Node& node)
{
    if (node.kind != NodeKind::file || !node.isImage()) return false;
    // Recorded dimensions win over an empty file or an earlier failed reading.
    if (node.width && node.height && *node.width >= 1 && *node.height > 0) return false;
    if (node.byteSize && *node.byteSize == 0) return true;
    return Unreadable::shared().ids().contains(node.id);
}

} // namespace corbelia
