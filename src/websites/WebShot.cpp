#include "websites/WebShot.h"

#include "interface/WebView.h"
#include "library/NodeText.h"
#include "platform/PlatformWords.h"
#include "websites/AddressGate.h"
#include "websites/CaptureScripts.h"
#include "websites/PublicAddress.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace corbelia {

namespace {

constexpr int afterCommitMs = 10000;
// A request that has had no answer for this long gives up, as a browser's
// own request time-out would, within the capture's longer limit.
constexpr int requestTimeoutMs = 20000;
constexpr double settlePause = 0.3;
// The first settling runs only with more than this left, for at most 9 s.
constexpr double keepFreeSeconds = 12;
constexpr double settleLongest = 9;
// Scrolling stops with less than this left, for the read script.
constexpr double readReserve = 3;
constexpr int rowBytes = WebShot::viewportWidth * 4;
// The frames script always takes at least this long.
constexpr double framesShortest = 0.25;

double& lastFixed()
{
    static double seconds = 0;
    return seconds;
}

// The engine's numbers for "not connected" and "the network changed".
bool isOffline(int code)
{
    return code == -106 || code == -21;
}
// The engine's number for a load that was cancelled, by a new one or a stop.
constexpr int cancelled = -3;

QString couldNotLoad()
{
    return QStringLiteral("The page couldn’t be loaded.");
}

// What the engine's load errors say to a person. The engine names them by
// its own error numbers; the few a capture meets often get a sentence.
QString loadMessage(const WebView::Loading& info)
{
    switch (info.errorCode) {
    // Refused, or, through the gate: a tunnel it could not open, a request
    // it closed unanswered, the gate itself gone.
    case -102:
    case -111:
    case -130:
    case -324: return QStringLiteral("Could not connect to the server.");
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
    if (info.httpError) return QStringLiteral("The server answered with an error (%1).").arg(info.errorCode);
    const QString said = info.errorString.trimmed();
    return said.isEmpty() ? couldNotLoad() : said;
}

// The channel's end inside the page, set up in the capture's own world at
// the start of every document: the scripts post their values through it.
const QString& channelScript()
{
    static const QString script = [] {
        QString source = WebView::channelScript();
        source += QStringLiteral(
            "\nwindow.__corbeliaReady = new Promise(resolve => new QWebChannel(qt.webChannelTransport, channel => {"
            " window.__corbeliaBridge = channel.objects.capture; resolve(); }));\n");
        return source;
    }();
    return script;
}

// Where each script's value comes back: the page calls `post` with the
// number of the run, the value as JSON, or why it failed.
class Bridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void(int, const QString&, const QString&)> posted;
    Q_INVOKABLE void post(int run, const QString& json, const QString& error)
    {
        if (posted) posted(run, json, error);
    }
};

class Run;

// What a wait ends with: a failure, or a value (a script's, or a picture).
struct Outcome {
    std::optional<WebShot::Failure> error;
    QVariant value;
    QImage image;

    Outcome() = default;
    Outcome(const WebShot::Failure& failure)
        : error(failure)
    {
    }
    Outcome(std::optional<WebShot::Failure> failure, QVariant got = {}, QImage picture = {})
        : error(std::move(failure))
        , value(std::move(got))
        , image(std::move(picture))
    {
    }
};
using Then = std::function<void(const Outcome&)>;
using Job = std::function<void(Then)>;

// One capture, from setting up its hidden view to taking it down. Each step
// waits through `wait`, so that a failure (the time limit, the page's
// process ending) ends whatever it waits for.
class Run : public QObject {
public:
    Run(const QUrl& url, double timeout, bool typed, WebShot::Done done)
        : m_asked(url)
        , m_typed(typed)
        , m_deadline(qint64(std::max(0.0, timeout) * 1000))
        , m_done(std::move(done))
    {
        live().insert(this);
        m_watchdog.setSingleShot(true);
        connect(&m_watchdog, &QTimer::timeout, this, [this] { fail(WebShot::Failure::timeout()); });
        m_watchdog.start(int(std::clamp(m_deadline.remainingTime(), qint64(0), qint64(INT_MAX))));
        m_request.setSingleShot(true);
        connect(&m_request, &QTimer::timeout, this, [this] {
            if (!m_loaded) return;
            if (m_web) m_web->stop();
            finishLoad(WebShot::Failure::load(QStringLiteral("The request timed out.")));
        });
    }

