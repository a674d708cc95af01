#pragma once

#include "viewers/FileEdit.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;

namespace corbelia {

class PageDocumentHandle;
class PageTextView;

// Brings a Markdown file's page editor to the place the reader was at when
// editing began, puts the caret there, gives it the keyboard when asked, and
// only then lets the editor be shown, so the switch does not jump. The place
// is either a reading spot (a block's text offset and how far the reading
// view's top lay below that block's top) or a plain scroll offset. A new
// editor may not be in a window yet, so the restoration waits in short
// steps; every path, failures included, ends by running `done` exactly once.
// A restoration is a chain of steps on the main thread whose state lives in
// the request it carries; nothing cancels it, and the reveal checks the
// edit session's opening count so an overtaken one shows nothing.
class MarkdownPlace {
public:
    struct Request {
        std::shared_ptr<PageDocumentHandle> handle;
        QPointer<QScrollArea> scroll;
        double top = 0;
        FileEdit::SpotReader spot = [] { return std::optional<FileEdit::Spot>(); };
        bool keys = true;
        std::optional<int> caret;
        int retries = 20;
        std::function<void()> done;
    };

    static constexpr int retryPause = 25; // milliseconds
    static constexpr double nearTop = 1.0;
    static constexpr double topBand = 44;

    // The scroll-offset form, which hands over to the reading-spot form when
    // the spot is usable.
    static void restore(Request request);
    static void restoreBlock(Request request, int offset, double y);
    // The top of the block holding `offset`, above its spacing, in the
    // coordinates of the scrolled column; none for an offset past the text.
    static std::optional<double> blockTop(const PageTextView& text, const QScrollArea& scroll, int offset);
    // The caret at `caret`, or at the first line whose top is at or below
    // the top band; never after the last character.
    static int derivedCaret(const PageTextView& text, const QScrollArea& scroll);
    static void settleCaret(PageTextView* text, const QScrollArea* scroll, bool keys, std::optional<int> caret,
                            const std::function<void()>& done);
    static void revealEditor(const QPointer<FileEdit>& edit, int opening);
    // Where the text's own coordinates start in the scrolled column.
    static double textOrigin(const PageTextView& text, const QScrollArea& scroll);

private:
    static bool shown(const PageTextView* text);
    static void later(int milliseconds, std::function<void()> step);
};

} // namespace corbelia
