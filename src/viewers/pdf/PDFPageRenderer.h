#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <set>

namespace corbelia {

class PDFPagesView;

// Draws the pages of one view on a thread of its own with its own copy of
// the file, so the document the main thread holds is never touched
// elsewhere; finished pages go to the view's rendered() on the main thread.
// Jobs for pages that left the view before their turn are skipped; a page
// that draws past the render budget stays blank, as one that cannot be drawn.
//
// Lifetimes: the view owns the renderer and never waits for its thread.
// Releasing the renderer drops the jobs not begun, cuts the running render
// short at poppler's next ask and leaves the thread to end by itself; the
// thread holds what its jobs use (the document, the wanted pages) and frees
// it as it ends, and its results for a view that went are dropped. At quit
// the application waits at most `quitWait` seconds for such threads, so a
// page caught in one long drawing command cannot hold the quit up.
// Main thread only, apart from the thread itself.
class PDFPageRenderer {
public:
    static constexpr double quitWait = 2.0;

    explicit PDFPageRenderer(PDFPagesView* view);
    ~PDFPageRenderer();
    PDFPageRenderer(const PDFPageRenderer&) = delete;
    PDFPageRenderer& operator=(const PDFPageRenderer&) = delete;

    // The view's document changed: `generation` is its new turn, `path`
    // the file (empty for none).
    void setDocument(int generation, const QString& path);
    // Reads the file on the thread while the view's own read of it runs, so
    // that the first page is drawn without a second read after that one.
    void prepare(const QString& path);
    // With drawings, the pages' overlays draw the program's own stamps.
    void setStampsApart(bool apart);
    void setWanted(std::set<int> pages);
    void render(int generation, int page, int width);
    // Other drawing for the view's pages, in its turn among the renderer's
    // jobs: `job` runs on the thread, handed the flag set when the renderer
    // goes (for its render to stop at), and what it returns, unless empty,
    // runs after on the main thread, unless the renderer went first. What
    // the job holds goes on the thread, or on the main thread when it never
    // ran. A renderer kept for such drawing alone may be owned by whatever
    // shows it, under the same rules.
    using Drawing = std::function<std::function<void()>(const std::atomic<bool>& cancelled)>;
    void queueDrawing(Drawing job);
    // Expires as the renderer goes, before its thread has ended: drawing
    // queued here and not yet brought back will never be.
    std::weak_ptr<const void> presence() const { return m_presence; }

private:
    struct Work;
    static void run(Work* work);
    void queue(std::function<void(Work&)> job);

    PDFPagesView* m_view;
    Work* m_work; // shared with the thread, which may outlive the renderer
    std::shared_ptr<const void> m_presence = std::make_shared<char>();
};

} // namespace corbelia
