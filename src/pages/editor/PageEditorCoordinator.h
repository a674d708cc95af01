#pragma once

#include "pages/document/AttributedText.h"
#include "pages/editor/PageEditorStore.h"
#include "pages/editor/PageSaveTrail.h"
#include "pages/editor/PageEditorView.h"
#include "pages/document/PagePrepared.h"
#include "pages/document/OpenPages.h"
#include "pages/document/PageHeading.h"
#include "pages/document/PageStyle.h"
#include "pages/document/PageTrouble.h"
#include "platform/SaveWait.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTextDocument;

namespace corbelia {

class ItemLookup;
class Library;
class PageDocumentHandle;
class PageTextView;

// The controller of one page editor: it keeps the save state (writes the
// page a moment after the last change, checks first whether the page was
// written elsewhere, retries failed writes), merges stored versions into
// the text, applies the typing rules and reports height and headings.
// A plain QObject (no signals of its own): it talks to the view through its
// edits, to the store through completions and to the host through its
// height and headings callbacks.
class PageEditorView::Coordinator : public QObject, public OpenPages::Editor {
public:
    using Store = PageEditorStore;

    // The library's pages table, written on its page-write queue.
    static std::unique_ptr<Store> libraryStore(Library& library);

    static constexpr int saveDelay = 600; // milliseconds after the last change
    // Milliseconds after the first unsaved change, however steadily the
    // typing goes on: a crash costs no more than that.
    static constexpr int saveCap = 2000;
    // The wait before the next try after `failures` failed writes, in seconds.
    static int retryDelay(int failures);
    // Writes refused in a row, because another writer stored the page each
    // time, before the next try waits as after a failed write.
    static constexpr int maxRefusedSaves = 5;

    Coordinator(QString pageID, std::unique_ptr<Store> store, QObject* parent = nullptr);
    ~Coordinator() override;

    // Loads the page into the view, follows its edits and registers it with
    // the open pages: from the store, from a page rendered ahead, or (in
    // handle mode) from the handle's JSON. detach() writes a pending save
    // at once.
    void attach(PageTextView* view);
    void attach(PageTextView* view, const PagePrepared& prepared);
    void attach(PageTextView* view, const QString& json, std::optional<double> stamp, bool glass);
    // Handle mode: edits go to the handle's onEdit, and nothing is saved or merged.
    void setDocument(std::shared_ptr<PageDocumentHandle> document) { m_document = std::move(document); }
    const std::shared_ptr<PageDocumentHandle>& document() const { return m_document; }
    void detach();
    PageTextView* textView() const { return m_textView; }
    void scheduleSave();
    void save(bool now) override;
    void finishSave(Store::Written result, const QString& json, const QString& previousSaved,
                    std::optional<double> previousStamp);

    // Versions stored elsewhere. merge() takes the stored JSON into the live
    // text as one undoable change (three ways when there are unsaved edits);
    // true when the text now reflects it.
    bool merge(const QString& stored, bool withEdits, bool fromSave) override;
    void adoptStoredVersion(const QString& json, std::optional<double> stamp, bool fromSave) override;
    // Text written from outside while the person watches (the coworker's
    // draft or insertion) in place of [start, start + length), whole
    // paragraphs with their separators: one step of the text's undo, left
    // alone by the typing rules, made even in a locked view; false when
    // there is no view or it refuses the change.
    bool replaceParagraphs(int start, int length, const AttributedText& replacement);
    // The text changed from `current`, the blocks it shows, to `next`, only
    // the blocks between their equal leading and trailing runs: one step of
    // the text's undo, made even in a locked view, the rest of the text and
    // its layout untouched, the selection kept where the text around it is
    // unchanged. False, with the text left as it is, when the text no longer
    // shows `current` or the view refuses the change.
    bool replaceShown(const QJsonArray& current, const QJsonArray& next);
    // A position of the text before a change of [start, start + oldLength)
    // into `newText` in its place: where the stretch's unchanged head and
    // tail put it, and a position inside the changed middle at its new end.
    static int carried(int position, int start, const QString& oldText, const QString& newText);
    // Replaces the text by a stored version, keeping the selection; no undo.
    void reload(const QString& json, std::optional<double> stamp) override;

    // The change between two node lists as a change of the live text.
    struct Patch {
        int start = 0;
        int length = 0;
        AttributedText replacement;
        bool toEnd = false; // the changed stretch runs to the end of the text
    };
    // Old positions to new ones across a patch.
    struct PositionMap {
        int start = 0;
        int length = 0;
        int delta = 0;
        int operator()(int position) const;
    };
    static std::optional<Patch> patch(const QJsonArray& old, const QJsonArray& next, const QString& current,
                                      const PageStyle::Look& look, const ItemLookup& items);
    static QString plainText(const QJsonArray& nodes, qsizetype from, qsizetype to, const PageStyle::Look& look);
    static QJsonArray normalised(const QJsonArray& nodes, const PageStyle::Look& look, const ItemLookup& items);
    // Puts a patch into the text as one edit of the storage; the map carries
    // positions across it.
    static PositionMap applyPatch(QTextDocument& doc, Patch patch);
    std::optional<PositionMap> reloadPatch(const QString& json, QTextDocument& doc, const PageStyle::Look& look);

