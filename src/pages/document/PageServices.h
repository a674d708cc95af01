#pragma once

namespace corbelia {

class Library;

// The page-document services the library store calls (excerpts of pages,
// conversions of card notes, each page's own undo history and its icon
// changes), handed to it at start-up.
namespace PageServices {
void registerWithLibrary();
// The open pages keep their versions in this library and follow its changes.
void useLibrary(Library& library);
}

} // namespace corbelia
