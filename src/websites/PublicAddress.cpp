#include "websites/PublicAddress.h"

#include "platform/LocalAddress.h"

#include <QDeadlineTimer>
#include <QHostInfo>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>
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

// How long a name's addresses are kept: long enough for one capture's
// check and its connections to agree, short enough to follow a move.
constexpr qint64 keptMs = 120000;

struct Looked {
    QList<QHostAddress> addresses;
    QDeadlineTimer until;
};

// Names looked up and what tests stand in for; the capture's gate reads them
// from its own thread.
struct Book {
    QMutex lock;
    QHash<QString, Looked> names;
    std::optional<QHash<QString, QList<QHostAddress>>> standIn;
    QHash<QString, QList<QHostAddress>> moved; // a stand-in's answers from a name's second lookup on
    QSet<QString> asked;
    std::optional<QHash<QHostAddress, QHostAddress>> routes;
};

Book& book()
{
    static Book shared;
    return shared;
}

bool allPublic(const QList<QHostAddress>& addresses)
{
    return std::all_of(addresses.begin(), addresses.end(), [](const QHostAddress& a) { return isPublicIP(a); });
}

QString bare(const QString& host)
{
    QString name = host.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
    return name;
}

} // namespace

void standInHosts(QHash<QString, QList<QHostAddress>> hosts, QHash<QString, QList<QHostAddress>> moved)
{
    const QMutexLocker locked(&book().lock);
    book().standIn = std::move(hosts);
    book().moved = std::move(moved);
    book().asked.clear();
    book().names.clear();
}

void standInRoutes(QHash<QHostAddress, QHostAddress> routes)
{
    const QMutexLocker locked(&book().lock);
    book().routes = std::move(routes);
}

std::optional<QHostAddress> wireTo(const QHostAddress& address)
{
    const QMutexLocker locked(&book().lock);
    if (!book().routes && !book().standIn) return address;
    // Tests: only what a stand-in sends to this computer is reached at all.
    const QHostAddress to = book().routes ? book().routes->value(address, address) : address;
    if (!to.isLoopback()) return std::nullopt;
    return to;
}

void lookUp(const QString& host, QObject* context, std::function<void(QList<QHostAddress>)> then)
{
    const QString name = bare(host);
    QPointer<QObject> alive(context);
    const auto later = [context, alive, then](QList<QHostAddress> addresses) {
        // Told on a later turn, as a real lookup would.
        QTimer::singleShot(0, context, [alive, then, addresses] {
            if (alive) then(addresses);
        });
    };
    const QHostAddress written(name);
    if (!written.isNull()) return later({written});
    {
        const QMutexLocker locked(&book().lock);
        const auto kept = book().names.constFind(name);
        if (kept != book().names.constEnd() && !kept->until.hasExpired()) return later(kept->addresses);
        if (book().standIn) {
            // The stand-in answers in place of the system's resolver.
            const bool again = book().asked.contains(name);
            book().asked.insert(name);
            const QList<QHostAddress> addresses =
                again && book().moved.contains(name) ? book().moved.value(name) : book().standIn->value(name);
            if (!addresses.isEmpty()) book().names.insert(name, {addresses, QDeadlineTimer(keptMs)});
            return later(addresses);
        }
    }
    QHostInfo::lookupHost(name, context, [alive, then, name](const QHostInfo& info) {
        QList<QHostAddress> addresses = info.addresses();
        {
            const QMutexLocker locked(&book().lock);
            // The first answer stands while it is kept: a second lookup that
            // raced it must not move where the checked name leads.
            const auto kept = book().names.constFind(name);
            if (kept != book().names.constEnd() && !kept->until.hasExpired())
                addresses = kept->addresses;
            else if (!addresses.isEmpty())
                book().names.insert(name, {addresses, QDeadlineTimer(keptMs)});
        }
        if (alive) then(addresses);
    });
}

void resolvesPublicly(const QUrl& url, QObject* context, std::function<void(bool)> then)
{
    lookUp(url.host(QUrl::FullyEncoded), context, [then](const QList<QHostAddress>& addresses) { then(allPublic(addresses)); });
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
