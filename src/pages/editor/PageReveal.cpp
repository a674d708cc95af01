#include "pages/editor/PageReveal.h"

#include "interface/EventMonitor.h"
#include "pages/tables/LiveTableView.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/tables/PageCellTextView.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/document/PageTable.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <memory>
#include <vector>

namespace corbelia {

namespace {

std::function<void()> g_activeFlash;
int g_flashGeneration = 0;
std::optional<std::pair<QString, QString>> g_pending;

constexpr int highlightMark = QTextFormat::UserProperty + 0x5e7;

std::vector<PageTextView*> viewsOf(const QString& pageID)
{
    std::vector<PageTextView*> views;
    for (OpenPages::Editor* editor : OpenPages::shared().editors(pageID))
        if (auto* coordinator = dynamic_cast<PageEditorView::Coordinator*>(editor))
            if (PageTextView* view = coordinator->textView()) views.push_back(view);
    return views;
}

// Scrolls the page column holding `view` (or the bare view, which scrolls
// itself) so that the text at `position` sits a third of the way down.
// False while the scroll range does not reach that far yet.
// The same for a point `top` of the view's viewport.
bool scrollToPlace(PageTextView* view, int top)
{
    QScrollBar* bar = nullptr;
    int wanted = 0;
    if (QScrollArea* column = enclosingScrollArea(view)) {
        bar = column->verticalScrollBar();
        wanted = view->viewport()->mapTo(column->widget(), QPoint(0, top)).y() - column->viewport()->height() / 3;
    } else {
        bar = view->verticalScrollBar();
        wanted = bar->value() + top - view->viewport()->height() / 3;
    }
    bar->setValue(std::clamp(wanted, bar->minimum(), bar->maximum()));
    return wanted <= bar->maximum();
}

bool scrollToPassage(PageTextView* view, int position)
{
    QTextDocument* doc = view->document();
    QTextCursor start(doc);
    start.setPosition(std::clamp(position, 0, doc->characterCount() - 1));
    doc->documentLayout()->blockBoundingRect(start.block());
    return scrollToPlace(view, view->cursorRect(start).top());
}

QScrollBar* passageScrollBar(PageTextView* view)
{
    if (QScrollArea* column = enclosingScrollArea(view)) return column->verticalScrollBar();
    return view->verticalScrollBar();
}

// Lights [location, location + length) of a text view (the page's, or the
// cell editor of one of its tables) until the shared highlight ends; a page
// column still growing to its whole text (its height is measured in steps
// after the page opens) cannot scroll that far yet, so the scroll follows
// its range until it reaches the passage or the light ends.
void lightRange(PageTextView* page, QTextEdit* target, int location, int length, const std::function<bool()>& scroll)
{
    QTextDocument* doc = target->document();
    const int end = doc->characterCount() - 1;
    QTextCursor cursor(doc);
    cursor.setPosition(std::clamp(location, 0, end));
    cursor.setPosition(std::clamp(location + length, 0, end), QTextCursor::KeepAnchor);
    QPointer<QTextEdit> weak(target);
    auto following = std::make_shared<QMetaObject::Connection>();
    // A table's grid is set into the page only once its block is laid out,
    // which moves no scroll range: while it is not there, a light timer
    // looks again too.
    QPointer<QTimer> retry;
    if (!scroll()) {
        auto* timer = new QTimer(page);
        timer->setInterval(100);
        retry = timer;
        const auto stop = [following, retry] {
            QObject::disconnect(*following);
            if (retry) retry->deleteLater();
        };
        *following = QObject::connect(passageScrollBar(page), &QScrollBar::rangeChanged, page, [scroll, stop] {
            if (scroll()) stop();
        });
        QObject::connect(timer, &QTimer::timeout, page, [scroll, stop] {
            if (scroll()) stop();
        });
        timer->start();
    }

    // The light held before ends first: its clean-up takes every mark of its
    // kind off the view, and would take this one with it.
    holdFlash([weak, following, retry] {
        QObject::disconnect(*following);
        if (retry) retry->deleteLater();
        if (!weak) return;
        QList<QTextEdit::ExtraSelection> kept;
        for (const QTextEdit::ExtraSelection& s : weak->extraSelections())
            if (!s.format.hasProperty(highlightMark)) kept.append(s);
        weak->setExtraSelections(kept);
        weak->viewport()->update();
    });
    QTextEdit::ExtraSelection mark;
    mark.cursor = cursor;
    mark.format.setBackground(revealHighlightColor());
    mark.format.setProperty(highlightMark, true);
    QList<QTextEdit::ExtraSelection> marks = target->extraSelections();
    marks.append(mark);
    target->setExtraSelections(marks);
    target->viewport()->update();
}

// The passage in one of the page's tables: the first cell, in the grid's
// order, that holds it. False when none does; `coming` tells whether some
// table of the page is not made yet.
bool revealInCells(const QString& phrase, PageTextView* view, bool& coming)
{
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next()) {
        const std::shared_ptr<PageBlockAttachment> a = view->blockAttachment(b.position());
        if (!a || a->kind() != PageBlockAttachment::Kind::table) continue;
        if (!a->live()) {
            coming = true;
            continue;
        }
        TableGrid* made = a->live()->view();
        auto* grid = made ? qobject_cast<LiveTableView*>(made->widget()) : nullptr;
        if (!grid) continue;
        for (const int slot : grid->order()) {
            const QTextDocument* cell = grid->cells()[static_cast<size_t>(slot)].document.get();
            const auto range = cell ? revealRange(phrase, cell->toPlainText()) : std::nullopt;
            if (!range) continue;
            PageCellTextView* editor = grid->attachCell(slot);
            const std::optional<QRectF> words = grid->revealMatch(slot, range->first, range->second);
            QPointer<LiveTableView> weakGrid(grid);
            QPointer<PageTextView> weakView(view);
            const QRectF place = words.value_or(QRectF());
            lightRange(view, editor, range->first, range->second, [weakGrid, weakView, place] {
                if (!weakGrid || !weakView) return true;
                // The grid is set into the page's viewport once its block
                // is laid out; until then there is no place to scroll to.
                QWidget* surface = weakGrid->surface();
                if (!surface || !weakView->viewport()->isAncestorOf(surface)) return false;
                const QPoint top = surface->mapTo(weakView->viewport(), place.topLeft().toPoint());
                return scrollToPlace(weakView, top.y());
            });
            return true;
        }
    }
    return false;
}

void revealInTextView(const QString& phrase, PageTextView* view, int tableAttempts)
{
    if (const auto range = revealRange(phrase, view->toPlainText())) {
        QPointer<PageTextView> weak(view);
        const int position = range->first;
        lightRange(view, view, range->first, range->second,
                   [weak, position] { return !weak || scrollToPassage(weak, position); });
        return;
    }
    bool coming = false;
    if (revealInCells(phrase, view, coming) || !coming || tableAttempts < 1) return;
    // Tables still being made: look again at 0.5 s, then at 1.0 s.
    QPointer<PageTextView> weak(view);
    QTimer::singleShot(500, view, [weak, phrase, tableAttempts] {
        if (weak && weak->window()) revealInTextView(phrase, weak, tableAttempts - 1);
    });
}

} // namespace

