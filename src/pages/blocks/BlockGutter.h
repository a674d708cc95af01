#pragma once

#include "pages/document/BlockItems.h"
#include "pages/blocks/GutterHandle.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

class QScrollBar;

namespace corbelia {

class BlockDrag;
class PageTextView;
struct MenuEntry;

// The plus and grip handles beside the block under the pointer, the blocks
// they act on (cached per text generation), the block menu and the block
// edits (turn into, move, duplicate, delete), and the picked block the menu
// acts on. One per page text view, made by it at first use; the handles
// stay children of the page's viewport for the gutter's life and are only
// hidden. Coordinates are the page viewport's. Main thread only.
class BlockGutter : public QObject {
    Q_OBJECT
public:
    explicit BlockGutter(PageTextView& page);
    ~BlockGutter() override;

    PageTextView& page() const { return m_page; }
    GutterHandle* plus() const { return m_plus; }
    GutterHandle* grip() const { return m_grip; }
    BlockDrag& drag() const { return *m_drag; }

    // The blocks, rebuilt once per text generation.
    const std::vector<BlockItems::Range>& blockItems();
    const std::vector<BlockItems::Range>& blockRanges();
    const std::vector<BlockItems::Paragraph>& paragraphs();
    int textLength() const;

    // The pointer at a height of the page (only y counts).
    void hover(double y);
    // Hides the handles unless the menu, the plus handle's slash list or a
    // drag holds them.
    void refresh();
    void showHandles(int location);
    void placeHandles(std::optional<std::pair<int, double>> at);
    std::optional<double> handleCentre(const BlockItems::Range& item);
    std::vector<QRectF> lineRects(const BlockItems::Range& range, bool firstOnly);
    // The block's full-width frame, its spacing included.
    std::optional<QRectF> blockFrame(const BlockItems::Range& range);
    std::vector<int> siblings(int item);
    void setPicked(std::optional<BlockItems::Range> range);
    // The band behind the picked text block, drawn under the text.
    void paintPicked(QPainter& painter);
    const std::optional<BlockItems::Range>& picked() const { return m_picked; }
    bool handlesSuppressed() const;
    std::optional<std::pair<int, double>> hovered() const { return m_hover; }
    std::optional<int> hoveredBlockStart();

    // Block actions (BlockGutter+Actions.cpp).
    void addBlock();
    void openBlockMenu();
    std::vector<MenuEntry> menuEntries(int item);
    void turn(int item, Block kind);
    void moveBlock(int item, int delta);
    // Reorders positions of `list` (all items when empty); false when the
    // move was refused or changed nothing.
    bool moveBlocks(int from, int to, const std::vector<int>& list = {});
    void duplicateBlock(int item);
    void deleteBlock(int item);
    void menuClosed();
    void menuDismissed(std::pair<int, int> selection);
    // For the test driver: handles placed at an item as a hover would, then
    // its action run.
    void press(int item, bool grip);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double textLeft() const;
    double scrollY() const;

    PageTextView& m_page;
    // The handles are the viewport's children, which may go first.
    QPointer<GutterHandle> m_plus;
    QPointer<GutterHandle> m_grip;
    BlockDrag* m_drag;
    std::optional<std::pair<int, double>> m_hover; // item, top in content coordinates
    std::optional<int> m_menuIndex;
    std::optional<BlockItems::Range> m_picked;
    qint64 m_builtFor = -1;
    std::vector<BlockItems::Paragraph> m_paragraphs;
    std::vector<BlockItems::Range> m_items;
    std::vector<BlockItems::Range> m_groups;
    struct LastHover {
        int line;
        qint64 generation;
        double height;
        bool operator==(const LastHover&) const = default;
    };
    std::optional<LastHover> m_lastHover;
    // Where the page scrolled when the block menu opened, and the bar it
    // scrolls by: the page column's when the page lies in one, whose own bar
    // is off, else the text view's.
    std::optional<int> m_menuScroll;
    QPointer<QScrollBar> m_menuBar;
    void watchScroll();
    void scrolledUnderMenu();
};

} // namespace corbelia
