#include "websites/LinkCapture.h"

#include "canvas/model/CanvasWebsites.h"
#include "canvas/cards/CardFace.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "library/LinkCaptures.h"
#include "pages/blocks/EmbedWebsites.h"
#include "platform/Log.h"
#include "websites/CaptureStore.h"
#include "websites/ContextShot.h"
#include "websites/PublicAddress.h"
#include "websites/ShotTiles.h"
#include "websites/WebsiteField.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QNetworkInformation>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

namespace corbelia {

namespace {

const QString webpExtension = QStringLiteral(".webp");
const QString jpegExtension = QStringLiteral(".jpg");
const QString markerExtension = QStringLiteral(".none");

// A link's address as the library keeps it, when it parses.
std::optional<QUrl> parsedAddress(const std::optional<QString>& address)
{
    if (!address) return std::nullopt;
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    return url;
}

void removeQuietly(const QString& file)
{
    QFile::remove(file);
}

} // namespace

LinkCapture& LinkCapture::shared()
{
    static LinkCapture* capture = new LinkCapture();
    return *capture;
}

void LinkCapture::useLibrary(Library& library)
{
    m_library = &library;
}

QString LinkCapture::shotsFolder() const
{
    return m_library ? m_library->dataDir() + QStringLiteral("/shots") : QString();
}

void LinkCapture::capture(const QString& id, const QUrl& url, Completion then)
{
    if (isToolServer()) {
        if (then) then(false, std::nullopt);
        return;
    }
    if (then) m_waiters[id].push_back(std::move(then));
    if (m_pending.contains(id)) return;
    watchNetwork();
    m_tried.insert(id);
    m_pending.insert(id);
    Q_EMIT pendingChanged();
    m_queue.append({id, url});
    pump();
}

void LinkCapture::captureTyped(const QString& id, const QUrl& url)
{
    // The tool server saves links for the coworker: nobody typed those.
    if (!isToolServer()) {
        m_typed.insert(id, url);
        if (m_library) CaptureStore::markTyped(*m_library, id, url);
    }
    capture(id, url);
}

bool LinkCapture::isTyped(const QString& id, const QUrl& url) const
{
    // The mark holds for the host and port the person gave, also after a
    // relaunch, a redirect's final address or a retake; an address changed
    // since (by a tool) to another host has no mark.
    std::optional<QUrl> given;
    if (const auto it = m_typed.constFind(id); it != m_typed.constEnd()) given = *it;
    if (!given && m_library) given = CaptureStore::typedAddress(*m_library, id);
    return given && sameHostAndPort(*given, url);
}

void LinkCapture::pump()
{
    while (m_running < slots && !m_queue.isEmpty()) {
        const Request next = m_queue.takeFirst();
        ++m_running;
        m_capturing.insert(next.id);
        Q_EMIT capturingChanged();
        // Each capture starts on its own turn of the event loop, after the
        // request that queued it has returned.
        QPointer<LinkCapture> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, next] {
                if (self) self->run(next);
            },
            Qt::QueuedConnection);
    }
}

void LinkCapture::run(const Request& request)
{
    if (!m_library || !m_library->node(request.id) || m_library->isTrashed(request.id)) {
        // Dropped: a later put back finds the item again.
        m_tried.remove(request.id);
        finish(request.id, false, std::nullopt);
        return;
    }
    const bool typed = isTyped(request.id, request.url);
    QPointer<LinkCapture> self(this);
    const auto offscreen = [self, request, typed] {
        if (!self) return;
        const Shooter& shooter = self->m_shooter ? self->m_shooter : Shooter(&WebShot::capture);
        shooter(request.url, timeLimit, typed, [self, request](const WebShot::Result& result) {
            if (self) self->shot(request, result);
        });
    };
    // The key is asked for at every capture: one added or removed while the
    // application runs counts from the next. The service's failures are
    // never the person's: the offscreen capture answers instead, as it does
    // when no service is set up.
    const std::optional<QString> key = ContextShot::endpoint() ? ContextShot::apiKey() : std::nullopt;
    if (!key) {
        offscreen();
        return;
    }
    ContextShot::capture(m_network, request.url, *key, typed,
                         [self, request, offscreen](const std::variant<WebShot::Page, ContextShot::Failure>& got) {
                             if (!self) return;
                             if (const auto* page = std::get_if<WebShot::Page>(&got)) {
                                 self->shot(request, *page);
                                 return;
                             }
                             offscreen();
                         });
}