    ~Run() override
    {
        live().remove(this);
        // The view and its page go before the window they are in.
        m_web.reset();
        delete m_window;
        delete m_canvas;
        if (m_buffer) std::free(m_buffer);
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
        if (!mayFollow(m_asked, m_typed, m_asked)) {
            end(WebShot::Failure::load(WebShot::leadsLocally()));
            return;
        }
        // A name is looked up before anything connects: a public name that
        // leads to this computer or its network is refused like its address.
        if (m_typed) {
            m_allowance = AddressGate::allow(m_asked);
            shoot();
            return;
        }
        QPointer<Run> self(this);
        resolvesPublicly(m_asked, this, [self](bool ok) {
            if (!self) return;
            if (!ok) return self->end(WebShot::Failure::load(WebShot::leadsLocally()));
            self->shoot();
        });
    }

private:
    // ---- Waiting ----

    void wait(const Job& job, Then then)
    {
        if (m_failure) {
            const Outcome failed{m_failure};
            QTimer::singleShot(0, this, [then, failed] { then(failed); });
            return;
        }
        const int id = ++m_lastWait;
        m_waiters.insert(id, std::move(then));
        QPointer<Run> self(this);
        job([self, id](const Outcome& outcome) {
            if (!self) return;
            const auto it = self->m_waiters.find(id);
            if (it == self->m_waiters.end()) return;
            const Then waiting = std::move(it.value());
            self->m_waiters.erase(it);
            waiting(outcome);
        });
    }

    void fail(const WebShot::Failure& failure)
    {
        if (m_failure) return;
        m_failure = failure;
        const QHash<int, Then> waiting = std::exchange(m_waiters, {});
        for (const Then& then : waiting) then(Outcome{failure});
    }

    void pause(double seconds, Then then)
    {
        m_fixed += seconds;
        wait([this, seconds](Then done) { QTimer::singleShot(int(seconds * 1000), this, [done] { done({}); }); },
             std::move(then));
    }

    void runScript(const QString& script, const QVariantMap& arguments, Then then)
    {
        if (&script == &CaptureScripts::frames()) m_fixed += framesShortest;
        if (!m_web) {
            QTimer::singleShot(0, this, [then] { then(Outcome{WebShot::Failure::blank()}); });
            return;
        }
        wait(
            [this, script, arguments](Then done) {
                const int id = ++m_lastScript;
                m_scripts.insert(id, done);
                QStringList names, values;
                for (auto it = arguments.begin(); it != arguments.end(); ++it) {
                    names.append(it.key());
                    const QJsonDocument value(QJsonArray{QJsonValue::fromVariant(it.value())});
                    values.append(QString::fromUtf8(value.toJson(QJsonDocument::Compact)).mid(1).chopped(1));
                }
                const QString js =
                    QStringLiteral("(() => { if (!window.__corbeliaReady) return false; const run = %1;"
                                   " window.__corbeliaReady.then(() => (async function(%2) {\n%3\n})(%4)).then("
                                   " v => window.__corbeliaBridge.post(run, JSON.stringify(v === undefined ? null : v), ''),"
                                   " e => window.__corbeliaBridge.post(run, '', String(e) || 'failed'));"
                                   " return true; })()")
                        .arg(id)
                        .arg(names.join(QStringLiteral(", ")), script, values.join(QStringLiteral(", ")));
                QPointer<Run> self(this);
                m_web->run(js, [self, id](const QVariant& started) {
                    if (!self || started.toBool()) return;
                    // The page has no channel (a document without our world): the script cannot run.
                    if (const Then failed = self->m_scripts.take(id)) failed(Outcome{WebShot::Failure::blank()});
                });
            },
            std::move(then));
    }

