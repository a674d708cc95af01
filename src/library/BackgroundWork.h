#pragma once

#include "platform/SerialQueue.h"

#include <QThreadPool>

namespace corbelia {

// The library's background work: one named serial queue per kind of work
// that must keep its order, and a pool for the pieces that may run side by
// side; all owned by the Library instance. A queue's worker keeps its own database
// connection (a thread-local one in the code that runs there), so the work
// of two libraries never shares a connection.
//
// Going, it waits for the pool's work, runs what is queued and joins every
// worker. A library that
// lives as long as the process calls finish() when the application object
// goes, so that no worker is left running while the process tears down.
// Main thread only, apart from the queues themselves.
class BackgroundWork {
public:
    BackgroundWork();
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    SerialQueue& imports() { return m_imports; }     // walking and copying added files
    SerialQueue& arrivals() { return m_arrivals; }   // large batches of new items, in chunks
    SerialQueue& seen() { return m_seen; }           // file identities the folder sync saw
    SerialQueue& redraws() { return m_redraws; }     // renewed thumbnails
    SerialQueue& pageIndex() { return m_pageIndex; } // page rows and their search text
    // Scans and looks at files, saves and put-backs of files, housekeeping,
    // reloads of the database.
    QThreadPool& pool() { return m_pool; }

    // Waits for the pool, runs the work queued so far on every queue and
    // joins the workers; later work on the queues is dropped. Thumbnails not yet begun are left: they are made
    // again when needed, and drawing them uses image plugins the process
    // may be taking down.
    void finish();

private:
    QThreadPool m_pool;
    SerialQueue m_imports;
    SerialQueue m_arrivals;
    SerialQueue m_seen;
    SerialQueue m_redraws;
    SerialQueue m_pageIndex;
};

} // namespace corbelia
