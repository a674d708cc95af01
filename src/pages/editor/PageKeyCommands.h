#pragma once

#include "library/Block.h"

#include <Qt>
#include <optional>

class QKeyEvent;

namespace corbelia {

class PageTextView;

// The key commands of one page text view: marks and block kinds by their
// keys, Return, Tab and Backspace by the block rules, find, undo and the
// two-step Select All, and what goes on to the text system. Command is
// Ctrl and Option is Alt here. Owned by the view; main thread only.
class PageKeyCommands {
public:
    explicit PageKeyCommands(PageTextView& view)
        : m_view(view) {}

    // The block kind a key combination (with the platform's key position)
    // turns the selected paragraphs into.
    static std::optional<Block> blockShortcut(Qt::KeyboardModifiers modifiers, int macKeyCode);
    void handle(QKeyEvent* event);
    bool toggleChecked();
    void setBlockKind(Block kind);
    bool handleTab(bool shift);
    bool deleteAtBlockStart();
    bool handleReturn(bool shift);
    // Ends a slash command or a mention being typed, else lets go of the keyboard.
    void escape();

private:
    PageTextView& m_view;
    double m_lastKeyAt = -1e9;
};

} // namespace corbelia