void LinkCapture::shot(const Request& request, const WebShot::Result& result)
{
    if (const auto* failure = std::get_if<WebShot::Failure>(&result)) {
        failed(request, *failure);
        return;
    }
    // A library let go meanwhile has no folder for the picture.
    if (!m_library) {
        finish(request.id, false, std::nullopt);
        return;
    }
    taken(request, std::get<WebShot::Page>(result));
}

void LinkCapture::taken(const Request& request, const WebShot::Page& page)
{
    // The JPEG is encoded off the main thread under a hidden name; the
    // bookkeeping waits for it, and the picture takes its place only with
    // the stored rows.
    const QString folder = shotsFolder();
    QPointer<LinkCapture> self(this);
    QThreadPool::globalInstance()->start([self, request, page, folder] {
        const std::optional<QString> picture = writeHiddenJPEG(page.image, folder, quality);
        QMetaObject::invokeMethod(
            &LinkCapture::shared(),
            [self, request, page, picture] {
                if (self)
                    self->written(request, page, picture);
                else if (picture)
                    QFile::remove(*picture);
            },
            Qt::QueuedConnection);
    });
}

void LinkCapture::written(const Request& request, const WebShot::Page& page, const std::optional<QString>& picture)
{
    if (!picture) {
        failed(request, WebShot::Failure::blank());
        return;
    }
    if (!m_library) {
        QFile::remove(*picture);
        finish(request.id, false, std::nullopt);
        return;
    }
    if (CaptureStore::saveCapture(*m_library, request.id, page, request.url, *picture) ==
        CaptureStore::Stored::failed) {
        // The page was taken: the network has nothing to do with it, so the
        // item does not wait for it to come back but fails with its marker.
        const QString message = QStringLiteral("The picture couldn’t be kept in the library. Try again.");
        log(QStringLiteral("Couldn't capture ") + request.url.toString() + QStringLiteral(": ") + message);
        markFailed(request, message);
        return;
    }
    removeQuietly(shotsFolder() + u'/' + request.id + markerExtension);
    if (m_offline.remove(request.id)) Q_EMIT offlineChanged();
    finish(request.id, true, std::nullopt);
}

void LinkCapture::failed(const Request& request, const WebShot::Failure& failure)
{
    log(QStringLiteral("Couldn't capture ") + request.url.toString() + QStringLiteral(": ") + failure.description());
    if (failure.kind == WebShot::Failure::Kind::offline || !m_online) {
        // Asked for again when the network comes back, not held back by a marker.
        m_tried.remove(request.id);
        m_offline.insert(request.id, request.url);
        Q_EMIT offlineChanged();
        finish(request.id, false, WebShot::Failure::offline().description());
        return;
    }
    markFailed(request, failure.description());
}

void LinkCapture::markFailed(const Request& request, const QString& message)
{
    if (m_offline.remove(request.id)) Q_EMIT offlineChanged();
    if (m_library) {
        QFile marker(shotsFolder() + u'/' + request.id + markerExtension);
        if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) marker.close();
    }
    finish(request.id, false, message);
}

void LinkCapture::finish(const QString& id, bool ok, const std::optional<QString>& message)
{
    if (m_pending.remove(id)) Q_EMIT pendingChanged();
    const bool wasRunning = m_capturing.remove(id);
    if (wasRunning) Q_EMIT capturingChanged();
    const std::vector<Completion> waiting = m_waiters.take(id);
    for (const Completion& then : waiting) then(ok, message);
    // The capture is over: its slot goes to the next request.
    if (wasRunning) --m_running;
    pump();
}

void LinkCapture::retake(const QString& id, const QUrl& url)
{
    const QString toast = Toasts::shared().show(QStringLiteral("Taking a new picture…"), std::nullopt,
                                                QStringLiteral("arrow.clockwise"));
    capture(id, url, [toast](bool ok, const std::optional<QString>& message) {
        if (ok) {
            Toasts::shared().show(QStringLiteral("New picture taken"), std::nullopt, QStringLiteral("checkmark"),
                                  std::nullopt, toast);
            return;
        }
        Toasts::shared().show(
            QStringLiteral("Couldn’t take a new picture"),
            message.value_or(QStringLiteral("The site couldn’t be reached, or it doesn’t allow it. Try again later.")),
            QStringLiteral("exclamationmark.circle"), std::nullopt, toast);
    });
}

