/*
 * Lists the children of one folder, a page at a time, and lets them be opened, renamed, moved,
 * trashed and created by mouse, menu or keyboard. The state is the page, the picked, the hovered
 * and the renamed item; rebuild reads it together with slice() and replaces the whole set of rows,
 * so handlers change the state first and rebuild afterwards. The library's signals are gathered
 * into one queued rebuild. Keys come through an event monitor that is made when the list is shown
 * and removed when it is hidden, and handleKey decides whether they are meant for this list.
 */
#include "panes/PaneFolderList.h"

#include "canvas/model/CanvasModel.h"
#include "chrome/CanvasSurfaces.h"
#include "interface/EventMonitor.h"
#include "interface/Fonts.h"
#include "interface/KeyCodes.h"
#include "interface/MenuCenter.h"
#include "interface/Symbols.h"
#include "interface/Theme.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "pages/document/LinkDialog.h"
#include "panes/ItemDetails.h"
#include "panes/MoveDialog.h"
#include "panes/PaneRow.h"
#include "panes/PaneServices.h"
#include "panes/Panes.h"
#include "palette/Palette.h"
#include "viewers/documents/ToolButtons.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace corbelia {

namespace {

QColor ink() { return colorFromHex(0x1C1C1E); }
QColor ink3() { return colorFromHex(0x6E6E73); }

// Gives the item a fresh ID; a caller that needs a lasting one overwrites it, as rowMenu does for
// the copy entry.
MenuItem menuItem(const QString& title, const QString& icon, std::function<void()> action,
                  std::optional<QString> hint = std::nullopt)
{
    MenuItem item;
    item.id = freshMenuID();
    item.title = title;
    item.icon = icon;
    item.hint = std::move(hint);
    item.action = std::move(action);
    return item;
}

// A line of text wrapped within a width, for a layout that centres it: the
// layout gives a centred item the width of its size hint, but measures its
// height at the whole column's width, so a plain label's guessed hint and
// the height for a wider line cut off its last line.
class WrappedLine : public QLabel {
public:
    // Takes the label over: its font, palette and text are copied and it is then deleted, so it
    // must come from new and must not be used by the caller afterwards.
    WrappedLine(QLabel* label, int widest)
        : m_widest(widest)
    {
        setFont(label->font());
        setPalette(label->palette());
        setText(label->text());
        setAlignment(Qt::AlignHCenter);
        setWordWrap(true);
        delete label;
    }
    QSize sizeHint() const override { return {m_widest, heightForWidth(m_widest)}; }
    // Asked for the height at 500 with a widest of 264, it measures at 264, the width the line
    // really gets, and so counts the lines that will be drawn.
    int heightForWidth(int width) const override { return QLabel::heightForWidth(std::min(width, m_widest)); }

private:
    int m_widest;
};

// The empty state: a tile with the folder symbol and two lines.
class EmptyState : public QWidget {
public:
    EmptyState(bool topLevel, QWidget* parent)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(26, 62, 26, 62);
        column->setSpacing(0);
        column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        auto* tile = new QWidget(this);
        tile->setFixedSize(53, 53);
        column->addWidget(tile, 0, Qt::AlignHCenter);
        // The tile widget draws nothing itself: it reserves the 53 by 53 place in the column, and
        // paintEvent reads its geometry to draw there.
        m_tile = tile;
        column->addSpacing(13);
        QLabel* title = paneText(topLevel ? QStringLiteral("Nothing here yet") : QStringLiteral("Nothing in this folder yet"),
                              15.4, 500, ink(), this);
        title->setAlignment(Qt::AlignHCenter);
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addSpacing(4);
        auto* line =
            new WrappedLine(paneText(QStringLiteral("Pages, folders and files added here show up in this list."), 13.2,
                                     400, ink3(), nullptr),
                            264);
        line->setParent(this);
        column->addWidget(line, 0, Qt::AlignHCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(m_tile->geometry());
        p.setPen(Qt::NoPen);
        p.setBrush(colorFromHex(0xF2F2F7));
        p.drawRoundedRect(tile, 15.4, 15.4);
        Symbols::draw(p, tile, QStringLiteral("folder"), ink3(), 22);
    }

private:
    QWidget* m_tile;
};

} // namespace