    void posted(int id, const QString& json, const QString& error)
    {
        const Then done = m_scripts.take(id);
        if (!done) return;
        if (!error.isEmpty()) {
            done(Outcome{WebShot::Failure::load(error)});
            return;
        }
        const QJsonDocument parsed = QJsonDocument::fromJson((QStringLiteral("[") + json + u']').toUtf8());
        done(Outcome{std::nullopt, parsed.array().at(0).toVariant()});
    }

    // A picture of `rect` of the viewport, `width` pixels across when given.
    void snapshot(QRect rect, int width, Then then)
    {
        if (!m_web || !m_window) {
            QTimer::singleShot(0, this, [then] { then(Outcome{WebShot::Failure::blank()}); });
            return;
        }
        wait(
            [this, rect, width](Then done) {
                QImage picture = m_web->widget()->grab(rect).toImage();
                if (picture.isNull()) {
                    done(Outcome{WebShot::Failure::blank()});
                    return;
                }
                const QSize want(width > 0 ? width : rect.width(),
                                 width > 0 ? int(std::lround(double(rect.height()) * width / rect.width()))
                                           : rect.height());
                if (picture.size() != want)
                    picture = picture.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                done(Outcome{std::nullopt, {}, picture.convertToFormat(QImage::Format_RGBX8888)});
            },
            std::move(then));
    }

    void sample(std::function<void(const Outcome&, QByteArray)> then)
    {
        snapshot(QRect(0, 0, WebShot::viewportWidth, WebShot::viewportHeight), WebShot::sampleWidth,
                 [then](const Outcome& got) { then(got, got.error ? QByteArray() : WebShot::sample(got.image)); });
    }

    double secondsLeft() const { return double(m_deadline.remainingTime()) / 1000; }

    // ---- Loading ----

    // Whether the main frame may go to `url`. A navigation to a name not
    // yet looked up (a redirect, a link, a script) waits for the lookup: it
    // goes on only when the name leads to public addresses, so that a public
    // name cannot lead the capture to this computer or its network either.
    bool mayNavigate(const QUrl& url)
    {
        if (!WebShot::mayLoad(url)) return false;
        if (!mayFollow(m_asked, m_typed, url)) {
            finishLoad(WebShot::Failure::load(WebShot::leadsLocally()));
            return false;
        }
        if (m_typed && sameHostAndPort(m_asked, url)) return true;
        if (m_looked.contains(url.host().toLower())) return true;
        QPointer<Run> self(this);
        resolvesPublicly(url, this, [self, url](bool ok) {
            if (!self) return;
            if (!ok) {
                self->finishLoad(WebShot::Failure::load(WebShot::leadsLocally()));
                return;
            }
            self->m_looked.insert(url.host().toLower());
            if (self->m_web) self->m_web->load(url);
        });
        return false;
    }

    void setUp()
    {
        // The engine starts with its first page: its traffic goes through
        // the gate from then on (the window starts the gate earlier still).
        AddressGate::guardWebEngine();
        QPointer<Run> self(this);
        // A window of its own that is never shown on a screen, never takes
        // the keyboard or the mouse and stays far off any display.
        m_window = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                            Qt::WindowTransparentForInput);
        m_window->setAttribute(Qt::WA_DontShowOnScreen);
        m_window->setAttribute(Qt::WA_ShowWithoutActivating);
        m_window->setGeometry(-30000, -30000, WebShot::viewportWidth, WebShot::viewportHeight);

        // The page opens no windows, asks for nothing and keeps its main
        // frame on the web. Every request of a capture, the page's own and
        // those of its frames, pictures and scripts, passes the guard:
        // nothing but the web, and nothing on this computer or its network
        // that the person did not ask for, as far as the written address
        // tells; where a name leads is checked by the gate each request then
        // passes through, at the moment it connects.
        WebView::Setup setup;
        setup.parent = m_window;
        setup.profile = WebView::Profile::capture;
        setup.scrollBars = false;
        // Real-time connections go around the gate: only public interfaces.
        setup.publicInterfacesOnly = true;
        setup.muted = true;
        setup.refuseRequests = true;
        setup.quietConsole = true;
        setup.mayRequest = [asked = m_asked, typed = m_typed](const QUrl& url) {
            return WebShot::mayLoad(url) && mayFollow(asked, typed, url);
        };
        setup.mayNavigate = [self](const QUrl& url, WebView::Navigation, bool mainFrame) {
            if (!mainFrame) return true;
            return self && self->mayNavigate(url);
        };
        m_web = WebView::make(setup);
        if (!m_web) return;
        m_looked.insert(m_asked.host().toLower()); // looked up before the capture began, or typed

