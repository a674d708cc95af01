#pragma once

#include "PageEditorSupport.h"

#include "library/Library.h"
#include "pages/editor/PageEditorCoordinator.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace corbelia::test {

// A page text view with its coordinator, so typed keys run the typing rules
// as they do in the application.
struct TypedPage {
    EditorFixture page;
    MemoryStore* store = new MemoryStore;
    std::unique_ptr<PageEditorView::Coordinator> coordinator;

    // Each page gets an id of its own unless told one: views of one id are
    // views of one page, which the open pages keep in step.
    explicit TypedPage(const QString& json = PageDocument::emptyDocumentJSON(), bool notes = false,
                       QString id = QString())
        : page(PageDocument::emptyDocumentJSON()) {
        static int made = 0;
        if (id.isEmpty()) id = QStringLiteral("typed-") + QString::number(++made);
        store->docs.insert(id, json);
        store->stamps.insert(id, 1);
        page.view->notes = notes;
        page.view->resize(640, 480);
        coordinator = std::make_unique<PageEditorView::Coordinator>(
            id, std::unique_ptr<PageEditorView::Coordinator::Store>(store));
        coordinator->attach(page.view.get());
        page.view->show();
        page.view->activateWindow();
        page.view->setFocus();
        QApplication::processEvents();
    }
    PageTextView* view() const { return page.view.get(); }
    void type(const QString& text) {
        QTest::keyClicks(view(), text);
        QApplication::processEvents();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view(), key, modifiers);
        QApplication::processEvents();
    }
    QString text(int n) const { return page.paragraph(n).text(); }
    Block kind(int n) const { return page.kind(n); }
    qint64 depth(int n) const { return view()->depth(page.paragraph(n).position()); }
    int caret() const { return view()->textCursor().position(); }
};

// A page in a window, over a library holding the given items; the page is
// the item "typed".
struct WindowedPage : TypedPage {
    QWidget window;
    WindowedPage(const QString& json, const QHash<QString, Node>& nodes)
        : TypedPage(json, false, QStringLiteral("typed")) {
        Library::shared().setNodes(nodes);
        Library::shared().rebuildChildren();
        view()->library = &Library::shared();
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view()->setParent(&window);
        layout->addWidget(view());
        window.resize(760, 520);
        window.show();
        view()->setFocus();
        QApplication::processEvents();
    }
    ~WindowedPage() {
        view()->setParent(nullptr);
        Library::shared().setNodes({});
        Library::shared().rebuildChildren();
    }
};

} // namespace corbelia::test