void LinkCapture::captureIfNeeded(const QString& id, const QUrl& url)
{
    if (m_tried.contains(id) || m_pending.contains(id) || (m_library && hasShot(*m_library, id))) return;
    capture(id, url);
}

void LinkCapture::captureAllMissing()
{
    if (isToolServer() || !m_library) return;
    const Library& library = *m_library;
    std::vector<Request> wanted;
    for (const Node& node : library.nodes()) {
        if (node.kind != NodeKind::link || library.isTrashed(node.id)) continue;
        if (const std::optional<QUrl> url = parsedAddress(node.url)) wanted.push_back({node.id, *url});
    }
    checkShots(std::move(wanted));
}

void LinkCapture::captureMissing(const QStringList& ids)
{
    if (isToolServer() || !m_library) return;
    const Library& library = *m_library;
    std::vector<Request> wanted;
    QStringList stack = ids;
    while (!stack.isEmpty()) {
        const std::optional<Node> node = library.node(stack.takeLast());
        if (!node) continue;
        if (node->kind == NodeKind::folder) {
            for (const Node& child : library.children(node->id)) stack.append(child.id);
            continue;
        }
        if (node->kind != NodeKind::link || m_pending.contains(node->id) || hasShot(library, node->id)) continue;
        if (const std::optional<QUrl> url = parsedAddress(node->url)) wanted.push_back({node->id, *url});
    }
    checkShots(std::move(wanted));
}

void LinkCapture::checkShots(std::vector<Request> requests)
{
    if (requests.empty()) return;
    // The file tests run off the main thread; the decision is taken on it,
    // with the state of that moment.
    QPointer<LinkCapture> self(this);
    QThreadPool::globalInstance()->start([self, requests = std::move(requests), folder = shotsFolder()] {
        std::vector<Request> kept;
        for (const Request& request : requests)
            if (needsShot(request.id, folder)) kept.push_back(request);
        QMetaObject::invokeMethod(
            &LinkCapture::shared(),
            [self, kept] {
                if (!self) return;
                for (const Request& request : kept) self->captureIfNeeded(request.id, request.url);
            },
            Qt::QueuedConnection);
    });
}

bool LinkCapture::standInNetwork(bool online)
{
    // The monitor is wired as the first capture wires it, and the report
    // arrives through the monitor's own signal, so that it takes the road a
    // change of the system's network takes. From now on the stand-in alone
    // speaks for the network.
    watchNetwork();
    QNetworkInformation* network = QNetworkInformation::instance();
    if (!network || !m_system) return false;
    m_standIn = true;
    m_standInSpeaking = true;
    Q_EMIT network->reachabilityChanged(online ? QNetworkInformation::Reachability::Online
                                               : QNetworkInformation::Reachability::Disconnected);
    m_standInSpeaking = false;
    return true;
}

QString LinkCapture::stateOf(const QString& id) const
{
    if (m_pending.contains(id)) return QStringLiteral("pending");
    if (m_offline.contains(id)) return QStringLiteral("offline");
    if (m_library && hasShot(*m_library, id)) return QStringLiteral("picture");
    if (m_library && QFileInfo::exists(shotsFolder() + u'/' + id + markerExtension)) return QStringLiteral("failed");
    return QStringLiteral("none");
}

void LinkCapture::watchNetwork()
{
    if (m_watching) return;
    m_watching = true;
    // Without a backend for the network's state the capture takes itself as
    // online and never waits for the network.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) return;
    QNetworkInformation* network = QNetworkInformation::instance();
    if (!network) return;
    const auto reachable = [](QNetworkInformation::Reachability state) {
        return state != QNetworkInformation::Reachability::Disconnected;
    };
    m_system = connect(network, &QNetworkInformation::reachabilityChanged, this,
                       [this, reachable](QNetworkInformation::Reachability state) {
                           if (m_standIn && !m_standInSpeaking) return; // the system's, while a stand-in speaks
                           networkChanged(reachable(state));
                       });
    networkChanged(reachable(network->reachability()));
}

void LinkCapture::networkChanged(bool online)
{
    const bool was = m_online;
    m_online = online;
    if (!online || was || m_offline.isEmpty()) return;
    const QHash<QString, QUrl> again = std::exchange(m_offline, {});
    Q_EMIT offlineChanged();
    for (auto it = again.begin(); it != again.end(); ++it) capture(it.key(), it.value());
}

