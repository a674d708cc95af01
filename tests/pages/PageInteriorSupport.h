#pragma once

#include "PageEditorSupport.h"

#include "pages/PageEditorCoordinator.h"

#include <QApplication>
#include <QTest>

namespace corbelia::test {

// A page text view with its coordinator, so typed keys run the typing rules
// as they do in the application.
struct TypedPage {
    EditorFixture page;
    MemoryStore* store = new MemoryStore;
    std::unique_ptr<PageEditorView::Coordinator> coordinator;

    explicit TypedPage(const QString& json = PageDocument::emptyDocumentJSON(), bool notes = false)
        : page(PageDocument::emptyDocumentJSON()) {
        store->docs.insert(QStringLiteral("typed"), json);
        store->stamps.insert(QStringLiteral("typed"), 1);
        page.view->notes = notes;
        page.view->resize(640, 480);
        coordinator = std::make_unique<PageEditorView::Coordinator>(
            QStringLiteral("typed"), std::unique_ptr<PageEditorView::Coordinator::Store>(store));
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

} // namespace corbelia::test