        auto* bridge = new Bridge(this);
        bridge->posted = [self](int id, const QString& json, const QString& error) {
            if (self) self->posted(id, json, error);
        };
        m_web->share(QStringLiteral("capture"), bridge);
        m_web->addScript(QStringLiteral("corbelia-channel"), channelScript(), WebView::Injection::documentCreation);

        m_web->loadingChanged = [this](const WebView::Loading& info) { loadingChanged(info); };
        // The address changes when a navigation commits: a page that keeps
        // loading its last pieces counts as loaded a while after it first shows.
        m_web->urlChanged = [this] {
            m_request.stop(); // answered: the commit's own fallback takes over
            QPointer<Run> self(this);
            QTimer::singleShot(afterCommitMs, this, [self] {
                if (self) self->finishLoad(std::nullopt);
            });
        };
        m_web->processEnded = [this] {
            fail(WebShot::Failure::load(QStringLiteral("The page stopped loading. Try again.")));
        };
        // A download means the address is something the view cannot show.
        m_web->downloadRefused = [this] {
            finishLoad(WebShot::Failure::load(QStringLiteral("This address isn’t a web page.")));
        };
        m_web->widget()->setGeometry(0, 0, WebShot::viewportWidth, WebShot::viewportHeight);
        m_window->show();
    }

    void load(Then then)
    {
        wait(
            [this](Then done) {
                m_loaded = [done](const std::optional<WebShot::Failure>& error) { done(Outcome{error}); };
                if (m_web)
                    m_web->load(m_asked);
                else
                    finishLoad(WebShot::Failure::load(couldNotLoad()));
                m_request.start(requestTimeoutMs);
            },
            std::move(then));
    }

    void finishLoad(const std::optional<WebShot::Failure>& error)
    {
        if (!m_loaded) return;
        const auto loaded = std::exchange(m_loaded, nullptr);
        loaded(error);
    }

    void loadingChanged(const WebView::Loading& info)
    {
        switch (info.status) {
        case WebView::Loading::Status::succeeded: finishLoad(std::nullopt); return;
        case WebView::Loading::Status::failed:
            if (info.errorCode == cancelled) return;
            finishLoad(isOffline(info.errorCode) ? WebShot::Failure::offline()
                                                 : WebShot::Failure::load(loadMessage(info)));
            return;
        default: return;
        }
    }

    // ---- The capture ----

    // Steps of the capture, in order; a failure of a step that must succeed ends it.
    void shoot()
    {
        setUp();
        load([this](const Outcome& loaded) {
            if (loaded.error) return end(*loaded.error);
            attempt(CaptureScripts::prepare(), {}, [this] {
                attempt(CaptureScripts::skipIntro(), {}, [this] {
                    attempt(CaptureScripts::toTop(), {}, [this] {
                        attempt(CaptureScripts::frames(), {{QStringLiteral("wait"), 1500}}, [this] { firstSettle(); });
                    });
                });
            });
        });
    }

    void attempt(const QString& script, const QVariantMap& arguments, std::function<void()> then)
    {
        runScript(script, arguments, [then](const Outcome&) { then(); });
    }

    void firstSettle()
    {
        const double left = secondsLeft() - keepFreeSeconds;
        if (left <= 0) return firstMeasure();
        settle(2, true, std::min(left, settleLongest), [this](const Outcome& settled) {
            if (settled.error) return end(*settled.error);
            firstMeasure();
        });
    }

    void firstMeasure()
    {
        runScript(CaptureScripts::measure(), {}, [this](const Outcome& measured) {
            if (measured.error) return end(*measured.error);
            m_geometry = WebShot::geometry(measured.value);
            makeCanvas();
        });
    }

