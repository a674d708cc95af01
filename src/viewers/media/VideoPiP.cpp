/*
 * Moves one player's video between the viewer's inline surface and a floating window. toggle()
 * runs start() or stop(), and each copies the picture shown to the other surface before pointing
 * the player at that surface's sink. letGo() is the way out: it sets m_left, which ends toggling
 * for good, and reaches tearDown() at once or through a delayed stop(). All objects share one weak
 * pointer to the focused video, which decides who answers a driver line.
 */
#include "viewers/media/VideoPiP.h"

#include "platform/Log.h"
#include "platform/Notifications.h"
#include "viewers/media/MediaPlayer.h"
#include "viewers/media/VideoSurface.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace corbelia {

namespace {

constexpr int fadeMs = 600;

// Held weakly: once the focused video is deleted this reads null, and driverVerb() acts as if no
// viewer had focus.
QPointer<VideoPiP>& mainPiP()
{
    static QPointer<VideoPiP> current;
    return current;
}

bool driverLogging()
{
    // Read at the first call only, so a later change of the environment has no effect.
    static const bool on = qEnvironmentVariableIsSet("CORBELIA_DRIVER");
    return on;
}

} // namespace

// The player must not be null, since object() is called on it here. m_media is a plain pointer, so
// m_player, which watches the player's object, is tested before m_media is used.
VideoPiP::VideoPiP(MediaPlayer* player, VideoSurface* inlineVideo, QObject* parent)
    : QObject(parent)
    , m_media(player)
    , m_player(player->object())
    , m_inline(inlineVideo)
{
    m_verb = Notifications::shared().observe(QStringLiteral("app.corbelia.test-driver-verb"), this,
                                             [this](const QVariant& object) { driverVerb(object.toStringList()); });
}

VideoPiP::~VideoPiP()
{
    delete m_window.data(); // a top-level window of its own: nobody else owns it
}

QWidget* VideoPiP::window() const
{
    return m_window;
}

void VideoPiP::setMainCurrent(VideoPiP* pip)
{
    mainPiP() = pip;
}

void VideoPiP::driverVerb(const QStringList& words)
{
    if (words.isEmpty() || words.first() != u"pip" || m_left) return;
    const bool beside = words.size() >= 2 && words[1] == u"beside";
    const VideoPiP* focused = mainPiP();
    // With A focused and B open too, "pip" toggles A and "pip beside" toggles B. With none
    // focused, "pip" toggles nothing and "pip beside" toggles both.
    const bool acts = focused ? (beside ? focused != this : focused == this) : beside;
    if (acts) toggle();
}

void VideoPiP::toggle()
{
    if (m_left || !m_player) return;
    if (m_active) stop();
    else start();
}

void VideoPiP::start()
{
    // Built at the first start; stop() only hides it, so later starts use the same window until
    // tearDown().
    if (!m_window) {
        auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setStyleSheet(QStringLiteral("background: black;"));
        auto* stack = new QVBoxLayout(window);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(new VideoSurface(window));
        m_window = window;
    }
    // A small window in the corner of the screen, the video's shape.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize size(400, 225);
    // QRect's right() and bottom() are the last pixel inside: in a room of 1280 by 800 at 0, 0 the
    // window lands at x = 1279 - 400 - 24 = 855 and y = 799 - 225 - 24 = 550.
    m_window->setGeometry(room.right() - size.width() - 24, room.bottom() - size.height() - 24, size.width(),
                          size.height());
    m_active = true;
    m_returning = false;
    auto* floating = m_window->findChild<VideoSurface*>();
    // takeOver() clears the floating surface's frame, so it comes before the player can hand that
    // surface a new one.
    if (m_inline) floating->takeOver(*m_inline);
    m_media->setVideoOutput(floating->videoSink());
    m_window->show();
    if (driverLogging()) log(QStringLiteral("viewer: picture in picture starting"));
    Q_EMIT changed();
}

QString VideoPiP::rectText(const QRectF& rect)
{
    // Up to 15 significant digits with no padding zeros, so 400.0 is written "400" and 37.5 stays
    // "37.5".
    const auto n = [](double v) { return QString::number(v, 'g', 15); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(n(rect.x()), n(rect.y()), n(rect.width()), n(rect.height()));
}

QString VideoPiP::stopLine() const
{
    // The floating window's video layer: where it lies, in what, and where
    // the picture itself is drawn in it (fitted to its frame).
    const VideoSurface* video = m_window ? m_window->findChild<VideoSurface*>() : nullptr;
    const QRectF frame = video ? QRectF(video->geometry()) : QRectF();
    const QRectF around = video && video->parentWidget() ? QRectF(video->parentWidget()->rect()) : QRectF();
    QRectF picture;
    if (video) {
        const QSizeF natural = m_player ? QSizeF(m_media->videoSize()) : QSizeF();
        const QSizeF room = video->size();
        // With the natural size unknown, the picture counts as filling the surface.
        if (natural.isEmpty() || room.isEmpty()) {
            picture = QRectF(QPointF(), room);
        } else {
            // A 640 by 480 video in a surface of 400 by 225 is fitted to 300 by 225, and centring
            // puts it at x = 50, y = 0.
            const QSizeF fitted = natural.scaled(room, Qt::KeepAspectRatio);
            picture = QRectF(QPointF((room.width() - fitted.width()) / 2, (room.height() - fitted.height()) / 2), fitted);
        }
    }
    return QStringLiteral("viewer: picture in picture stopped (%1) layer %2 in %3 video %4")
        .arg(m_left ? QStringLiteral("viewer left, faded") : QStringLiteral("brought back"), rectText(frame),
             rectText(around), rectText(picture));
}

void VideoPiP::stop()
{
    // Listeners hear changed() twice: first with active() still true, and returning() true if the
    // viewer is still there, then with both false.
    m_returning = !m_left;
    Q_EMIT changed();
    // After letGo() the inline surface gets neither the picture nor the player's output back.
    if (m_player && m_inline && !m_left) {
        if (const VideoSurface* floating = m_window ? m_window->findChild<VideoSurface*>() : nullptr)
            m_inline->takeOver(*floating);
        m_media->setVideoOutput(m_inline->videoSink());
    }
    if (m_window) m_window->hide();
    m_active = false;
    m_returning = false;
    // Logged before tearDown(), which deletes the window that stopLine() measures.
    if (driverLogging()) log(stopLine());
    Q_EMIT changed();
    if (m_left) tearDown();
}

void VideoPiP::letGo()
{
    // Set first, so that no toggle or driver line can act while the delayed stop() is pending.
    m_left = true;
    if (m_player) m_media->pause();
    // Another viewer may have taken the focus already; its entry is left alone.
    if (mainPiP() == this) mainPiP() = nullptr;
    if (m_active && m_window) {
        if (driverLogging()) log(QStringLiteral("viewer: picture in picture let go (viewer left)"));
        if (m_player) m_media->setVideoOutput(nullptr);
        // With this object as the timer's context, the call is dropped if the object is destroyed
        // first.
        QTimer::singleShot(fadeMs, this, [this] { stop(); });
        return;
    }
    tearDown();
}

void VideoPiP::tearDown()
{
    QObject::disconnect(m_verb);
    delete m_window.data();
    m_window = nullptr;
}

void VideoSlot::setCurrent(VideoPiP* pip)
{
    // A video deleted elsewhere turns m_current null without a signal, and setting null after that
    // counts as no change.
    if (m_current == pip) return;
    m_current = pip;
    Q_EMIT currentChanged();
}

} // namespace corbelia
