// The module that links the web engine, for the pages shown in web views
// (WebView.h). It calls nothing of the program but what the header defines.

#include "interface/WebView.h"

#include <QContextMenuEvent>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <memory>

namespace corbelia {
namespace {

// Applies the host's request rule. The rule must not be empty, since calling an empty
// std::function throws; Web creates an interceptor only when one is set.
class Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    Interceptor(std::function<bool(const QUrl&)> may, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_may(std::move(may))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (!m_may(info.requestUrl())) info.block(true);
    }

private:
    const std::function<bool(const QUrl&)> m_may;
};

WebView::Navigation navigationOf(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return WebView::Navigation::link;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebView::Navigation::form;
    case QWebEnginePage::NavigationTypeBackForward: return WebView::Navigation::backForward;
    case QWebEnginePage::NavigationTypeReload: return WebView::Navigation::reload;
    case QWebEnginePage::NavigationTypeRedirect: return WebView::Navigation::redirect;
    case QWebEnginePage::NavigationTypeTyped: return WebView::Navigation::typed;
    case QWebEnginePage::NavigationTypeOther: return WebView::Navigation::other;
    }
    // Reached only by a value outside the engine's listed types, which then counts as other.
    return WebView::Navigation::other;
}

class Page;

// One off-the-record profile keeps everything in memory and is shared by
// every capture of the process; it lives as long as the process, so no page
// ever outlives it.
QWebEngineProfile& captureProfile();

// The page with the setup's rules applied. It keeps its own copy of the setup, because the rules
// are asked long after the caller's argument is gone, and a plain reference to its Web, whose
// destructor deletes the page.
class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, const WebView::Setup& setup, WebView& owner)
        : QWebEnginePage(profile, nullptr)
        , m_setup(setup)
        , m_owner(owner)
    {
        // Both requests are answered at once, without asking the host. Without this flag nothing
        // is connected here and the engine's default handling applies.
        if (setup.refuseRequests) {
            connect(this, &QWebEnginePage::featurePermissionRequested, this,
                    [this](const QUrl& origin, Feature feature) {
                        setFeaturePermission(origin, feature, PermissionDeniedByUser);
                    });
            connect(this, &QWebEnginePage::fullScreenRequested, this,
                    [](QWebEngineFullScreenRequest request) { request.reject(); });
        }
    }
    // Lets the shared profile's download handler find the view that a page belongs to.
    WebView& owner() const { return m_owner; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // No rule means that each navigation is accepted.
        return !m_setup.mayNavigate || m_setup.mayNavigate(url, navigationOf(type), isMainFrame);
    }
    // A null page makes the engine drop the request for a new window, such as one from a link with
    // a blank target.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override
    {
        if (!m_setup.quietConsole) QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

private:
    const WebView::Setup m_setup;
    WebView& m_owner;
};

class View : public QWebEngineView {
public:
    View(std::function<void(QPoint)> menu, QWidget* parent)
        : QWebEngineView(parent)
        , m_menu(std::move(menu))
    {
        // Tests the member, since the parameter has been moved from. With this policy Qt leaves
        // the context menu to the parent widget and contextMenuEvent is not called.
        if (!m_menu) setContextMenuPolicy(Qt::NoContextMenu);
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The engine's own menu never opens; the program's does.
        event->accept();
        if (m_menu) m_menu(event->pos());
    }

private:
    const std::function<void(QPoint)> m_menu;
};

// Made on first use and never deleted. It is defined after Page because the download handler casts
// to that type.
QWebEngineProfile& captureProfile()
{
    static QWebEngineProfile* profile = [] {
        // Made without a storage name, which is what keeps the profile off the record.
        auto* made = new QWebEngineProfile();
        made->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        made->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        // Appended, so the engine's own user agent stays in front.
        made->setHttpUserAgent(made->httpUserAgent() + QStringLiteral(" Version/18.0 Safari/605.1.15"));
        // A download means the address is something the view cannot show.
        QObject::connect(made, &QWebEngineProfile::downloadRequested, made, [](QWebEngineDownloadRequest* download) {
            download->cancel();
            // The profile serves many pages, so the one that asked is looked up from the download.
            // The cast gives null when the download has no page, and the callback may be unset.
            if (auto* page = dynamic_cast<Page*>(download->page()))
                if (page->owner().downloadRefused) page->owner().downloadRefused();
        });
        return made;
    }();
    return *profile;
}

