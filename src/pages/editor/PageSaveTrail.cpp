#include "pages/editor/PageSaveTrail.h"

#include "interface/Toasts.h"
#include "library/ItemLookup.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageTextView.h"
#include "platform/JSONWriter.h"

#include <QJsonArray>
#include <QJsonObject>

namespace corbelia {

namespace {

std::optional<QJsonObject> parsed(const QString& json) {
    if (json.isEmpty()) return std::nullopt;
    return PageJSON::parseKeepingWideIntegers(json);
}

QJsonArray contentOf(const std::optional<QJsonObject>& document) {
    return document ? document->value(QStringLiteral("content")).toArray() : QJsonArray();
}

} // namespace

std::optional<QString> PageSaveTrail::merged(const QString& base, const QString& mine, const QString& theirs,
                                             const ItemLookup& items) {
    const std::optional<QJsonObject> theirsDoc = parsed(theirs);
    std::optional<QJsonObject> mineDoc = parsed(mine);
    if (!theirsDoc || !mineDoc) return mine;
    // A page never stored has the empty page as its base.
    const std::optional<QJsonObject> baseDoc = parsed(base.isEmpty() ? PageDocument::emptyDocumentJSON() : base);
    // Both sides as the editor writes them, so that a node another writer
    // spelled otherwise compares equal to the person's.
    const PageStyle::Look look;
    using Coordinator = PageEditorView::Coordinator;
    const std::optional<QJsonArray> content =
        PageDocument::merge(Coordinator::normalised(contentOf(baseDoc), look, items), contentOf(mineDoc),
                            Coordinator::normalised(contentOf(theirsDoc), look, items));
    if (!content) return std::nullopt;
    QJsonObject& out = *mineDoc;
    out.insert(QStringLiteral("content"), *content);
    // The settings: theirs, unless only this side changed them.
    const QJsonValue baseAttrs = baseDoc ? baseDoc->value(QStringLiteral("attrs")) : QJsonValue();
    if (out.value(QStringLiteral("attrs")) == baseAttrs) {
        const QJsonValue theirsAttrs = theirsDoc->value(QStringLiteral("attrs"));
        if (theirsAttrs.isUndefined())
            out.remove(QStringLiteral("attrs"));
        else
            out.insert(QStringLiteral("attrs"), theirsAttrs);
    }
    const std::optional<QString> written = JSONWriter::string(out);
    if (!written) return std::nullopt;
    return PageJSON::restoringWideIntegers(*written);
}

void PageSaveTrail::storeMerged(PageEditorStore& store, const QString& pageID) const {
    const LibraryItems items(store.library());
    std::optional<QString> kept;
    store.change(pageID, [&](const std::optional<QString>& stored) -> std::optional<QString> {
        kept.reset();
        if (stored && *stored == latest) return std::nullopt;
        if (!stored || *stored == confirmed || sending.contains(*stored)) return latest;
        // The other writer may have written over a version sent whose answer
        // never came: when the last one known stored does not merge, the
        // versions sent since are tried, newest first, as its base.
        QStringList bases{confirmed};
        for (auto sent = sending.crbegin(); sent != sending.crend(); ++sent)
            if (*sent != latest) bases << *sent;
        for (const QString& base : std::as_const(bases))
            if (std::optional<QString> both = merged(base, latest, *stored, items)) return both;
        kept = *stored;
        return latest;
    });
    if (!kept) return;
    store.keepVersion(pageID, *kept);
    Toasts::shared().show(PageEditorView::Coordinator::keptVersionMessage(), std::nullopt,
                          QStringLiteral("exclamationmark.circle"));
}

void PageSaveTrail::closedOutcome(PageEditorStore& store, const QString& pageID, PageEditorStore::Written result,
                                  const QString& json) {
    sending.removeOne(json);
    if (result == PageEditorStore::Written::saved)
        confirmed = json;
    else if (json == latest)
        // Refused, or failed with no editor left to try again: once more now,
        // merged with what is stored; a failure of that is told by the store.
        storeMerged(store, pageID);
}

} // namespace corbelia
