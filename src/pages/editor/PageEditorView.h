#pragma once

#include "pages/document/PageHeading.h"
#include "pages/document/PagePrepared.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corbelia {

class PageDocumentHandle;
class PageEditorStore;
class PageTextView;

// One page shown as editable text, wherever pages are shown: it makes the
// page text view, configures it for page mode (the library's pages table)
// or handle mode (a document handle's owner decides what an edit means),
// loads the text, and keeps a coordinator that saves, merges and reports
// height and headings. Destroying it writes a pending save at once.
class PageEditorView {
public:
    class Coordinator;

    struct Options {
        QString pageID{};
        std::shared_ptr<PageDocumentHandle> document{};
        std::function<void(double)> height{};
        std::function<void(const QList<PageHeading>&)> onHeadings{};
        bool focusIfEmpty = false;
        std::function<void()> onExitTop{};
        std::optional<PagePrepared> prepared{};
        // How much of the first block's top spacing is dropped; 17.6 in page
        // mode and 0 in handle mode when not given.
        std::optional<double> collapseFirstMargin{};
        bool inEmbed = false;
        // Page mode only: the text is loaded later, by load(), from a page
        // prepared off the main thread (until then the view is empty).
        bool deferred = false;
    };

    // `store` is where page mode reads and writes (unused in handle mode).
    PageEditorView(Options options, std::unique_ptr<PageEditorStore> store, QWidget* parent = nullptr);
    ~PageEditorView();
    PageEditorView(const PageEditorView&) = delete;
    PageEditorView& operator=(const PageEditorView&) = delete;

    PageTextView* textView() const { return m_view; }
    // Loads a deferred editor once: from the prepared page, or, when there
    // is none, from the store.
    void load(const std::optional<PagePrepared>& prepared);
    Coordinator& coordinator() const { return *m_coordinator; }

    // Focus with the caret at the start, now (the view has a window).
    void focusStart();
    // On the next turn of the event loop, the text of `carry` (what the host
    // had after the caret, say in the title) moves into a new first line.
    void newLine(const QString& carry);
    // The same once the view is in a window, tried every 0.05 s; gives up
    // quietly after `retries`, never takes focus from another text view, and
    // stands back once the person has pressed a key or a button meanwhile.
    static void focusWhenReady(PageTextView* view, int retries);
    // One "DBG frag" line per paragraph through the log.
    static void logLayout(const PageTextView& view);

private:
    void loaded();

    QPointer<PageTextView> m_view;
    bool m_focusIfEmpty = false;
    bool m_loaded = false;
    std::unique_ptr<Coordinator> m_coordinator;
};

} // namespace corbelia
