#pragma once

#include "library/Library.h"
#include "pages/document/PageDocument.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGlyphRun>
#include <QHash>
#include <QScrollArea>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <memory>

#include "PageTestSupport.h"

namespace corbelia::test {

// A page text view holding a page document, with a clock the test moves.
struct EditorFixture {
    std::unique_ptr<PageTextView> view = std::make_unique<PageTextView>();
    double clock = 1000;

    // `library`: the library whose items the page names, from the start.
    explicit EditorFixture(const QString& json = PageDocument::emptyDocumentJSON(), int width = 640,
                           Library* library = nullptr) {
        view->library = library;
        view->resize(width, 480);
        view->setClockForTesting([this] { return clock; });
        view->setPageText(PageDocument::attributedText(json, view->look()));
    }
    QString json() const { return PageDocument::json(view->pageText(), view->items()); }
    QTextDocument* doc() const { return view->document(); }
    QTextBlock paragraph(int n) const { return doc()->findBlockByNumber(n); }
    Block kind(int n) const { return PageStyle::block(paragraph(n)); }
    void caret(int position, int anchor = -1) {
        QTextCursor c = view->textCursor();
        c.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0) c.setPosition(position, QTextCursor::KeepAnchor);
        view->setTextCursor(c);
    }
    QVariant paragraphKey(int n, const QString& key) const {
        return paragraph(n).blockFormat().property(PageTextBridge::property(key));
    }
};

// The glyphs a laid-out text is drawn with: fewer than its characters where
// letters were joined ("fi" as one glyph).
inline qsizetype glyphCount(const QTextLayout& layout) {
    qsizetype n = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        for (const QGlyphRun& run : layout.lineAt(i).glyphRuns()) n += run.glyphIndexes().size();
    return n;
}

// The pages table of a test: writes succeed unless told to fail, or the
// page was stored since the version they were made from; stamps come from
// a clock that every write moves on.
struct MemoryStore : PageEditorView::Coordinator::Store {
    QHash<QString, QString> docs;
    QHash<QString, double> stamps;
    QStringList written;
    QStringList kept;
    int failing = 0;
    double clock = 100;
    // Runs as a write begins, once: another writer's turn.
    std::function<void()> beforeWrite;

    std::optional<double> updatedAt(const QString& id) override {
        return stamps.contains(id) ? std::optional<double>(stamps.value(id)) : std::nullopt;
    }
    std::optional<QString> doc(const QString& id) override {
        return docs.contains(id) ? std::optional<QString>(docs.value(id)) : std::nullopt;
    }
    std::optional<double> write(const QString& id, const QString& json, const PageSaving::ExcerptLines&,
                                const QString&, std::optional<double> madeFrom, std::function<void(Written)> done) override {
        if (beforeWrite) std::exchange(beforeWrite, nullptr)();
        if (madeFrom != updatedAt(id)) {
            done(Written::changed);
            return updatedAt(id);
        }
        written << json;
        const bool ok = failing == 0;
        if (!ok) --failing;
        if (ok) {
            docs.insert(id, json);
            stamps.insert(id, ++clock);
        }
        done(ok ? Written::saved : Written::failed);
        return updatedAt(id);
    }
    std::optional<PageSaving::Change> change(const QString& id, const PageSaving::Rewrite& rewrite) override {
        const std::optional<QString> before = doc(id);
        std::optional<QString> after = rewrite(before);
        if (!after) return std::nullopt;
        written << *after;
        docs.insert(id, *after);
        stamps.insert(id, ++clock);
        return PageSaving::Change{before, *after};
    }
    void keepVersion(const QString&, const QString& json) override { kept << json; }
};

// A test's store handed to a second editor of the same page.
struct SharedStore : PageEditorView::Coordinator::Store {
    MemoryStore* store;
    explicit SharedStore(MemoryStore* s) : store(s) {}
    std::optional<double> updatedAt(const QString& id) override { return store->updatedAt(id); }
    std::optional<QString> doc(const QString& id) override { return store->doc(id); }
    std::optional<double> write(const QString& id, const QString& json, const PageSaving::ExcerptLines& excerpt,
                                const QString& text, std::optional<double> madeFrom,
                                std::function<void(Written)> done) override {
        return store->write(id, json, excerpt, text, madeFrom, std::move(done));
    }
    std::optional<PageSaving::Change> change(const QString& id, const PageSaving::Rewrite& rewrite) override {
        return store->change(id, rewrite);
    }
    void keepVersion(const QString& id, const QString& json) override { store->keepVersion(id, json); }
};

// A page document of one paragraph per line, "kind depth text" each.
inline QString pageOf(const QStringList& paragraphs) {
    QString content;
    for (const QString& line : paragraphs) {
        if (!content.isEmpty()) content += u',';
        content += line;
    }
    return QStringLiteral(R"({"type":"doc","content":[)") + content + QStringLiteral("]}");
}

// A page text view shown at a full height in a scroll area, as a page
// column shows its page: the column scrolls it, and it scrolls nothing
// itself. The view goes back to its owner when this goes.
struct PageInColumn {
    QScrollArea column;
    QWidget* view;
    PageInColumn(QWidget* page, int shown, int tall) : view(page) {
        column.resize(640, shown);
        auto* holder = new QWidget;
        holder->resize(620, tall);
        column.setWidget(holder);
        page->setParent(holder);
        if (auto* text = qobject_cast<QTextEdit*>(page)) text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page->setGeometry(0, 0, 620, tall);
        column.show();
        QApplication::processEvents();
    }
    ~PageInColumn() { view->setParent(nullptr); }
    PageInColumn(const PageInColumn&) = delete;
    PageInColumn& operator=(const PageInColumn&) = delete;
};

inline QString para(const QString& text) {
    return QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":")") + text +
           QStringLiteral(R"("}]})");
}

// Where each paragraph of the given kind begins in the laid-out text: the
// top of its first line, as the headings the editor reports give it.
inline QList<double> laidOutTops(const QTextDocument& doc, Block kind) {
    QList<double> tops;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (PageStyle::block(b) != kind) continue;
        doc.documentLayout()->blockBoundingRect(b);
        tops << b.layout()->position().y() + b.layout()->lineAt(0).y();
    }
    return tops;
}

} // namespace corbelia::test
