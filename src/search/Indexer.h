#pragma once

#include "platform/Date.h"
#include "platform/SerialQueue.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace corbelia {

class Library;
class SQLite;

// Reads the searchable text of the library's files in the background into
// node_text, in passes of at most 200 files on its own queue and connection,
// with marker rows for files in ignored folders, missing files and cloud
// placeholders, and paces itself so that it never holds a core for long.
// schedule() and the end of a pass run on the main thread.
class Indexer : public QObject {
    Q_OBJECT
public:
    // One file handed to extraction.
    struct Job {
        QString id;
        QString url; // the file's path on disk
        QString mime;
        // Its status was just read and names a regular file: its kind need
        // not be looked at again.
        bool regular = false;
    };
    struct Counts {
        int selected = 0;
        int written = 0;
        int firstScans = 0;
    };
    static Indexer& shared(); // over Library::shared()
    static Indexer& of(Library& library);
    explicit Indexer(Library& library, QObject* parent = nullptr);
    ~Indexer() override; // finishes the running file, drops the rest

    // Asks for a pass; main thread.
    void schedule();
    bool running() const { return m_running; }

    // One pass over `db`, files resolved against `root`; the indexer's queue.
    static Counts pass(SQLite& db, const QString& root);
    static std::optional<Date> modificationDate(const QString& path);

    static const QSet<QString>& textExtensions();
    static const QSet<QString>& sheetExtensions();

    // Makes the shared indexer the library's text indexer.
    static void registerWithLibrary();

Q_SIGNALS:
    // A pass ended: what it wrote, selected and first found to be scans.
    void passEnded(int written, int selected, int firstScans);

private:
    void finished(const Counts& counts);

    Library& m_library;
    SerialQueue m_queue{QStringLiteral("corbelia.indexer")};
    std::unique_ptr<SQLite> m_db; // the queue's own
    bool m_running = false;
    bool m_again = false;
};

} // namespace corbelia
