// Saving a page a moment after the last change, the retries of failed
// writes, and what happens to a version written elsewhere.

#include "pages/PageEditorSupport.h"

#include "interface/Toasts.h"
#include "pages/editor/PageEditorCoordinator.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

using Coordinator = PageEditorView::Coordinator;

struct Saving : ::testing::Test {
    MemoryStore* store = new MemoryStore;
    Coordinator coordinator{QStringLiteral("page"), std::unique_ptr<Coordinator::Store>(store)};
    EditorFixture page;

    void SetUp() override {
        store->docs.insert(QStringLiteral("page"), pageOf({para("hello")}));
        store->stamps.insert(QStringLiteral("page"), 50);
        coordinator.attach(page.view.get());
    }
};

TEST_F(Saving, WritesOnceAfterTheLastChangeWhatTheTextRoundTrips) {
    ASSERT_EQ(page.paragraph(0).text(), QStringLiteral("hello"));
    page.caret(5);
    for (QChar c : QStringLiteral(" world")) {
        QTest::keyClicks(page.view.get(), QString(c));
        // Every edit pushes the save back to 0.6 s from now.
        EXPECT_TRUE(coordinator.pendingSave().isActive());
        EXPECT_EQ(coordinator.pendingSave().interval(), Coordinator::saveDelay);
        EXPECT_GT(coordinator.pendingSave().remainingTime(), Coordinator::saveDelay - 100);
    }
    EXPECT_TRUE(store->written.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return store->written.size() == 1; }));
    const QString saved = store->written.front();
    EXPECT_TRUE(saved.contains(QStringLiteral("hello world")));
    // What was written reads back into the same text.
    EXPECT_EQ(PageDocument::json(PageDocument::attributedText(saved, PageStyle::Look{}), ItemLookup::none()), saved);
    EXPECT_EQ(coordinator.writes(), 1);
    EXPECT_EQ(coordinator.stamp(), store->stamps.value(QStringLiteral("page")));

    // A save with nothing changed writes nothing.
    coordinator.save(true);
    EXPECT_EQ(coordinator.writes(), 1);
    EXPECT_FALSE(coordinator.pendingSave().isActive());
}

TEST_F(Saving, FailedWritesRetryOnTheirScheduleAndSuccessResetsIt) {
    EXPECT_EQ(
        (QList<int>{Coordinator::retryDelay(1), Coordinator::retryDelay(2), Coordinator::retryDelay(3),
                    Coordinator::retryDelay(4), Coordinator::retryDelay(5), Coordinator::retryDelay(9)}),
        (QList<int>{2, 4, 8, 16, 16, 16}));
    store->failing = 5;
    page.caret(5);
    QTest::keyClicks(page.view.get(), QStringLiteral("!"));
    QList<int> waits;
    for (int i = 0; i < 5; ++i) {
        coordinator.save(true); // what the pending save or retry does when it fires
        waits << coordinator.pendingSave().interval() / 1000;
        EXPECT_EQ(store->written.size(), i + 1) << "each try writes the text again";
    }
    EXPECT_EQ(waits, (QList<int>{2, 4, 8, 16, 16}));
    coordinator.save(true);
    EXPECT_FALSE(coordinator.pendingSave().isActive());
    EXPECT_TRUE(store->docs.value(QStringLiteral("page")).contains(QStringLiteral("hello!")));
    // The success started the schedule again: the next failure waits 2 s.
    store->failing = 1;
    QTest::keyClicks(page.view.get(), QStringLiteral("?"));
    coordinator.save(true);
    EXPECT_EQ(coordinator.pendingSave().interval() / 1000, 2);
}

TEST_F(Saving, AStoredVersionThatIsNoPageIsKeptBeforeItIsWrittenOver) {
    Toasts::shared().dismiss();
    // Nothing the merge can read: the open text stays and is written, and
    // the stored text is kept in the page's history first.
    const QString elsewhere = QStringLiteral("{\"type\":\"doc\",\"content\":[");
    store->docs.insert(QStringLiteral("page"), elsewhere);
    store->stamps.insert(QStringLiteral("page"), 70);
    page.caret(5);
    QTest::keyClicks(page.view.get(), QStringLiteral("?"));
    coordinator.save(true);
    ASSERT_EQ(store->kept, QStringList{elsewhere});
    EXPECT_TRUE(store->docs.value(QStringLiteral("page")).contains(QStringLiteral("hello?")));
    ASSERT_NE(Toasts::shared().latest(), nullptr);
    EXPECT_EQ(Toasts::shared().latest()->title, Coordinator::keptVersionMessage());
    EXPECT_FALSE(Coordinator::keptVersionMessage().contains(QStringLiteral("⌘")));
    // The same stored version is not kept twice.
    QTest::keyClicks(page.view.get(), QStringLiteral("?"));
    coordinator.save(true);
    EXPECT_EQ(store->kept.size(), 1);
}