    void makeCanvas()
    {
        m_buffer = static_cast<uchar*>(std::calloc(size_t(WebShot::tallest) * rowBytes, 1));
        if (!m_buffer) return end(WebShot::Failure::blank());
        m_canvas = new QImage(m_buffer, WebShot::viewportWidth, WebShot::tallest, rowBytes, QImage::Format_RGBX8888);
        snapshot(QRect(0, 0, WebShot::viewportWidth, WebShot::viewportHeight), 0, [this](const Outcome& first) {
            if (first.error) return end(*first.error);
            draw(first.image, 0);
            m_filled = std::min(m_geometry.top + m_geometry.height, WebShot::tallest);
            attempt(CaptureScripts::sticky(), {{QStringLiteral("full"), true}}, [this] { nextStrip(); });
        });
    }

    void draw(const QImage& strip, int row)
    {
        QPainter painter(m_canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPoint(0, row), strip);
    }

    void nextStrip()
    {
        if (m_filled >= std::min(m_geometry.total, WebShot::tallest) || secondsLeft() <= readReserve)
            return readPage();
        const int y = m_filled - m_geometry.top;
        runScript(CaptureScripts::scroll(), {{QStringLiteral("y"), y}}, [this, y](const Outcome& scrolled) {
            if (scrolled.error) return end(*scrolled.error);
            const int got = scrolled.value.canConvert<double>() && scrolled.value.typeId() != QMetaType::QString
                                ? int(std::round(scrolled.value.toDouble()))
                                : y;
            const int shortBy = y - got;
            if (shortBy < 0 || shortBy >= m_geometry.height) return readPage();
            attempt(CaptureScripts::frames(), {{QStringLiteral("wait"), 1200}}, [this, shortBy] {
                attempt(CaptureScripts::sticky(), {{QStringLiteral("full"), false}}, [this, shortBy] {
                    settle(1, false, 1, [this, shortBy](const Outcome& settled) {
                        if (settled.error) return end(*settled.error);
                        runScript(CaptureScripts::measure(), {}, [this, shortBy](const Outcome& measured) {
                            if (!measured.error) m_geometry = WebShot::geometry(measured.value);
                            takeStrip(shortBy);
                        });
                    });
                });
            });
        });
    }

    void takeStrip(int shortBy)
    {
        const int rows = std::min({m_geometry.height - shortBy, WebShot::tallest - m_filled, m_geometry.total - m_filled});
        if (rows < 1) return readPage();
        snapshot(QRect(0, m_geometry.top + shortBy, WebShot::viewportWidth, rows), 0, [this, rows](const Outcome& strip) {
            if (strip.error) return end(*strip.error);
            draw(strip.image, m_filled);
            m_filled += rows;
            nextStrip();
        });
    }

    void readPage()
    {
        runScript(CaptureScripts::read(), {}, [this](const Outcome& read) {
            const QVariantMap meta = read.error ? QVariantMap() : read.value.toMap();
            // The picture takes the canvas's memory over, cut to the rows filled.
            const int rows = std::max(m_filled, WebShot::viewportHeight);
            delete m_canvas;
            m_canvas = nullptr;
            uchar* buffer = std::exchange(m_buffer, nullptr);
            WebShot::Page page;
            page.image = QImage(buffer, WebShot::viewportWidth, rows, rowBytes, QImage::Format_RGBX8888,
                                [](void* memory) { std::free(memory); }, buffer);
            page.title = WebShot::cleanTitle(meta.value(QStringLiteral("title")).toString());
            const QUrl at = m_web ? m_web->url() : QUrl();
            page.finalURL = at.isEmpty() ? m_asked : at;
            page.excerpt = meta.value(QStringLiteral("excerpt")).toString();
            page.readable = meta.value(QStringLiteral("readable")).toString();
            end(page);
        });
    }

    // Waits until two samples in a row (n times) look the same and are not
    // one plain colour, or the time is over; never fails for lack of stillness.
    void settle(int stable, bool intros, double within, Then then)
    {
        m_settleEnd = QDeadlineTimer(qint64(within * 1000));
        m_still = 0;
        sample([this, stable, intros, then](const Outcome& first, const QByteArray& bytes) {
            if (first.error) return then(first);
            m_previous = bytes;
            settleStep(stable, intros, then);
        });
    }

