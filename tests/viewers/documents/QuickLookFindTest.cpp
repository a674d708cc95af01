// Find in a document shown converted to PDF: the document find's engine
// counts and shows the phrase in the converted pages, and the shared find
// bar sits over the preview while the find is open.

#include "viewers/PDFTestSupport.h"
#include "support/FocusSteps.h"

#include "interface/FindBar.h"
#include "viewers/documents/DocFind.h"
#include "viewers/pdf/PDFFind.h"
#include "viewers/documents/QuickLookConversion.h"
#include "viewers/documents/QuickLookView.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QImage>
#include <gtest/gtest.h>

using namespace corbelia;

TEST(FindInConvertedPreview, TheConvertedPagesAreSearchedWithTheBarOverThem)
{
    test::FakeConverter converter;
    ASSERT_EQ(QuickLookConversion::converter(), converter.dir.filePath(QStringLiteral("soffice")));
    const QString doc = converter.dir.filePath(QStringLiteral("old.doc"));
    ASSERT_TRUE(test::writeFile(doc, "an old Word file"));
    DocFind finder;
    QWidget host;
    host.resize(800, 600);
    auto* view = new QuickLookView(doc, 1, &host);
    view->setGeometry(host.rect());
    view->lendFind(&finder, 0);
    host.show();
    ASSERT_TRUE(test::waitUntil([&] { return finder.hasEngine(); }, std::chrono::seconds(30)))
        << "the engine is lent once the converted pages show";
    PDFPagesView* pages = view->findChild<PDFPagesView*>();
    ASSERT_TRUE(pages);

    // "fox" stands 54 times on the three pages, in any case.
    finder.setQuery(QStringLiteral("FOX"));
    finder.open();
    ASSERT_TRUE(test::waitUntil([&] { return finder.finished(); }, std::chrono::seconds(30)));
    EXPECT_EQ(finder.count(), 54);
    EXPECT_EQ(finder.current(), 1);
    // Only the current match is marked, in the current match's orange.
    EXPECT_TRUE(test::waitUntil([&] { return test::pagesPainted(*pages, test::litAsCurrent) == std::set<int>{0}; }));
    EXPECT_TRUE(test::pagesPainted(*pages, test::litAsMatch).empty());
    ASSERT_TRUE(view->findBar()) << "the bar shows while the find is open";
    EXPECT_TRUE(view->findBar()->isVisible());

    finder.step(-1);
    EXPECT_EQ(finder.current(), 54) << "back from the first wraps to the last";
    EXPECT_TRUE(test::waitUntil([&] { return test::pagesPainted(*pages, test::litAsCurrent) == std::set<int>{2}; }));
    // The shot once the page's picture is drawn: its text is dark.
    QImage picture;
    test::waitUntil([&] {
        picture = host.grab().toImage();
        for (int y = 100; y < picture.height(); y += 3)
            for (int x = 40; x < picture.width() - 40; x += 3)
                if (qGray(picture.pixel(x, y)) < 100) return true;
        return false;
    });
    QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
    picture.save(test::buildDir() + QStringLiteral("/shots/quicklook-find.png"));

    finder.setQuery(QStringLiteral("zebra"));
    finder.scheduleSearch();
    ASSERT_TRUE(test::waitUntil([&] { return finder.finished() && !finder.searchPending(); }));
    EXPECT_EQ(finder.count(), 0);
    EXPECT_TRUE(test::pagesPainted(*pages, test::litAsCurrent).empty()) << "no match: the mark goes";

    // Closed with the keyboard in its field, the bar hands the keyboard
    // straight to the pages, through no other control on the way.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    auto* field = view->findBar()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
    const QList<QPointer<QWidget>> steps = test::focusStepsDuring([&] { finder.close(); });
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(steps.front(), pages) << test::classOf(steps.front());
    EXPECT_TRUE(pages->hasFocus());
    EXPECT_TRUE(test::waitUntil([&] { return !view->findBar(); }));
    // The preview going takes its engine with it.
    delete view;
    EXPECT_FALSE(finder.hasEngine());
}
