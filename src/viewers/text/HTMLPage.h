#pragma once

#include "interface/Animated.h"

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace corbelia {

class AnimationPump;
class HTMLPageServer;
class HTMLPageVeil;
class WebView;

// An HTML file of the library shown as a web page that cannot reach out:
// the page's text is served from memory by a server of its own on this
// computer's loopback address, sandboxed by its response header, the files
// beside it (styles, scripts, pictures, media, fonts) only from inside its
// folder, and every other request (the network, other servers, files, other
// schemes but data and about) is blocked. The page cannot navigate away or
// open windows, and nothing it stores outlives the view. A load that has not
// ended after 60 s is stopped.
class HTMLPage : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 largestFile = 67108864;
    static constexpr double loadSeconds = 60;

    // What the page's server serves for a request path.
    struct Answer {
        enum class Kind { page, file, missing };
        Kind kind = Kind::missing;
        QString file;     // for a file: the resolved path to read
        QByteArray type;  // its content type
        bool operator==(const Answer&) const = default;
    };
    // A path made clean and, when it exists, with its links resolved.
    static QString resolved(const QString& path);
    // `page` and `folder` are clean, resolved paths.
    static Answer serve(const QString& requestPath, const QString& page, const QString& folder);

    enum class NavigationKind { link, form, backForward, reload, resubmit, other };
    // Whether a navigation may go ahead.
    static bool allows(NavigationKind kind, bool mainFrame, const QUrl& url, const std::optional<QUrl>& address);
    // Whether a request of the page may load at all: only data, about and
    // the page's own server under its token (`address` is the page's).
    static bool mayLoad(const QUrl& url, const std::optional<QUrl>& address);
    // The script run when a page is there: it takes a reloaded page back to
    // the reader's place, keeps it there through the page's own changes of
    // layout until they scroll, then tells the view the page is there.
    static QString readyScript(std::optional<double> scroll);

    // `scroll`: how far down the page first shows.
    HTMLPage(const QString& html, const QString& file, QWidget* parent = nullptr,
             std::optional<double> scroll = std::nullopt);
    ~HTMLPage() override;

    // Shows new text in place, keeping the scroll position.
    void setHTML(const QString& html);
    bool ready() const { return m_ready; }
    // How far the page is scrolled down, as the engine last reported it.
    double scrollTop() const;
    // The web view; null when the web engine could not be loaded.
    QWidget* web() const;
    // Finds the text in the page (the number of matches to `done`), and
    // takes the found selection away.
    void find(const QString& text, bool backwards, std::function<void(int)> done);
    void clearFound();
    const std::optional<QUrl>& address() const { return m_address; }
    // The page fades in over the ground once it is ready, in this long;
    // once in it stays, so reloads show at once.
    static constexpr double fadeSeconds = 0.15;
    // The colour the page fades in over: the viewer's ground.
    void setGround(const QColor& ground);
    QColor ground() const { return m_ground; }

Q_SIGNALS:
    void readyChanged();
    // The page's ready script ran to its end (the document is there).
    void readyPosted();
    // The web engine's process for the page did not start or ended: nothing
    // more will be drawn.
    void engineFailed();

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    friend class HTMLPageVeil;
    void load(std::optional<double> scroll);
    void becomeReady();
    void refresh();

    QString m_file;
    std::optional<QUrl> m_address;
    QString m_shown;
    QString m_latest;
    bool m_ready = false;
    std::unique_ptr<WebView> m_web;
    HTMLPageServer* m_server = nullptr;
    QTimer* m_limit = nullptr;
    // The web engine draws its view outside ours, so the fade is a veil of
    // the ground over the page that clears.
    HTMLPageVeil* m_veil = nullptr;
    AnimationPump* m_pump = nullptr;
    Animated m_fade{0};
    QColor m_ground = Qt::white;
};

} // namespace corbelia
