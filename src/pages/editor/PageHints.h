#pragma once

#include <QRect>
#include <QString>
#include <optional>

class QPainter;

namespace corbelia {

class PageTextView;

// The grey guidance of one page text view: the hint in the caret's empty
// line and the placeholder of an empty page, with the repaint of the lines
// they leave and reach. Owned by the view; main thread only.
class PageHints {
public:
    explicit PageHints(PageTextView& view)
        : m_view(view) {}

    std::optional<QString> lineHint() const;
    std::optional<QString> pagePlaceholder() const;
    // Repaints where a hint went and came after the caret moved (`force`:
    // even when it stayed in its line, after an edit).
    void update(bool force);
    void drawLineHint(QPainter& painter) const;
    void drawPagePlaceholder(QPainter& painter) const;

private:
    std::optional<QRect> lineRect(int index) const;

    PageTextView& m_view;
    std::optional<int> m_at;
    bool m_wasEmptyPage = false;
};

} // namespace corbelia
