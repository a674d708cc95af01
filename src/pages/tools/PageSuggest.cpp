/*
 * Runs the popover that offers mentions or slash commands beside a trigger character in a text
 * view. An owner pushes its list through showMentions or showSlash; attach records the owner and
 * its callbacks, then refresh hands a full state to the view, sizes the host and places it by the
 * caret rectangle. Watchers on scroll bars, the window and mouse presses feed back into reposition
 * and cancel until dismiss takes them down. Since dismiss also clears the callbacks, choose and
 * cancel take out the one they need before calling it.
 */
#include "pages/tools/PageSuggest.h"

#include "interface/Announcer.h"
#include "interface/EventMonitor.h"
#include "interface/MenuCenter.h"
#include "interface/TooltipCenter.h"
#include "pages/tools/SuggestView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <cmath>

namespace corbelia {

PageSuggest& PageSuggest::shared() {
    static PageSuggest* instance = new PageSuggest(); // lives for the process
    return *instance;
}

SuggestHost* PageSuggest::host() const {
    return m_host;
}

// The stored owner is tested first, so a null argument does not match an idle popover.
bool PageSuggest::isShowing(Kind kind, const QTextEdit* owner) const {
    return m_owner && m_owner == owner && m_kind == kind;
}

// Starts a session, or renews it for the same owner and kind. A renewal replaces key, location and
// dismissal callback without telling the owner anything; a change of owner or kind ends the
// earlier session first.
void PageSuggest::attach(Kind kind, QTextEdit* owner, int location, const QString& key,
                         std::function<void()> dismissed) {
    if (m_owner && (m_owner != owner || m_kind != kind)) {
        // The earlier owner learns that its popover is gone.
        std::function<void()> previous = std::move(m_onDismiss);
        // dismiss clears m_onDismiss, which is why the callback was moved out above; it runs once
        // the old state is gone.
        dismiss();
        if (previous) previous();
    }
    // Another query means another list, so the highlight returns to the first entry. An unchanged
    // key keeps it.
    if (m_owner && key != m_key) m_highlight = 0;
    if (!m_owner) {
        m_highlight = 0;
        TooltipCenter::shared().dismiss();
        // The side above or below the line is chosen once per session and then kept, so the
        // popover does not jump across the line as the list changes length.
        m_above.reset();
    }
    m_kind = kind;
    m_key = key;
    m_owner = owner;
    m_location = location;
    m_onDismiss = std::move(dismissed);
    installWatchers();
}

void PageSuggest::showMentions(const QList<Node>& nodes, bool searching, const QString& key, QTextEdit* owner,
                               int location, std::function<void(const Node&)> pick, std::function<void()> dismissed) {
    // The same query can deliver its results again in another order, so the highlighted node is
    // followed by id. With nodes a, b, c and highlight 1, a new list b, a, c moves the highlight
    // to 0. A highlight of 0 is not followed and stays on whatever comes first.
    std::optional<QString> kept;
    if (m_owner == owner && m_kind == Kind::mention && key == m_key && m_highlight >= 1 &&
        m_highlight < m_nodes.size())
        kept = m_nodes.at(m_highlight).id;
    // Must come after the id is read, as attach may empty m_nodes and overwrites m_key.
    attach(Kind::mention, owner, location, key, std::move(dismissed));
    if (kept) {
        m_highlight = 0;
        for (int i = 0; i < nodes.size(); ++i)
            if (nodes.at(i).id == *kept) {
                m_highlight = i;
                break;
            }
    } else if (m_highlight >= nodes.size()) {
        m_highlight = 0;
    }
    m_nodes = nodes;
    m_searching = searching;
    m_onPickNode = std::move(pick);
    m_onPickRow = nullptr;
    refresh();
}

// The highlight is kept by index here, and only while owner, kind and key stay the same.
void PageSuggest::showSlash(const QList<Row>& rows, const QString& key, QTextEdit* owner, int location,
                            std::function<void(const Row&)> pick, std::function<void()> dismissed) {
    attach(Kind::slash, owner, location, key, std::move(dismissed));
    m_rows = rows;
    m_onPickRow = std::move(pick);
    m_onPickNode = nullptr;
    refresh();
}

bool PageSuggest::hasChoices() const {
    return count() > 0;
}

void PageSuggest::moveHighlight(int step) {
    const int n = count();
    if (n == 0) return;
    // Wraps at both ends. The remainder of a negative number is negative in C++, hence the added
    // n: with 5 entries, a step of -1 from 0 gives (-1 + 5) % 5 = 4. The early return above avoids
    // a division by zero.
    m_highlight = ((m_highlight + step) % n + n) % n;
    refresh();
    announceHighlight();
}

// Ends the session with a pick. The dismissal callback does not run in this case; the pick is the
// owner's only notice.
void PageSuggest::choose() {
    if (m_kind == Kind::mention) {
        if (m_highlight < 0 || m_highlight >= m_nodes.size() || !m_onPickNode) return;
        // Copies, because dismiss empties the list and the callback they come from.
        const Node node = m_nodes.at(m_highlight);
        const std::function<void(const Node&)> pick = m_onPickNode;
        // Gone before the pick runs, so the pick may edit or open it again.
        dismiss();
        pick(node);
        return;
    }
    if (m_highlight < 0 || m_highlight >= m_rows.size() || !m_onPickRow) return;
    const Row row = m_rows.at(m_highlight);
    const std::function<void(const Row&)> pick = m_onPickRow;
    dismiss();
    pick(row);
}

void PageSuggest::cancel() {
    // Moved out before dismiss clears it, and called last, so the owner may open the popover again
    // from inside it.
    const std::function<void()> dismissed = std::move(m_onDismiss);
    dismiss();
    if (dismissed) dismissed();
}

// Returns everything to the idle state. It may also run while idle, since each step resets or
// tests what it finds.
void PageSuggest::dismiss() {
    m_owner = nullptr;
    m_above.reset();
    m_onPickNode = nullptr;
    m_onPickRow = nullptr;
    m_onDismiss = nullptr;
    m_nodes.clear();
    m_rows.clear();
    if (m_host) {
        m_host->hide();
        // Without a parent the host no longer belongs to the owner's window, so it outlives that
        // window and serves the next session.
        m_host->setParent(nullptr);
    }
    if (m_mouse) {
        m_mouse->remove();
        // installWatchers makes a monitor only when this pointer is null.
        m_mouse = nullptr;
    }
    // The receiver is this object, which lives on, so the connections would otherwise outlast the
    // session.
    for (const QMetaObject::Connection& c : m_observers)
        disconnect(c);
    m_observers.clear();
    if (m_window) m_window->removeEventFilter(this);
    m_window = nullptr;
}

bool PageSuggest::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        // After the window's own layout has run for the new size.
        QPointer<PageSuggest> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->reposition();
        });
    }
    // The filter only watches; the window still handles its own resize.
    return false;
}

