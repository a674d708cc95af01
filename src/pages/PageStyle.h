#pragma once

#include "pages/PageSettings.h"

namespace corbelia {

class AttributedText;

// What a page looks like: its type family and the three flags that change the
// palette and sizes. Fonts and paragraph styles of each look belong to the
// page styles of the editor.
class PageStyle {
public:
    struct Look {
        PageSettings::Font family = PageSettings::Font::standard;
        bool small = false;
        bool glass = false;
        bool notes = false;
        bool operator==(const Look&) const = default;
    };

    // Applies the look's fonts, paragraph styles and colours. The converters'
    // texts carry only the page vocabulary, so there is nothing to apply until
    // the editor's page styles register themselves here.
    using Restyler = void (*)(AttributedText& text, const Look& look);
    static void setRestyler(Restyler restyler);
    static void restyle(AttributedText& text, const Look& look);
};

} // namespace corbelia
