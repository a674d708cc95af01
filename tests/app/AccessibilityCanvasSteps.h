// The window's accessibility suite, its first layer: the canvas, the
// folders and items shown on it, the screens opened from it, and the keys
// pressed on the window, as the suite's tests reach them.

#pragma once

#include "AppTestSupport.h"
#include "support/SourcePlaces.h"

#include "canvas/model/CanvasModel.h"
#include "canvas/view/CanvasScreen.h"
#include "chrome/CrumbTitle.h"
#include "library/Library.h"
#include "pages/editor/PageTextView.h"
#include "pages/screen/PageScreen.h"
#include "panes/Panes.h"
#include "trash/TrashScreen.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/screen/ViewerScreen.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {

using namespace std::chrono_literals;

class AccessibleCanvasSteps : public test::WindowSuite {
protected:
    static CanvasModel& canvas() { return root->model(); }
    static CanvasScreen* screen() { return root->findChild<CanvasScreen*>(); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(root->windowHandle(), key, modifiers);
        QCoreApplication::processEvents();
    }
    // A key held down: its press, `repeats` auto-repeats as the window
    // system sends them, each handled before the next, and its release.
    static void hold(Qt::Key key, Qt::KeyboardModifiers modifiers, int repeats)
    {
        const QString text = key == Qt::Key_Backspace ? QStringLiteral("\b") : QString();
        QTest::simulateEvent(root->windowHandle(), true, key, modifiers, text, false);
        QCoreApplication::processEvents();
        for (int i = 0; i < repeats; ++i) {
            QTest::simulateEvent(root->windowHandle(), true, key, modifiers, text, true);
            QCoreApplication::processEvents();
        }
        QTest::simulateEvent(root->windowHandle(), false, key, modifiers, text, false);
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
    static QString idTitled(const QString& title)
    {
        for (const Node& node : Library::shared().nodes())
            if (node.title == title && !node.deletedAt) return node.id;
        return {};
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
    // What the shown title crumbs say they rename.
    static QStringList crumbHints()
    {
        QStringList hints;
        for (CrumbTitle* crumb : root->findChildren<CrumbTitle*>())
            if (crumb->isVisible())
                if (auto* button = crumb->findChild<QAbstractButton*>()) hints << button->accessibleDescription();
        return hints;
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
    // The shown page's text, once it shows with the keyboard in it.
    static PageTextView* focusedPageText()
    {
        auto* page = shownChild<PageScreen>();
        auto* text = page ? page->findChild<PageTextView*>() : nullptr;
        return text && text->isVisible() && text->hasFocus() ? text : nullptr;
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

} // namespace corbelia::test