// Without a folder ID the list shows the library's top level. The count line, the scroll area and
// the pager are built once here; rebuild only updates them and swaps the widget that holds the
// rows.
PaneFolderList::PaneFolderList(Library& library, QString paneID, std::optional<QString> folderID, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_paneID(std::move(paneID))
    , m_folderID(std::move(folderID))
{
    setObjectName(QStringLiteral("PaneFolderList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_count = paneText(QString(), 13.2, 400, ink3(), this);
    m_count->setObjectName(QStringLiteral("PaneListCount"));
    m_count->setFixedHeight(31);
    m_count->setContentsMargins(18, 0, 18, 4);
    column->addWidget(m_count);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // PaneListRows is the object name that rebuild gives to each new container of rows; the two
    // have to stay the same for the style to reach it.
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#PaneListRows "
                                           "{ background: transparent; }"));
    column->addWidget(m_scroll, 1);

    m_pager = new QWidget(this);
    m_pager->setObjectName(QStringLiteral("PaneListPager"));
    auto* pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(13, 9, 13, 9);
    pager->setSpacing(9);
    pager->addStretch();
    m_pageLabel = paneText(QString(), 13.2, 400, ink3(), m_pager);
    pager->addWidget(m_pageLabel);
    const auto button = [this](const QString& title, std::function<void()> action) {
        return new ToolButton(title, std::nullopt, false, false, std::move(action), m_pager);
    };
    // Both buttons start from the page in slice(), not from m_page, which can lie past the last
    // page after items have gone.
    m_previous = button(QStringLiteral("Previous"), [this] {
        const Slice now = slice();
        if (now.page >= 1) setPage(now.page - 1);
    });
    m_next = button(QStringLiteral("Next"), [this] {
        const Slice now = slice();
        if (now.more) setPage(now.page + 1);
    });
    pager->addWidget(m_previous);
    pager->addWidget(m_next);
    column->addWidget(m_pager);

    // The list follows every change of the library's items, a pass at a time.
    const auto soon = [this] {
        // One change may raise several of the three signals below; the flag folds them into a
        // single rebuild in the next turn of the event loop. It is cleared before the rebuild
        // runs, so a change raised during it can queue another.
        if (m_rebuildQueued) return;
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    };
    connect(&m_library, &Library::revisionChanged, this, soon);
    connect(&m_library, &Library::nodesChanged, this, soon);
    connect(&m_library, &Library::childrenChanged, this, soon);
    // The first rows are made at once, without waiting for a signal.
    rebuild();
}

PaneFolderList::~PaneFolderList()
{
    // A list destroyed while it is shown still has its monitor; after a hide the pointer is
    // already null.
    if (m_keys) m_keys->remove();
}

PaneFolderList::Slice PaneFolderList::slice() const
{
    const QList<Node> children = m_library.children(m_folderID);
    const int count = static_cast<int>(children.size());
    Slice s;
    // Taking a page size of 10 as an example, 21 items give a last page of (21 - 1) / 10 = 2, so
    // an m_page of 5 is read as 2. With 20 items the last page is 1, not an empty page 2, and an
    // empty folder gives 0. m_page itself is left as it is.
    s.page = std::min(m_page, std::max(0, (count - 1) / pageSize));
    s.items = children.mid(static_cast<qsizetype>(s.page) * pageSize, pageSize);
    // In the same example page 1 ends at 20 < 21, so there is more; page 2 would end at 30 and is
    // the last.
    s.more = (s.page + 1) * pageSize < count;
    return s;
}

QString PaneFolderList::countText(const Slice& slice)
{
    // The number is that of the page, not of the folder: 10 items with more behind them read "10+
    // items", and a last page with one item reads "1 item".
    if (slice.items.isEmpty() && !slice.more) return QStringLiteral("Empty");
    const qsizetype n = slice.items.size();
    return QString::number(n) + (slice.more ? QStringLiteral("+") : QString()) + u' ' +
           (n == 1 && !slice.more ? QStringLiteral("item") : QStringLiteral("items"));
}

void PaneFolderList::setPage(int page)
{
    m_page = page;
    // The pick belongs to the page being left, and handleKey looks for it among the shown items
    // only.
    m_picked.reset();
    // rebuild puts the old scroll value back, so the reset to the top has to come after it.
    rebuild();
    // Another page starts at its top.
    m_scroll->verticalScrollBar()->setValue(0);
}

void PaneFolderList::setHovered(const std::optional<QString>& id)
{
    if (m_hovered == id) return;
    m_hovered = id;
    // The rows are updated in place instead of being rebuilt: the call comes from a row's own
    // hover callback, and replacing the rows on each pointer movement would be costly.
    for (PaneRow* row : rows()) row->setHovered(m_hovered == row->node().id);
}

void PaneFolderList::setPicked(const std::optional<QString>& id)
{
    if (m_picked == id) return;
    m_picked = id;
    rebuild();
    if (!m_picked) return;
    // The rows are asked for after the rebuild, which has replaced the earlier ones. It has also
    // put the scroll value back, so the list moves only as far as the picked row needs.
    for (PaneRow* row : rows())
        if (row->node().id == *m_picked) m_scroll->ensureWidgetVisible(row, 0, 0);
}

QList<PaneRow*> PaneFolderList::rows() const
{
    // Looks in the current container only, so old rows that wait for their deletion are left out.
    // Empty before the first rebuild.
    return m_scroll->widget() ? m_scroll->widget()->findChildren<PaneRow*>() : QList<PaneRow*>();
}

void PaneFolderList::rebuild()
{
    const Slice s = slice();
    m_count->setText(countText(s));
    // Read while the old rows are still in place, since swapping the widget can move the scroll
    // bar.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("PaneListRows"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(1);
    if (s.items.isEmpty()) {
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new EmptyState(!m_folderID, content));
    } else {
        column->setContentsMargins(9, 0, 9, 106);
        for (const Node& node : s.items) {
            // The callbacks below run long after this loop, so they capture copies of the ID and
            // the node and not references into the slice.
            const QString id = node.id;
            PaneRow::Options options;
            options.node = node;
            options.picked = m_picked == id;
            options.renaming = m_renaming == id;
            // Leaving a row clears the hover only if that row still has it. When the pointer goes
            // from one row to the next and the new row reports first, the late report of the old
            // one must not wipe it out.
            options.hover = [this, id](bool on) {
                if (on)
                    setHovered(id);
                else if (m_hovered == id)
                    setHovered(std::nullopt);
            };
            // The callback comes from the row being edited, which the rebuild would replace, so
            // the rebuild waits for the event loop. m_renaming is cleared at once, which lets
            // handleKey take keys again.
            options.renamed = [this] {
                m_renaming.reset();
                QTimer::singleShot(0, this, [this] { rebuild(); });
            };
            options.open = [this, node](bool beside) { open(node, beside); };
            auto* row = new PaneRow(m_library, std::move(options), content);
            row->setHovered(m_hovered == id);
            column->addWidget(row);
        }
    }
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch();
    // The old rows go later: a click on one of them may be running.
    if (QWidget* old = m_scroll->takeWidget()) old->deleteLater();
    m_scroll->setWidget(content);
    // The scroll bar limits the value to its range, so a list that became shorter ends at its
    // bottom.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    // Hidden when everything fits on one page, that is on page 0 with nothing after it.
    m_pager->setVisible(s.page > 0 || s.more);
    m_pageLabel->setText(QStringLiteral("Page %1").arg(s.page + 1));
    // Drawn at 0.4 while there is no page that way.
    m_previous->setEnabled(s.page > 0);
    m_next->setEnabled(s.more);
}

