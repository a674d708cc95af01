#pragma once

#include "pages/PageDocument.h"
#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"

#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "PageTestSupport.h"

namespace corbelia::test {

// A page text view holding a page document, with a clock the test moves.
struct EditorFixture {
    std::unique_ptr<PageTextView> view = std::make_unique<PageTextView>();
    double clock = 1000;

    explicit EditorFixture(const QString& json = PageDocument::emptyDocumentJSON(), int width = 640) {
        view->resize(width, 480);
        view->setClockForTesting([this] { return clock; });
        view->setPageText(PageDocument::attributedText(json, view->look()));
    }
    QString json() const { return PageDocument::json(view->pageText()); }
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

// A page document of one paragraph per line, "kind depth text" each.
inline QString pageOf(const QStringList& paragraphs) {
    QString content;
    for (const QString& line : paragraphs) {
        if (!content.isEmpty()) content += u',';
        content += line;
    }
    return QStringLiteral(R"({"type":"doc","content":[)") + content + QStringLiteral("]}");
}

inline QString para(const QString& text) {
    return QStringLiteral(R"({"type":"paragraph","content":[{"type":"text","text":")") + text +
           QStringLiteral(R"("}]})");
}

} // namespace corbelia::test
