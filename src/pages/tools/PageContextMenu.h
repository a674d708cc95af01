#pragma once

#include <QPoint>
#include <QPointF>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QImage;

namespace corbelia {

struct MenuEntry;
class PageBlockAttachment;
class PageTextView;

// The right-click menu of one page text view, the application's own: the
// menu of a divider, a picture or embed, a chip, a link, or the text with
// the checker's spelling guesses, and what its entries do. Owned by the
// view; main thread only.
class PageContextMenu {
public:
    explicit PageContextMenu(PageTextView& view)
        : m_view(view) {}

    // Opens the menu for a point in the view (and the same on the screen).
    void show(QPoint point, QPoint global);
    std::vector<MenuEntry> textEntries(int index);
    std::vector<MenuEntry> blockEntries(const std::shared_ptr<PageBlockAttachment>& block, int at);
    // The entries for a link under the pointer, none elsewhere.
    std::vector<MenuEntry> linkEntries(int index, QPointF point);
    static void copyPicture(const QImage& image);
    // The misspelled word at an index and the checker's guesses for it.
    std::optional<std::pair<std::pair<int, int>, QStringList>> spellingGuesses(int index) const;
    void replaceWord(int start, int length, const QString& with);
    void duplicateRange(int start, int length);
    void insertMentionTrigger();

private:
    PageTextView& m_view;
};

} // namespace corbelia
