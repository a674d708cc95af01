// Viewers that show a page through the web engine, on a computer where the
// engine's page process cannot run: each shows its failure panel instead of
// a blank page, and the program goes on.
#include "support/TestSupport.h"
#include "viewers/FileEdit.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/TextLibrary.h"
#include "viewers/slides/SlidesWebView.h"
#include "viewers/text/TextFileView.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// The engine's page process, replaced before the engine starts by one that
// ends at once, as a missing or broken one would.
const bool engineDown = [] {
    qputenv("QTWEBENGINEPROCESS_PATH", "/bin/false");
    return true;
}();

bool panelSays(const QWidget& view, const QString& text) {
    const auto* panel = view.findChild<PreviewUnavailable*>();
    if (!panel || !panel->isVisible()) return false;
    for (const QLabel* label : panel->findChildren<QLabel*>())
        if (label->text().contains(text)) return true;
    return false;
}

} // namespace

TEST(WebEngineDown, AnHTMLFileShowsTheFailurePanel)
{
    ASSERT_TRUE(engineDown);
    const Node node = test::addTextFile(QStringLiteral("page.html"), "<p>hello</p>");
    const QString path = test::textLibrary().root() + u'/' + *node.path;
    FileEdit edit;
    TextFileView view({path, QStringLiteral("page.html"), QStringLiteral("text/html"), false, node.id, std::nullopt},
                      &edit);
    view.resize(760, 460);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.failure() == TextFileView::engineFailureMessage(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(view.page(), nullptr);
    EXPECT_TRUE(panelSays(view, TextFileView::engineFailureMessage()));
}

TEST(WebEngineDown, ASlidesPageTellsItsViewer)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("Preview.html"));
    ASSERT_TRUE(test::writeFile(page, "<html><body><div class=\"slide\"></div></body></html>"));
    int failed = 0;
    SlidesWebView::Inputs inputs;
    inputs.page = page;
    inputs.onFailed = [&] { ++failed; };
    SlidesWebView view(inputs);
    view.resize(900, 600);
    view.show();
    EXPECT_TRUE(waitUntil([&] { return failed > 0; }, std::chrono::seconds(60)));
    EXPECT_FALSE(view.coordinator().loaded);
}
