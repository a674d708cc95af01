/*
 * Receives the test driver's unclaimed lines and routes them to the page commands.
 * installPageDriver subscribes once; each notification's words go to runPageCommand, which tries
 * the menu and picker commands first, then finds the target text view and hands it to the matching
 * function in PageDriverCommands. The rest searches widget trees and open editors for page text
 * views, for this dispatch and for other callers.
 */
#include "automation/PageDriver.h"

#include "automation/TestDriver.h"
#include "canvas/model/CanvasModel.h"
#include "interface/MenuCenter.h"
#include "library/Library.h"
#include "pages/document/OpenPages.h"
#include "pages/tools/IconPicker.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/tools/PageMenu.h"
#include "pages/editor/PageTextView.h"
#include "platform/Log.h"
#include "platform/Notifications.h"

#include <QApplication>
#include <QCoreApplication>
#include <QVariant>
#include <QWidget>

namespace corbelia {

namespace {

// Keeps a second call from adding a second observer, which would run every command twice.
bool pageDriverInstalled = false;

// isHidden tells only of the widget itself, so the parents are asked too, up to the top. Null
// gives false.
bool hiddenOrInHidden(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (widget->isHidden()) return true;
    return false;
}

// Depth first, returning at the first match. A page text view that does not match is still
// searched for others inside it, which allPageTextViews does not do.
template <typename Match> PageTextView* firstView(QWidget* root, const Match& match)
{
    if (!root) return nullptr;
    if (auto* view = qobject_cast<PageTextView*>(root); view && match(*view)) return view;
    for (QObject* child : root->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (PageTextView* found = firstView(widget, match)) return found;
    return nullptr;
}

// "page-menu": the page options menu of an item, under the window's top
// right corner where its button sits.
bool pageMenu(const QStringList& words)
{
    const std::optional<Node> node = Library::shared().node(words[1]);
    if (!node || !TestDriver::canvas || !TestDriver::canvas()) return false;
    QWidget* window = QApplication::activeWindow();
    // With no active window, as when the application is in the background, the first of the
    // driver's windows serves.
    if (!window) window = TestDriver::windowsInOrder().value(0);
    if (!window) return false;
    const double w = window->width();
    // The button's rectangle is worked out from the right edge: in a window 1000 wide it starts at
    // 1000 - 13.2 - 138.6 = 848.2.
    PageMenu::shared().open(
        Library::shared(), *node,
        QRectF(w - 13.200000000000001 - 138.60000000000002, 13.200000000000001, 138.60000000000002, 44));
    return true;
}

bool iconPicker(const QStringList& words)
{
    const std::optional<Node> node = Library::shared().node(words[1]);
    if (!node) return false;
    IconPickerView::open(Library::shared(), node->id, node->icon ? std::optional<QString>(*node->icon) : std::nullopt,
                         QRectF(330, 121.00000000000001, 44, 44));
    return true;
}

// "page-menu-pick": a row of the open menu's top level, chosen as a click
// would; false with no menu open.
bool pickMenuRow(const QStringList& words)
{
    MenuCenter& menus = MenuCenter::shared();
    const std::optional<MenuCenter::Open>& open = menus.current();
    if (!open) return false;
    for (const MenuEntry& entry : open->entries)
        if (entry.kind == MenuEntry::Kind::item && entry.item.id == words[1]) {
            // The entry belongs to the open menu's list; a copy stays valid whatever activating it
            // does to that menu.
            const MenuItem item = entry.item;
            menus.activate(item);
            return true;
        }
    log(QStringLiteral("PageDriver: no menu row ") + words[1]);
    // An unknown row still counts as handled, so the line is not tried any further; only a missing
    // menu gives false.
    return true;
}

} // namespace

void installPageDriver()
{
    // The variable only has to be set; its value is not looked at, and an empty one will do.
    if (pageDriverInstalled || !qEnvironmentVariableIsSet("CORBELIA_DRIVER")) return;
    pageDriverInstalled = true;
    Notifications::shared().observe(testDriverVerbNotification, QCoreApplication::instance(),
                                    [](const QVariant& object) {
                                        // A notification carrying something other than a list of
                                        // words is ignored.
                                        if (object.canConvert<QStringList>()) runPageCommand(object.toStringList());
                                    });
}

void runPageCommand(const QStringList& words)
{
    if (words.isEmpty()) return;
    const QString& command = words[0];
    const qsizetype n = words.size();
    // These three need no text view, so they come before the search for one. The count is tested
    // before the call because the functions read words[1]. One that returns false falls through,
    // matches none of the commands below and ends without a line of its own.
    if (command == u"page-menu" && n >= 2 && pageMenu(words)) return;
    if (command == u"page-icon-picker" && n >= 2 && iconPicker(words)) return;
    if (command == u"page-menu-pick" && n >= 2 && pickMenuRow(words)) return;
    if (!command.startsWith(u"page-")) return;
    PageTextView* view = pageDriverTextView();
    if (!view) return;
    using namespace PageDriverCommands;
    // The counts here are the precondition of the functions, which index their words unchecked. A
    // new command needs its minimum stated in its branch; a line with too few words does nothing.
    if (command == u"page-setting" && n >= 2)
        setting(*view, words);
    else if (command == u"page-probe")
        probe(*view);
    else if (command == u"page-dump")
        dump(*view);
    else if (command == u"page-cell" && n >= 3)
        cell(*view, words);
    else if (command == u"page-wheel")
        wheel(*view);
    else if (command == u"page-hover" && n >= 3)
        hover(*view, words);
    else if (command == u"page-pointer" && n >= 3)
        pointer(*view, words);
    else if (command == u"page-select" && n >= 2)
        select(*view, words);
    else if (command == u"page-watch" && n >= 2)
        watch(*view, words);
    else if (command == u"page-gutter" && n >= 3)
        gutter(*view, words);
    else if (command == u"page-views")
        views(*view);
    else if (command == u"page-drop" && n >= 2)
        drop(*view, words);
}

QList<std::pair<PageTextView*, bool>> openPageViews(const QString& pageID)
{
    QList<std::pair<PageTextView*, bool>> views;
    // Editors of another kind, and coordinators that have no text view at the moment, are left
    // out, so the list can be shorter than the number of editors.
    for (OpenPages::Editor* editor : OpenPages::shared().editors(pageID))
        if (auto* coordinator = dynamic_cast<PageEditorView::Coordinator*>(editor))
            if (PageTextView* view = coordinator->textView()) views.append({view, editor->savePending()});
    return views;
}

PageTextView* pageDriverTextView()
{
    // The page shown full-window, when one is: its first live view or none.
    CanvasModel* canvas = TestDriver::canvas ? TestDriver::canvas() : nullptr;
    if (canvas && canvas->openPage()) {
        const auto views = openPageViews(canvas->openPage()->id);
        return views.isEmpty() ? nullptr : views.front().first;
    }
    // Hidden views are not filtered out here, so the first one in tree order is taken even if it
    // does not show.
    for (QWidget* window : TestDriver::windowsInOrder())
        if (PageTextView* view = firstPageTextView(window)) return view;
    return nullptr;
}

PageTextView* firstPageTextView(QWidget* root)
{
    return firstView(root, [](const PageTextView&) { return true; });
}

PageTextView* firstPageTextView(QWidget* root, bool notes)
{
    return firstView(root,
                     [notes](const PageTextView& view) { return view.notes == notes && !hiddenOrInHidden(&view); });
}

PageTextView* embeddedEditor(QWidget* root, const QString& pageID)
{
    // A view without a page ID never matches, not even when an empty ID is asked for.
    return firstView(root, [&](const PageTextView& view) {
        return view.inEmbed && view.pageID == pageID && !hiddenOrInHidden(&view);
    });
}

QList<PageTextView*> allPageTextViews(QWidget* root)
{
    if (!root) return {};
    if (auto* view = qobject_cast<PageTextView*>(root)) return {view};
    QList<PageTextView*> views;
    // Each child's views are appended before the next child is visited, which gives the tree
    // order. Children that are no widgets are skipped.
    for (QObject* child : root->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) views << allPageTextViews(widget);
    return views;
}

} // namespace corbelia