void PaneFolderList::open(const Node& node, bool beside)
{
    if (beside)
        Panes::shared().open(node.id, node.kind, std::nullopt);
    else
        Panes::shared().show(m_paneID, node);
}

bool PaneFolderList::opensInBrowser(const QString& address)
{
    // Strict parsing rejects a malformed address where the tolerant mode would try to repair it. A
    // mailto address fails for want of a host, and an ftp address by its scheme.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

std::vector<MenuEntry> PaneFolderList::listMenu()
{
    // The hovered row decides which menu opens. If its item has gone from the library meanwhile,
    // the menu for new items is given instead.
    if (m_hovered)
        if (const std::optional<Node> node = m_library.node(*m_hovered)) return rowMenu(*node, false);
    QPointer<PaneFolderList> self(this);
    return {MenuEntry::makeItem(menuItem(QStringLiteral("New page"), QStringLiteral("doc.badge.plus"),
                                         [self] {
                                             if (self) self->create(NodeKind::page);
                                         })),
            MenuEntry::makeItem(menuItem(QStringLiteral("New folder"), QStringLiteral("folder.badge.plus"), [self] {
                if (self) self->create(NodeKind::folder);
            }))};
}

// copied changes only the title and the symbol of the copy entry; copyLink builds the menu a
// second time with it set.
std::vector<MenuEntry> PaneFolderList::rowMenu(const Node& node, bool copied)
{
    const PaneServices& services = PaneServices::shared();
    // The hint is left out when no shortcut hook is installed.
    const auto shortcut = [&](const QString& command) -> std::optional<QString> {
        if (!services.shortcutLabel) return std::nullopt;
        return services.shortcutLabel(command);
    };
    // Entries that need the list go through this guarded pointer, as the list may be gone by the
    // time one is chosen. The opening entries capture the pane's ID or the node by value and do
    // not need the list at all.
    QPointer<PaneFolderList> self(this);
    const QString paneID = m_paneID;
    std::vector<MenuEntry> entries;
    entries.push_back(MenuEntry::makeItem(menuItem(
        QStringLiteral("Open"), kindSymbol(node.kind), [paneID, node] { Panes::shared().show(paneID, node); },
        QStringLiteral("↩"))));
    entries.push_back(MenuEntry::makeItem(menuItem(
        QStringLiteral("Open beside"), QStringLiteral("sidebar.right"),
        [node] { Panes::shared().open(node.id, node.kind, std::nullopt); }, shortcut(QStringLiteral("openBeside")))));
    entries.push_back(MenuEntry::makeItem(menuItem(QStringLiteral("Open in main view"), QStringLiteral("arrow.up.right"),
                                                   [node] {
                                                       if (const auto& open = Palette::shared().onOpen) open(node);
                                                   })));
    if (node.kind == NodeKind::link) {
        // The address from linkURL comes first and the node's own url second; with neither, the
        // browser entry is left out.
        const QString address = linkURL(m_library, node.id).value_or(node.url.value_or(QString()));
        if (opensInBrowser(address))
            entries.push_back(MenuEntry::makeItem(menuItem(QStringLiteral("Open in browser"),
                                                           QStringLiteral("arrow.up.right.square"),
                                                           [address] { QDesktopServices::openUrl(QUrl(address)); })));
    }
    entries.push_back(MenuEntry::separator(freshMenuID()));
    const QString id = node.id;
    entries.push_back(MenuEntry::makeItem(menuItem(
        QStringLiteral("Rename"), QStringLiteral("pencil.and.scribble"),
        [self, id] {
            if (!self) return;
            // The rebuild makes the row an editor. Until its renamed callback clears this ID,
            // handleKey stands aside, so keys typed into the name do not act on the list.
            self->m_renaming = id;
            self->rebuild();
        },
        shortcut(QStringLiteral("rename")))));
    const std::optional<QString> parent = node.parentID;
    entries.push_back(MenuEntry::makeItem(
        menuItem(QStringLiteral("Move…"), QStringLiteral("folder"), [lib = QPointer<Library>(&m_library), id, parent] {
            if (lib) MoveDialog::shared().open(*lib, {id}, parent);
        })));
    MenuItem copy = menuItem(copied ? QStringLiteral("Copied link") : QStringLiteral("Copy link"),
                             copied ? QStringLiteral("checkmark") : QStringLiteral("link"), [self, node] {
                                 if (self) self->copyLink(node);
                             });
    // The fixed ID replaces the fresh one, so the entry keeps its identity when copyLink refreshes
    // the menu. keepsOpen leaves the menu up, where the new title confirms the copy.
    copy.id = QStringLiteral("copy-link");
    copy.keepsOpen = true;
    entries.push_back(MenuEntry::makeItem(copy));
    entries.push_back(MenuEntry::separator(freshMenuID()));
    MenuItem trashItem = menuItem(
        QStringLiteral("Move to Trash"), QStringLiteral("trash"),
        [self, id] {
            if (self) self->trash(id);
        },
        QStringLiteral("⌫"));
    trashItem.danger = true;
    entries.push_back(MenuEntry::makeItem(trashItem));
    return entries;
}

void PaneFolderList::copyLink(const Node& node)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QStringLiteral("corbelia://item/") + node.id);
    // The menu ID has to be the one contextMenuEvent opened, or the refresh would not be for the
    // open menu.
    MenuCenter::shared().refresh(QStringLiteral("pane-list:") + m_paneID, rowMenu(node, true));
}