QScrollArea* enclosingScrollArea(QWidget* view)
{
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isAncestorOf(view))
            return area;
    return nullptr;
}

int& flashDurationMs()
{
    static int duration = 4000;
    return duration;
}

void holdFlash(std::function<void()> clear)
{
    if (g_activeFlash) {
        const auto previous = g_activeFlash;
        previous();
    }
    const int generation = ++g_flashGeneration;
    struct Hold {
        std::function<void()> clear;
        QPointer<EventMonitor> monitor;
        bool done = false;
    };
    auto hold = std::make_shared<Hold>();
    hold->clear = std::move(clear);
    auto end = [hold, generation] {
        if (hold->done) return;
        hold->done = true;
        if (hold->clear) hold->clear();
        if (hold->monitor) hold->monitor->remove();
        if (g_flashGeneration == generation) g_activeFlash = nullptr;
    };
    // The press that ends the light still does what it does.
    hold->monitor = new EventMonitor({QEvent::MouseButtonPress}, [end](QEvent*) {
        end();
        return false;
    });
    g_activeFlash = end;
    QTimer::singleShot(flashDurationMs(), hold->monitor.data(), end);
}

void requestReveal(const QString& pageID, const QString& phrase)
{
    const QString trimmed = cappedRevealPhrase(phrase).value_or(QString());
    if (trimmed.isEmpty()) {
        g_pending.reset();
        return;
    }
    g_pending = std::make_pair(pageID, trimmed);
    QTimer::singleShot(350, [pageID] {
        if (!g_pending || g_pending->first != pageID) return;
        const std::vector<PageTextView*> views = viewsOf(pageID);
        for (auto it = views.rbegin(); it != views.rend(); ++it)
            if ((*it)->window() && (*it)->isVisible()) {
                pollReveal(*it, pageID, 30);
                return;
            }
    });
}

void pollReveal(PageTextView* view, const QString& pageID, int attempts)
{
    if (!g_pending || g_pending->first != pageID) return;
    const QString phrase = g_pending->second;
    QPointer<PageTextView> weak(view);
    QTimer::singleShot(120, view, [weak, pageID, attempts, phrase] {
        // Several views (and the request itself) poll for one reveal: the
        // first that shows it takes it, and the rest have nothing to do.
        if (!weak || !g_pending || *g_pending != std::make_pair(pageID, phrase)) return;
        if (weak->isVisible() && weak->viewport()->height() > 0) {
            g_pending.reset();
            revealInTextView(phrase, weak, 2);
        } else if (!weak->isVisible()) {
            // A window still on its way up on a busy machine can take longer
            // than all the tries: until the view shows, waiting uses none.
            pollReveal(weak, pageID, attempts);
        } else if (attempts >= 1) {
            pollReveal(weak, pageID, attempts - 1);
        }
    });
}

std::optional<std::pair<QString, QString>> pendingReveal()
{
    return g_pending;
}

} // namespace corbelia
