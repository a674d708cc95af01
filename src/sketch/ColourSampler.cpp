/*
 * Asks the desktop portal over the session bus for a screen colour and turns the answer into a hex
 * string. A pick spans two replies: the method call returns a request path, and the colour comes
 * later as that request's Response signal. The request path doubles as the record of the live
 * subscription, and each way a pick ends here runs through one routine that drops it before
 * announcing the end.
 */
#include "sketch/ColourSampler.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
    stopListening();
}

void ColourSampler::stopListening()
{
    // An empty path means no subscription is held, so the destructor may come here after a
    // finished pick.
    if (m_request.isEmpty()) return;
    QDBusConnection::sessionBus().disconnect(portal, m_request, requestInterface, QStringLiteral("Response"), this,
                                             SLOT(portalAnswered(uint, QVariantMap)));
    m_request.clear();
}

void ColourSampler::end()
{
    stopListening();
    // Cleared before the signal, so a slot on `finished` can start the next pick at once.
    m_picking = false;
    Q_EMIT finished();
}

std::optional<QString> ColourSampler::hexOf(double red, double green, double blue)
{
    // NaN fails both comparisons and would slip through to the integer cast without the finite
    // test.
    for (const double c : {red, green, blue})
        if (!std::isfinite(c) || c < 0 || c > 1) return std::nullopt;
    // For example 0.5 gives 127.5, cut to 127, written "7f"; 0.02 gives 5, padded to "05".
    auto channel = [](double c) { return QStringLiteral("%1").arg(int(c * 255), 2, 16, QLatin1Char('0')); };
    return u'#' + channel(red) + channel(green) + channel(blue);
}

void ColourSampler::pick()
{
    if (m_picking) return;
    m_picking = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus, `finished` is emitted before this call returns.
    if (!bus.isConnected()) return end();
    // The answer comes on a request object whose path follows from our name
    // and a token of our own; listening before asking misses no answer.
    const QString token = QStringLiteral("corbelia") + QUuid::createUuid().toString(QUuid::Id128);
    // A bus name such as ":1.42" becomes "1_42", since an object path allows neither colon nor
    // dot.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    m_request = portalPath + QStringLiteral("/request/") + sender + u'/' + token;
    bus.connect(portal, m_request, requestInterface, QStringLiteral("Response"), this,
                SLOT(portalAnswered(uint, QVariantMap)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(portal, portalPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                       QStringLiteral("PickColor"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    // The five seconds limit only the wait for the request path, not the time the person takes to
    // choose.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (!reply.isError()) {
            // An older portal names its own request object.
            const QString path = reply.value().path();
            if (!path.isEmpty() && path != m_request) {
                stopListening();
                m_request = path;
                QDBusConnection::sessionBus().connect(portal, m_request, requestInterface, QStringLiteral("Response"),
                                                      this, SLOT(portalAnswered(uint, QVariantMap)));
            }
            return;
        }
        // No portal answered: the pick ends as a cancel would.
        end();
    });
}

void ColourSampler::portalAnswered(uint response, const QVariantMap& results)
{
    // Ending first means `finished` reaches listeners before `picked` does.
    end();
    // 0 is a pick; 1 and 2 are a cancel and an end without one.
    if (response != 0) return;
    const QVariant colour = results.value(QStringLiteral("color"));
    if (!colour.canConvert<QDBusArgument>()) return;
    const QDBusArgument argument = colour.value<QDBusArgument>();
    // These start outside the range `hexOf` accepts, so a channel left unset yields no colour
    // rather than black.
    double red = -1, green = -1, blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    if (const std::optional<QString> hex = hexOf(red, green, blue)) Q_EMIT picked(*hex);
}

} // namespace corbelia
