#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corbelia {

struct MenuEntry;
class WebView;

// Hands the page's messages to a target it holds weakly, so that what the
// page's channel keeps alive never keeps the view's state alive.
class LeakFreeHandler : public QObject {
    Q_OBJECT
public:
    explicit LeakFreeHandler(QObject* target, QObject* parent = nullptr);
    // The page posts here.
    Q_INVOKABLE void post(const QVariantMap& message);
    // Where messages go while the target lives.
    std::function<void(QObject* target, const QVariantMap& message)> deliver;

private:
    QPointer<QObject> m_target;
};

// The page of slides a converted presentation became, shown in a web view
// as a column of slide cards on the light grey ground: a script fits the
// slides to the window, reports the slide in view and steps through them
// with the arrow keys; the view brings up the slide the viewer asks for and
// returns to the reader's slide when a new version of the page loads. The
// page reads nothing outside its folder and reaches no network; a clicked
// web or mail link opens outside, every other scheme is refused. Main thread.
class SlidesWebView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString page;                  // the "Preview.html" file
        std::optional<QString> deck;   // the presentation file, for the menu
        std::optional<QString> nodeID;
        std::optional<int> slide;      // counted from 0
        bool focus = false;
        std::function<void()> onShown; // after each finished load
        // The web engine's process for the page did not start or ended.
        std::function<void()> onFailed;
    };
    explicit SlidesWebView(const Inputs& inputs, QWidget* parent = nullptr);
    ~SlidesWebView() override;

    // The view's state and its side of the page's talk.
    class Coordinator : public QObject {
    public:
        explicit Coordinator(SlidesWebView& web);
        void load(const QUrl& page);
        void go(std::optional<int> slide);
        std::vector<MenuEntry> menuEntries() const;
        void receive(const QVariantMap& message);
        void finished();

        std::optional<QString> nodeID;
        std::function<void()> onShown;
        std::function<void()> onFailed;
        std::optional<QUrl> page;
        std::optional<QString> deck;
        int slide = 0; // the slide the page reported last, counted from 1
        std::optional<int> restore;
        std::optional<int> shownSlide;
        bool loaded = false;
        bool focus = false;
        bool focused = false;
        bool picked = false;
        QElapsedTimer asked;

    private:
        SlidesWebView& m_web;
    };

    // What a navigation does: a clicked link to a web or mail address opens
    // outside, the page's own files load, everything else is refused.
    enum class Navigation { allow, openOutside, refuse };
    static Navigation navigation(const QUrl& url, bool clicked, const QString& folder);
    // Whether the page may load a resource: its own folder's files, data
    // and about; nothing else.
    static bool mayLoad(const QUrl& url, const QString& folder);
    // The script the page runs once it has been parsed.
    static QString pageScript();

    // The viewer's later inputs.
    void update(const Inputs& inputs);
    Coordinator& coordinator() { return *m_coordinator; }
    // Runs a script in the world the page script lives in.
    void run(const QString& script, std::function<void(const QVariant&)> done = {});
    // The web view inside; null when the web engine could not be loaded.
    QWidget* web() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void openMenu(QPoint at);

    // The resolved folder of the page shown, all the page may read.
    std::shared_ptr<QString> m_folder = std::make_shared<QString>();
    std::unique_ptr<WebView> m_web;
    Coordinator* m_coordinator = nullptr;
};

} // namespace corbelia
