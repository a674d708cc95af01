/*
 * Finds the mention chip under a point and redraws chips whose item has changed. A chip is one
 * object replacement character whose format carries the item's id, its label and the attachment
 * that draws it. Hit testing reads those properties at a text position, while refreshing walks the
 * whole document, looks each id up through the caller's function and rewrites the stale formats.
 */
#include "pages/PageChips.h"

#include "pages/MentionAttachment.h"
#include "pages/PageKeys.h"
#include "pages/PageTextBridge.h"
#include "pages/PageTextView.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia::PageChips {

std::function<void(const Node&, bool, PageTextView*)>& openMentioned() {
    // The one shared callback is handed out by reference so that it can be assigned. It is empty
    // until then, so test it before calling.
    static std::function<void(const Node&, bool, PageTextView*)> open;
    return open;
}

std::optional<std::pair<int, QString>> chipAt(const PageTextView& view, QPointF point) {
    const QTextDocument* doc = view.document();
    const int length = doc->characterCount();
    // The count includes the closing paragraph separator, so an empty document has 1.
    if (length < 2) return std::nullopt;
    const int i = view.cursorForPosition(point.toPoint()).position();
    // The caret lands on the nearer side of a character. A press on the right half of a chip at 7
    // gives position 8, so the character before the caret is tried too.
    for (const int at : {i, i - 1}) {
        if (at < 0 || at >= length - 1 || doc->characterAt(at) != objectReplacement) continue;
        const Attributes a = PageTextBridge::attributes(*doc, at);
        const auto it = a.constFind(PageKey::mention);
        if (it == a.constEnd() || !std::holds_alternative<QString>(*it)) continue;
        // The chip's own rectangle: from the caret before it to the caret after it.
        QTextCursor before(const_cast<QTextDocument*>(doc));
        before.setPosition(at);
        QTextCursor after(const_cast<QTextDocument*>(doc));
        after.setPosition(at + 1);
        const QRect a0 = view.cursorRect(before);
        const QRect a1 = view.cursorRect(after);
        // Carets on different lines give no single rectangle for the chip.
        if (a1.top() != a0.top()) continue;
        const QRect chip(QPoint(a0.left(), a0.top()), QPoint(a1.left(), a0.bottom()));
        if (chip.adjusted(-1, -2, 1, 2).contains(point.toPoint())) return std::make_pair(at, std::get<QString>(*it));
    }
    return std::nullopt;
}

bool refreshMentionChips(PageTextView& view, const std::function<std::optional<Node>(const QString&)>& find) {
    QTextDocument* doc = view.document();
    const int mentionKey = PageTextBridge::property(PageKey::mention);
    const int labelKey = PageTextBridge::property(PageKey::mentionLabel);
    struct Change {
        int at;
        QTextCharFormat format;
    };
    // Changes are gathered first, because setting a format during the walk could rebuild the
    // fragments being iterated.
    std::vector<Change> changes;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            if (!format.hasProperty(mentionKey)) continue;
            const QString id = format.property(mentionKey).toString();
            const std::optional<Node> item = find(id);
            if (!item) continue;
            const QString title = item->title.isEmpty() ? QStringLiteral("Corbelia") : item->title;
            // Null when the attachment is of another type; then the label alone decides.
            const auto chip = std::dynamic_pointer_cast<MentionAttachment>(PageTextBridge::attachment(format));
            const bool stale = format.property(labelKey).toString() != title ||
                               (chip && (!chip->isCurrent() || chip->notes() != view.look().notes));
            if (!stale) continue;
            // Neighbouring characters with equal formats share a fragment, so one fragment can
            // hold several chips, and each gets its own attachment.
            for (int k = 0; k < f.length(); ++k) {
                if (doc->characterAt(f.position() + k) != objectReplacement) continue;
                QTextCharFormat next = format;
                const auto made = MentionAttachment::make(id, title, view.look().glass, view.look().notes);
                PageTextBridge::write(Attributes{{PageKey::attachment, std::static_pointer_cast<TextAttachment>(made)},
                                                 {PageKey::mentionLabel, title}},
                                      next);
                changes.push_back({f.position() + k, next});
            }
        }
    }
    if (changes.empty()) return false;
    QTextCursor w(doc);
    // Part of the step before it: a renamed item is no edit of the page's.
    if (doc->isUndoAvailable())
        w.joinPreviousEditBlock();
    else
        w.beginEditBlock();
    // Only formats change, not the text's length, so the gathered positions stay right throughout.
    for (const Change& c : changes) {
        w.setPosition(c.at);
        w.setPosition(c.at + 1, QTextCursor::KeepAnchor);
        w.setCharFormat(c.format);
    }
    w.endEditBlock();
    view.viewport()->update();
    return true;
}

} // namespace corbelia::PageChips
