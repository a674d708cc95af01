#pragma once

#include "pages/AttributedText.h"
#include "pages/OpenPages.h"
#include "pages/PageHeading.h"
#include "pages/PageStyle.h"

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

class Library;
class PageTextView;

// The host of one page editor. Its coordinator keeps the save state: it
// writes the page a moment after the last change, checks first whether
// the page was written elsewhere, and retries failed writes.
class PageEditorView {
public:
    class Coordinator;
};

// A plain QObject (no signals of its own): it talks to the view through its
// edits, to the store through completions and to the host through its
// height and headings callbacks.
class PageEditorView::Coordinator : public QObject, public OpenPages::Editor {
public:
    // Where a page is read and written: the library, or a test's stand-in.
    class Store {
    public:
        virtual ~Store();
        // The page's stored stamp, or the time of a write still in flight.
        virtual std::optional<double> updatedAt(const QString& id) = 0;
        virtual std::optional<QString> doc(const QString& id) = 0;
        // Writes the page; `done` runs on the main thread with the result.
        // Answers the stamp of the write (in flight until done).
        virtual std::optional<double> write(const QString& id, const QString& json, const QString& text,
                                            std::function<void(bool)> done) = 0;
        // Keeps a stored version in the page's history before it is written over.
        virtual void keepVersion(const QString& id, const QString& json) = 0;
    };
    // The library's pages table, written on its page-write queue.
    static std::unique_ptr<Store> libraryStore(Library& library);

    static constexpr int saveDelay = 600; // milliseconds after the last change
    // The wait before the next try after `failures` failed writes, in seconds.
    static int retryDelay(int failures);

    Coordinator(QString pageID, std::unique_ptr<Store> store, QObject* parent = nullptr);
    ~Coordinator() override;

    // Loads the stored page into the view, follows its edits and registers
    // it with the open pages; detach() writes a pending save at once.
    void attach(PageTextView* view);
    void detach();
    PageTextView* textView() const { return m_textView; }
    void scheduleSave();
    void save(bool now) override;
    void finishSave(bool ok, const QString& json, const QString& previousSaved,
                    std::optional<double> previousStamp);

    // Versions stored elsewhere. merge() takes the stored JSON into the live
    // text as one undoable change (three ways when there are unsaved edits);
    // true when the text now reflects it.
    bool merge(const QString& stored, bool withEdits, bool fromSave) override;
    void adoptStoredVersion(const QString& json, std::optional<double> stamp, bool fromSave) override;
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
                                      const PageStyle::Look& look);
    static QString plainText(const QJsonArray& nodes, qsizetype from, qsizetype to, const PageStyle::Look& look);
    static QJsonArray normalised(const QJsonArray& nodes, const PageStyle::Look& look);
    std::optional<PositionMap> reloadPatch(const QString& json, QTextDocument& doc, const PageStyle::Look& look);

    // Typing rules, asked before the view changes [loc, loc + len) into r:
    // typed text goes beside a table, picture, embed or rule instead of into
    // its paragraph, and a deletion leaves the line break that parts a block
    // paragraph. False when the coordinator made the change itself.
    bool shouldChangeText(int loc, int len, const QString& r);
    static bool isBlockParagraph(int index, const QTextDocument& doc);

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
    const QString& lastSaved() const { return m_lastSaved; }
    const std::optional<double>& stamp() const { return m_stamp; }
    int writes() const { return m_writes; }
    int failedSaves() const { return m_failedSaves; }
    bool reloading() const { return m_reloading; }
    void setReloading(bool reloading) { m_reloading = reloading; }
    // The pending save or retry (tests read its interval and fire it).
    QTimer& pendingSave() { return m_save; }

    // The sentence told when a save wrote over a version made elsewhere.
    static QString keptVersionMessage();

    // What the open pages ask of an editor.
    const QString& savedJSON() const override { return m_lastSaved; }
    std::optional<double> savedStamp() const override { return m_stamp; }
    void takeStamp(std::optional<double> stamp) override { m_stamp = stamp; }
    bool savePending() const override { return m_save.isActive(); }
    bool focused() const override;
    std::optional<std::pair<QString, std::optional<double>>> storedVersion() override;

private:
    static PositionMap applyPatch(QTextDocument& doc, Patch patch);
    void measureLaidOut(bool settling);
    // Ends a change the typing rules made in the view's place.
    void finishRedirect(int caret);

    QString m_pageID;
    std::unique_ptr<Store> m_store;
    QPointer<PageTextView> m_textView;
    QTimer m_save;
    QString m_lastSaved;
    std::optional<double> m_stamp;
    bool m_reloading = false;
    bool m_external = false;
    bool m_registered = false; // with the open pages
    bool m_redirecting = false;
    bool m_shrinking = false;          // the edit under way removed a large part of the text
    bool m_removedSinceMeasure = false;
    int m_writes = 0;
    int m_failedSaves = 0;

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
