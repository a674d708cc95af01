#pragma once

#include "office/slides/DeckColor.h"

namespace corbelia {

// An open presentation. The package, its parts, relationships and caches
// come with the deck reader; the theme reader is here already.
class Deck {
public:
    // The root of a theme part, or null: its colour scheme, fonts and format
    // scheme; the built-in default theme when there is none. Never fails.
    static DeckTheme readTheme(const DeckNode* root);
};

} // namespace corbelia
