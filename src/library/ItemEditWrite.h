#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace corbelia {

class Library;

// What an item edit's write came to: `readOnly` when the database or the
// disk refused it as read-only, which no retry can mend.
enum class EditWritten { done, failed, readOnly };

// ItemPlaces::writeEdit, telling a read-only refusal from other failures.
// Main thread.
EditWritten writeItemEdit(Library& library, const QString& tag, const QString& id,
                          const std::optional<QString>& destination, const std::function<void()>& body);

} // namespace corbelia
