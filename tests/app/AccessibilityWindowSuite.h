// The window's accessibility suite, shared by its files: what the window
// gives assistive technologies, heard as a screen reader hears it through
// Qt's accessibility layer, with every event the window raises taken by a
// handler in place of the platform's bridge.

#pragma once


#include "AppTestSupport.h"
#include "support/SourcePlaces.h"

#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "chrome/CrumbTitle.h"
#include "app/KeyRouting.h"
#include "app/VeilBlur.h"
#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/memory/CoworkerMention.h"
#include "coworker/memory/CoworkerMentionList.h"
#include "coworker/memory/MemoryPanel.h"
#include "coworker/panel/ConversationLists.h"
#include "coworker/panel/CoworkerPanel.h"
#include "coworker/panel/TurnView.h"
#include "coworker/runner/CoworkerRunner.h"
#include "library/Library.h"
#include "palette/Palette.h"
#include "panes/PaneCard.h"
#include "panes/Panes.h"
#include "palette/PaletteList.h"
#include "palette/PalettePreview.h"
#include "palette/PaletteResults.h"
#include "palette/PaletteSheet.h"
#include "pages/editor/PageTextView.h"
#include "pages/screen/PageScreen.h"
#include "pages/screen/PageTitleField.h"
#include "platform/UndoManager.h"
#include "library/VouchedPlaces.h"
#include "interface/FindBar.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "interface/ZoomControl.h"
#include "trash/TrashScreen.h"
#include "viewers/Viewer.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/screen/ViewerScreen.h"

#include "support/HeardByReaders.h"
#include "support/NamedChild.h"

#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace corbelia::test {

using namespace std::chrono_literals;

// One event as the reader heard it, read when it was raised (its element
// may be gone by the time the test looks).
struct Heard {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QStringList actions;
    bool focused = false;
    // Where the element stood, on the screen, and what it stood for (to
    // tell which it was, never to reach).
    QRect rect;
    const QObject* object = nullptr;
    QString kind;
};

// Takes every accessibility event of the application while it lives.
class Listener {
public:
    Listener()
    {
        // As a screen reader does: it asks the platform for the tree.
        if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
            platform->setActive(true);
        QAccessible::setActive(true);
        heard().clear();
        m_before = QAccessible::installUpdateHandler(&Listener::take);
    }
    ~Listener() { QAccessible::installUpdateHandler(m_before); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    static QList<Heard>& heard()
    {
        static QList<Heard> all;
        return all;
    }
    static QList<Heard> of(QAccessible::Event type)
    {
        QList<Heard> found;
        for (const Heard& one : heard())
            if (one.type == type) found.append(one);
        return found;
    }

private:
    static void take(QAccessibleEvent* event)
    {
        QAccessibleInterface* element = event->accessibleInterface();
        if (!element || !element->isValid()) return;
        Heard one;
        one.type = event->type();
        one.role = element->role();
        one.name = element->text(QAccessible::Name);
        one.description = element->text(QAccessible::Description);
        if (QAccessibleActionInterface* actions = element->actionInterface()) one.actions = actions->actionNames();
        one.focused = element->state().focused;
        one.rect = element->rect();
        one.object = element->object();
        if (one.object) one.kind = QString::fromLatin1(one.object->metaObject()->className());
        heard().append(one);
    }

    QAccessible::UpdateHandler m_before = nullptr;
};

class AccessibilityWindowTest : public test::WindowSuite {
protected:
    void TearDown() override
    {
        Viewer::shared().close();
        canvas().setOpenPage(std::nullopt);
        canvas().setShowTrash(false);
        canvas().setSelection({});
        canvas().show(std::nullopt);
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
    }

    static CanvasModel& canvas() { return root->model(); }
    static CanvasScreen* screen() { return root->findChild<CanvasScreen*>(); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(root->windowHandle(), key, modifiers);
        QCoreApplication::processEvents();
    }

