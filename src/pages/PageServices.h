#pragma once

namespace corbelia {

// The page-document services the library store calls (excerpts of pages,
// conversions of card notes, each page's own undo history), handed to it at
// start-up.
namespace PageServices {
void registerWithLibrary();
}

} // namespace corbelia
