#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace corbelia {

// What the cloud-file code asks of the system: whether a file's content is
// still in the cloud, starting its download, how far it has come, whether the
// network is usable, and the clock its waits run on. No cloud provider exists
// on Linux, so the system's answers say that every file is on disk; tests
// install a provider of their own that simulates placeholders and downloads.
// Every call but watchNetwork may come from any thread.
class CloudProvider {
public:
    virtual ~CloudProvider() = default;

    // The provider in use; the system's own until a test installs another.
    // Callers keep the pointer for as long as they work with one file.
    static std::shared_ptr<CloudProvider> current();
    static void install(std::shared_ptr<CloudProvider> provider); // none puts the system's back

    // Whether the file at `path` is a placeholder whose content is not on
    // disk. Only asked about files whose status could be read.
    virtual bool isPlaceholder(const QString& path);
    // Asks the provider to bring the file down; false when the request fails.
    virtual bool startDownloading(const QString& path);
    // Brings the file down by reading it: opens it and reads one byte.
    virtual void readThrough(const QString& path);
    // The blocks the file occupies on disk; the largest 64-bit number when its
    // status cannot be read.
    virtual qint64 blocks(const QString& path);
    // Whether the provider reports an error for the file's download.
    virtual bool downloadFailed(const QString& path);
    // Whether the provider is bringing the file down now.
    virtual bool isDownloading(const QString& path);
    // The free room at a folder, as Volume::availableCapacity gives it.
    virtual qint64 availableCapacity(const QString& folder);

    // Progress the provider publishes for a file (fractions, from any thread)
    // until the returned token is passed to stopWatchingProgress. The system
    // publishes none.
    virtual int watchProgress(const QString& path, std::function<void(double fraction)> update);
    virtual void stopWatchingProgress(int token);

    // Calls `update` with whether the network can be used, now and on every
    // change, from any thread. Main thread only; called once per process.
    virtual void watchNetwork(std::function<void(bool usable)> update);

    // Seconds on a steady clock, and a pause of the calling thread on it.
    virtual double now();
    virtual void pause(double seconds);
};

} // namespace corbelia
