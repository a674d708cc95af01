#pragma once

namespace corbelia {

// The interface services the library store calls (the toast stack as its
// notices, the motion settings), handed to it at start-up.
namespace InterfaceServices {
void registerWithLibrary();
}

} // namespace corbelia