    // Typing rules, asked before the view changes [loc, loc + len) into r:
    // typed text goes beside a table, picture, embed or rule instead of into
    // its paragraph, and a deletion leaves the line break that parts a block
    // paragraph. False when the coordinator made the change itself.
    bool shouldChangeText(int loc, int len, const QString& r);
    // Whether `added` in place of [from, from + removed) keeps the page
    // within what it may store and what one paragraph may hold, past which
    // it would open read-only; when not, a toast says so and the caller
    // adds nothing.
    bool roomFor(int from, int removed, const AttributedText& added);
    static QString fullMessage();
    static bool isBlockParagraph(int index, const QTextDocument& doc);
    // After a change: depths clamped where lines changed, the typed
    // shortcuts, marks and links, and a "/" or "@" just typed where a command
    // or a mention may begin records its place on the view; then the
    // popovers follow the query.
    void runInputTriggers();
    void typingRules(PageTextView* view, int typedAt);

    // Height and headings, reported to the host.
    static constexpr double bottomAllowance = 220.00000000000003;
    std::function<void(double)> heightBinding;
    std::function<void(const QList<PageHeading>&)> onHeadings;
    double height() const { return m_height; }
    void noteHeightChange(bool full);
    void scheduleSettle(int afterMs);
    void measureHeight();
    void reportHeight(double used, bool onlyGrow);
    void whenWholeLaidOut(std::function<void()> done);
    void layoutSlice(int from);
    void settle();
    void measureWhole();
    void settleMeasure();
    void reportHeadings();
    static double usedTextHeight(const QTextDocument& doc);
    bool opening() const { return m_opening; }
    bool external() const { return m_external; }

    const QString& pageID() const { return m_pageID; }
    // The library behind the store; none for a stand-in store.
    Library* library() const { return m_store ? m_store->library() : nullptr; }
    // Why the page shows read-only and empty; none for a page that read.
    PageTrouble trouble() const { return m_trouble; }
    const std::optional<double>& stamp() const { return m_stamp; }
    int writes() const { return m_writes; }
    bool reloading() const { return m_reloading; }
    // The timer of the pending save or retry (tests read its interval).
    QTimer& pendingSave() { return m_save; }

    // The sentence told when a save wrote over a version made elsewhere.
    static QString keptVersionMessage();

    // What the open pages ask of an editor.
    const QString& savedJSON() const override { return m_lastSaved; }
    std::optional<double> savedStamp() const override { return m_stamp; }
    void takeStamp(std::optional<double> stamp) override {
        m_stamp = stamp;
        m_trail->confirmed = m_lastSaved;
    }
    bool savePending() const override { return m_savePending; }
    bool writing() const override { return m_writing > 0; }
    void storeNow() override;
    bool saveFailing() const override { return m_failedSaves > 0; }
    bool focused() const override;
    std::optional<std::pair<QString, std::optional<double>>> storedVersion() override;
    std::optional<QJsonObject> documentAttrs() const override;
    void applySettings(const PageSettings& settings) override;
    void breakUndoCoalescing() override;
    void clearTextUndo() override;

private:
    void load(PageTextView* view, const QString& json, const std::optional<AttributedText>& text,
              const std::optional<QString>& saved, std::optional<double> stamp, bool glass,
              PageTrouble trouble = PageTrouble::none);
    void measureLaidOut(bool settling);
    // The check behind roomFor, against a stored size of `stored` before
    // the change.
    bool roomFor(int from, int removed, const QString& added, qsizetype stored, qsizetype cost);
    // Ends a change the typing rules made in the view's place.
    void finishRedirect(int caret);

    QString m_pageID;
    std::shared_ptr<PageDocumentHandle> m_document;
    // Shared with the outcomes of its writes, which may come back after the
    // editor is gone.
    std::shared_ptr<Store> m_store;
    std::shared_ptr<PageSaveTrail> m_trail = std::make_shared<PageSaveTrail>();
    QPointer<PageTextView> m_textView;
    QTimer m_save;
    SaveWait m_saveWait{saveDelay, saveCap};
    // The text holds edits not yet written: from the edit (or the failed
    // write) until the save itself has compared the stored row, so that a
    // merge the save starts still takes the person's lines as unsaved.
    bool m_savePending = false;
    QString m_lastSaved;
    PageTrouble m_trouble = PageTrouble::none;
    std::optional<double> m_stamp;
    bool m_reloading = false;
    bool m_external = false;
    bool m_registered = false; // with the open pages
    bool m_redirecting = false;
    bool m_inRules = false;    // the typing rules' own edits run no rules again
    int m_seenBlocks = 0;      // the paragraph count the rules last saw
    int m_editedAt = 0;        // where the last change began
    bool m_shrinking = false;          // the edit under way removed a large part of the text
    bool m_removedSinceMeasure = false;
    int m_writes = 0;
    int m_failedSaves = 0;
    int m_refusedSaves = 0;
    int m_writing = 0; // writes whose outcome has not come back

    double m_height = 0;
    bool m_opening = true;
    bool m_heightQueued = false;
    bool m_heightFull = false;
    QList<PageHeading> m_lastHeadings;
    QTimer m_settle;
    qint64 m_settleDeadline = 0; // monotonic milliseconds
    QTimer m_wholeWork;
    int m_wholeFrom = 0;
    std::vector<std::function<void()>> m_wholeDone;
    qint64 m_wholeGeneration = 0;
};

} // namespace corbelia
