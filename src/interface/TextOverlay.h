#pragma once

namespace corbelia {

// Marks a view laid over a text view's text (the fitted caret, gutter
// handles, hovers, drop lines, grips, the formatting bubble): such views
// stay above the text view's own content but keep their order among
// themselves.
class TextOverlay {
public:
    virtual ~TextOverlay() = default;
};

} // namespace corbelia