bool PageSuggest::contains(QPoint windowPoint, const QWidget* window) const {
    if (!m_host || !window || !m_host->parentWidget() || m_host->isHidden() || m_host->window() != window) return false;
    // Host and point must share one coordinate system, so the host's corner is mapped into its
    // window.
    const QRect r(m_host->mapTo(m_host->window(), QPoint(0, 0)), m_host->size());
    return r.contains(windowPoint);
}

bool PageSuggest::owns(const QObject* responder) const {
    if (!m_host || !responder) return false;
    for (const QObject* o = responder; o; o = o->parent())
        if (o == m_host) return true;
    return false;
}

void PageSuggest::hoverRow(int index) {
    if (index == m_highlight) return;
    m_highlight = index;
    refresh();
}

// The index is not checked here; choose ignores one outside the list.
void PageSuggest::clickRow(int index) {
    m_highlight = index;
    choose();
}

// Runs at every attach, so each part installs only what is not yet there and repeated pushes for
// one session do not stack watchers.
void PageSuggest::installWatchers() {
    if (!m_mouse) {
        QPointer<PageSuggest> self(this);
        m_mouse = new EventMonitor(
            {QEvent::MouseButtonPress},
            [self](QEvent* event) {
                if (!self || !self->m_owner) return false;
                auto* press = static_cast<QMouseEvent*>(event);
                // The press may be in another window than the popover's, so the widget under the
                // pointer decides whose coordinates are tested.
                QWidget* window = QApplication::widgetAt(press->globalPosition().toPoint());
                window = window ? window->window() : nullptr;
                const QPoint at = window ? window->mapFromGlobal(press->globalPosition().toPoint()) : QPoint();
                // A press outside the popover ends it and still does what it would do.
                if (!self->contains(at, window)) {
                    QPointer<PageSuggest> keep = self;
                    // Deferred until the press has been delivered, as cancel removes this very
                    // monitor and runs the owner's code.
                    QTimer::singleShot(0, keep, [keep] {
                        if (keep) keep->cancel();
                    });
                }
                return false;
            },
            this);
    }
    // An owner moved to another window takes the resize filter along.
    if (m_owner && m_owner->window() != m_window) {
        if (m_window) m_window->removeEventFilter(this);
        m_window = m_owner->window();
        m_window->installEventFilter(this);
    }
    if (m_observers.isEmpty() && m_owner) {
        QPointer<PageSuggest> self(this);
        // The walk starts at the owner, itself a scroll area, so its own bar is followed as well
        // as those around it.
        for (QWidget* w = m_owner; w; w = w->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            if (!area) continue;
            m_observers << connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [self] {
                if (self) self->reposition();
            });
        }
    }
}

