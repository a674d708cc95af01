#pragma once

#include "pages/tools/BubbleBar.h"
#include "pages/editor/MarkEditing.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <optional>
#include <utility>

class QKeyEvent;
class QTextEdit;

namespace corbelia {

class PageTextView;

// The formatting bubble of one page: shows the bar over a settled, non-empty
// selection of the page or of one of its cell editors, follows scrolling,
// hides while typing and when the text loses the keyboard, lights the marks
// the whole selection carries, applies the one clicked and hands the link
// to the link dialog. Made once by its page and living as long as it; its
// host is made at the first show and only hidden after. Main thread only.
class TextBubble : public QObject {
    Q_OBJECT
public:
    explicit TextBubble(PageTextView& page);

    // Shows, moves or hides the bubble for the view that has the keyboard.
    void selectionChanged();
    // Asks for selectionChanged on the next turn of the event loop, once a
    // selection has settled.
    void selectionSettled();
    void hide();
    // Ctrl+K while the bubble shows runs the link tool; false otherwise.
    bool linkShortcut();
    void act(BubbleBar::Action action);
    bool isShown() const;
    BubbleHost* host() const { return m_host; }
    // Where the selection lies, in the page viewport's coordinates.
    const QRectF& words() const { return m_words; }

    // The key of the mark a tool changes.
    static QString key(BubbleBar::Action action);
    // The rectangle of a range of a text view, in the page viewport's
    // coordinates; none when no part of it is laid out.
    std::optional<QRectF> selectionRect(int location, int length, QTextEdit* target) const;
    bool hasMark(const QString& key, int location, int length) const;
    // Where the host goes for a selection's rectangle: above it, below it
    // near the top, under the top line over a long selection whose start is
    // scrolled away, kept 8.8 inside the visible area while the selection
    // is in view.
    static QPointF placement(const QRectF& words, QSizeF size, const QRectF& visible, double topLine,
                             double textTop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void watchScrolling();
    void noteTextChange();
    bool claimsLinkKey(const QKeyEvent& key) const;
    MarkEditing* markTarget() const;

    PageTextView& m_page;
    QPointer<BubbleHost> m_host;
    std::optional<std::pair<int, int>> m_shownFor;
    int m_turn = 0;
    std::optional<BubbleBar> m_lastBar;
    int m_hiding = 0;
    QPointer<QTextEdit> m_target;
    bool m_acting = false;
    QRectF m_words;
    int m_wordsScroll = 0; // the page's own scroll when m_words was measured
    bool m_scrollWatched = false;
    bool m_settlePending = false;
};

} // namespace corbelia
