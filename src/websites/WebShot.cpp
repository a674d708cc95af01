#include "websites/WebShot.h"

#include "platform/PlatformWords.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace corbelia {

namespace {

constexpr int settlePauseMs = 300;
constexpr int afterCommitMs = 10000;
// The first settling runs only with more than this left, for at most `settleLongest`.
constexpr qint64 keepFreeMs = 12000;
constexpr qint64 settleLongestMs = 9000;

// Every request of a capture passes here, the page's own and those of its
// frames, pictures and scripts: anything but the web is never made.
class WebOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!WebShot::mayLoad(info.requestUrl())) info.block(true);
    }
};

// What the engine's load errors say to a person. The engine names them by
// its own error numbers; the few a capture meets often get a sentence.
QString loadMessage(const QWebEngineLoadingInfo& info)
{
    switch (info.errorCode()) {
    case -102: return QStringLiteral("Could not connect to the server.");
    case -105:
    case -137: return QStringLiteral("A server with the specified hostname could not be found.");
    case -7:
    case -118: return QStringLiteral("The request timed out.");
    case -100:
    case -101: return QStringLiteral("The network connection was lost.");
    case -200:
    case -201:
    case -202:
    case -203:
    case -207: return QStringLiteral("The certificate for this server is invalid.");
    default: break;
    }
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpErrorDomain)
        return QStringLiteral("The server answered with an error (%1).").arg(info.errorCode());
    const QString said = info.errorString().trimmed();
    return said.isEmpty() ? QStringLiteral("The page couldn’t be loaded.") : said;
}

// The engine's numbers for "not connected" and "the network changed".
bool isOffline(int code)
{
    return code == -106 || code == -21;
}

// The engine's number for a load that was cancelled, by a new one or a stop.
constexpr int cancelled = -3;

QWebEngineProfile& dataStore()
{
    // One profile without a storage name keeps everything in memory and is
    // shared by every capture of the process; it lives as long as the
    // process, so no page ever outlives it.
    static QWebEngineProfile* profile = [] {
        auto* made = new QWebEngineProfile();
        made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        made->setUrlRequestInterceptor(new WebOnly(made));
        return made;
    }();
    return *profile;
}

class Run;

// The page of one capture: it opens no windows, asks for nothing and keeps
// its main frame on the web.
class ShotPage : public QWebEnginePage {
public:
    explicit ShotPage(QObject* parent)
        : QWebEnginePage(&dataStore(), parent)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& origin, Feature feature) {
                    setFeaturePermission(origin, feature, PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::fullScreenRequested, this,
                [](QWebEngineFullScreenRequest request) { request.reject(); });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        return !isMainFrame || WebShot::mayLoad(url);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// One capture, from setting up its hidden view to taking it down.
class Run : public QObject {
public:
    Run(const QUrl& url, double timeout, WebShot::Done done)
        : m_asked(url)
        , m_deadline(qint64(std::max(0.0, timeout) * 1000))
        , m_done(std::move(done))
    {
        live().insert(this);
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [this] { end(WebShot::Failure::timeout()); });
        m_watchdog.start(int(std::clamp(m_deadline.remainingTime(), qint64(0), qint64(INT_MAX))));
        m_settle.setInterval(settlePauseMs);
        connect(&m_settle, &QTimer::timeout, this, [this] { settleStep(); });
    }

    ~Run() override
    {
        live().remove(this);
        // The view goes before its page, and the page before the profile.
        delete m_window;
        delete m_page;
    }

    static QSet<Run*>& live()
    {
        static QSet<Run*> runs;
        return runs;
    }

    void start()
    {
        if (!WebShot::mayLoad(m_asked)) {
            end(WebShot::Failure::load(QStringLiteral("This address isn’t a web page.")));
            return;
        }
        setUp();
        m_page->load(m_asked);
    }

    // A download means the address is something the view cannot show.
    void refuseDownload(QWebEngineDownloadRequest* download)
    {
        download->cancel();
        end(WebShot::Failure::load(QStringLiteral("This address isn’t a web page.")));
    }

    QWebEnginePage* page() const { return m_page; }

private:
    void setUp()
    {
        m_page = new ShotPage(nullptr);
        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        m_page->setAudioMuted(true);
        connect(m_page, &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
        // The address changes when a navigation commits: a page that keeps
        // loading its last pieces counts as loaded a while after it first shows.
        connect(m_page, &QWebEnginePage::urlChanged, this, [this] {
            QPointer<Run> self(this);
            QTimer::singleShot(afterCommitMs, this, [self] {
                if (self) self->loaded();
            });
        });
        connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
            end(WebShot::Failure::load(QStringLiteral("The page stopped loading. Try again.")));
        });

        // A window of its own that is never shown on a screen, never takes
        // the keyboard or the mouse and stays far off any display.
        m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                            Qt::WindowTransparentForInput);
        m_window->setAttribute(Qt::WA_DontShowOnScreen);
        m_window->setAttribute(Qt::WA_ShowWithoutActivating);
        m_window->setGeometry(-30000, -30000, WebShot::viewportWidth, WebShot::viewportHeight);
        m_view = new QWebEngineView(m_window);
        m_view->setPage(m_page);
        m_view->setGeometry(0, 0, WebShot::viewportWidth, WebShot::viewportHeight);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_window->show();
    }

    void loadingChanged(const QWebEngineLoadingInfo& info)
    {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadSucceededStatus: loaded(); return;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            if (info.errorCode() == cancelled) return;
            if (isOffline(info.errorCode())) {
                end(WebShot::Failure::offline());
                return;
            }
            end(WebShot::Failure::load(loadMessage(info)));
            return;
        default: return;
        }
    }

    // The load is over: let the page settle when there is time for it.
    void loaded()
    {
        if (m_loaded || m_ended) return;
        m_loaded = true;
        const qint64 left = m_deadline.remainingTime() - keepFreeMs;
        if (left <= 0) {
            shoot();
            return;
        }
        m_settleEnd = QDeadlineTimer(std::min(left, settleLongestMs));
        m_previous = WebShot::sample(grab());
        m_still = 0;
        m_settle.start();
    }

    // Two samples in a row that look the same and are not one plain colour.
    void settleStep()
    {
        if (m_ended) return;
        const QByteArray now = WebShot::sample(grab());
        if (!WebShot::isBlank(now) && WebShot::looksSame(m_previous, now)) {
            if (++m_still >= 2) {
                shoot();
                return;
            }
        } else {
            m_still = 0;
        }
        m_previous = now;
        if (m_settleEnd.hasExpired()) shoot();
    }

    QImage grab() const
    {
        if (!m_view) return {};
        QImage picture = m_view->grab().toImage();
        if (picture.isNull()) return picture;
        if (picture.size() != QSize(WebShot::viewportWidth, WebShot::viewportHeight))
            picture = picture.scaled(WebShot::viewportWidth, WebShot::viewportHeight, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
        return picture.convertToFormat(QImage::Format_RGB32);
    }

    void shoot()
    {
        m_settle.stop();
        const QImage picture = grab();
        if (picture.isNull()) {
            end(WebShot::Failure::blank());
            return;
        }
        WebShot::Page page;
        page.image = picture;
        const QUrl at = m_page->url();
        page.finalURL = at.isEmpty() ? m_asked : at;
        // Without a title of its own the engine gives the page its address.
        const QString title = m_page->title();
        if (title != at.toString() && title != at.toDisplayString()) page.title = WebShot::cleanTitle(title);
        end(page);
    }

    void end(const WebShot::Result& result)
    {
        if (m_ended) return;
        m_ended = true;
        m_watchdog.stop();
        m_settle.stop();
        if (m_page) {
            m_page->triggerAction(QWebEnginePage::Stop);
            disconnect(m_page, nullptr, this, nullptr);
        }
        if (m_window) m_window->hide();
        WebShot::Done done = std::move(m_done);
        deleteLater();
        if (done) done(result);
    }

    QUrl m_asked;
    QDeadlineTimer m_deadline;
    WebShot::Done m_done;
    QTimer m_watchdog;
    QTimer m_settle;
    QDeadlineTimer m_settleEnd;
    QByteArray m_previous;
    int m_still = 0;
    bool m_loaded = false;
    bool m_ended = false;
    QWidget* m_window = nullptr;
    QWebEngineView* m_view = nullptr;
    QWebEnginePage* m_page = nullptr;
};

