#pragma once

#include "pages/document/PageBlockAttachment.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QUrl;

namespace corbelia {

// The download of a picture block's web picture, shared by every block that
// shows the same source (also across pages). Only http and https are
// fetched, redirects only to http or https and never from https down to
// http; the body is read in pieces and given up once it reaches the size
// cap, and the whole download once it passes its time-out. A download with
// a picture stays shared for the life of the program; one that failed is
// forgotten, so that a block made later tries again. Main thread only.
class RemotePicture : public std::enable_shared_from_this<RemotePicture> {
public:
    // The shared download of a source, started on first request; none for
    // anything but an http or https address.
    static std::shared_ptr<RemotePicture> shared(const QString& source);

    const std::optional<BlockPicture>& image() const { return m_image; }
    bool done() const { return m_done; }
    // Runs `callback` once the download is done (at once when it is).
    void whenReady(std::function<void()> callback);

    // A body of this many bytes or more gives no picture.
    static constexpr qint64 maxBytes = 50'000'000;
    // The longest a download may take, in milliseconds (tests shorten it).
    static int& timeoutMs();
    // How many body bytes the download read before it ended.
    qint64 bytesRead() const { return m_read; }
    static QNetworkAccessManager& network();

private:
    explicit RemotePicture(QString source) : m_source(std::move(source)) {}
    void start(const QUrl& url);
    void finish(const std::optional<QByteArray>& bytes);

    QString m_source;
    std::optional<BlockPicture> m_image;
    bool m_done = false;
    qint64 m_read = 0;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace corbelia