// The trigger's rectangle in window coordinates, or none when the location no longer points at a
// character.
std::optional<QRectF> PageSuggest::caretRect() const {
    if (!m_owner || !m_owner->window()) return std::nullopt;
    // characterCount includes the closing paragraph separator: "/ab" counts 4, leaving 3
    // characters at locations 0 to 2.
    const int length = m_owner->document()->characterCount() - 1;
    if (m_location >= length || m_location < 0) return std::nullopt;
    QTextCursor c(m_owner->document());
    c.setPosition(m_location);
    const QRect r = m_owner->cursorRect(c);
    if (r.width() <= 0 && r.height() <= 0) return std::nullopt;
    const QPoint topLeft = m_owner->viewport()->mapTo(m_owner->window(), r.topLeft());
    return QRectF(topLeft, QSizeF(std::max(r.width(), 1), r.height()));
}

void PageSuggest::refresh() {
    if (!m_owner || !m_owner->window()) {
        if (m_host) m_host->setParent(nullptr);
        return;
    }
    QWidget* window = m_owner->window();
    const std::optional<QRectF> caret = caretRect();
    if (!caret) {
        // The reposition at the end hides the host for now; this one looks again after pending
        // events have run.
        QPointer<PageSuggest> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) self->reposition();
        });
    }
    const double H = window->height();
    // A slash list takes at most 60% of the window: 300 in a window 500 high, but 352 in one 800
    // high, where 60% would be 480.
    const double cap = m_kind == Kind::slash ? std::min(0.6 * H, 352.0) : 360.8;
    double available = cap;
    if (caret) {
        // With H 800 and a caret from 600 to 620, below is 792 - 626.6 = 165.4 and room is 529.6.
        // Ten slash rows are estimated at 352 after the cap, more than fits below, so the list
        // goes above.
        const double below = (H - 8) - (caret->bottom() + 6.6);
        const double room = caret->top() - 6.6 - 63.8;
        if (!m_above) {
            const double estimate =
                m_kind == Kind::slash ? std::min(slashRowHeight * m_rows.size() + slashChrome, cap)
                                      : std::min(mentionRowHeight * std::max<qsizetype>(m_nodes.size(), 1) + mentionChrome, cap);
            m_above = below < room && below < estimate;
        }
        // The floor of 105.6 keeps a usable list when neither side has space; place then limits
        // its position.
        available = std::max(*m_above ? room : below, 105.6);
    }
    SuggestView::State state;
    state.kind = m_kind;
    state.nodes = m_nodes;
    state.rows = m_rows;
    state.searching = m_searching;
    state.highlight = m_highlight;
    state.query = m_key;
    state.maxHeight = std::min(available, cap);
    state.parentTitle = parentTitle;
    // As a child of the owner's window, the host may have been deleted with it; the QPointer then
    // reads null and a new one is made.
    if (!m_host) m_host = new SuggestHost();
    m_host->view()->setState(state);
    QPointer<PageSuggest> self(this);
    m_host->view()->hover = [self](int i) {
        if (self) self->hoverRow(i);
    };
    m_host->view()->pick = [self](int i) {
        if (self) self->clickRow(i);
    };
    if (m_host->parentWidget() != window) {
        m_host->setParent(window);
        // Changing a widget's parent hides it, so it has to be shown again.
        m_host->show();
    }
    m_host->raise();
    // Measured after setState, because the size follows from the state.
    m_size = m_host->view()->sizeHint();
    if (caret) place(*caret);
    reposition();
}

