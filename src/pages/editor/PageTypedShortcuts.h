#pragma once

#include "library/Block.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace corbelia {

class PageTextView;

// Typed shortcuts of one page text view: Markdown habits turned into
// blocks, marks and links as the user types, the depth clamp that keeps a
// paragraph at most one level under the one it hangs from, and Tab over
// the lines of a code block. Each step answers whether it changed the
// text. Owned by the view; main thread only.
class PageTypedShortcuts {
public:
    // The last block shortcut applied: Backspace right after it puts the
    // typed characters back.
    struct Applied {
        int location = 0;
        QString typed;
        qint64 generation = 0;
        Block was = Block::p;
    };

    explicit PageTypedShortcuts(PageTextView& view)
        : m_view(view) {}

    std::optional<Applied> last;
    bool restoring = false; // the typed characters are being put back
    bool applyBlock();
    void insertDivider();
    bool applyInline();
    // Links the word ending at `endingAt` when it is a web or mail address.
    bool autolink(int endingAt);
    void clampDepths(int from);
    bool clampingDepths = false;
    bool indentCodeLines(bool outdent);

private:
    PageTextView& m_view;
};

} // namespace corbelia
