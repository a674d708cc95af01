#pragma once

#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace corbelia {

class PageTextView;

// Tells the coworker what the user has selected in one page text view: a
// moment after the selection settles, its plain text (chips by their
// labels, tables by their cells) goes into the screen context; an empty
// selection, or the view leaving its window, takes back only what this view
// put there. Owned by the view; main thread only.
class PageSelectionContext {
public:
    explicit PageSelectionContext(PageTextView& view);

    // Sets the screen context's selected text (none clears it); the app
    // registers it. Without it nothing is published.
    static std::function<void(const std::optional<QString>&)>& writer();

    static constexpr int delayMs = 150;
    static constexpr int longest = 20000;

    // A new selection: written after the delay, replacing a pending write.
    void schedule();
    // Cancels a pending write and takes back this view's text.
    void withdraw();

private:
    // Writes the selection now: its text when the view has the focus, else
    // nothing; an empty selection withdraws.
    void write();
    // The plain text of a range as the coworker reads a selection: chips by
    // their labels, tables by their cells' text, other blocks left out.
    QString plainText(int location, int length) const;

    PageTextView& m_view;
    QTimer m_work;
    bool m_wrote = false;
};

} // namespace corbelia
