#include "websites/PublicAddress.h"

#include "platform/LocalAddress.h"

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

bool mayFollow(const QUrl& asked, bool typed, const QUrl& next)
{
    if (isPublicAddress(next)) return true;
    if (!typed) return false;
    return next.host().compare(asked.host(), Qt::CaseInsensitive) == 0 &&
           next.port(next.scheme() == u"https" ? 443 : 80) == asked.port(asked.scheme() == u"https" ? 443 : 80);
}

} // namespace corbelia
