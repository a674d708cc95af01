#include "interface/Toasts.h"
#include "library/Library.h"
#include "library/PageHistory.h"
#include "pages/document/PageDocument.h"
#include "pages/editor/PageDocumentHandle.h"
#include "pages/editor/PageEditorCoordinator.h"
#include "pages/editor/PageReveal.h"
#include "pages/tools/PageFind.h"
#include "pages/document/PageSettings.h"
#include "pages/editor/PageTextView.h"
#include "pages/document/PageTrouble.h"
#include "pages/editor/PageUndoSteps.h"
#include "platform/PlatformWords.h"
#include "platform/SerialQueue.h"
#include "platform/UndoManager.h"

#include <QPointer>
#include <QTextDocument>
#include <cmath>

namespace corbelia {

namespace {

class LibraryStore : public PageEditorView::Coordinator::Store {
public:
    explicit LibraryStore(Library& library)
        : m_library(&library) {}

    std::optional<double> updatedAt(const QString& id) override {
        return m_library ? m_library->pageUpdatedAt(id) : std::nullopt;
    }
    std::optional<QString> doc(const QString& id) override {
        return m_library ? m_library->pageDoc(id) : std::nullopt;
    }
    std::optional<double> write(const QString& id, const QString& json, const PageSaving::ExcerptLines& excerpt,
                                const QString& text, std::optional<double> madeFrom,
                                std::function<void(Written)> done) override {
        if (!m_library) {
            done(Written::failed);
            return std::nullopt;
        }
        if (!m_library->db() || isToolServer()) {
            done(m_library->savePage(id, json, text, excerpt) ? Written::saved : Written::failed);
            return m_library->pageUpdatedAt(id);
        }
        const Date at = Date::now();
        m_library->writingPages().insert(id, PageSaving::WritingPage{json, at.seconds});
        const QString path = m_library->databasePath();
        Library* library = m_library;
        // The library outlives its page-write queue's work (it waits for it
        // when it closes); the completion comes back on the main thread.
        const PageSaving::MadeFrom from{madeFrom};
        library->work().pageIndex().async([library, id, json, text, at, path, excerpt, from, done = std::move(done)] {
            library->pageSaving().savePageInBackground(id, json, text, at, path, excerpt, from, done);
        });
        return at.seconds;
    }
    std::optional<PageSaving::Change> change(const QString& id, const PageSaving::Rewrite& rewrite) override {
        return m_library ? m_library->pageSaving().changePage(id, rewrite) : std::nullopt;
    }
    void keepVersion(const QString& id, const QString& json) override {
        if (!m_library) return;
        std::optional<QString> icon;
        if (const auto it = m_library->nodes().constFind(id); it != m_library->nodes().constEnd())
            icon = it->icon;
        PageHistory::write(*m_library, id,
                           [id, json, icon](SQLite& db) { PageHistory::append(db, id, json, icon); });
    }

    Library* library() const override { return m_library.data(); }

private:
    QPointer<Library> m_library;
};

} // namespace

PageEditorStore::~PageEditorStore() = default;

std::unique_ptr<PageEditorView::Coordinator::Store>
PageEditorView::Coordinator::libraryStore(Library& library) {
    return std::make_unique<LibraryStore>(library);
}

int PageEditorView::Coordinator::retryDelay(int failures) {
    return std::min(1 << std::min(failures, 4), 30);
}

QString PageEditorView::Coordinator::keptVersionMessage() {
    return platformWords(
        QStringLiteral("This page changed elsewhere while you wrote — that version is kept in its history, "
                       "and ⌘Z brings it back"));
}

PageEditorView::Coordinator::Coordinator(QString pageID, std::unique_ptr<Store> store, QObject* parent)
    : QObject(parent)
    , m_pageID(std::move(pageID))
    , m_store(std::move(store)) {
    m_save.setSingleShot(true);
    connect(&m_save, &QTimer::timeout, this, [this] {
        // Still pending while held: letting go flushes it.
        if (!OpenPages::shared().typingSavesHeld(m_pageID)) save(true);
    });
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &Coordinator::settle);
    m_wholeWork.setSingleShot(true);
    connect(&m_wholeWork, &QTimer::timeout, this, [this] { layoutSlice(m_wholeFrom); });
}

