/*
 * Hands out one shared provider, and supplies the default answers for a system where files are
 * already local. The installed provider and the built-in one are both held by shared pointers, and
 * a lock guards the choice between them. Most defaults are constants; the rest ask the file
 * system, the network backend or the steady clock.
 */
#include "platform/CloudProvider.h"

#include "platform/Volume.h"

#include <QFile>
#include <QNetworkInformation>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace corbelia {

namespace {

std::mutex& providerLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<CloudProvider>& installed()
{
    static std::shared_ptr<CloudProvider> provider;
    return provider;
}

} // namespace

std::shared_ptr<CloudProvider> CloudProvider::current()
{
    static const auto system = std::make_shared<CloudProvider>();
    std::lock_guard guard(providerLock());
    // Returned as a copy made under the lock, so a caller's provider survives a later install.
    if (const auto& provider = installed()) return provider;
    return system;
}

void CloudProvider::install(std::shared_ptr<CloudProvider> provider)
{
    std::lock_guard guard(providerLock());
    installed() = std::move(provider);
}

bool CloudProvider::isPlaceholder(const QString&)
{
    return false;
}

bool CloudProvider::startDownloading(const QString&)
{
    return false; // no provider: the request always fails and reading stands in for it
}

void CloudProvider::readThrough(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char byte;
    // The result is dropped: a failed read is as silent as a failed open.
    [[maybe_unused]] const ssize_t got = ::read(fd, &byte, 1);
    ::close(fd);
}

qint64 CloudProvider::blocks(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return std::numeric_limits<qint64>::max();
    // Counted in units of 512 bytes on Linux, so 4096 bytes on disk give 8.
    return static_cast<qint64>(status.st_blocks);
}

bool CloudProvider::downloadFailed(const QString&)
{
    return false;
}

bool CloudProvider::isDownloading(const QString&)
{
    return false;
}

qint64 CloudProvider::availableCapacity(const QString& folder)
{
    return Volume::availableCapacity(folder);
}

int CloudProvider::watchProgress(const QString&, std::function<void(double)>)
{
    // A token that stands for no watch, which `stopWatchingProgress` accepts and ignores.
    return 0;
}

void CloudProvider::stopWatchingProgress(int) {}

void CloudProvider::watchNetwork(std::function<void(bool)> update)
{
    // Without a reachability backend nothing is ever reported and the network
    // counts as usable, so that no download is held back on a guess.
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance()) return;
    QNetworkInformation* info = QNetworkInformation::instance();
    // Holds its own copy of `update`, because later changes arrive after this call has returned.
    const auto report = [update](QNetworkInformation::Reachability reachability) {
        // An unknown state is not passed on, so the last reported answer stands.
        if (reachability == QNetworkInformation::Reachability::Unknown) return;
        update(reachability != QNetworkInformation::Reachability::Disconnected);
    };
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, report);
    report(info->reachability());
}

double CloudProvider::now()
{
    // The starting point is arbitrary; only differences between two readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CloudProvider::pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace corbelia
