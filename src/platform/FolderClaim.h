#pragma once

#include <QString>

namespace corbelia {

// A folder a running process holds open, told by a name of its own on the
// session bus, which the bus drops the moment the process ends however it
// ends. Unlike a lock file inside the folder, the claim survives the
// folder's contents being removed. Nothing is claimed or found without a
// session bus.
namespace FolderClaim {

// Claims `folder` for this process until it ends; false when no bus runs or
// another process holds it.
bool claim(const QString& folder);
// Whether a running process (this one included) claims `folder`.
bool isClaimed(const QString& folder);

} // namespace FolderClaim

} // namespace corbelia