bool LinkCapture::hasShot(const Library& library, const QString& id)
{
    if (library.nativeShots().contains(id)) return true;
    return QFileInfo::exists(library.dataDir() + QStringLiteral("/shots/") + id + webpExtension);
}

bool LinkCapture::needsShot(const QString& id, const QString& folder, const QDateTime& now)
{
    const QString base = folder + u'/' + id;
    if (QFileInfo::exists(base + jpegExtension) || QFileInfo::exists(base + webpExtension)) return false;
    const QFileInfo marker(base + markerExtension);
    if (!marker.exists()) return true;
    const QDateTime modified = marker.lastModified();
    if (!modified.isValid()) return true;
    return modified.secsTo(now) > markerHoldsSeconds;
}

std::optional<QString> LinkCapture::writeHiddenJPEG(const QImage& image, const QString& folder, double quality)
{
    const QString temporary =
        folder + QStringLiteral("/.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + jpegExtension;
    QImageWriter writer(temporary, "jpeg");
    writer.setQuality(int(quality * 100 + 0.5));
    if (image.isNull() || !writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        removeQuietly(temporary);
        return std::nullopt;
    }
    return temporary;
}

namespace {

// The saver as the library asks for it.
class LibraryCaptures final : public LinkCaptures {
public:
    void captureIfNeeded(const QString& id, const QString& url) override
    {
        if (const std::optional<QUrl> parsed = parsedAddress(url)) LinkCapture::shared().captureIfNeeded(id, *parsed);
    }
    void captureAdded(const QString& id, const QString& url) override
    {
        if (const std::optional<QUrl> parsed = parsedAddress(url)) LinkCapture::shared().captureTyped(id, *parsed);
    }
    void resumeMissing() override { LinkCapture::shared().captureAllMissing(); }
    void retakeMissing(const QStringList& ids) override { LinkCapture::shared().captureMissing(ids); }
};

// The captures as a website embedded in a page asks for them.
class CapturesForPages final : public EmbedWebsites {
public:
    bool pending(const QString& id) override { return LinkCapture::shared().pending().contains(id); }
    void watchPending(QObject* receiver, std::function<void()> changed) override
    {
        QObject::connect(&LinkCapture::shared(), &LinkCapture::pendingChanged, receiver, std::move(changed));
    }
};

} // namespace

void LinkCapture::registerWithLibrary()
{
    static LibraryCaptures captures;
    Provided<LinkCaptures>::set(&captures);
    static CapturesForPages pages;
    Provided<EmbedWebsites>::set(&pages);
}

namespace {

// The capture and the add-website field as the canvas asks for them.
class CapturesForCanvas final : public CanvasWebsites {
public:
    void retakePicture(const QString& id, const QString& url) override
    {
        LinkCapture::shared().retake(id, QUrl(url, QUrl::StrictMode));
    }
    bool pending(const QString& id) override { return LinkCapture::shared().pending().contains(id); }
    bool capturing(const QString& id) override { return LinkCapture::shared().capturing().contains(id); }
    void openField(CanvasModel& model, const QRectF& anchor) override { WebsiteField::present(model, anchor); }
};

// The tiles of a website's picture, cut while the pointer rests on its card.
class TilesForCanvas final : public CanvasShotTiles {
public:
    void prepare(const QString& pictureFile) override { ShotTiles::shared().prepare(pictureFile); }
};

} // namespace

void LinkCapture::registerWithCanvas()
{
    static CapturesForCanvas captures;
    Provided<CanvasWebsites>::set(&captures);
    static TilesForCanvas tiles;
    Provided<CanvasShotTiles>::set(&tiles);
    // Website cards follow their captures: the loading look while pending,
    // the new picture once the id has left.
    connect(&shared(), &LinkCapture::pendingChanged, &CardFaces::shared(), [] { CardFaces::shared().notifyChanged(); });
    connect(&shared(), &LinkCapture::capturingChanged, &CardFaces::shared(),
            [] { CardFaces::shared().notifyChanged(); });
}

void LinkCapture::resetForTesting()
{
    m_pending.clear();
    m_capturing.clear();
    m_queue.clear();
    m_running = 0;
    m_tried.clear();
    m_typed.clear();
    m_waiters.clear();
    m_offline.clear();
    m_online = true;
    m_shooter = nullptr;
    m_standIn = false;
}

} // namespace corbelia