PageEditorView::Coordinator::~Coordinator() {
    if (m_textView) {
        m_textView->onResize = nullptr;
        m_textView->shouldChange = nullptr;
        m_textView->editor = nullptr;
    }
    if (m_registered) OpenPages::shared().unregisterEditor(this, m_pageID);
}

void PageEditorView::Coordinator::attach(PageTextView* view) {
    const std::optional<QString> stored = m_store->doc(m_pageID);
    const PageTrouble trouble = stored ? PageTroubles::check(*stored) : PageTrouble::none;
    // A page with no stored text is written by its first save; one that
    // does not read is shown empty and never written over.
    load(view, trouble == PageTrouble::none ? stored.value_or(PageDocument::emptyDocumentJSON())
                                            : PageDocument::emptyDocumentJSON(),
         std::nullopt, stored, m_store->updatedAt(m_pageID), false, trouble);
}

void PageEditorView::Coordinator::attach(PageTextView* view, const PagePrepared& prepared) {
    if (prepared.trouble != PageTrouble::none)
        load(view, PageDocument::emptyDocumentJSON(), std::nullopt, prepared.json, prepared.stamp, false,
             prepared.trouble);
    else
        load(view, prepared.json, prepared.text, prepared.json, prepared.stamp, false);
}

void PageEditorView::Coordinator::attach(PageTextView* view, const QString& json, std::optional<double> stamp,
                                         bool glass) {
    load(view, json, std::nullopt, json, stamp, glass);
}

void PageEditorView::Coordinator::load(PageTextView* view, const QString& json,
                                       const std::optional<AttributedText>& text, const std::optional<QString>& saved,
                                       std::optional<double> stamp, bool glass, PageTrouble trouble) {
    m_trouble = trouble;
    m_textView = view;
    view->editor = this;
    if (!view) return;
    if (!m_document) view->pageID = m_pageID;
    view->docAttrs = PageDocument::attrs(json);
    const PageSettings settings(view->docAttrs);
    PageStyle::Look look = view->look();
    look.family = settings.font;
    look.small = settings.smallText;
    look.glass = glass;
    look.notes = view->notes;
    view->setLook(look);
    if (text) {
        AttributedText t = *text;
        PageDocument::refreshMentions(t, view->items(), look.glass, look.notes);
        view->setPageText(t); // restyled for the view's look as it loads
    } else {
        // Chips need their attachments to be measured and drawn at all.
        AttributedText t = PageDocument::attributedText(json, view->look());
        PageDocument::refreshMentions(t, view->items(), look.glass, look.notes);
        view->setPageText(t);
    }
    view->ensureTrailingNewline();
    view->setLocked(settings.locked || (m_document && m_document->reading) || m_trouble != PageTrouble::none);
    m_lastSaved = saved.value_or(QString());
    m_trail->confirmed = m_lastSaved;
    m_stamp = stamp;
    connect(view, &PageTextView::textEdited, this, [this] {
        runInputTriggers();
        PageFind::shared().searchAgain(m_textView, false, 150);
        scheduleSave();
        noteHeightChange(m_shrinking);
        m_shrinking = false;
    });
    m_seenBlocks = view->document()->blockCount();
    connect(view->document(), &QTextDocument::contentsChange, this, [this](int at, int removed, int added) {
        m_editedAt = at;
        const int gone = removed - added;
        if (gone < 1 || !m_textView) return;
        const int length = m_textView->document()->characterCount();
        if (gone >= 1001 || length < gone) m_shrinking = true;
        m_removedSinceMeasure = true;
    });
    view->onResize = [this] { noteHeightChange(!m_opening); };
    view->shouldChange = [this](int loc, int len, const QString& r) { return shouldChangeText(loc, len, r); };
    if (!m_document) {
        OpenPages& pages = OpenPages::shared();
        pages.registerEditor(this, m_pageID);
        m_registered = true;
        // A passage asked for before the page was open is shown now.
        pollReveal(view, m_pageID, 30);
        // Made now, so that a page opened again reaches back into its versions.
        UndoManager& history = pages.history(m_pageID);
        const QString page = m_pageID;
        view->pageHistory = &history;
        connect(view, &PageTextView::undoPerformed, this, [page] { OpenPages::shared().noteUndo(page); });
    }
    noteHeightChange(false);
    scheduleSettle(400);
}

