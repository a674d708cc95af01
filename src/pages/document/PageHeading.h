#pragma once

#include <QString>

namespace corbelia {

// One heading of a page, for the page's outline: its level (1 to 3), its
// text and the top of its first line in the text view's coordinates.
struct PageHeading {
    int level = 1;
    QString text;
    double top = 0;
    bool operator==(const PageHeading&) const = default;
};

} // namespace corbelia
