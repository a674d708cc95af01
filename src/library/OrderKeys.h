#pragma once

#include <QString>
#include <optional>

namespace corbelia {

// Order keys sort siblings as byte strings: the key just after `lower`
// ("a0" when there is none).
QString orderKeyAfter(const std::optional<QString>& lower);

} // namespace corbelia