void PageEditorView::Coordinator::detach() {
    if (m_savePending) save(true);
    // A handle's text keeps no undo history of its own once its editor goes.
    if (m_document && m_textView) m_textView->undoSteps().clear();
    if (m_registered) OpenPages::shared().unregisterEditor(this, m_pageID);
    m_registered = false;
    if (m_textView) {
        m_textView->pageHistory = nullptr;
        disconnect(m_textView, nullptr, this, nullptr);
        disconnect(m_textView->document(), nullptr, this, nullptr);
        m_textView->onResize = nullptr;
        m_textView->shouldChange = nullptr;
        m_textView->close();
    }
    m_textView = nullptr;
    m_settle.stop();
    m_wholeWork.stop();
    m_wholeDone.clear();
}

bool PageEditorView::Coordinator::focused() const {
    return m_textView && m_textView->hasFocus();
}

std::optional<QJsonObject> PageEditorView::Coordinator::documentAttrs() const {
    return m_textView ? m_textView->docAttrs : std::nullopt;
}

void PageEditorView::Coordinator::applySettings(const PageSettings& settings) {
    if (!m_textView || m_trouble != PageTrouble::none) return;
    m_textView->apply(settings);
    OpenPages::shared().record(settings, m_pageID);
    scheduleSave();
}

void PageEditorView::Coordinator::clearTextUndo() {
    if (m_textView) m_textView->undoSteps().clear();
}

void PageEditorView::Coordinator::breakUndoCoalescing() {
    if (m_textView) m_textView->breakUndoCoalescing();
}

std::optional<std::pair<QString, std::optional<double>>> PageEditorView::Coordinator::storedVersion() {
    const std::optional<QString> doc = m_store->doc(m_pageID);
    if (!doc) return std::nullopt;
    return std::make_pair(*doc, m_store->updatedAt(m_pageID));
}

void PageEditorView::Coordinator::scheduleSave() {
    if (m_document) {
        if (m_document->onEdit) m_document->onEdit();
        return;
    }
    if (m_reloading || m_trouble != PageTrouble::none) return;
    m_savePending = true;
    m_save.start(m_saveWait.afterChange());
}

