/*
 * Watches the key events of the whole application and turns the find keys into calls on the shared
 * PageFind. eventFilter() narrows the events to one key press at the focused widget, handle()
 * looks for the page to serve, and ownsWindowKeys() decides whether a given page may take the key.
 * Returning true swallows the key; returning false lets it travel on as if the filter were not
 * there.
 */
#include "pages/tools/PageFindKeys.h"

#include "interface/MenuCenter.h"
#include "interface/WindowFocus.h"
#include "interface/WindowServices.h"
#include "pages/document/LinkDialog.h"
#include "pages/tables/LiveTableView.h"
#include "pages/tables/PageCellTextView.h"
#include "pages/tools/PageFind.h"
#include "pages/document/PageTable.h"
#include "pages/editor/PageTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <algorithm>

namespace corbelia {

namespace {

enum class FindKey { none, open, next, previous };

FindKey findKey(const QKeyEvent* event) {
    // Masking drops flags such as the keypad's, while the exact comparisons below still turn away
    // extra modifiers: Ctrl+Alt+F is no find key.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_F && mods == Qt::ControlModifier) return FindKey::open;
    if (event->key() == Qt::Key_G && mods == Qt::ControlModifier) return FindKey::next;
    if (event->key() == Qt::Key_G && mods == (Qt::ControlModifier | Qt::ShiftModifier)) return FindKey::previous;
    return FindKey::none;
}

// Whether a widget is shown, with every ancestor.
bool shown(const QWidget& widget) {
    return widget.isVisible();
}

} // namespace

PageFindKeys::PageFindKeys(QObject* parent)
    : QObject(parent) {}

void PageFindKeys::install() {
    static bool installed = false;
    // Without an application nothing is marked as installed, so a later call can still succeed.
    // The filter is a child of the application and goes with it.
    if (installed || !qApp) return;
    installed = true;
    qApp->installEventFilter(new PageFindKeys(qApp));
}

bool PageFindKeys::ownsWindowKeys(const PageTextView& view) {
    if (view.reading() || view.notes || view.inEmbed) return false;
    const WindowFocus::Report focus = WindowFocus::report();
    if (focus.layerOpen || LinkDialog::shared().isOpen() || MenuCenter::shared().current()) return false;
    if (PageFind::shared().isOpen() && PageFind::shared().view() == &view) return true;
    // The window's own focus widget is used, which Qt remembers even while the window is not
    // active.
    const QWidget* first = view.window() ? view.window()->focusWidget() : nullptr;
    if (first == &view) return true;
    if (const auto* cell = qobject_cast<const PageCellTextView*>(first)) {
        const LiveTableView* grid = cell->grid();
        const PageTextView* page = grid ? grid->table().page.data() : nullptr;
        if (!page) return false;
        return page == &view || view.isAncestorOf(page);
    }
    if (const auto* inner = qobject_cast<const PageTextView*>(first); inner && view.isAncestorOf(inner)) return true;
    // Any other text editor holding the focus keeps the keys from the page. This has to follow the
    // tests for cells and inner pages, which may be text editors themselves.
    if (qobject_cast<const QTextEdit*>(first) || qobject_cast<const QPlainTextEdit*>(first)) return false;
    if (view.inMain) {
        if (focus.focusedPane != u"main" || !focus.mainShown) return false;
        return !focus.viewerShowsFile || view.filePage;
    }
    // Outside the main pane a page is matched by place: the centre of its visible part must lie in
    // the focused frame. With the view's frame at (300, 40) and a visible part of 400 by 200 from
    // its own origin, the point tested is (500, 140).
    if (focus.focusedPane == u"main" || !focus.focusedFrame) return false;
    const QRect visible = view.visibleRegion().boundingRect();
    const QRectF frame = WindowServices::windowFrame(&view);
    return focus.focusedFrame->contains(frame.topLeft() + QRectF(visible).center());
}

bool PageFindKeys::handle(QKeyEvent* event, QWidget* window) {
    // Keys only ever reach the active window: no test of it here.
    const FindKey key = findKey(event);
    if (key == FindKey::none || !window) return false;
    PageFind& find = PageFind::shared();
    if (key != FindKey::open) {
        // Stepping belongs to the page whose bar is open.
        PageTextView* bound = find.isOpen() ? find.view() : nullptr;
        if (!bound || bound->window() != window || !shown(*bound) || !ownsWindowKeys(*bound)) return false;
        find.step(key == FindKey::previous ? -1 : 1);
        return true;
    }
    // The page holding the focus first, so that Ctrl+F there moves the bar to it.
    QList<PageTextView*> views = window->findChildren<PageTextView*>();
    // The partition is stable, so pages without the focus keep their order. A widget is not its
    // own ancestor, hence the second test for the page that has the focus itself.
    std::stable_partition(views.begin(), views.end(),
                          [window](const PageTextView* v) { return v->isAncestorOf(window->focusWidget()) || v == window->focusWidget(); });
    for (PageTextView* view : views) {
        if (!shown(*view) || !ownsWindowKeys(*view)) continue;
        find.open(view);
        return true;
    }
    return false;
}

bool PageFindKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!widget || findKey(key) == FindKey::none || !WindowServices::isMainWindowKey(key)) return false;
    // Only the widget the key is for, not every parent it bubbles through.
    QWidget* window = widget->window();
    const QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    if (widget != target) return false;
    // A key can arrive first as a ShortcutOverride and then as a KeyPress; acting on the second
    // alone keeps one press from stepping twice.
    if (event->type() == QEvent::ShortcutOverride) return false;
    return handle(key, window);
}

} // namespace corbelia