TEST_F(Saving, AClosedEditorCancelsItsPendingSave) {
    page.caret(5);
    QTest::keyClicks(page.view.get(), QStringLiteral("x"));
    EXPECT_TRUE(coordinator.pendingSave().isActive());
    page.view.reset();
    coordinator.save(true);
    EXPECT_FALSE(coordinator.pendingSave().isActive());
    EXPECT_TRUE(store->written.isEmpty());
}

// A page four paragraphs of 950,000 letters long and a short last one:
// within what a page may store, with about 390,000 characters to spare.
struct NearlyFull : ::testing::Test {
    MemoryStore* store = new MemoryStore;
    Coordinator coordinator{QStringLiteral("page"), std::unique_ptr<Coordinator::Store>(store)};
    EditorFixture page;

    void open(const QString& last) {
        const QString long_ = para(QString(950'000, u'a'));
        store->docs.insert(QStringLiteral("page"), pageOf({long_, long_, long_, long_, para(last)}));
        store->stamps.insert(QStringLiteral("page"), 50);
        coordinator.attach(page.view.get());
        ASSERT_EQ(coordinator.trouble(), PageTrouble::none);
    }
    int length() const { return page.doc()->characterCount(); }
    int endOf(int paragraph) const {
        const QTextBlock b = page.paragraph(paragraph);
        return b.position() + b.length() - 1;
    }
};

TEST_F(NearlyFull, APasteThatWouldMakeThePageTooLargeToOpenAddsNothing) {
    open(QStringLiteral("b"));
    struct Case {
        const char* what;
        int paragraph;
        int letters;
        bool saveFirst;
        bool added;
    };
    const Case cases[] = {
        {"one paragraph past a million letters", 0, 60'000, false, false},
        {"a paste that fits", 4, 60'000, false, true},
        // Only with the unsaved paste above counted is this too much.
        {"past the stored size with an edit not saved yet", 4, 350'000, false, false},
        {"within the stored size once saved", 4, 300'000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.saveFirst) coordinator.save(true);
        Toasts::shared().dismiss();
        page.caret(endOf(c.paragraph));
        QApplication::clipboard()->setText(QString(c.letters, u'z'));
        const int before = length();
        QTest::keyClick(page.view.get(), Qt::Key_V, Qt::ControlModifier);
        if (c.added) {
            EXPECT_EQ(length(), before + c.letters);
            EXPECT_EQ(Toasts::shared().latest(), nullptr);
        } else {
            EXPECT_EQ(length(), before);
            ASSERT_NE(Toasts::shared().latest(), nullptr);
            EXPECT_EQ(Toasts::shared().latest()->title, Coordinator::fullMessage());
        }
    }
    coordinator.save(true);
    ASSERT_FALSE(store->written.isEmpty());
    // What was written opens for editing again.
    EXPECT_EQ(PageTroubles::check(store->written.back()), PageTrouble::none);
}

TEST_F(NearlyFull, TypingStopsAtTheStoredSizeAndDeletingGoesOn) {
    // The last paragraph fills the page up to the last stored character.
    const QString long_ = para(QString(950'000, u'a'));
    const qsizetype used = pageOf({long_, long_, long_, long_, para(QString())}).size();
    open(QString(PageTroubles::storedLimit - used, u'b'));
    ASSERT_EQ(store->docs.value(QStringLiteral("page")).size(), PageTroubles::storedLimit);
    Toasts::shared().dismiss();
    page.caret(endOf(4));
    const int before = length();
    QTest::keyClicks(page.view.get(), QStringLiteral("x"));
    EXPECT_EQ(length(), before);
    ASSERT_NE(Toasts::shared().latest(), nullptr);
    EXPECT_EQ(Toasts::shared().latest()->title, Coordinator::fullMessage());
    QTest::keyClick(page.view.get(), Qt::Key_Backspace);
    EXPECT_EQ(length(), before - 1);
}

} // namespace
} // namespace corbelia::test
