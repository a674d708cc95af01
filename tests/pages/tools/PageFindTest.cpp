// Find in page over a live page text view: matches painted without editing
// the text, stepping with wrap-around, searching again after edits, and the
// page's find bar with its counts.

#include "pages/PageEditorSupport.h"

#include "interface/Announcer.h"
#include "interface/FindBarChrome.h"
#include "pages/tools/PageFind.h"
#include "pages/tools/PageFindBar.h"
#include "interface/WindowFocus.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

struct FindFixture : ::testing::Test {
    EditorFixture page{pageOf({para(QStringLiteral("Café au lait, then a cafe.")), para(QStringLiteral("Another CAFE here")),
                               para(QStringLiteral("and tea"))})};
    PageFind& find = PageFind::shared();

    void TearDown() override { find.close(false); }
    QList<QColor> marks() const {
        QList<QColor> out;
        for (const QTextEdit::ExtraSelection& s : page.view->extraSelections()) out << s.format.background().color();
        return out;
    }
};

TEST_F(FindFixture, MatchesArePaintedSteppedAndFollowEdits) {
    const int undoSteps = page.doc()->availableUndoSteps();
    find.setQuery(QStringLiteral("cafe"));
    find.open(page.view.get());
    ASSERT_TRUE(find.isOpen());
    EXPECT_EQ(find.count(), 3);
    EXPECT_EQ(find.current(), 1);
    EXPECT_EQ(marks(), (QList<QColor>{PageFind::currentColour(), PageFind::matchColour(), PageFind::matchColour()}));
    EXPECT_EQ(page.doc()->availableUndoSteps(), undoSteps) << "highlights are no edit";

    find.step(-1);
    EXPECT_EQ(find.current(), 3) << "previous before the first is the last";
    find.step(1);
    EXPECT_EQ(find.current(), 1) << "next after the last is the first";
    find.step(1);
    EXPECT_EQ(marks()[1], PageFind::currentColour());

    // Deleting the current match: the next one by order becomes current.
    const PageFind::Match second = find.matches()[1];
    page.caret(second.start + second.length, second.start);
    QTest::keyClick(page.view.get(), Qt::Key_Backspace);
    find.searchAgain(page.view.get(), false, 150);
    ASSERT_TRUE(waitUntil([&] { return !find.searchPending(); }));
    EXPECT_EQ(find.count(), 2);
    EXPECT_EQ(find.current(), 2);

    find.close(false);
    EXPECT_FALSE(find.isOpen());
    EXPECT_TRUE(page.view->extraSelections().isEmpty());
    EXPECT_EQ(find.query(), QStringLiteral("cafe")) << "the phrase stays for next time";
}

TEST_F(FindFixture, AnEmptyQueryFindsNothingAndAnotherViewTakesTheFindOver) {
    find.setQuery(QString());
    find.open(page.view.get());
    EXPECT_EQ(find.count(), 0);
    EXPECT_EQ(find.current(), 0);
    EXPECT_TRUE(page.view->extraSelections().isEmpty());

    find.setQuery(QStringLiteral("tea"));
    find.search(false);
    EXPECT_EQ(find.count(), 1);
    EditorFixture other{pageOf({para(QStringLiteral("tea for two"))})};
    find.open(other.view.get());
    EXPECT_TRUE(page.view->extraSelections().isEmpty()) << "the first page's highlights go";
    EXPECT_EQ(other.view->extraSelections().size(), 1);
    // Stepping keys of a page the find is not bound to are not its.
    find.searchAgain(page.view.get(), false, 10);
    EXPECT_FALSE(find.searchPending());
}

TEST(PageFindScroll, AColumnScrollsItsPageToTheCurrentMatch) {
    QStringList lines;
    for (int i = 0; i < 60; ++i) lines << para(i == 50 ? QStringLiteral("the needle here") : QStringLiteral("hay"));
    EditorFixture page{pageOf(lines)};
    PageTextView* view = page.view.get();
    // The page at its full height (more than its 60 lines take) in a column
    // that shows 300 points of it.
    PageInColumn shown(view, 300, 2400);
    QScrollArea& column = shown.column;
    PageFind& find = PageFind::shared();
    find.setQuery(QStringLiteral("needle"));
    find.open(view);
    ASSERT_EQ(find.count(), 1);
    QScrollBar* bar = column.verticalScrollBar();
    ASSERT_GT(bar->value(), 0) << "the column scrolled";
    const QTextBlock b = page.paragraph(50);
    const int lineTop = int(view->document()->documentLayout()->blockBoundingRect(b).top());
    EXPECT_NEAR(lineTop - bar->value(), 300 / 3, 24) << "the match a third of the way down";
    find.close(false);
}

TEST(PageFindBarTexts, CountsShownAndSpoken) {
    EXPECT_EQ(PageFindBar::countText(QString(), 0, 0), QString());
    EXPECT_EQ(PageFindBar::countText(QStringLiteral("x"), 0, 0), QStringLiteral("0/0"));
    EXPECT_EQ(PageFindBar::countText(QStringLiteral("x"), 1000, 1000), QStringLiteral("1000/1000"));
    EXPECT_EQ(PageFindBar::spokenCount(QStringLiteral("x"), 0, 0), QStringLiteral("No matches"));
    EXPECT_EQ(PageFindBar::spokenCount(QStringLiteral("x"), 3, 12), QStringLiteral("Match 3 of 12"));
    EXPECT_EQ(PageFindBar::spokenCount(QString(), 3, 12), QString());
    EXPECT_EQ(PageFindBar::announcement(1), QStringLiteral("1 match"));
    EXPECT_EQ(PageFindBar::announcement(1000), QLocale().toString(1000) + QStringLiteral(" matches"));
}

