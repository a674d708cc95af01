/*
 * Keeps the look of a page's mention chips in step with their items, and holds the small shared
 * pieces around links: the opener, the clipboard text and the schemes that may be opened.
 * Refreshing runs in two passes, first gathering the stale chips with their new formats, then
 * writing them in one edit block.
 */
#include "pages/editor/PageChips.h"

#include "pages/document/MentionAttachment.h"
#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corbelia::PageChips {

// One function for the whole application, empty until someone assigns it, so callers test it
// before calling.
std::function<void(const Node&, bool, PageTextView*)>& openMentioned() {
    static std::function<void(const Node&, bool, PageTextView*)> open;
    return open;
}

bool refreshMentionChips(PageTextView& view, const ItemLookup& items) {
    QTextDocument* doc = view.document();
    const int mentionKey = PageTextBridge::property(PageKey::mention);
    const int labelKey = PageTextBridge::property(PageKey::mentionLabel);
    struct Change {
        int at;
        QTextCharFormat format;
    };
    // Gathered first, because changing formats while walking a block's fragments would upset the
    // iteration.
    std::vector<Change> changes;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat format = f.charFormat();
            if (!format.hasProperty(mentionKey)) continue;
            const QString id = format.property(mentionKey).toString();
            const std::optional<Node> item = items.node(id);
            if (!item) continue;
            const QString title = item->title.isEmpty() ? QStringLiteral("Corbelia") : item->title;
            const auto chip = std::dynamic_pointer_cast<MentionAttachment>(PageTextBridge::attachment(format));
            // Stale when the stored label differs from the title, when the chip no longer matches
            // its item, or when the view's notes setting has changed.
            const bool stale = format.property(labelKey).toString() != title ||
                               (chip && (!chip->isCurrent(items) || chip->notes() != view.look().notes));
            if (!stale) continue;
            // Chips of equal format share a fragment, and each needs its own attachment object: a
            // fragment at 20 of length 2 gives changes at 20 and 21.
            for (int k = 0; k < f.length(); ++k) {
                if (doc->characterAt(f.position() + k) != objectReplacement) continue;
                QTextCharFormat next = format;
                const auto made = MentionAttachment::make(id, title, items, view.look().glass, view.look().notes);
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
    // Formats are replaced but no characters added or removed, so the gathered positions stay
    // right throughout.
    for (const Change& c : changes) {
        w.setPosition(c.at);
        w.setPosition(c.at + 1, QTextCursor::KeepAnchor);
        w.setCharFormat(c.format);
    }
    w.endEditBlock();
    view.viewport()->update();
    return true;
}

void copyItemLink(const QString& id) {
    QGuiApplication::clipboard()->setText(QStringLiteral("corbelia://item/") + id);
}

std::optional<QUrl> openableLinkURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // A url without a scheme matches none of these and is refused, as `file` is.
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel") return url;
    return std::nullopt;
}

} // namespace corbelia::PageChips