    void settleStep(int stable, bool intros, Then then)
    {
        if (m_settleEnd.hasExpired()) return then({});
        pause(settlePause, [this, stable, intros, then](const Outcome& paused) {
            if (paused.error) return then(paused);
            const auto look = [this, stable, intros, then](bool clicked) {
                sample([this, stable, intros, then, clicked](const Outcome& got, const QByteArray& now) {
                    if (got.error) return then(got);
                    const bool blank = intros && WebShot::isBlank(now);
                    if (!blank && !clicked && WebShot::looksSame(m_previous, now)) {
                        if (++m_still >= stable) return then({});
                    } else {
                        m_still = 0;
                    }
                    m_previous = now;
                    settleStep(stable, intros, then);
                });
            };
            if (!intros) return look(false);
            runScript(CaptureScripts::skipIntro(), {},
                      [look](const Outcome& clicked) { look(!clicked.error && clicked.value.toBool()); });
        });
    }

    void end(const WebShot::Result& result)
    {
        if (m_ended) return;
        m_ended = true;
        m_watchdog.stop();
        m_request.stop();
        fail(WebShot::Failure::timeout());
        m_loaded = nullptr;
        m_scripts.clear();
        if (m_web) {
            m_web->stop();
            m_web->loadingChanged = nullptr;
            m_web->urlChanged = nullptr;
            m_web->processEnded = nullptr;
            m_web->downloadRefused = nullptr;
        }
        if (m_window) m_window->hide();
        WebShot::Done done = std::move(m_done);
        lastFixed() = m_fixed;
        deleteLater();
        if (done) done(result);
    }

    QUrl m_asked;
    bool m_typed;
    // The gate lets this capture reach the typed host and port while it runs.
    AddressGate::Allowance m_allowance;
    QDeadlineTimer m_deadline;
    WebShot::Done m_done;
    QTimer m_watchdog;
    QTimer m_request; // the load request's own time-out
    std::optional<WebShot::Failure> m_failure;
    QHash<int, Then> m_waiters;
    int m_lastWait = 0;
    QHash<int, Then> m_scripts;
    int m_lastScript = 0;
    std::function<void(const std::optional<WebShot::Failure>&)> m_loaded;
    QDeadlineTimer m_settleEnd;
    QByteArray m_previous;
    int m_still = 0;
    WebShot::Geometry m_geometry;
    uchar* m_buffer = nullptr;
    QImage* m_canvas = nullptr;
    int m_filled = 0;
    bool m_ended = false;
    double m_fixed = 0;
    // Names whose addresses were found public, or the asked one the person typed.
    QSet<QString> m_looked;
    QWidget* m_window = nullptr;
    std::unique_ptr<WebView> m_web;
};

// A number the measure script gave, rounded half away from zero.
int measuredNumber(const QVariantMap& measured, const char* key, int otherwise)
{
    const QVariant value = measured.value(QLatin1String(key));
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString ? 0 : value.toDouble(&ok);
    if (!ok || !std::isfinite(number) || std::abs(number) > 1e9) return otherwise;
    return int(std::round(number));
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

double WebShot::lastFixedWaits()
{
    return lastFixed();
}

QString WebShot::leadsLocally()
{
    return platformWords(QStringLiteral("This page leads to an address on this Mac or its network."));
}

void WebShot::capture(const QUrl& url, double timeout, bool typed, Done done)
{
    auto* run = new Run(url, timeout, typed, std::move(done));
    run->start();
}

WebShot::Geometry WebShot::geometry(const QVariant& measured)
{
    const QVariantMap map = measured.toMap();
    Geometry g;
    g.top = std::clamp(measuredNumber(map, "top", 0), 0, viewportHeight - 1);
    g.height = std::max(std::min(measuredNumber(map, "height", viewportHeight), viewportHeight - g.top), 1);
    g.total = std::max(measuredNumber(map, "total", viewportHeight), 1);
    return g;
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
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString clean = title;
    clean.replace(space, QStringLiteral(" "));
    return firstCharacters(clean.trimmed(), 255);
}

} // namespace corbelia

#include "WebShot.moc"
