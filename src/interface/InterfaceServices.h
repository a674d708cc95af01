#pragma once

#include <QString>
#include <functional>

namespace corbelia {

// The interface services the library store calls (the toast stack as its
// notices, the motion settings), handed to it at start-up.
namespace InterfaceServices {
void registerWithLibrary();
// The window's alert, which the library's notices use for what the person
// must read whole; the application registers it. Without one, such a
// notice is a toast.
void setAlert(std::function<void(const QString& sentence)> alert);
} // namespace InterfaceServices

} // namespace corbelia