TEST_F(FindFixture, TheBarShowsTheCountAndDoneClosesTheFind) {
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    PageTextView& host = *page.view;
    host.resize(720, 360);
    find.setQuery(QStringLiteral("cafe"));
    find.open(page.view.get());
    auto* bar = new PageFindBar(find, &host);
    bar->resize(bar->sizeHint());
    bar->move(host.width() - bar->width() - 22, 22);
    host.show();
    ASSERT_TRUE(waitUntil([&] { return bar->chrome()->field()->hasFocus() || !QApplication::focusWindow(); }));
    // The count as the bar shows and speaks it.
    auto* count = bar->findChild<QLabel*>(QStringLiteral("FindBarCount"));
    ASSERT_TRUE(count);
    EXPECT_EQ(count->text(), QStringLiteral("1/3"));
    EXPECT_EQ(count->accessibleName(), QStringLiteral("Match 1 of 3"));
    EXPECT_EQ(bar->chrome()->field()->text(), QStringLiteral("cafe"));
    find.step(1);
    EXPECT_EQ(count->text(), QStringLiteral("2/3"));
    QApplication::processEvents();
    host.grab().save(buildDir() + QStringLiteral("/shots/page-find-bar.png"));
    bar->chrome()->done();
    EXPECT_FALSE(find.isOpen());
}

} // namespace
} // namespace corbelia::test

namespace corbelia::test {
namespace {

// Two pages and a page's notes in one window, as the shell shows them: the
// main view's page, a page in a side pane and an item's notes, plus a button
// that holds the focus when no text does.
struct WindowKeysFixture : ::testing::Test {
    QWidget window;
    PageTextView* main = new PageTextView(&window);
    PageTextView* side = new PageTextView(&window);
    PageTextView* notes = new PageTextView(&window);
    QPushButton* button = new QPushButton(QStringLiteral("Share"), &window);
    WindowFocus::Report report;
    PageFind& find = PageFind::shared();

    void SetUp() override {
        for (PageTextView* view : {main, side, notes})
            view->setPageText(PageDocument::attributedText(pageOf({para(QStringLiteral("find the word"))}), view->look()));
        main->inMain = true;
        notes->notes = true;
        window.resize(900, 400);
        main->setGeometry(0, 0, 400, 300);
        side->setGeometry(420, 0, 300, 300);
        notes->setGeometry(740, 0, 150, 300);
        button->setGeometry(0, 320, 80, 30);
        WindowFocus::setReport([this] { return report; });
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override {
        find.close(false);
        WindowFocus::setReport({});
    }
    // Presses a key where the focus is.
    void press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        focus->setFocus();
        QApplication::processEvents();
        QTest::keyClick(focus, key, mods);
    }
    PageTextView* found() const { return find.isOpen() ? find.view() : nullptr; }
};

TEST_F(WindowKeysFixture, CtrlFGoesToThePageThatOwnsTheWindowsKeys) {
    // Each page takes it for itself when it holds the focus; notes never.
    press(side, Qt::Key_F);
    EXPECT_EQ(found(), side);
    press(main, Qt::Key_F);
    EXPECT_EQ(found(), main);
    press(notes, Qt::Key_F);
    EXPECT_EQ(found(), main) << "notes neither open find nor close the page's";
    find.close(false);
    press(notes, Qt::Key_F);
    EXPECT_EQ(found(), nullptr);

    // Without a text holding the focus: the main view's page while the main
    // view has the focus, else the page inside the focused pane.
    press(button, Qt::Key_F);
    EXPECT_EQ(found(), main);
    find.close(false);
    report.focusedPane = QStringLiteral("pane-1");
    report.focusedFrame = QRectF(410, 0, 320, 300);
    press(button, Qt::Key_F);
    EXPECT_EQ(found(), side);
    find.close(false);
    // A viewer showing a file leaves the find keys to a page of a file.
    report = WindowFocus::Report{};
    report.viewerShowsFile = true;
    press(button, Qt::Key_F);
    EXPECT_EQ(found(), nullptr);
    main->filePage = true;
    press(button, Qt::Key_F);
    EXPECT_EQ(found(), main);
    find.close(false);
    main->filePage = false;

    // Nothing while a layer is open over the screens, or in a page being read.
    report = WindowFocus::Report{};
    report.layerOpen = true;
    press(main, Qt::Key_F);
    EXPECT_EQ(found(), nullptr);
    report.layerOpen = false;
    main->setReading(true);
    press(main, Qt::Key_F);
    EXPECT_EQ(found(), nullptr);
    main->setReading(false);
}

TEST_F(WindowKeysFixture, CtrlGStepsTheFindOfThePageThatHasIt) {
    main->setPageText(PageDocument::attributedText(pageOf({para(QStringLiteral("word word word"))}), main->look()));
    find.setQuery(QStringLiteral("word"));
    press(main, Qt::Key_F);
    ASSERT_EQ(found(), main);
    ASSERT_TRUE(waitUntil([&] { return find.count() == 3; }));
    // Even with the focus in the notes the bar's own page steps.
    press(notes, Qt::Key_G);
    EXPECT_EQ(find.current(), 2);
    press(button, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(find.current(), 1);
    press(side, Qt::Key_G);
    EXPECT_EQ(find.current(), 2);
    // No page steps while a layer is open over the screens.
    report.layerOpen = true;
    press(main, Qt::Key_G);
    EXPECT_EQ(find.current(), 2);
}

} // namespace
} // namespace corbelia::test
