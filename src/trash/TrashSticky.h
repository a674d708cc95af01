#pragma once

namespace corbelia {

// Where the detail card sits beside the trash list so that it stays in view
// while a long list scrolls: as tall as the visible area below the row
// leaves it, and moved down with the scrolling so that it keeps 83.6 below
// the visible top, never past the bottom of the row. Pure.
struct TrashSticky {
    // The card's height for the visible height `viewport` and the row's top
    // `rowTop` in the scrolled content; 704 before either is measured.
    static double cardHeight(double viewport, double rowTop);
    // How far the card moves down in a row `rowHeight` tall at `rowTop`
    // when the content has scrolled by `top`.
    static double shift(double top, double rowTop, double rowHeight, double card);
};

} // namespace corbelia