// Ties one page, its view and possibly a profile of its own together and passes the page's signals
// on to the host's callbacks. It deletes these objects itself, in a fixed order.
class Web final : public WebView {
public:
    explicit Web(const Setup& setup)
    {
        QWebEngineProfile* profile = nullptr;
        // m_profile is set only for a profile of its own. That it stays null for a capture decides
        // further down where the interceptor goes and keeps the destructor from deleting the
        // shared profile.
        if (setup.profile == Profile::own) {
            // No storage name: off the record.
            m_profile = new QWebEngineProfile();
            profile = m_profile;
        } else {
            profile = &captureProfile();
        }
        // The page only stores the reference to this object, which is still being constructed.
        m_page = new Page(profile, setup, *this);
        if (setup.mayRequest) {
            // A profile of its own guards every page it has; the shared one
            // each of its pages by their own rules. The guard lives as long
            // as what it guards.
            auto* interceptor =
                new Interceptor(setup.mayRequest, m_profile ? static_cast<QObject*>(m_profile) : m_page);
            // Setting a capture's rule on the shared profile would apply it to the other captures
            // too, hence the page.
            if (m_profile)
                m_profile->setUrlRequestInterceptor(interceptor);
            else
                m_page->setUrlRequestInterceptor(interceptor);
        }
        // These settings are the page's own, so captures that share a profile can still differ in
        // them.
        QWebEngineSettings* settings = m_page->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, setup.localCanReachRemote);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, setup.localCanReachFiles);
        // Windows and plugins are off whatever the setup says.
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, setup.navigateOnDrop);
        settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, setup.playbackNeedsGesture);
        settings->setAttribute(QWebEngineSettings::ShowScrollBars, setup.scrollBars);
        settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, setup.publicInterfacesOnly);
        m_page->setAudioMuted(setup.muted);
        // The callbacks are looked up when the signal arrives, because the host can set them only
        // after the view has been made. The page is the receiver as well as the sender, which lets
        // the destructor cut these connections in one call.
        QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [this](bool ok) {
            if (loadFinished) loadFinished(ok);
        });
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page, [this](const QWebEngineLoadingInfo& info) {
            if (!loadingChanged) return;
            Loading loading;
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus: loading.status = Loading::Status::started; break;
            case QWebEngineLoadingInfo::LoadStoppedStatus: loading.status = Loading::Status::stopped; break;
            case QWebEngineLoadingInfo::LoadSucceededStatus: loading.status = Loading::Status::succeeded; break;
            case QWebEngineLoadingInfo::LoadFailedStatus: loading.status = Loading::Status::failed; break;
            }
            loading.errorCode = info.errorCode();
            // Tells how to read errorCode: when true it is an HTTP status, such as 404; otherwise
            // it belongs to one of the engine's other error domains.
            loading.httpError = info.errorDomain() == QWebEngineLoadingInfo::HttpErrorDomain;
            loading.errorString = info.errorString();
            loadingChanged(loading);
        });
        QObject::connect(m_page, &QWebEnginePage::urlChanged, m_page, [this] {
            if (urlChanged) urlChanged();
        });
        // The reason and exit code that come with the signal are not passed on.
        QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_page, [this] {
            if (processEnded) processEnded();
        });
        m_view = new View(setup.contextMenu, setup.parent);
        // The page was made without a parent, so the view does not own it and the destructor has
        // to delete it separately.
        m_view->setPage(m_page);
    }

    ~Web() override
    {
        // The page answers the scripts and finds still pending as it goes,
        // each with an empty result, while the host that gave their
        // callbacks is destroying its view: none of them runs from here on.
        *m_gone = true;
        // The view goes before its page, and the page before its profile.
        m_page->triggerAction(QWebEnginePage::Stop);
        // Ends the connections made with the page on both sides, among them the lambdas that
        // capture this, so that deleting the page reports nothing more to the host.
        QObject::disconnect(m_page, nullptr, m_page, nullptr);
        // The view is a child of the host's widget and may have been deleted with it. The QPointer
        // is null then, and deleting null does nothing.
        delete m_view.data();
        delete m_page;
        // Null for a capture, so the shared profile lives on.
        delete m_profile;
    }

    // Null once the view's parent has deleted it.
    QWidget* widget() const override { return m_view; }

    void addScript(const QString& name, const QString& source, Injection when) override
    {
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        script.setInjectionPoint(when == Injection::documentCreation ? QWebEngineScript::DocumentCreation
                                                                     : QWebEngineScript::DocumentReady);
        // This world sees the page's document but not its script variables, so names defined here
        // and in the page cannot clash.
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setRunsOnSubFrames(false);
        m_page->scripts().insert(script);
    }

    void clearScripts() override { m_page->scripts().clear(); }

    // The first call makes the page's one channel and later calls add to it. The channel is a
    // child of the page and goes with it.
    void share(const QString& name, QObject* object) override
    {
        if (!m_channel) {
            m_channel = new QWebChannel(m_page);
            // The same world that addScript uses, so those scripts can reach the shared objects
            // and the page's own scripts do not get the channel.
            m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
        }
        m_channel->registerObject(name, object);
    }

    void load(const QUrl& url) override { m_page->load(url); }
    void setHtml(const QString& html) override { m_page->setHtml(html); }
    void stop() override { m_page->triggerAction(QWebEnginePage::Stop); }
    void copy() override { m_page->triggerAction(QWebEnginePage::Copy); }

    void run(const QString& script, std::function<void(const QVariant&)> done, bool inPage) override
    {
        const quint32 world = inPage ? QWebEngineScript::MainWorld : QWebEngineScript::ApplicationWorld;
        // The callback holds its own share of the gone flag and does not touch this object, so it
        // can still read the flag when an answer arrives during or after destruction. Without a
        // callback, the overload that returns no result is used.
        if (done)
            m_page->runJavaScript(script, world, [gone = m_gone, done = std::move(done)](const QVariant& result) {
                if (!*gone) done(result);
            });
        else
            m_page->runJavaScript(script, world);
    }

    double scrollTop() const override { return m_page->scrollPosition().y(); }
    QUrl url() const override { return m_page->url(); }

    // Case is ignored, since no case flag is passed, and the search runs forward unless told
    // otherwise.
    void find(const QString& text, bool backwards, std::function<void(int)> done) override
    {
        m_page->findText(text, backwards ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags(),
                         [gone = m_gone, done = std::move(done)](const QWebEngineFindTextResult& result) {
                             // Here an empty done is checked as the answer arrives, so the search
                             // still selects its match without one.
                             if (done && !*gone) done(result.numberOfMatches());
                         });
    }

private:
    QWebEngineProfile* m_profile = nullptr;
    Page* m_page = nullptr;
    // Guarded because the view's parent can delete it before this object goes.
    QPointer<View> m_view;
    QWebChannel* m_channel = nullptr;
    // Set once the view is being destroyed; shared with the callbacks.
    std::shared_ptr<bool> m_gone = std::make_shared<bool>(false);
};

} // namespace
} // namespace corbelia

// C linkage keeps the name unmangled and default visibility exports it, so WebView::make can find
// it by the string in CORBELIA_WEB_ENTRY. Renaming it means changing that string too, and its
// parameters must go on matching WebViewMaker, because the symbol is cast to that type unchecked.
extern "C" __attribute__((visibility("default"))) corbelia::WebView*
corbelia_web_make(const corbelia::WebView::Setup& setup)
{
    // Ownership passes to the caller; WebView::make wraps the pointer in a unique_ptr, and the
    // virtual destructor lets it be deleted as a WebView.
    return new corbelia::Web(setup);
}
