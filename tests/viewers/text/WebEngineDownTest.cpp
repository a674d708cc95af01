// Viewers that show a page through the web engine, on a computer where the
// engine's page process cannot run: each shows its failure panel instead of
// a blank page, and the program goes on.
#include "support/Scoped.h"
#include "support/SourcePlaces.h"
#include "support/TestSupport.h"
#include "viewers/FileEdit.h"
#include "viewers/PreviewUnavailable.h"
#include "viewers/ViewerFailures.h"
#include "viewers/TextLibrary.h"
#include "viewers/slides/SlideConversion.h"
#include "viewers/slides/SlidesView.h"
#include "viewers/slides/SlidesWebView.h"
#include "viewers/text/TextFileView.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace corbelia;
using test::waitUntil;

namespace {

// The engine's page process, replaced before the engine starts by one that
// ends at once, as a missing or broken one would. Each test calls it before
// it makes its first web view, after every setup of the program has run.
// The engine starts its page processes itself, without a zygote: a zygote
// is made from the same program as the engine starts, and one that ends at
// once may end before the engine's first word to it, which the engine takes
// as fatal and ends the whole program (a load-dependent race, not the
// viewer's). A page process that ends is told to the view.
bool engineDown()
{
    static const bool down = [] {
        qputenv("QTWEBENGINEPROCESS_PATH", "/bin/false");
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-zygote")) flags += " --no-zygote";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
        return true;
    }();
    return down;
}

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
    ASSERT_TRUE(engineDown());
    FileEdit edit;
    TextFileView view(test::newHTMLFile(), &edit);
    view.resize(760, 460);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.failure() == TextFileView::engineFailureMessage(); },
                          std::chrono::seconds(60)));
    EXPECT_EQ(view.page(), nullptr);
    EXPECT_TRUE(panelSays(view, TextFileView::engineFailureMessage()));
}

TEST(WebEngineDown, ASlidesPageTellsItsViewer)
{
    ASSERT_TRUE(engineDown());
    QTemporaryDir dir;
    int failed = 0;
    SlidesWebView::Inputs inputs;
    inputs.page = test::writeSlidesPage(dir);
    ASSERT_FALSE(inputs.page.isEmpty());
    inputs.onFailed = [&] { ++failed; };
    SlidesWebView view(inputs);
    // The engine ends the load it could not show as well: that is no page shown.
    bool ended = false;
    QObject::connect(qobject_cast<QWebEngineView*>(view.web())->page(), &QWebEnginePage::loadFinished, &view,
                     [&] { ended = true; });
    view.resize(900, 600);
    view.show();
    EXPECT_TRUE(waitUntil([&] { return failed > 0 && ended; }, std::chrono::seconds(60)));
    EXPECT_FALSE(view.coordinator().loaded);
}

// A presentation shown as the page of slides it was converted to: the
// converter runs (a stand-in that hands back a real PDF), the page of slides
// is written, and where the engine cannot show it the viewer's failure
// panel takes the web view's place instead of a blank page.
TEST(WebEngineDown, AConvertedPresentationShowsTheFailurePanel)
{
    ASSERT_TRUE(engineDown());
    QTemporaryDir dir;
    auto& settings = SlideConversion::Settings::shared();
    test::Restore savedProgram(settings.program);
    test::Restore savedFolder(settings.cacheFolder);
    settings.cacheFolder = dir.filePath(QStringLiteral("cache"));
    const QString script = dir.filePath(QStringLiteral("convert.sh"));
    ASSERT_TRUE(
        test::writeFile(script, QStringLiteral("#!/bin/sh\ncp '%1' \"$7/talk.pdf\"\n")
                                    .arg(test::sourcePath(u"tests/viewers/fixtures/blank.pdf"))
                                    .toUtf8()));
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    settings.program = script;
    SlideConversion::forgetFailures();

    // Not a format drawn here: it goes to the converter.
    const QString deck = dir.filePath(QStringLiteral("talk.odp"));
    ASSERT_TRUE(test::writeFile(deck, "deck"));
    ASSERT_FALSE(SlidesView::drawsNatively(deck));
    SlidesView::Inputs inputs;
    inputs.url = deck;
    inputs.nodeID = QStringLiteral("talk");
    inputs.version = 1;
    SlidesView view(inputs);
    view.resize(900, 600);
    view.show();
    // The page of slides was made and handed to a web view first.
    ASSERT_TRUE(waitUntil([&] { return view.converted() != nullptr || view.unavailable() != nullptr; },
                          std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return view.unavailable() != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(view.stage(), SlidesView::Stage::quickLook);
    EXPECT_EQ(view.converted(), nullptr);
    EXPECT_TRUE(panelSays(view, QStringLiteral("No preview for this format")));
}
