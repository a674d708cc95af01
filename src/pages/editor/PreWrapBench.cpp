#include "pages/editor/PreWrapBench.h"

#include "pages/document/PageKeys.h"
#include "pages/document/PageTextBridge.h"
#include "pages/editor/PageTextView.h"
#include "pages/document/PreWrapBreaks.h"
#include "pages/document/PreWrapLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

namespace corbelia {

namespace {

// Asks for the whole document's layout, as a first show would.
void layOutAll(QTextDocument& document)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    layout->blockBoundingRect(document.lastBlock());
    (void)layout->documentSize();
}

void print(const QString& label, qint64 nanoseconds)
{
    std::printf("%s %.1f ms\n", label.toUtf8().constData(), double(nanoseconds) / 1e6);
    std::fflush(stdout);
}

} // namespace

std::optional<int> runPrewrapBench(const QStringList& arguments)
{
    if (!arguments.contains(QStringLiteral("--prewrap-bench"))) return std::nullopt;
    PageTextView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setGeometry(0, 0, 700, 10000);
    QTextDocument* document = view.document();
    // The pre-wrapping layout, the one that asks where lines may end (with
    // "--plain" it lets them end anywhere).
    document->setDocumentLayout(new PreWrapLayout(document));
    if (!document->documentLayout()) return 1;
    PreWrapBreaks::plain() = arguments.contains(QStringLiteral("--plain"));

    static const char* const words[] = {"economics", "the", "market", "supply", "of", "policies", "demand", "inflation"};
    QStringList text;
    for (int i = 0; i < 1500; ++i) text << QString::fromLatin1(words[i % 8]);
    AttributedText page;
    Attributes a;
    a.insert(PageKey::block, QStringLiteral("p"));
    a.insert(PageKey::depth, qint64(0));
    page.append(text.join(u' ') + u'\n', a);

    // Putting the text in is the page's loading, not its layout: the text
    // goes in before it has a width, and the clock runs from the width
    // being given to the whole text laid out.
    view.setPageText(page);
    QElapsedTimer clock;
    clock.start();
    document->setTextWidth(699.6);
    layOutAll(*document);
    print(QStringLiteral("first layout"), clock.nsecsElapsed());

    QTextCursor at(document);
    at.setPosition(401);
    const QTextCharFormat format = at.charFormat();
    for (int i = 400; i <= 402; ++i) {
        clock.restart();
        QTextCursor c(document);
        c.setPosition(i);
        c.insertText(QStringLiteral("x"), format);
        layOutAll(*document);
        print(QStringLiteral("keystroke ") + QString::number(i), clock.nsecsElapsed());
    }
    return 0;
}

} // namespace corbelia
