#include "websites/PublicAddress.h"

#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace corbelia {

namespace {

bool publicIPv4(unsigned a, unsigned b)
{
    if (a == 0 || a == 10 || a == 127 || a >= 224) return false;
    if (a == 100 && b >= 64 && b <= 127) return false;
    if (a == 192 && b == 168) return false;
    if (a == 172 && b >= 16 && b <= 31) return false;
    if (a == 169 && b == 254) return false;
    return true;
}

bool publicIPv6(const unsigned char* bytes)
{
    bool leadingZero = true;
    for (int i = 0; i < 10; ++i)
        if (bytes[i] != 0) leadingZero = false;
    // IPv4-compatible and IPv4-mapped addresses are judged as the IPv4 address inside.
    if (leadingZero && ((bytes[10] == 0 && bytes[11] == 0) || (bytes[10] == 255 && bytes[11] == 255)))
        return publicIPv4(bytes[12], bytes[13]);
    if (bytes[0] == 252 || bytes[0] == 253 || bytes[0] == 255) return false;
    if (bytes[0] == 254 && bytes[1] >= 128 && bytes[1] <= 191) return false;
    return true;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

bool isPublicHost(const QString& written)
{
    QString host = written.toLower();
    while (!host.isEmpty() && (host.front() == u'[' || host.front() == u']')) host.remove(0, 1);
    while (!host.isEmpty() && (host.back() == u'[' || host.back() == u']')) host.chop(1);
    while (host.endsWith(u'.')) host.chop(1);
    if (host.isEmpty()) return false;
    if (host == u"localhost" || host.endsWith(u".localhost") || host.endsWith(u".local")) return false;
    const QByteArray text = host.toUtf8();
    if (host.contains(u':')) {
        unsigned char bytes[16];
        if (inet_pton(AF_INET6, text.constData(), bytes) != 1) return false;
        return publicIPv6(bytes);
    }
    in_addr v4{};
    if (inet_aton(text.constData(), &v4) != 0) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&v4.s_addr);
        return publicIPv4(bytes[0], bytes[1]);
    }
    const QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
    const QString last = labels.isEmpty() ? QString() : labels.back();
    if (last.isEmpty()) return false;
    if (std::all_of(last.cbegin(), last.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return false;
    if (last.startsWith(u"0x") && std::all_of(last.cbegin() + 2, last.cend(), isHexDigit)) return false;
    return host.contains(u'.');
}

bool isPublicAddress(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty()) return false;
    return isPublicHost(host);
}

bool isPublicIP(const QHostAddress& address)
{
    if (address.isNull()) return false;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) return publicIPv4((v4 >> 24) & 0xff, (v4 >> 16) & 0xff);
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    return publicIPv6(v6.c);
}

bool mayFollow(const QUrl& asked, bool typed, const QUrl& next)
{
    if (isPublicAddress(next)) return true;
    if (!typed) return false;
    return next.host().compare(asked.host(), Qt::CaseInsensitive) == 0 &&
           next.port(next.scheme() == u"https" ? 443 : 80) == asked.port(asked.scheme() == u"https" ? 443 : 80);
}

} // namespace corbelia
