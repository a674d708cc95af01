#pragma once

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace corbelia {

// One web page in a view of its own, shown by the web engine through the
// module that links it (libcorbelia_web.so), loaded the first time a page
// is made, so that starting the program binds none of the engine. The
// page never opens windows or runs plugins; everything else it may do is
// set up front in `Setup`. Main thread only.
class WebView {
public:
    enum class Profile {
        own,     // off the record, its own: nothing the page keeps outlives it
        capture, // the one off-the-record profile every capture shares
    };
    enum class Navigation { link, form, backForward, reload, redirect, typed, other };
    // When a script runs: as the document is made, or once it is parsed.
    enum class Injection { documentCreation, documentReady };

    struct Setup {
        QWidget* parent = nullptr;
        Profile profile = Profile::own;
        bool localCanReachRemote = false;
        bool localCanReachFiles = false;
        bool navigateOnDrop = true;
        bool playbackNeedsGesture = true;
        bool scrollBars = true;
        bool publicInterfacesOnly = false; // for WebRTC
        bool muted = false;
        // Permission requests are denied and full screen refused.
        bool refuseRequests = false;
        // Keeps the console's messages out of the log.
        bool quietConsole = false;
        // Every request of the page and its frames, before it is made.
        std::function<bool(const QUrl&)> mayRequest;
        // A navigation; refused when it answers false.
        std::function<bool(const QUrl&, Navigation, bool mainFrame)> mayNavigate;
        // Where the view's context menu was asked for, in the view; left
        // unset, the view has no context menu.
        std::function<void(QPoint)> contextMenu;
    };

    // A load's change, as the engine reports it.
    struct Loading {
        enum class Status { started, stopped, succeeded, failed };
        Status status = Status::started;
        int errorCode = 0;
        bool httpError = false;
        QString errorString;
    };

    virtual ~WebView() = default;

    // The view, a child of the setup's parent.
    virtual QWidget* widget() const = 0;
    // Scripts of the page's own world, the main frame only.
    virtual void addScript(const QString& name, const QString& source, Injection when) = 0;
    virtual void clearScripts() = 0;
    // Offers `object` to the page's own world under `name` through a web
    // channel; the object stays the caller's.
    virtual void share(const QString& name, QObject* object) = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void setHtml(const QString& html) = 0;
    virtual void stop() = 0;
    virtual void copy() = 0;
    // Runs a script in the page's own world, or with `inPage` in the page's
    // main world. Neither `done` here nor find's runs once the view is being
    // destroyed, so a host may destroy its view with answers pending.
    virtual void run(const QString& script, std::function<void(const QVariant&)> done = {}, bool inPage = false) = 0;
    virtual double scrollTop() const = 0;
    virtual QUrl url() const = 0;
    // Finds the text and selects the next (or previous) match; `done` gets
    // the number of matches.
    virtual void find(const QString& text, bool backwards, std::function<void(int)> done) = 0;

    // What the page tells, once set.
    std::function<void(bool ok)> loadFinished;
    std::function<void(const Loading&)> loadingChanged;
    std::function<void()> urlChanged;
    // The engine's process for the page did not start or ended.
    std::function<void()> processEnded;
    // The page asked for a download, which has been cancelled.
    std::function<void()> downloadRefused;

    // The web channel's client script, for the page's own world; readable
    // once a view has been made.
    static QString channelScript();
    // A new page with its view; null when the engine's module cannot be
    // loaded (which the log tells once).
    static std::unique_ptr<WebView> make(const Setup& setup);
};

// The module's one entry point: a new page for a setup.
#define CORBELIA_WEB_ENTRY "corbelia_web_make"
using WebViewMaker = WebView* (*)(const WebView::Setup&);

} // namespace corbelia
