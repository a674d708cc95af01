/*
 * Joins the library and the open pages in both directions. registerWithLibrary puts adapters in
 * the library's Provided slots, through which it reaches the page converters and the open pages'
 * undo histories. useLibrary gives the open pages a store that reads from and writes to one
 * library, and has them check their state when that library signals a change. History writes are
 * queued with copies of their data, while reads go straight to the library.
 */
#include "pages/document/PageServices.h"

#include "library/ItemLookup.h"
#include "library/Library.h"
#include "library/PageHistory.h"
#include "library/PageSaving.h"
#include "library/PageTexts.h"
#include "pages/document/NotesText.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageDocument.h"
#include "pages/document/PageJSON.h"
#include "platform/JSONWriter.h"

#include <QPointer>

namespace corbelia {

namespace {

// The open pages' versions in the library: the stored page, its icon and the
// stored page history, written on the journal queue in the order issued.
class LibraryVersions : public OpenPages::Store {
public:
    explicit LibraryVersions(Library& library)
        : m_library(&library) {}

    std::optional<QString> pageDoc(const QString& page) override {
        return m_library ? m_library->pageDoc(page) : std::nullopt;
    }
    std::optional<QString> icon(const QString& page) override {
        // An unknown page has no node, and so gives no icon.
        const Node* node = m_library ? m_library->nodePtr(page) : nullptr;
        return node ? node->icon : std::nullopt;
    }
    void setIcon(const QString& page, const std::optional<QString>& icon) override {
        if (m_library) m_library->setIcon(page, icon);
    }
    // Goes back from one version of a page to another while keeping what someone else stored in
    // between. The stored page is merged with the step between the two versions where possible;
    // otherwise the requested version wins and the displaced one goes into the history.
    void revertPage(const QString& page, const QString& from, const QString& to) override {
        if (!m_library) return;
        // Carries the displaced version out of the callback; it stays empty when nothing was lost.
        std::optional<QString> kept;
        const PageSaving::Rewrite revert = [&](const std::optional<QString>& stored) -> std::optional<QString> {
            // Cleared on entry, so that the value belongs to the latest run of the callback.
            kept.reset();
            // With nothing stored, or one of the two known versions stored, there is no other
            // writer's work to merge.
            if (!stored || *stored == from || *stored == to) return to;
            // Parsing this way and restoringWideIntegers below belong together: what is written
            // from these objects must pass through it before it is returned.
            const std::optional<QJsonObject> fromDoc = PageJSON::parseKeepingWideIntegers(from);
            const std::optional<QJsonObject> toDoc = PageJSON::parseKeepingWideIntegers(to);
            const std::optional<QJsonObject> storedDoc = PageJSON::parseKeepingWideIntegers(*stored);
            // All three documents must parse, and both the merge and the writing must succeed. Any
            // failure leads to the fallback below.
            if (fromDoc && toDoc && storedDoc)
                if (const std::optional<QJsonObject> both = PageDocument::mergeDocuments(*fromDoc, *toDoc, *storedDoc))
                    if (const std::optional<QString> written = JSONWriter::string(*both))
                        return PageJSON::restoringWideIntegers(*written);
            // The person asked for this version back: it is written, and the
            // other writer's stays one step back in the page's history.
            kept = stored;
            return to;
        };
        // The history gets an entry only after the page was changed, and only if a version was
        // displaced.
        if (!m_library->pageSaving().changePage(page, revert) || !kept) return;
        // The work runs later on the queue, so it owns copies of the page id, the version and the
        // icon. The icon is read now, as it stands at the time of the revert.
        PageHistory::write(*m_library, page, [page, version = *kept, icon = this->icon(page)](SQLite& db) {
            PageHistory::append(db, page, version, icon);
        });
    }
    std::vector<OpenPages::PageState> storedStates(const QString& page) override {
        return m_library ? PageHistory::versions(*m_library, page) : std::vector<OpenPages::PageState>();
    }
    void write(const QString& page, const Write& w) override {
        if (!m_library) return;
        using Kind = Write::Kind;
        // The write is copied into the callback because the caller's reference may be gone when it
        // runs. Only restart uses the base, and only rewrite uses the target state.
        PageHistory::write(*m_library, page, [page, w](SQLite& db) {
            switch (w.kind) {
            case Kind::append: PageHistory::append(db, page, w.state.doc, w.state.icon); break;
            case Kind::restart: PageHistory::appendAfterBase(db, page, w.base, w.state.doc, w.state.icon); break;
            case Kind::reset: PageHistory::reset(db, page, w.state.doc, w.state.icon); break;
            case Kind::dropAfter: PageHistory::dropAfter(db, page, w.state.doc, w.state.icon); break;
            case Kind::rewrite: PageHistory::rewrite(db, page, w.state.doc, w.state.icon, w.to); break;
            }
        });
    }
    std::optional<QString> libraryRoot() override {
        return m_library ? std::optional<QString>(m_library->root()) : std::nullopt;
    }

private:
    // Turns null when the library is destroyed. Each method checks it first, and then returns
    // nothing or does nothing, so this store may outlive its library.
    QPointer<Library> m_library;
};

// The page converters as the library asks for them.
class LibraryPageTexts final : public PageTexts {
public:
    QList<ExcerptLine> excerpt(const QString& json, int limit) override
    {
        return PageDocument::excerptLines(json, limit);
    }
    QString notesDocument(const QString& text, const QStringList& keeping, const Library& library) override
    {
        // The item lookup is a temporary that lives just for this call.
        return NotesText::doc(text, keeping, LibraryItems(&library));
    }
    QString notesText(const QString& doc, bool coworker) override { return NotesText::plain(doc, coworker); }
};

// The open pages as the library asks for them.
class LibraryPageHistories final : public PageHistories {
public:
    UndoManager* history(const QString& pageID) override { return &OpenPages::shared().history(pageID); }
    void noteIconChange(const QString& pageID, const std::optional<QString>& from,
                        const std::optional<QString>& to) override
    {
        OpenPages::shared().noteIconChange(pageID, from, to);
    }
};

} // namespace

void PageServices::registerWithLibrary()
{
    // The slots are given plain pointers, so the adapters are static and last as long as the
    // program. Registering again sets the same two objects.
    static LibraryPageTexts texts;
    static LibraryPageHistories histories;
    Provided<PageTexts>::set(&texts);
    Provided<PageHistories>::set(&histories);
}

// Call this once per library, as each call adds its own pair of connections.
void PageServices::useLibrary(Library& library)
{
    OpenPages& pages = OpenPages::shared();
    // The store is set before the signals are connected, so a check they schedule already finds
    // this library. The open pages own the store.
    pages.setStore(std::make_unique<LibraryVersions>(library));
    // The pages object is the context of both connections, so they end when either it or the
    // library is destroyed.
    QObject::connect(&library, &Library::revisionChanged, &pages, [&pages] { pages.scheduleCheck(); });
    QObject::connect(&library, &Library::nodesChanged, &pages, [&pages] { pages.scheduleCheck(); });
}

} // namespace corbelia