    // A new folder shown on the canvas, with the given items in a row.
    Node showFolderOf(const QString& title, const QList<std::pair<NodeKind, QString>>& items)
    {
        Library& library = Library::shared();
        std::optional<Node> folder = library.newNode(NodeKind::folder, title, std::nullopt, {9000, 9000});
        EXPECT_TRUE(folder);
        double x = 0;
        for (const auto& [kind, name] : items) {
            EXPECT_TRUE(library.newNode(kind, name, folder->id, {x, 0}));
            x += 400;
        }
        library.undo().closeEventGroup();
        canvas().show(folder->id);
        EXPECT_TRUE(test::waitUntil(
            [&] { return canvas().folderID() == folder->id && screen()->drawnSlots().size() == items.size(); }));
        return *folder;
    }
    // A page's stored document of one paragraph.
    static QString wordsDoc(const QString& words)
    {
        return QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"%1"}]}]})")
            .arg(words);
    }
    // The card of the shown folder with that title.
    static QString shownTitled(const QString& title)
    {
        for (const Node& node : Library::shared().nodes())
            if (node.title == title && !node.deletedAt && node.parentID == canvas().folderID()) return node.id;
        return {};
    }
    // The text fixture PDF added to the empty folder shown and opened from
    // its card, with its pages holding the keyboard; none if it did not open.
    static PDFPagesView* openTextPdfIn(const Node& folder)
    {
        const QStringList added = Library::shared().addFiles({test::sourcePath(u"tests/viewers/fixtures/text.pdf")},
                                                             folder.id, true, {}, QPointF(0, 0));
        EXPECT_EQ(added.size(), 1);
        if (added.size() != 1 || !test::waitUntil([] { return screen()->drawnSlots().size() == 1; })) return nullptr;
        canvas().setSelection({added[0]});
        press(Qt::Key_Return);
        PDFPagesView* pages = nullptr;
        const bool opened = test::waitUntil(
            [&] {
                auto* viewer = shownChild<ViewerScreen>();
                pages = viewer ? viewer->findChild<PDFPagesView*>() : nullptr;
                return pages && pages->isVisible() && pages->hasFocus();
            },
            10s);
        return opened ? pages : nullptr;
    }
    // Ctrl+F on a shown PDF, until its find field has the keyboard: a PDF
    // takes it only once its document has loaded.
    static bool openFindBar()
    {
        return test::waitUntil([] {
            if (qobject_cast<QLineEdit*>(QApplication::focusWidget())) return true;
            press(Qt::Key_F, Qt::ControlModifier);
            return false;
        });
    }
    static QString idTitled(const QString& title)
    {
        for (const Node& node : Library::shared().nodes())
            if (node.title == title && !node.deletedAt) return node.id;
        return {};
    }

    // Every element under `element`, depth first, with the widget each
    // belongs to (its own, or the nearest widget up its parents).
    static void walk(QAccessibleInterface* element, const std::function<void(QAccessibleInterface*, QWidget*)>& visit,
                     QWidget* owner = nullptr, int depth = 0)
    {
        if (!element || depth > 60) return;
        if (element->object() && element->object()->isWidgetType()) owner = static_cast<QWidget*>(element->object());
        visit(element, owner);
        for (int i = 0; i < element->childCount(); ++i) walk(element->child(i), visit, owner, depth + 1);
    }
    // What the shown title crumbs say they rename.
    static QStringList crumbHints()
    {
        QStringList hints;
        for (CrumbTitle* crumb : root->findChildren<CrumbTitle*>())
            if (crumb->isVisible())
                if (auto* button = crumb->findChild<QAbstractButton*>()) hints << button->accessibleDescription();
        return hints;
    }
    // What a reader says a widget is called.
    static QString spokenName(QWidget* widget)
    {
        QAccessibleInterface* element = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
        return element ? element->text(QAccessible::Name).trimmed() : QString();
    }
    // Opens the coworker from the canvas: its layer, once the panel holds
    // the keyboard in its ask field, else none.
    static CoworkerLayer* openCoworkerFromTheCanvas()
    {
        screen()->setFocus(Qt::OtherFocusReason);
        if (!test::waitUntil([] { return screen()->hasFocus(); })) return nullptr;
        Coworker::shared().open();
        auto* layer = root->findChild<CoworkerLayer*>();
        if (!layer) return nullptr;
        const bool onField = test::waitUntil([&] {
            return qobject_cast<QTextEdit*>(QApplication::focusWidget()) &&
                   layer->isAncestorOf(QApplication::focusWidget());
        });
        return onField ? layer : nullptr;
    }
    // Asks the coworker in the open panel with the keys, as a person does, and
    // waits for the answer: whether it came.
    static bool askInThePanel(const QByteArray& question)
    {
        for (const char letter : question) QTest::keyClick(root->windowHandle(), letter);
        QTest::keyClick(root->windowHandle(), Qt::Key_Return);
        Coworker& coworker = Coworker::shared();
        return test::waitUntil(
            [&] { return !coworker.running() && !coworker.thread().turns.isEmpty() && coworker.thread().turns.last().done; },
            20s);
    }
    // The panel opened from the canvas onto a conversation of one answered
    // turn: its layer, once the panel holds the keyboard, else none.
    static CoworkerLayer* openOnAnsweredTurn(const QString& id, const QString& question, const QString& answer)
    {
        CoworkerThread thread;
        thread.id = id + QStringLiteral("-thread");
        CoworkerTurn turn;
        turn.id = id + QStringLiteral("-turn");
        turn.question = question;
        turn.answer = answer;
        turn.done = true;
        thread.turns.append(turn);
        Coworker::shared().choose(thread);
        return openCoworkerFromTheCanvas();
    }
    // The window wide enough for two panes beside the main view, until the
    // guard goes, which closes the panes too.
    static auto wideForPanes()
    {
        const QSize size = root->size();
        root->resize(1900, size.height());
        return qScopeGuard([size] {
            Panes::shared().closeAll();
            root->resize(size);
        });
    }
    // The panel opened from the canvas onto a new conversation after one
    // asked there and answered (its id in `asked`): its layer, else none.
    static CoworkerLayer* askedOnceThenNew(QString& asked)
    {
        Coworker& coworker = Coworker::shared();
        coworker.newConversation();
        CoworkerLayer* const layer = openCoworkerFromTheCanvas();
        if (!layer) {
            ADD_FAILURE() << "the panel opens onto its ask field";
            return nullptr;
        }
        if (!askInThePanel("find my pricing notes")) {
            ADD_FAILURE() << "no answer came";
            return nullptr;
        }
        asked = coworker.thread().id;
        coworker.newConversation();
        return layer;
    }
    // Tab from where the keyboard is until it comes back there, at most
    // `most` times: the names of the stops on the way, the first one last.
    // A stop outside `inside` fails the test and ends the round.
    static QStringList tabRound(const QWidget* inside, int most)
    {
        QWidget* const from = QApplication::focusWidget();
        QStringList stops;
        for (int i = 0; i < most; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || !inside->isAncestorOf(now)) {
                ADD_FAILURE() << "Tab left the panel for " << (now ? now->metaObject()->className() : "nothing");
                break;
            }
            stops << spokenName(now);
            if (now == from) break;
        }
        return stops;
    }
    // The buttons the reader heard take the keyboard, by name.
    static QStringList heardFocusedButtons()
    {
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::Button && one.focused) heard << one.name;
        return heard;
    }
    // The list items the reader heard take the focus, by name.
    static QStringList heardFocusedListItems()
    {
        QStringList names;
        for (const Heard& one : Listener::of(QAccessible::Focus))
            if (one.role == QAccessible::ListItem && one.focused) names << one.name;
        return names;
    }
    // The shown one of the window's widgets of a type (one that closed
    // before may still be on its way out).
    template <class T>
    static T* shownChild()
    {
        for (T* widget : root->findChildren<T*>())
            if (widget->isVisible()) return widget;
        return nullptr;
    }
    // The shown page's text, once it shows with the keyboard in it.
    static PageTextView* focusedPageText()
    {
        auto* page = shownChild<PageScreen>();
        auto* text = page ? page->findChild<PageTextView*>() : nullptr;
        return text && text->isVisible() && text->hasFocus() ? text : nullptr;
    }
    // The first control of `region` that Tab stops on.
    static QWidget* firstStopIn(QWidget* region)
    {
        for (QWidget* at = region->nextInFocusChain(); at && at != region; at = at->nextInFocusChain())
            if (region->isAncestorOf(at) && (at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled() &&
                !at->focusProxy())
                return at;
        return nullptr;
    }
    static bool inCanvas(const QWidget* widget)
    {
        return widget && (widget == screen() || screen()->isAncestorOf(widget));
    }
    // The trash on screen: an earlier test's may still be on its way out.
    static TrashScreen* shownTrash()
    {
        for (TrashScreen* trash : root->findChildren<TrashScreen*>())
            if (trash->isVisible()) return trash;
        return nullptr;
    }
    // The shown folder's title crumb, given the keyboard as Tab gives it.
    static QAbstractButton* focusedCrumb()
    {
        QAbstractButton* crumb = nullptr;
        for (CrumbTitle* title : root->findChildren<CrumbTitle*>())
            if (auto* button = title->findChild<QAbstractButton*>(); button && button->isVisible()) crumb = button;
        if (!crumb) return nullptr;
        crumb->setFocus(Qt::TabFocusReason);
        return test::waitUntil([&] { return crumb->hasFocus(); }) ? crumb : nullptr;
    }
    static MenuLayer* menuLayer() { return root->findChild<MenuLayer*>(); }
    // The menu that just opened, laid out and at rest.
    static bool menuAtRest()
    {
        return test::waitUntil([] {
            return MenuCenter::shared().current() && !MenuCenter::shared().panelFrame().isEmpty() && menuLayer() &&
                   !menuLayer()->animating();
        });
    }
    static std::vector<MenuItem> enabledMenuItems()
    {
        std::vector<MenuItem> out;
        for (const MenuEntry& e : MenuCenter::shared().current()->entries)
            if (e.isEnabledItem()) out.push_back(e.item);
        return out;
    }
    static QString rowName(const MenuItem& item)
    {
        return item.detail ? item.title + ", " + *item.detail : item.title;
    }
    // The element of a drawn card, as a reader finds it under the canvas.
    static QAccessibleInterface* cardElement(const QString& name)
    {
        QAccessibleInterface* canvasElement = QAccessible::queryAccessibleInterface(root->findChild<CanvasScreen*>());
        for (int i = 0; canvasElement && i < canvasElement->childCount(); ++i)
            if (QAccessibleInterface* child = canvasElement->child(i);
                child && !child->object() && child->text(QAccessible::Name) == name)
                return child;
        return nullptr;
    }
};

// The names of the alerts heard, in order.
inline QStringList alertsHeard(const test::HeardByReaders& heard)
{
    QStringList names;
    for (const test::HeardByReaders::Event& e : heard.of(QAccessible::Alert)) names << e.name;
    return names;
}

} // namespace corbelia::test

// The suite's files name these as their own.
using corbelia::test::AccessibilityWindowTest;
using corbelia::test::Heard;
using corbelia::test::Listener;
