/*
 * Asks the cloud provider to fetch placeholder files, then polls them until they have content or
 * time runs out.
 */
#include "coworker/engine/CloudWait.h"

#include "library/CloudFiles.h"
#include "platform/CloudProvider.h"

#include <QThreadPool>

namespace corbelia {

QStringList waitForCloudDownload(const QStringList& paths, double limit)
{
    QStringList pending;
    for (const QString& path : paths)
        if (isDataless(path)) pending << path;
    if (pending.isEmpty()) return pending;
    const std::shared_ptr<CloudProvider> provider = CloudProvider::current();
    // When the provider refuses, a one-byte read on a pool thread asks instead; it holds its own
    // copy of the path, as it may outlast this call.
    for (const QString& path : std::as_const(pending))
        if (!provider->startDownloading(path)) QThreadPool::globalInstance()->start([path] { coordinatedTouch(path); });
    // A negative limit counts as zero: downloads start, but nothing is waited for.
    const double deadline = provider->now() + std::max(limit, 0.0);
    while (!pending.isEmpty() && provider->now() < deadline) {
        provider->pause(0.15);
        pending.removeIf([](const QString& path) { return !isDataless(path); });
    }
    return pending;
}

void startCloudDownload(const QString& path)
{
    if (isDataless(path)) (void)CloudProvider::current()->startDownloading(path);
}

void coordinatedTouch(const QString& path)
{
    CloudProvider::current()->readThrough(path);
}

} // namespace corbelia
