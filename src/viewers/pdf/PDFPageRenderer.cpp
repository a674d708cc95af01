#include "viewers/pdf/PDFPageRenderer.h"

#include "media/PDFRender.h"
#include "platform/HandOvers.h"
#include "viewers/pdf/PDFPagesView.h"
#include "viewers/pdf/PagePictures.h"

#include <poppler-qt6.h>

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace corbelia {

namespace {

std::mutex runningMutex;
std::condition_variable runningChanged;
int running = 0; // under runningMutex

// The quit waits a bounded time for the threads of released renderers,
// whose renders PDFRender::stopAll has cut short.
void waitAtQuit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qAddPostRoutine([] {
            PDFRender::stopAll();
            std::unique_lock lock(runningMutex);
            runningChanged.wait_for(lock, std::chrono::duration<double>(PDFPageRenderer::quitWait),
                                    [] { return running == 0; });
        });
    });
}

} // namespace

struct PDFPageRenderer::Work {
    Work()
    {
        HandOvers::atomic(&holds, sizeof holds);
        HandOvers::atomic(&cancelled, sizeof cancelled);
        HandOvers::atomic(&stampsApart, sizeof stampsApart);
    }
    ~Work()
    {
        HandOvers::plain(&holds, sizeof holds);
        HandOvers::plain(&cancelled, sizeof cancelled);
        HandOvers::plain(&stampsApart, sizeof stampsApart);
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    // The view and the thread each hold the work: the last of them to let
    // go frees it, once both are done with it. Counted here rather than by
    // a shared pointer so that a watching tool is told of the count and
    // the order it gives.
    static void letGo(Work* work)
    {
        HandOvers::given(work);
        if (work->holds.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        HandOvers::taken(work);
        delete work;
    }

    std::atomic<int> holds{2};
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void(Work&)>> jobs; // under mutex
    bool released = false;                       // under mutex
    int generation = 0;                          // under mutex
    std::set<int> wanted;                        // under mutex
    std::atomic<bool> cancelled{false};          // the renderer went: stop drawing
    std::atomic<bool> stampsApart{false};
    // On the thread only.
    std::unique_ptr<Poppler::Document> document;
    int documentGeneration = -1;
    std::unique_ptr<Poppler::Document> prepared;
    QString preparedPath;
};

PDFPageRenderer::PDFPageRenderer(PDFPagesView* view)
    : m_view(view)
    , m_work(new Work)
{
    waitAtQuit();
    {
        std::lock_guard lock(runningMutex);
        ++running;
    }
    std::thread thread(run, m_work);
    // Named, so that a look at the process's threads tells the drawing ones.
    pthread_setname_np(thread.native_handle(), "corbelia.pdf");
    thread.detach();
}

PDFPageRenderer::~PDFPageRenderer()
{
    std::deque<std::function<void(Work&)>> dropped;
    {
        std::lock_guard lock(m_work->mutex);
        m_work->released = true;
        m_work->wanted.clear();
        dropped.swap(m_work->jobs);
    }
    m_work->cancelled = true;
    m_work->wake.notify_one();
    // Let go outside the lock: a job's captures may do anything as they go.
    dropped.clear();
    Work::letGo(std::exchange(m_work, nullptr));
}

void PDFPageRenderer::run(Work* work)
{
    for (;;) {
        std::function<void(Work&)> job;
        {
            std::unique_lock lock(work->mutex);
            work->wake.wait(lock, [&] { return work->released || !work->jobs.empty(); });
            if (work->released) break;
            job = std::move(work->jobs.front());
            work->jobs.pop_front();
        }
        job(*work);
    }
    // The documents go on the thread that used them.
    work->document.reset();
    work->prepared.reset();
    Work::letGo(work);
    std::lock_guard lock(runningMutex);
    --running;
    runningChanged.notify_all();
}

void PDFPageRenderer::queue(std::function<void(Work&)> job)
{
    {
        std::lock_guard lock(m_work->mutex);
        m_work->jobs.push_back(std::move(job));
    }
    m_work->wake.notify_one();
}

void PDFPageRenderer::setDocument(int generation, const QString& path)
{
    {
        std::lock_guard lock(m_work->mutex);
        m_work->generation = generation;
        m_work->wanted.clear();
    }
    queue([generation, path](Work& work) {
        work.document.reset();
        std::unique_ptr<Poppler::Document> prepared = std::move(work.prepared);
        const QString preparedPath = std::exchange(work.preparedPath, QString());
        if (path.isEmpty()) return;
        work.document = prepared && preparedPath == path ? std::move(prepared) : Poppler::Document::load(path);
        work.documentGeneration = generation;
    });
}

void PDFPageRenderer::prepare(const QString& path)
{
    queue([path](Work& work) {
        work.prepared = Poppler::Document::load(path);
        work.preparedPath = path;
    });
}

void PDFPageRenderer::setStampsApart(bool apart)
{
    m_work->stampsApart = apart;
}

void PDFPageRenderer::setWanted(std::set<int> pages)
{
    std::lock_guard lock(m_work->mutex);
    m_work->wanted = std::move(pages);
}

void PDFPageRenderer::render(int generation, int page, int width)
{
    QPointer<PDFPagesView> view(m_view);
    queue([view, generation, page, width](Work& work) {
        const auto post = [&](QImage image) {
            QCoreApplication* app = QCoreApplication::instance();
            if (!app || work.cancelled) return;
            // Through the application object: the view may go before the
            // call runs, and is asked after on the main thread.
            QMetaObject::invokeMethod(
                app,
                [view, generation, page, width, image = std::move(image)] {
                    if (view) view->rendered(generation, page, width, image);
                },
                Qt::QueuedConnection);
        };
        {
            std::lock_guard lock(work.mutex);
            if (generation != work.generation || !work.wanted.count(page)) return post(QImage());
        }
        QImage image;
        if (work.document && work.documentGeneration == generation)
            image = PagePictures::render(*work.document, page, width, work.stampsApart.load(), &work.cancelled);
        post(std::move(image));
    });
}

void PDFPageRenderer::queueDrawing(Drawing job)
{
    queue([job = std::move(job)](Work& work) {
        std::function<void()> after = job(work.cancelled);
        QCoreApplication* app = QCoreApplication::instance();
        if (!after || !app || work.cancelled) return;
        QMetaObject::invokeMethod(app, std::move(after), Qt::QueuedConnection);
    });
}

} // namespace corbelia
