/*
 * Copies item links, decides which links can be opened, and builds the menu entries for a link
 * under a point. The entries' actions run after the menu is built, so they carry the link's
 * address or range with them, and those that change the text hold the view through a QPointer,
 * which turns null if the view is destroyed.
 */
#include "interface/MenuEntry.h"
#include "pages/LinkDialog.h"
#include "pages/PageChips.h"
#include "pages/PageMenuItems.h"
#include "pages/PageTextView.h"
#include "platform/PlatformWords.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace corbelia {

void PageChips::copyItemLink(const QString& id) {
    QGuiApplication::clipboard()->setText(QStringLiteral("corbelia://item/") + id);
}

// Links with another scheme, or none, still get their menu entries, but the one for opening is
// disabled.
std::optional<QUrl> PageChips::openableLinkURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"tel") return url;
    return std::nullopt;
}










std::vector<MenuEntry> PageTextView::linkMenuEntries(int index, QPointF point) {
    const int length = document()->characterCount() - 1;
    std::optional<int> found;
    QString href;
    // A point near the edge between two characters can belong to either, so the one before is
    // tried too. For index 12 that means 12, then 11, and the box test decides.
    for (const int at : {index, index - 1}) {
        if (at < 0 || at >= length) continue;
        const QString value = linkHref(at);
        const std::optional<QRectF> box = value.isEmpty() ? std::nullopt : characterBox(at);
        if (!box || !box->adjusted(-1, -2, 1, 2).contains(point)) continue;
        found = at;
        href = value;
        break;
    }
    if (!found) return {};
    const auto [start, runLength] = linkRun(*found);
    const int end = start + runLength;
    const std::optional<QUrl> openable = PageChips::openableLinkURL(QUrl(href));
    const bool editable = !isReadOnly();
    QPointer<PageTextView> self(this);
    auto selectLink = [self, start, end] {
        QTextCursor c(self->document());
        // The text may have become shorter since the menu was built, so both ends are clamped to
        // the last valid cursor position.
        c.setPosition(std::min(start, self->document()->characterCount() - 1));
        c.setPosition(std::min(end, self->document()->characterCount() - 1), QTextCursor::KeepAnchor);
        self->setTextCursor(c);
    };
    std::vector<MenuEntry> entries;
    MenuEntry open = pageMenuItem(QStringLiteral("Open link"), QStringLiteral("arrow.up.right.square"), [openable] {
        if (openable) linkOpener()(*openable);
    });
    open.item.hint = platformWords(QStringLiteral("⌘-click"));
    open.item.disabled = !openable;
    entries.push_back(open);
    if (editable)
        entries.push_back(pageMenuItem(QStringLiteral("Edit link"), QStringLiteral("pencil"), [self, href, selectLink] {
            if (!self) return;
            LinkDialog::shared().open(
                href,
                [self, selectLink](const std::optional<QString>& value) {
                    // The view may have been destroyed while the dialog was open.
                    if (!self) return;
                    self->setFocus(Qt::OtherFocusReason);
                    // Selecting the run again makes the change apply to the whole link, wherever
                    // the cursor has moved meanwhile.
                    selectLink();
                    self->setLink(value);
                },
                [self] {
                    if (self) self->setFocus(Qt::OtherFocusReason);
                });
        }));
    entries.push_back(pageMenuItem(QStringLiteral("Copy link"), QStringLiteral("link"),
                               [href] { QGuiApplication::clipboard()->setText(href); }));
    if (editable)
        entries.push_back(pageMenuItem(QStringLiteral("Remove link"), QStringLiteral("xmark"), [self, selectLink] {
            if (!self) return;
            selectLink();
            self->setLink(std::nullopt);
        }));
    entries.push_back(MenuEntry::separator(freshMenuID()));
    return entries;
}




} // namespace corbelia
