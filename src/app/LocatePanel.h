#pragma once

#include <QString>
#include <optional>

namespace corbelia {

struct LocateRequest;

// The open panel that asks where a missing linked item is now: files only
// for a file item, folders only for a folder item, one choice, starting in
// the folder that held the item.
namespace LocatePanel {

// Shows the panel modally; the chosen path, or none when it was cancelled.
std::optional<QString> run(const LocateRequest& request);

} // namespace LocatePanel

} // namespace corbelia
