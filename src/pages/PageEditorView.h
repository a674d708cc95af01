#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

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
// edits and to the store through completions.
class PageEditorView::Coordinator : public QObject {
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

    // Loads the stored page into the view and follows its edits.
    void attach(PageTextView* view);
    void scheduleSave();
    void save(bool now);
    // Merges a stored version written elsewhere into the live text; true
    // when it was taken in. Taking versions in comes with the editor host,
    // so for now the live text stays and the stored version is kept.
    bool merge(const QString& stored, bool fromOtherView);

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

private:
    void didWrite(bool ok, const QString& json, const QString& previous, std::optional<double> previousStamp);

    QString m_pageID;
    std::unique_ptr<Store> m_store;
    QPointer<PageTextView> m_textView;
    QTimer m_save;
    QString m_lastSaved;
    std::optional<double> m_stamp;
    bool m_reloading = false;
    int m_writes = 0;
    int m_failedSaves = 0;
};

} // namespace corbelia