void PageSuggest::place(const QRectF& r) {
    if (!m_host || !m_owner) return;
    QWidget* window = m_owner->window();
    const double W = window->width();
    const double H = window->height();
    // Still undecided when refresh had no caret rectangle; the measured height now replaces the
    // estimate.
    if (!m_above) {
        const double below = (H - 8) - (r.bottom() + 6.6);
        m_above = below < r.top() - 6.6 - 63.8 && below < m_size.height();
    }
    const double y = *m_above ? std::max(r.top() - 6.6 - m_size.height(), 63.8) : r.bottom() + 6.6;
    // In a window 1000 wide a mention list, 396 wide, starts at 596 at most. When the window is
    // too narrow, the left margin of 8 wins.
    const double x = std::max(std::min(r.left(), W - m_size.width() - 8), 8.0);
    const QRect frame(int(std::lround(x)), int(std::lround(y)), m_size.width(), m_size.height());
    if (m_host->geometry() != frame) m_host->setGeometry(frame);
}

void PageSuggest::reposition() {
    if (!m_owner || !m_host || !m_host->parentWidget() || !m_owner->window()) return;
    const std::optional<QRectF> caret = caretRect();
    if (!caret) {
        m_host->hide();
        return;
    }
    // Hidden while the trigger's line is scrolled out of sight or close
    // to the top or bottom edge.
    const QRect inOwner(m_owner->viewport()->mapFrom(m_owner->window(), caret->topLeft().toPoint()),
                        caret->size().toSize());
    // The view scrolls itself: the margins apply only where there is text
    // scrolled out of sight beyond them.
    const QScrollBar* bar = m_owner->verticalScrollBar();
    // Unscrolled text has a top margin of 0, so a trigger on its first line still shows; scrolled
    // by 20 the margin is 20, and from 53 on it stays 53.
    const int top = std::min(53, bar->value() - bar->minimum());
    const int bottom = std::min(53, bar->maximum() - bar->value());
    const QRect visible = m_owner->viewport()->rect().adjusted(0, top, 0, -bottom);
    const bool shown = inOwner.intersects(visible);
    // Equal values mean that the present visibility is the wrong one.
    if (m_host->isHidden() == shown) m_host->setVisible(shown);
    if (shown) place(*caret);
}

void PageSuggest::announceHighlight() {
    if (m_highlight < 0 || m_highlight >= count()) return;
    if (m_kind == Kind::mention) {
        const QString& t = m_nodes.at(m_highlight).title;
        Announcer::announce(t.isEmpty() ? QStringLiteral("Corbelia") : t);
    } else {
        Announcer::announce(m_rows.at(m_highlight).title);
    }
}

} // namespace corbelia
