/*
 * Builds a throwaway page view twice, with the glass look off and on, loads the sample into it,
 * forces its layout and paints it into an image. Scheduling happens once per process; the timer
 * then runs the drawing, which starts the follow-up callback when done.
 */
#include "pages/editor/PageWarmUp.h"

#include "pages/document/PageDocument.h"
#include "pages/editor/PageTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

namespace corbelia {

const char* pageWarmUpSample() {
    return R"({"type":"doc","content":[)"
           R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"A heading"}]},)"
           R"({"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"A heading"}]},)"
           R"({"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"A heading"}]},)"
           R"({"type":"paragraph","content":[{"type":"text","text":"Words as a page sets them, with some bold, some italic and a link."}]},)"
           R"({"type":"bulletList","content":[)"
           R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"An item"}]}]},)"
           R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"An item"}]}]}]},)"
           R"({"type":"orderedList","content":[)"
           R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"An item"}]}]}]},)"
           R"({"type":"taskList","content":[{"type":"taskItem","attrs":{"checked":false},)"
           R"("content":[{"type":"paragraph","content":[{"type":"text","text":"A to-do"}]}]}]},)"
           R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"A quote"}]}]},)"
           R"({"type":"codeBlock","attrs":{"language":"swift"},"content":[{"type":"text","text":"let x = 1"}]})"
           R"(]})";
}

bool schedulePageWarmUp(PageWarmUp warmUp) {
    static bool scheduled = false;
    if (scheduled) return false;
    // Set before the timer fires, so a second call is refused even while the first is waiting, or
    // after it gave way to an open page.
    scheduled = true;
    QTimer::singleShot(2500, [warmUp = std::move(warmUp)] { warmUpPageRendering(warmUp); });
    return true;
}

int warmUpPageRendering(const PageWarmUp& warmUp) {
    // An unset callback counts as no page open. Returning here also skips the follow-up.
    if (warmUp.pageOpen && warmUp.pageOpen()) return 0;
    int drawn = 0;
    for (bool glass : {false, true}) {
        PageStyle::Look look;
        look.glass = glass;
        PageTextView view;
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(792, 990);
        view.setLook(look);
        AttributedText text = PageDocument::attributedText(QString::fromUtf8(pageWarmUpSample()), look);
        // The sample's chips stand for no item: nothing is looked up.
        PageDocument::refreshMentions(text, ItemLookup::none(), look.glass, look.notes);
        view.setPageText(text);
        QTextDocument* doc = view.document();
        // Layout is done lazily, and asking for the last block's rectangle forces it for
        // everything above.
        doc->documentLayout()->blockBoundingRect(doc->lastBlock());
        QImage bitmap(view.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is cleared before painting.
        bitmap.fill(Qt::transparent);
        view.render(&bitmap);
        ++drawn;
    }
    if (warmUp.after) {
        // The timer gets its own copy, since the warmUp reference may be gone half a second later.
        const std::function<void()> after = warmUp.after;
        QTimer::singleShot(500, after);
    }
    return drawn;
}

} // namespace corbelia