void PaneFolderList::create(NodeKind kind)
{
    Library& library = m_library;
    // All children count here, not only the page shown, so the position is free of items on other
    // pages too.
    const QList<Node> children = library.children(m_folderID);
    QPointF at(0, 0);
    if (!children.isEmpty()) {
        const Node* lowest = &children.front();
        double left = children.front().x;
        for (const Node& child : children) {
            if (child.y > lowest->y) lowest = &child;
            left = std::min(left, child.x);
        }
        // The new item goes below the lowest child, at the left edge of them all: children at (40,
        // 100) and (10, 300) give (10, 550). In an empty folder it goes to the origin.
        at = QPointF(left, lowest->y + 250);
    }
    const std::optional<Node> made = library.newNode(kind, std::nullopt, m_folderID, at, std::nullopt, true);
    if (!made) return;
    const auto& canvas = PaneServices::shared().canvas;
    // The item was made through the library, so a canvas, where there is one, is told to take it
    // in.
    if (CanvasModel* model = canvas ? canvas() : nullptr) model->refreshCards();
    // A new page is shown in this pane at once, while a new folder leaves the pane on this list.
    if (made->kind == NodeKind::page) Panes::shared().show(m_paneID, *made);
}

void PaneFolderList::trash(const QString& id)
{
    // The canvas, when there is one, trashes with its own toast and undo.
    const auto& canvas = PaneServices::shared().canvas;
    if (CanvasModel* model = canvas ? canvas() : nullptr) {
        model->moveToTrash({id});
        return;
    }
    Library& library = m_library;
    const Node* node = library.nodePtr(id);
    // The title is copied before the move, since the toast needs it afterwards and the node
    // pointer should not be used past a change of the library.
    const QString title = node && !node->title.isEmpty() ? node->title : QStringLiteral("Corbelia");
    library.moveToTrash({id}, true);
    // The toast can outlast this list, so Undo captures the library by a guarded pointer and the
    // item's ID, and nothing of the list.
    Toasts::shared().show(QStringLiteral("“") + title + QStringLiteral("” moved to Trash"), std::nullopt,
                          QStringLiteral("trash"),
                          Toasts::Action{QStringLiteral("Undo"), [lib = QPointer<Library>(&library), id] {
                                             if (lib) lib->putBack({id}, true);
                                         }});
}