void watchDownloads()
{
    static const bool once = [] {
        QObject::connect(&dataStore(), &QWebEngineProfile::downloadRequested, &dataStore(),
                         [](QWebEngineDownloadRequest* download) {
                             for (Run* run : Run::live())
                                 if (run->page() && run->page() == download->page()) {
                                     run->refuseDownload(download);
                                     return;
                                 }
                             download->cancel();
                         });
        return true;
    }();
    (void)once;
}

} // namespace

QString WebShot::Failure::description() const
{
    switch (kind) {
    case Kind::load: return message;
    case Kind::offline:
        return platformWords(
            QStringLiteral("This Mac isn’t connected to the internet. The picture is taken once it’s back online."));
    case Kind::timeout: return QStringLiteral("The page took too long to load. Try again in a moment.");
    case Kind::blank: return QStringLiteral("The page couldn’t be captured. Try again.");
    }
    return message;
}

void WebShot::capture(const QUrl& url, double timeout, Done done)
{
    watchDownloads();
    auto* run = new Run(url, timeout, std::move(done));
    run->start();
}

bool WebShot::mayLoad(const QUrl& url)
{
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool WebShot::isBlank(const QByteArray& sample)
{
    if (sample.size() < 4) return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sample.constData());
    for (qsizetype at = 0; at + 3 < sample.size(); at += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(bytes[at + c]) - int(bytes[c])) > 10) return false;
    return true;
}

bool WebShot::looksSame(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.size() < 3) return false;
    const auto* x = reinterpret_cast<const unsigned char*>(a.constData());
    const auto* y = reinterpret_cast<const unsigned char*>(b.constData());
    const qsizetype pixels = a.size() / 4;
    qsizetype differing = 0;
    for (qsizetype p = 0; p < pixels; ++p)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(x[p * 4 + c]) - int(y[p * 4 + c])) >= 25) {
                ++differing;
                break;
            }
    return differing * 30 < pixels;
}

QByteArray WebShot::sample(const QImage& picture)
{
    QByteArray bytes(sampleWidth * sampleHeight * 4, '\0');
    if (picture.isNull()) return bytes;
    const QImage small = picture.scaled(sampleWidth, sampleHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGBX8888);
    for (int y = 0; y < sampleHeight; ++y)
        std::copy_n(reinterpret_cast<const char*>(small.constScanLine(y)), sampleWidth * 4,
                    bytes.data() + qsizetype(y) * sampleWidth * 4);
    return bytes;
}

QString WebShot::cleanTitle(const QString& title)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QString clean = title;
    clean.replace(space, QStringLiteral(" "));
    return clean.trimmed().left(255);
}

} // namespace corbelia
