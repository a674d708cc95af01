#pragma once

#include "updates/UpdateFeed.h"

#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

// Where a found update stands.
struct UpdateState {
    int stage = 0; // 0: not downloaded; otherwise downloaded (or going in)
    bool userInitiated = false;
};

// Whether the updater may look for updates on its own, and send a profile
// of the system with its checks.
struct UpdatePermission {
    bool automaticChecks = false;
    bool sendSystemProfile = false;
};

// The answer to a found update or to one that is ready.
enum class UpdateChoice { install = 1, dismiss = 2 };

// What the updater tells the person through the application, and asks of
// them: the application shows none of the updater's own windows, so each
// report becomes the application's own state, toasts and panels.
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;
    virtual void showUpdatePermissionRequest(std::function<void(UpdatePermission)> reply) = 0;
    virtual void showUserInitiatedUpdateCheck() = 0;
    virtual void showUpdateFound(const UpdateItem& item, const UpdateState& state,
                                 std::function<void(UpdateChoice)> reply) = 0;
    virtual void showUpdateNotFound(const QString& error, std::function<void()> acknowledge) = 0;
    virtual void showUpdaterError(const QString& error, std::function<void()> acknowledge) = 0;
    virtual void showDownloadInitiated() = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(quint64 length) = 0;
    virtual void showDownloadDidReceiveData(quint64 length) = 0;
    virtual void showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) = 0;
    virtual void showInstallingUpdate(bool applicationTerminated) = 0;
    virtual void showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledge) = 0;
    virtual void showUpdateInFocus() = 0;
    virtual void dismissUpdateInstallation() = 0;
};

// What the updater asks of the application.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    // The channels besides the default one this copy may take updates from.
    virtual QSet<QString> allowedChannels() = 0;
    // The feed in place of the built-in one.
    virtual std::optional<QString> feedAddress() = 0;
    virtual bool shouldRelaunch() = 0;
    // A downloaded, checked update will go in when the application quits;
    // `installNow` puts it in at once. True when the application takes
    // charge of it.
    virtual bool holdForQuit(const UpdateItem& item, std::function<void()> installNow) = 0;
    // This copy was installed by a package manager, which alone may replace
    // it: `command` is what installs the downloaded update.
    virtual void installByHand(const QString& command) = 0;
};

} // namespace corbelia