bool PaneFolderList::handleKey(const QKeyEvent* event)
{
    // The monitor is not tied to this widget, so the checks from here on establish that the key is
    // meant for it: an active window, this pane focused, visible and still showing a folder, and
    // no rename under way. False leaves the key to others.
    QWidget* window = this->window();
    if (!window || !window->isActiveWindow()) return false;
    const PaneServices& services = PaneServices::shared();
    if (services.isMainWindowEvent && !services.isMainWindowEvent(event)) return false;
    Panes& panes = Panes::shared();
    if (panes.focusID() != m_paneID || m_renaming) return false;
    const Panes::Pane* pane = panes.pane(m_paneID);
    if (!pane || pane->kind != NodeKind::folder) return false;
    if (!panes.visible(panes.layoutWidth()).contains(m_paneID) || panes.isKeyResizing()) return false;
    QWidget* focused = QApplication::focusWidget();
    // In a text field the arrows, Backspace and Return belong to the text, even while this pane is
    // the focused one.
    if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused))
        return false;
    // An open menu, palette, sheet or dialog has the keys first; without this check Return or
    // Backspace would act on the list behind it.
    if (MenuCenter::shared().current() || Palette::shared().isOpen() || askProvider(&CanvasCoworker::isOpen) ||
        (services.sheetShown && services.sheetShown()) || MoveDialog::shared().isOpen() || LinkDialog::shared().isOpen())
        return false;

    // The mask drops the keypad flag, which Qt sets for the keypad's Enter and on some platforms
    // for the arrows; they would otherwise fail the tests for no modifier.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const QList<Node> items = slice().items;
    // Stays empty when nothing is picked or the picked item is not on this page; the commands
    // below then return false.
    std::optional<qsizetype> i;
    for (qsizetype k = 0; k < items.size(); ++k)
        if (m_picked == items[k].id) i = k;
    const int key = event->key();
    const auto command = [&](const char* name) {
        return services.shortcutMatches && services.shortcutMatches(QString::fromLatin1(name), event);
    };
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && mods == Qt::NoModifier) {
        // The arrows count as handled in an empty list too.
        if (items.isEmpty()) return true;
        const qsizetype last = items.size() - 1;
        // With three items and no pick, Down goes to 0 and Up to 2. From there the pick moves by
        // one and stops at the ends: Down on 2 stays on 2, Up on 0 stays on 0.
        qsizetype next = 0;
        if (key == Qt::Key_Down)
            next = i ? std::min(*i + 1, last) : 0;
        else
            next = i ? std::max<qsizetype>(*i - 1, 0) : last;
        setPicked(items[next].id);
        return true;
    }
    // The two commands are tested before Delete, Return and Escape, so a shortcut that uses one of
    // those keys wins over its fixed meaning.
    if (command("openBeside")) {
        if (!i) return false;
        const Node node = items[*i];
        setPicked(std::nullopt);
        panes.open(node.id, node.kind, std::nullopt);
        return true;
    }
    if (command("rename")) {
        if (!i) return false;
        m_renaming = items[*i].id;
        rebuild();
        return true;
    }
    // On macOS Qt reports Command as the Control modifier, so Command with Backspace arrives here
    // as well.
    if ((key == Qt::Key_Delete && mods == Qt::NoModifier) ||
        (key == Qt::Key_Backspace && (mods == Qt::NoModifier || mods == Qt::ControlModifier))) {
        if (!i) return false;
        const QString id = items[*i].id;
        const qsizetype last = items.size() - 1;
        // The pick moves to a neighbour while the item is still in the list: of four items,
        // trashing 1 picks 2 and trashing 3 picks 2, and a single item leaves no pick. It is set
        // directly, since setPicked would rebuild the rows before the item has gone.
        if (items.size() == 1)
            m_picked.reset();
        else
            m_picked = items[*i == last ? *i - 1 : *i + 1].id;
        trash(id);
        rebuild();
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        if (!i) return false;
        const Node node = items[*i];
        // Cleared directly and without a rebuild, since the pane is about to show the opened item.
        m_picked.reset();
        panes.show(m_paneID, node);
        return true;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        // With nothing picked Escape is passed on, so it can still serve others.
        if (!m_picked) return false;
        setPicked(std::nullopt);
        return true;
    }
    return false;
}

