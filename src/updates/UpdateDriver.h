#pragma once

#include "updates/Updates.h"

namespace corbelia {

// The update controller's own user driver: each report of the updater is
// logged ("Updates: ..."), becomes a change of the controller's phase and,
// when the person asked for the check, a toast. It answers every question at
// once: a downloaded update waits for the quit, or for "Update now".
class Updates::Driver : public UpdateUserDriver {
public:
    explicit Driver(Updates& owner)
        : m_owner(owner)
    {
    }

    void showUpdatePermissionRequest(std::function<void(UpdatePermission)> reply) override;
    void showUserInitiatedUpdateCheck() override;
    void showUpdateFound(const UpdateItem& item, const UpdateState& state,
                         std::function<void(UpdateChoice)> reply) override;
    void showUpdateNotFound(const QString& error, std::function<void()> acknowledge) override;
    void showUpdaterError(const QString& error, std::function<void()> acknowledge) override;
    void showDownloadInitiated() override;
    void showDownloadDidReceiveExpectedContentLength(quint64 length) override;
    void showDownloadDidReceiveData(quint64 length) override;
    void showReadyToInstallAndRelaunch(std::function<void(UpdateChoice)> reply) override;
    void showInstallingUpdate(bool applicationTerminated) override;
    void showUpdateInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledge) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

private:
    void showDownloadToast(const std::optional<QString>& description);

    Updates& m_owner;
};

} // namespace corbelia
