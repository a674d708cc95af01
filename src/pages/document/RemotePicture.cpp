/*
 * Fetches a web picture once per source text and hands the result to whoever waits for it. A
 * request looks in a table keyed by source and starts a download on a miss; the reply's handlers
 * then gather the body in a State they share, and a refusal aborts the reply. Success and failure
 * both end in the finished handler, which passes the bytes or nothing to finish(), where they are
 * decoded and the waiting callbacks run.
 */
#include "pages/document/RemotePicture.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace corbelia {

namespace {

QHash<QString, std::shared_ptr<RemotePicture>>& downloads() {
    static QHash<QString, std::shared_ptr<RemotePicture>> all;
    return all;
}

bool webScheme(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace

int& RemotePicture::timeoutMs() {
    static int timeout = 30000;
    return timeout;
}

// The manager is a child of the application object and may be deleted with it; the QPointer then
// reads null and the next call builds a new one instead of returning a dangling reference.
QNetworkAccessManager& RemotePicture::network() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

std::shared_ptr<RemotePicture> RemotePicture::shared(const QString& source) {
    const QUrl url(source, QUrl::StrictMode);
    if (!url.isValid() || !webScheme(url) || url.host().isEmpty()) return nullptr;
    if (const auto found = downloads().constFind(source); found != downloads().cend()) return *found;
    // A shared_ptr must own the object before start() runs, since weak_from_this() gives an empty
    // pointer otherwise.
    std::shared_ptr<RemotePicture> download(new RemotePicture(source));
    downloads().insert(source, download);
    download->start(url);
    return download;
}

void RemotePicture::whenReady(std::function<void()> callback) {
    if (m_done)
        callback();
    else
        m_waiting.push_back(std::move(callback));
}

void RemotePicture::start(const QUrl& url) {
    QNetworkRequest request(url);
    // Every redirect is looked at before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(timeoutMs());
    QNetworkReply* reply = network().get(request);
    reply->setReadBufferSize(1 << 20);

    struct State {
        QByteArray body;
        bool refused = false;
    };
    auto state = std::make_shared<State>();
    std::weak_ptr<RemotePicture> weak = weak_from_this();
    const auto refuse = [reply, state] {
        state->refused = true;
        reply->abort();
    };
    // The redirect waits until redirectAllowed is emitted. A step from https to http is refused,
    // while http to https goes on.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, refuse](const QUrl& to) {
        const bool downgrade = reply->url().scheme().toLower() == u"https" && to.scheme().toLower() != u"https";
        if (!webScheme(to) || downgrade)
            refuse();
        else
            Q_EMIT reply->redirectAllowed();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() >= maxBytes) refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, state, refuse, weak] {
        if (state->refused) return;
        // Asks for no more than the room left: with 49,999,000 bytes held it reads at most 1,000,
        // and reaching the cap then refuses the rest.
        state->body += reply->read(maxBytes - state->body.size());
        if (const auto self = weak.lock()) self->m_read = state->body.size();
        // The cap holds while reading: nothing past it is kept.
        if (state->body.size() >= maxBytes) refuse();
    });
    // The transfer time-out starts over whenever bytes arrive, so a slow trickle could outlast it;
    // this timer bounds the whole download and dies with the reply.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, refuse);
    deadline->start(timeoutMs());
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, state, weak] {
        reply->deleteLater();
        // This strong reference keeps the object alive through finish(), which may drop the
        // table's own.
        const auto self = weak.lock();
        if (!self) return;
        if (!state->refused && reply->error() == QNetworkReply::NoError) {
            state->body += reply->readAll();
            self->m_read = state->body.size();
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool statusOK = !status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299);
        const bool ok = !state->refused && reply->error() == QNetworkReply::NoError && statusOK &&
                        state->body.size() < maxBytes;
        self->finish(ok ? std::optional<QByteArray>(state->body) : std::nullopt);
    });
}

void RemotePicture::finish(const std::optional<QByteArray>& bytes) {
    if (bytes) m_image = PageBlockAttachment::pictureFromData(*bytes);
    if (!m_image) {
        // Forgotten before the callbacks run, so one that asks for the same source again starts a
        // new download.
        const auto found = downloads().find(m_source);
        if (found != downloads().end() && found->get() == this) downloads().erase(found);
    }
    m_done = true;
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_waiting);
    for (const auto& callback : waiting)
        callback();
}

} // namespace corbelia