void PaneFolderList::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu belongs to the list area, not to the count line or the pager.
    if (!m_scroll->geometry().contains(event->pos())) {
        // An ignored context menu event goes on to the parent widget.
        event->ignore();
        return;
    }
    // Menus are placed in window coordinates; the rectangle of one pixel stands for the pointer.
    const QPoint at = mapTo(window(), event->pos());
    MenuCenter::shared().open(QStringLiteral("pane-list:") + m_paneID, QRectF(at, QSizeF(1, 1)), MenuPlacement::at, 220,
                              listMenu());
}

void PaneFolderList::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Draws the line that parts the pager from the rows. The pager is a plain child that fills no
    // background, so a line painted by this widget shows through at its top edge.
    if (m_pager->isVisible())
        p.fillRect(QRectF(0, m_pager->y(), width(), 1), QColor::fromRgbF(0, 0, 0, 0.07f));
}

void PaneFolderList::showEvent(QShowEvent*)
{
    // A widget can get another show event without a hide that reached hideEvent; a second monitor
    // would handle each key twice.
    if (m_keys) return;
    QPointer<PaneFolderList> self(this);
    m_keys = new EventMonitor({QEvent::KeyPress}, [self](QEvent* event) {
        return self && self->handleKey(static_cast<QKeyEvent*>(event));
    });
}

void PaneFolderList::hideEvent(QHideEvent*)
{
    if (m_keys) m_keys->remove();
    // Cleared so that the next show makes a new monitor and the destructor does not remove this
    // one again.
    m_keys = nullptr;
}

} // namespace corbelia