void PageEditorView::Coordinator::save(bool now) {
    m_saveWait.saved();
    PageTextView* view = m_textView;
    // A page that did not read keeps its stored text whatever happens here.
    if (!view || m_document || m_trouble != PageTrouble::none) {
        m_save.stop();
        m_savePending = false;
        return;
    }
    // A composition in progress is not in the text yet; what is saved is
    // the text around it.
    std::optional<QString> overwritten;
    std::optional<double> overwrittenStamp;
    if (now && m_store->updatedAt(m_pageID) != m_stamp) {
        int before = m_writes;
        OpenPages::shared().syncViews(m_pageID, this);
        if (m_writes != before) return;
        const std::optional<double> s = m_store->updatedAt(m_pageID);
        if (s != m_stamp) {
            const std::optional<QString> d = m_store->doc(m_pageID);
            if (d && *d != m_lastSaved) {
                before = m_writes;
                const QString saved = m_lastSaved;
                adoptStoredVersion(*d, s, true);
                if (m_writes != before) return;
                // The merge did not take the stored version in.
                if (m_lastSaved == saved) {
                    overwritten = d;
                    overwrittenStamp = s;
                }
            }
        }
    }
    m_save.stop();
    m_savePending = false;
    const AttributedText text = view->pageText();
    const QString json = PageDocument::json(text, view->items(), view->docAttrs);
    if (json == m_lastSaved) return;
    if (overwritten) {
        // The live text is about to replace a version written elsewhere that
        // the merge did not take: keep that version where it can come back.
        m_store->keepVersion(m_pageID, *overwritten);
        Toasts::shared().show(keptVersionMessage(), std::nullopt, QStringLiteral("exclamationmark.circle"));
    }
    // The card's lines and the search text, from the live text in one walk
    // rather than by reading the JSON back.
    const auto [excerpt, indexText] = PageDocument::excerptAndText(text, PageDocument::excerptLimit);
    const QString previous = m_lastSaved;
    OpenPages::shared().noteSave(m_pageID, json, previous);
    const std::optional<double> previousStamp = m_stamp;
    m_lastSaved = json;
    m_trail->latest = json;
    m_trail->sending.append(json);
    ++m_writes;
    ++m_writing;
    QPointer<Coordinator> self(this);
    // Made from the version last saved or read, or from the one it writes
    // over: the store refuses it once another writer has stored the page.
    const std::optional<double> stamp = m_store->write(
        m_pageID, json, excerpt, indexText, overwritten ? overwrittenStamp : m_stamp,
        [self, store = m_store, trail = m_trail, page = m_pageID, json, previous,
         previousStamp](Store::Written result) {
            if (self)
                self->finishSave(result, json, previous, previousStamp);
            else
                trail->closedOutcome(*store, page, result, json);
        });
    if (m_lastSaved == json) m_stamp = stamp;
}

void PageEditorView::Coordinator::storeNow() {
    PageTextView* view = m_textView;
    if (!view || m_document || m_trouble != PageTrouble::none || (!m_savePending && m_writing == 0)) return;
    m_save.stop();
    m_saveWait.saved();
    m_savePending = false;
    const AttributedText text = view->pageText();
    m_trail->latest = PageDocument::json(text, view->items(), view->docAttrs);
    // In one read-change-write, after the writes on their way: nothing comes
    // between it and what it found stored.
    m_trail->storeMerged(*m_store, m_pageID);
    m_lastSaved = m_trail->latest;
}

void PageEditorView::Coordinator::finishSave(Store::Written result, const QString& json, const QString& previous,
                                             std::optional<double> previousStamp) {
    if (m_writing > 0) --m_writing;
    m_trail->sending.removeOne(json);
    if (!m_textView) {
        // Closed: nothing here merges or tries again any more.
        m_trail->closedOutcome(*m_store, m_pageID, result, json);
        return;
    }
    if (result == Store::Written::saved) {
        m_failedSaves = 0;
        m_refusedSaves = 0;
        m_trail->confirmed = json;
        return;
    }
    if (result == Store::Written::changed) {
        // A later write holds these words too and meets the same stored
        // version; its outcome decides.
        if (json != m_trail->latest) return;
        if (++m_refusedSaves <= maxRefusedSaves) {
            // Another writer stored the page since the version the text was
            // made from: the save starts again from the last version known
            // to be stored, so that it finds that writer's words and merges
            // them.
            m_lastSaved = m_trail->confirmed;
            m_stamp = previousStamp;
            m_savePending = true;
            m_save.start(0);
            return;
        }
    }
    if (m_lastSaved == json) {
        m_lastSaved = previous;
        m_stamp = previousStamp;
    }
    ++m_failedSaves;
    m_savePending = true;
    m_save.start(retryDelay(m_failedSaves) * 1000);
}

} // namespace corbelia
