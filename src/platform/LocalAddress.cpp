#include "platform/LocalAddress.h"

#include <QStringList>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace corbelia {

namespace {

bool localIPv4(unsigned a, unsigned b)
{
    if (a == 0 || a == 10 || a == 127 || a >= 224) return true;
    if (a == 100 && b >= 64 && b <= 127) return true;
    if (a == 169 && b == 254) return true;
    if (a == 172 && b >= 16 && b <= 31) return true;
    return a == 192 && b == 168;
}

bool localIPv6(const unsigned char* b)
{
    bool zeros = true;
    for (int i = 0; i < 10; ++i) zeros = zeros && b[i] == 0;
    if (zeros && ((b[10] == 0xFF && b[11] == 0xFF) || (b[10] == 0 && b[11] == 0))) return localIPv4(b[12], b[13]);
    // 6to4 (2002::/16) and the NAT64 prefix (64:ff9b::/96) carry an IPv4
    // address inside: a private one must not pass as public.
    if (b[0] == 0x20 && b[1] == 0x02) return localIPv4(b[2], b[3]);
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) {
        bool rest = true;
        for (int i = 4; i < 12; ++i) rest = rest && b[i] == 0;
        if (rest) return localIPv4(b[12], b[13]);
    }
    if ((b[0] & 0xFE) == 0xFC) return true;                // unique local, fc00::/7
    if (b[0] == 0xFE && b[1] >= 0x80 && b[1] <= 0xBF) return true; // link local, fe80::/10
    if (b[0] == 0xFE && b[1] >= 0xC0) return true;           // site local, fec0::/10 (deprecated, still private)
    return b[0] == 0xFF;                                     // multicast
}

bool isHexDigits(QStringView text)
{
    for (QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) return false;
    return true;
}

} // namespace

bool isLocalAddress(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    return host.isEmpty() || isLocalHost(host);
}

bool isLocalIP(const QHostAddress& address)
{
    if (address.isNull()) return true;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) return localIPv4((v4 >> 24) & 0xFF, (v4 >> 16) & 0xFF);
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    return localIPv6(v6.c);
}

bool isLocalHost(const QString& written)
{
    QString host = written.toLower();
    while (host.startsWith(u'[') || host.startsWith(u']')) host.remove(0, 1);
    while (host.endsWith(u'[') || host.endsWith(u']')) host.chop(1);
    while (host.endsWith(u'.')) host.chop(1);
    if (host.isEmpty()) return true;
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) ||
        host.endsWith(QLatin1String(".local")))
        return true;
    const QByteArray ascii = host.toUtf8();
    if (host.contains(u':')) {
        unsigned char bytes[16];
        if (inet_pton(AF_INET6, ascii.constData(), bytes) != 1) return true;
        return localIPv6(bytes);
    }
    in_addr v4{};
    if (inet_aton(ascii.constData(), &v4) != 0) {
        const quint32 address = ntohl(v4.s_addr);
        return localIPv4((address >> 24) & 0xFF, (address >> 16) & 0xFF);
    }
    const QStringList labels = host.split(u'.', Qt::SkipEmptyParts);
    const QString top = labels.isEmpty() ? QString() : labels.constLast();
    if (top.isEmpty()) return true;
    bool digits = true;
    for (QChar c : top) digits = digits && c >= u'0' && c <= u'9';
    if (digits) return true;
    if (top.startsWith(QLatin1String("0x")) && isHexDigits(QStringView(top).mid(2))) return true;
    return !host.contains(u'.');
}

} // namespace corbelia
