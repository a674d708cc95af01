#include "sketch/ColourSampler.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUuid>
#include <cmath>

namespace corbelia {

namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

} // namespace

ColourSampler::ColourSampler(QObject* parent)
    : QObject(parent)
{
}

ColourSampler::~ColourSampler()
{
    if (!m_request.isEmpty())
        QDBusConnection::sessionBus().disconnect(portal, m_request, requestInterface, QStringLiteral("Response"), this,
                                                 SLOT(portalAnswered(uint, QVariantMap)));
    if (m_still) m_still->deleteLater();
}

std::optional<QString> ColourSampler::hexOf(double red, double green, double blue)
{
    for (const double c : {red, green, blue})
        if (!std::isfinite(c) || c < 0 || c > 1) return std::nullopt;
    auto channel = [](double c) { return QStringLiteral("%1").arg(int(c * 255), 2, 16, QLatin1Char('0')); };
    return u'#' + channel(red) + channel(green) + channel(blue);
}

void ColourSampler::pick()
{
    if (m_picking) return;
    m_picking = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return pickOnStill();
    // The answer comes on a request object whose path follows from our name
    // and a token of our own; listening before asking misses no answer.
    const QString token = QStringLiteral("corbelia") + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    m_request = portalPath + QStringLiteral("/request/") + sender + u'/' + token;
    bus.connect(portal, m_request, requestInterface, QStringLiteral("Response"), this,
                SLOT(portalAnswered(uint, QVariantMap)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(portal, portalPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                       QStringLiteral("PickColor"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (!reply.isError()) {
            // An older portal names its own request object.
            const QString path = reply.value().path();
            if (!path.isEmpty() && path != m_request) {
                QDBusConnection bus = QDBusConnection::sessionBus();
                bus.disconnect(portal, m_request, requestInterface, QStringLiteral("Response"), this,
                               SLOT(portalAnswered(uint, QVariantMap)));
                m_request = path;
                bus.connect(portal, m_request, requestInterface, QStringLiteral("Response"), this,
                            SLOT(portalAnswered(uint, QVariantMap)));
            }
            return;
        }
        // No portal: the screens' still, where they can be read.
        QDBusConnection::sessionBus().disconnect(portal, m_request, requestInterface, QStringLiteral("Response"),
                                                 this, SLOT(portalAnswered(uint, QVariantMap)));
        m_request.clear();
        pickOnStill();
    });
}

void ColourSampler::portalAnswered(uint response, const QVariantMap& results)
{
    QDBusConnection::sessionBus().disconnect(portal, m_request, requestInterface, QStringLiteral("Response"), this,
                                             SLOT(portalAnswered(uint, QVariantMap)));
    m_request.clear();
    done();
    // 0 is a pick; 1 and 2 are a cancel and an end without one.
    if (response != 0) return;
    const QVariant colour = results.value(QStringLiteral("color"));
    if (!colour.canConvert<QDBusArgument>()) return;
    const QDBusArgument argument = colour.value<QDBusArgument>();
    double red = -1, green = -1, blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    if (const std::optional<QString> hex = hexOf(red, green, blue)) Q_EMIT picked(*hex);
}

void ColourSampler::pickOnStill()
{
    // The desktop as it is now, each screen at its place.
    QRect area;
    for (QScreen* screen : QGuiApplication::screens()) area |= screen->geometry();
    QImage screens(area.size(), QImage::Format_RGB32);
    screens.fill(Qt::black);
    bool read = false;
    {
        QPainter painter(&screens);
        for (QScreen* screen : QGuiApplication::screens()) {
            const QPixmap shot = screen->grabWindow(0);
            if (shot.isNull()) continue;
            read = true;
            painter.drawPixmap(QRect(screen->geometry().topLeft() - area.topLeft(), screen->geometry().size()), shot);
        }
        // Where the desktop keeps its screens to itself, the application's
        // own windows can still be picked from.
        if (!read)
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!window->isVisible() || window->isMinimized()) continue;
                const QPixmap shot = window->grab();
                if (shot.isNull()) continue;
                read = true;
                painter.drawPixmap(QRect(window->geometry().topLeft() - area.topLeft(), window->size()), shot);
            }
    }
    if (!read || area.isEmpty()) return done();
    auto* still = new SamplerStill(screens);
    m_still = still;
    still->setGeometry(area);
    connect(still, &SamplerStill::chosen, this, [this](const QString& hex) {
        done();
        Q_EMIT picked(hex);
    });
    connect(still, &SamplerStill::cancelled, this, &ColourSampler::done);
    still->show();
    still->activateWindow();
    still->setFocus();
}

void ColourSampler::done()
{
    m_picking = false;
    if (m_still) {
        m_still->hide();
        m_still->deleteLater();
        m_still = nullptr;
    }
}

SamplerStill::SamplerStill(const QImage& screens, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint)
    , m_screens(screens)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QColor SamplerStill::colourAt(const QPointF& at) const
{
    if (m_screens.isNull() || width() <= 0 || height() <= 0) return {};
    const int x = std::clamp(int(at.x() * m_screens.width() / width()), 0, m_screens.width() - 1);
    const int y = std::clamp(int(at.y() * m_screens.height() / height()), 0, m_screens.height() - 1);
    return m_screens.pixelColor(x, y);
}

void SamplerStill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), m_screens);
    if (m_pointer.x() < 0) return;
    // A loupe beside the pointer, filled with the colour under it.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF loupe(m_pointer + QPointF(14, 14), QSizeF(36, 36));
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(colourAt(m_pointer));
    painter.drawEllipse(loupe);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(loupe.adjusted(-1.5, -1.5, 1.5, 1.5));
}

void SamplerStill::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position();
    update();
}

void SamplerStill::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return Q_EMIT cancelled();
    const QColor colour = colourAt(event->position());
    if (!colour.isValid()) return Q_EMIT cancelled();
    Q_EMIT chosen(QStringLiteral("#%1%2%3")
                      .arg(colour.red(), 2, 16, QLatin1Char('0'))
                      .arg(colour.green(), 2, 16, QLatin1Char('0'))
                      .arg(colour.blue(), 2, 16, QLatin1Char('0')));
}

void SamplerStill::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) return Q_EMIT cancelled();
    QWidget::keyPressEvent(event);
}

} // namespace corbelia
