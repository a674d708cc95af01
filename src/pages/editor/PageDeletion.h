#pragma once

#include <memory>
#include <optional>

namespace corbelia {

class PageBlockAttachment;
class PageTextView;

// Deleting next to and over the blocks of one page text view (tables,
// pictures, embeds): a block is deleted whole, a first Delete beside one
// picks it and a second deletes it, and a deletion never joins a block's
// line with text. Owned by the view; main thread only.
class PageDeletion {
public:
    // A block a first Delete picked.
    struct Pick {
        std::shared_ptr<PageBlockAttachment> attachment;
        int at = 0;    // the start of the block's paragraph
        int caret = 0; // where a second press deletes it
    };

    explicit PageDeletion(PageTextView& view)
        : m_view(view) {}

    const std::optional<Pick>& picked() const { return m_pick; }
    // Lets go of the picked block (any edit or caret move does).
    void clearPick();
    // Backspace and Delete with the caret or selection at or beside a
    // block; false when the plain text rule applies.
    bool backward();
    bool forward();
    // The word and line deletions: a block's rule at the paragraph's ends.
    bool byUnit(bool backward);
    // Cuts a selected block whole; false when no block is selected.
    bool cutBlock();
    // Removes [start, start + length) and puts the caret there.
    void deleteRange(int start, int length);
    // Deletes the block paragraph starting there, keeping the selection in place.
    void deleteBlockParagraph(int start);

private:
    std::optional<int> selectedBlockIndex(int location, int length) const;
    bool pickBefore(int caret);
    bool pickAfter(int caret);
    void deletePicked(int at, int caret);
    // The first steps both deleting keys share: a selection that is exactly
    // one block paragraph goes whole, and so does the picked block when the
    // caret still stands beside it.
    bool deleteSelectedBlock(int caret, int selected);
    bool deletePickAtCaret(int caret, int selected);
    bool joinsBlock(int index) const;
    // Removes whole paragraphs; the paragraph that moves up keeps its keys.
    void removeWholeParagraphs(int start, int length);

    PageTextView& m_view;
    std::optional<Pick> m_pick;
};

} // namespace corbelia
