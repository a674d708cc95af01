#include "websites/PublicAddress.h"

#include "platform/LocalAddress.h"

#include <QHostInfo>
#include <algorithm>
#include <QPointer>
#include <QTimer>
#include <optional>

namespace corbelia {

// The rule itself is the platform's, shared with the coworker's tool server.
bool isPublicHost(const QString& written)
{
    return !isLocalHost(written);
}

bool isPublicAddress(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty()) return false;
    return isPublicHost(host);
}

bool isPublicIP(const QHostAddress& address)
{
    return !isLocalIP(address);
}

namespace {

std::optional<QHash<QString, QList<QHostAddress>>>& standIn()
{
    static std::optional<QHash<QString, QList<QHostAddress>>> hosts;
    return hosts;
}

bool allPublic(const QList<QHostAddress>& addresses)
{
    return std::all_of(addresses.begin(), addresses.end(), [](const QHostAddress& a) { return isPublicIP(a); });
}

} // namespace

void standInHosts(QHash<QString, QList<QHostAddress>> hosts)
{
    standIn() = std::move(hosts);
}

void resolvesPublicly(const QUrl& url, QObject* context, std::function<void(bool)> then)
{
    const QString host = url.host();
    const QHostAddress written(host);
    QPointer<QObject> alive(context);
    if (!written.isNull() || standIn()) {
        const bool ok = !written.isNull() ? isPublicIP(written) : allPublic(standIn()->value(host.toLower()));
        // Told on a later turn, as a real lookup would.
        QTimer::singleShot(0, context, [alive, then, ok] {
            if (alive) then(ok);
        });
        return;
    }
    QHostInfo::lookupHost(host, context, [alive, then](const QHostInfo& info) {
        if (alive) then(allPublic(info.addresses()));
    });
}

bool sameHostAndPort(const QUrl& a, const QUrl& b)
{
    const auto port = [](const QUrl& url) { return url.port(url.scheme().toLower() == u"https" ? 443 : 80); };
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

bool mayFollow(const QUrl& asked, bool typed, const QUrl& next)
{
    if (isPublicAddress(next)) return true;
    return typed && sameHostAndPort(asked, next);
}

} // namespace corbelia
