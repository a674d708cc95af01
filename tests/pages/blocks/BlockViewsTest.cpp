// Picture and embed blocks shown over page text: their views, the embed
// cards' states and heights, embedded pages, parking and writing a drawing
// back.

#include "pages/PageEditorSupport.h"

#include "library/Library.h"
#include "pages/blocks/BlockHost.h"
#include "support/TimerWait.h"
#include "pages/blocks/EmbedBar.h"
#include "pages/blocks/EmbedCard.h"
#include "pages/document/EmbedMeasure.h"
#include "pages/blocks/EmbedWebsites.h"
#include "pages/document/PageBlockAttachment.h"
#include "pages/blocks/PageBlockViews.h"
#include "pages/editor/PageChips.h"
#include "pages/editor/PageEditorView.h"
#include "pages/blocks/PageImageView.h"
#include "pages/editor/PageUndoSteps.h"
#include "interface/Motion.h"
#include "support/NamedChild.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QFutureInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

// The block views a page shows now: the hosts on its text's surface that
// can be seen (an embedded page's own hosts are on its own surface).
QList<BlockHost*> shownHosts(const PageTextView& text) {
    // A host counts as visible once its ancestors are shown too, so this list is empty until the
    // test calls show() on the view. It follows child order, which need not be the order of the
    // blocks in the text.
    QList<BlockHost*> out;
    for (BlockHost* host : text.viewport()->findChildren<BlockHost*>(QString(), Qt::FindDirectChildrenOnly))
        if (host->isVisible()) out.append(host);
    return out;
}

// The page a card shows inside it, when it shows one.
EmbedCard::PageBody* bodyOf(const EmbedCard& card) {
    // Null when the card has no such child, so the tests use it both to reach the embedded page
    // and to check that there is none.
    return card.findChild<EmbedCard::PageBody*>(QString(), Qt::FindDirectChildrenOnly);
}

// Makes a real, decodable picture of an exact pixel size: a flat ground in the given colour with
// an ellipse in the middle, returned as PNG bytes.
QByteArray png(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setBrush(QColor(255, 200, 0));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(width * 0.3, height * 0.2, width * 0.4, height * 0.6));
    // Painting is ended before the image is encoded, so no painter is still active on it while it
    // is read.
    p.end();
    QByteArray bytes;
    // The buffer writes straight into the byte array, so `bytes` is complete as soon as save()
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes one block as compact JSON text, the form in which the tests list blocks for pageOf().
QString node(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Puts the PNG bytes into the block itself as a base64 data URL, so no file is involved. For the
// three bytes "ABC" the source would end in "base64,QUJD". An empty alt leaves the attribute out
// altogether instead of storing an empty text.
QString picture(const QByteArray& bytes, const QString& alt = {}) {
    QJsonObject attrs{{QStringLiteral("src"), QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64())}};
    if (!alt.isEmpty()) attrs.insert(QStringLiteral("alt"), alt);
    return node({{QStringLiteral("type"), QStringLiteral("image")}, {QStringLiteral("attrs"), attrs}});
}

// The id is what ties the block to a library item. The label is stored in the block as well, and a
// card falls back on it when the library has no such item.
QString embed(const QString& id, const QString& kind, const QString& label) {
    return node({{QStringLiteral("type"), QStringLiteral("embed")},
                 {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("id"), id},
                                                       {QStringLiteral("kind"), kind},
                                                       {QStringLiteral("label"), label}}}});
}

// A library in memory, the store of embedded pages, and a loader that
// leaves each embedded editor to read its page from that store.
class BlockViews : public ::testing::Test {
protected:
    // The two hooks are replaced before a card can exist, and the nodes are handed to the library
    // last, when the files they refer to have been written.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        library = std::make_unique<Library>(dir.path());
        // Each call hands out a new wrapper that the caller owns, but all of them point at the
        // fixture's one MemoryStore. That is how a test can see in `store.docs` and
        // `store.written` what an embedded editor wrote.
        EmbedCard::pageStore() = [this](Library&) { return std::make_unique<SharedStore>(&store); };
        EmbedCard::PageBody::loader() = [](Library&, const QString&) {
            // The future is already finished when it is returned and holds no result, so whoever
            // waits on it goes on at once with nothing prepared.
            QFutureInterface<std::optional<PagePrepared>> done;
            done.reportStarted();
            done.reportFinished();
            return done.future();
        };
        add(QStringLiteral("inner"), NodeKind::page, QStringLiteral("Meeting notes"));
        // The page's text and its stamp are entered under the same id as the node above; a test
        // that adds another page fills in all three.
        store.docs.insert(QStringLiteral("inner"), pageOf({para(QStringLiteral("First line of the embedded page.")),
                                                           para(QStringLiteral("A second line."))}));
        store.stamps.insert(QStringLiteral("inner"), 1);
        // The number of lines matters: the test of the open buttons expects a card height worked
        // out from exactly three.
        writeFile(dir.filePath(QStringLiteral("plan.txt")), "one\ntwo\nthree\n");
        add(QStringLiteral("file"), NodeKind::file, QStringLiteral("plan.txt"), QStringLiteral("plan.txt"));
        // This link gets no picture, so its card has to explain itself in words, while "shot"
        // below has one on disk.
        add(QStringLiteral("site"), NodeKind::link, QStringLiteral("Example site"));
        add(QStringLiteral("shot"), NodeKind::link, QStringLiteral("A site with its picture"));
        library->cardCaches().addNativeShot(QStringLiteral("shot"));
        // Saving an image does not create folders, so the one for the picture is made first.
        QDir().mkpath(QFileInfo(library->shotURL(QStringLiteral("shot"))).path());
        // The 800 by 1400 size is used again in the first test, where the card's height is worked
        // out from this ratio.
        QImage site(800, 1400, QImage::Format_RGB32);
        site.fill(QColor(240, 236, 228));
        QPainter paint(&site);
        paint.fillRect(QRect(0, 0, 800, 120), QColor(30, 60, 110));
        // Bars that look like lines of text: their widths repeat as 520, 580 and 640 (y = 180,
        // 240, 300 give remainders 0, 60 and 120), so they end at 700 at the furthest, inside the
        // 800.
        for (int y = 180; y < 1400; y += 60) paint.fillRect(QRect(60, y, 520 + (y % 180), 18), QColor(90, 90, 96));
        paint.end();
        site.save(library->shotURL(QStringLiteral("shot")), "JPEG");
        // add() changes the fixture's own map and nothing else. A test that adds or alters a node
        // afterwards has to call setNodes() again before the library knows of it.
        library->setNodes(nodes);
    }
    // An id that is already there is replaced by a fresh node, not merged. The returned reference
    // points into the hash, so it is good until the next insertion.
    Node& add(const QString& id, NodeKind kind, const QString& title, std::optional<QString> path = std::nullopt) {
        Node n;
        n.id = id;
        n.kind = kind;
        n.title = title;
        n.path = std::move(path);
        return nodes[id] = n;
    }
    // Setting or clearing deletedAt is the whole difference between a trashed item and a restored
    // one here. The id must have been added before, because nodes[id] would otherwise create an
    // empty node.
    void trash(const QString& id, bool trashed) {
        nodes[id].deletedAt = trashed ? std::optional<Date>(Date::now()) : std::nullopt;
        library->setNodes(nodes);
    }
    // The view of the first block of a kind, once placed.
    template <typename View>
    View* shown(PageTextView& text) {
        // Views are placed some time after show(), so this polls until one turns up. It gives null
        // if the wait runs out, which is why callers assert the result before using it.
        View* found = nullptr;
        waitUntil([&] {
            // The assignment inside the return both keeps the view and ends the wait, since a
            // matched view is not null.
            for (BlockHost* host : shownHosts(text))
                if (auto* v = qobject_cast<View*>(host->content())) return (found = v) != nullptr;
            return false;
        });
        return found;
    }
    // Walks the text and not the widgets, so it finds a block before its view has been placed, or
    // when it has none. With several blocks of the kind, the first in the text is returned; with
    // none, null.
    static std::shared_ptr<PageBlockAttachment> attachment(PageTextView& text, PageBlockAttachment::Kind kind) {
        for (QTextBlock b = text.document()->begin(); b.isValid(); b = b.next())
            if (auto a = text.blockAttachment(b.position()); a && a->kind() == kind) return a;
        return nullptr;
    }

    // Declared first and so destroyed last: the library is gone before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<Library> library;
    QHash<QString, Node> nodes;
    MemoryStore store;
    // These two are built with the fixture, before SetUp() replaces the hooks, and so take the
    // values from before. Being declared after `store`, they are also destroyed before it, so the
    // hook that points at the store does not outlast it.
    Restore<std::function<std::unique_ptr<PageEditorStore>(Library&)>> keepStore{EmbedCard::pageStore()};
    Restore<std::function<QFuture<std::optional<PagePrepared>>(Library&, const QString&)>> keepLoader{
        EmbedCard::PageBody::loader()};
};

TEST_F(BlockViews, APageWithAPictureAndEmbedsForAPersonToLookAt) {
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    // Remembered heights are shared by the whole process. One left by another test would give the
    // card a different height to start from.
    EmbedMeasure::rememberedHeights().remove(QStringLiteral("inner"));
    const QString json = pageOf({
        para(QStringLiteral("A picture, a page, a file and a link, each in the flow of the text.")),
        picture(png(360, 160, QColor(40, 120, 200)), QStringLiteral("A sunrise")),
        para(QStringLiteral("An embedded page below:")),
        embed(QStringLiteral("inner"), QStringLiteral("page"), QStringLiteral("Meeting notes")),
        embed(QStringLiteral("file"), QStringLiteral("file"), QStringLiteral("plan.txt")),
        embed(QStringLiteral("site"), QStringLiteral("link"), QStringLiteral("Example site")),
        embed(QStringLiteral("shot"), QStringLiteral("link"), QStringLiteral("A site with its picture")),
        para(QStringLiteral("The end.")),
    });
    EditorFixture page(json, 820, library.get());
    page.view->resize(820, 2000);
    page.view->show();
    PageImageView* image = shown<PageImageView>(*page.view);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->hasPicture());
    EXPECT_EQ(image->height(), 176); // 160 points at 1.1
    EXPECT_EQ(image->accessibleName(), u"A sunrise");
    // The embedded page loads, measures itself and the card follows.
    EmbedCard* card = nullptr;
    // The page has four embed cards, so this one is looked for by its id; shown<EmbedCard>() would
    // return whichever came first.
    ASSERT_TRUE(waitUntil([&] {
        for (BlockHost* host : shownHosts(*page.view))
            if (auto* c = qobject_cast<EmbedCard*>(host->content()); c && c->id() == u"inner")
                card = c;
        return card != nullptr;
    }));
    ASSERT_TRUE(waitUntil([&] { return bodyOf(*card) && bodyOf(*card)->height() > 0; }));
    ASSERT_TRUE(card->measured());
    // The text has to stay under the largest card height, 475.2, or the card would be cut to that
    // and the later comparisons with the measured height could not hold.
    EXPECT_LT(*card->measured(), 475.2);
    // The embedded page fades in once it has measured its text.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(bodyOf(*card)->editor()->textView()->graphicsEffect());
    ASSERT_TRUE(fade);
    // Waiting for full opacity also means that the picture saved below shows the text and not a
    // half-faded page.
    ASSERT_TRUE(waitUntil([&] { return fade->opacity() == 1; }));
    EXPECT_DOUBLE_EQ(card->cardHeight(), *card->measured());
    // A widget's height is a whole number while cardHeight() has a fraction, hence the tolerance
    // of one.
    ASSERT_TRUE(waitUntil([&] { return std::abs(card->height() - card->cardHeight()) < 1; }));
    // The page text made room for it.
    auto embedded = attachment(*page.view, PageBlockAttachment::Kind::embed);
    // The card's own size and the room made in the text are separate steps, and the text may catch
    // up on a later turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return std::abs(embedded->embedLaidOut - *card->measured()) < 0.01; }));
    QApplication::processEvents();
    {
        // Gives the block's place in the text, or nothing when the block is not in the document;
        // it is asserted before it is used to find the laid out frame.
        const std::optional<int> at = page.view->location(embedded.get());
        ASSERT_TRUE(at);
        const QRectF frame = page.doc()->documentLayout()->blockBoundingRect(page.doc()->findBlock(*at));
        // The text laid the card out at its measured height (with its spacing).
        EXPECT_GE(frame.height() + 0.5, card->height());
        EXPECT_LT(frame.height(), card->height() + 30);
    }
    const QImage shot = page.view->grab().toImage();
    shot.save(buildDir() + QStringLiteral("/shots/page-blocks-820.png"));
    // The link with its picture: the picture's height at the card's width, at most the largest card.
    EXPECT_DOUBLE_EQ(EmbedMeasure::embedHeight(*library, QStringLiteral("shot"), std::nullopt, 600),
                     std::min(600 * 1400.0 / 800 + 57.2, 475.2));
}

TEST_F(BlockViews, ABlockJustPutInFadesInOnceAndTheNextLoadDoesNot) {
    EditorFixture page(pageOf({para(QStringLiteral("Above.")), picture(png(100, 50, Qt::blue))}), 600, library.get());
    auto a = attachment(*page.view, PageBlockAttachment::Kind::image);
    // Set before the view is shown, because loading the view uses the mark up: it is false again
    // as soon as the picture has been placed.
    a->arriving = true;
    // A failed ASSERT returns from the test at once; putting the reset in a destructor keeps the
    // override from leaking into later tests.
    struct Unpin {
        ~Unpin() { setReduceMotionOverride(std::nullopt); }
    } unpin;
    setReduceMotionOverride(true); // a fade alone
    page.view->resize(600, 300);
    page.view->show();
    PageImageView* image = shown<PageImageView>(*page.view);
    ASSERT_TRUE(image);
    EXPECT_FALSE(a->arriving);
    // The fade is put on the host that wraps the picture, not on the picture itself.
    QWidget* host = image->parentWidget();
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(host->graphicsEffect());
    ASSERT_TRUE(fade);
    // The check comes right after the view is placed, while the fade is still under way.
    EXPECT_LT(fade->opacity(), 1);
    // The effect is taken off the host when the fade ends, not merely left there at full opacity.
    ASSERT_TRUE(waitUntil([&] { return host->graphicsEffect() == nullptr; }));
    // A later load of the same block does not animate.
    PageBlockViewProvider& provider = page.view->blockViews()->provider(a);
    // Loads a second view straight from the provider. The mark is used up by now, so this one
    // comes without an effect.
    QWidget* again = provider.loadView(500);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->graphicsEffect());
}

TEST_F(BlockViews, CardsOfMissingAndTrashedItemsSaySoAndComeBack) {
    EditorFixture page(pageOf({embed(QStringLiteral("nowhere"), QStringLiteral("page"), QStringLiteral("Old plans")),
                               embed(QStringLiteral("inner"), QStringLiteral("page"), QStringLiteral("Meeting notes")),
                               para(QStringLiteral("After."))}),
                       700, library.get());
    page.view->resize(700, 900);
    page.view->show();
    ASSERT_TRUE(waitUntil([&] { return shownHosts(*page.view).size() == 2; }));
    // Collected afresh on each call and sorted by id, because hosts come in no promised order.
    // "inner" sorts before "nowhere", which makes index 0 the embedded page and index 1 the
    // missing item.
    const auto cards = [&] {
        QList<EmbedCard*> out;
        for (BlockHost* host : shownHosts(*page.view))
            if (auto* c = qobject_cast<EmbedCard*>(host->content())) out.append(c);
        std::sort(out.begin(), out.end(), [](EmbedCard* a, EmbedCard* b) { return a->id() < b->id(); });
        return out;
    };
    ASSERT_EQ(cards().size(), 2);
    EmbedCard* missing = cards()[1];
    EXPECT_EQ(missing->id(), u"nowhere");
    EXPECT_EQ(missing->label(), u"Old plans"); // the label stored with the block
    EXPECT_EQ(missing->message(), u"This item is no longer in the workspace.");
    // With no item to open, the card offers no buttons.
    EXPECT_TRUE(missing->openButtons().isEmpty());
    // The same 189.2 is expected below for the trashed item: a card that has just a message to
    // show takes one fixed height.
    EXPECT_DOUBLE_EQ(missing->cardHeight(), 189.2);

    EmbedCard* inner = cards()[0];
    EXPECT_EQ(inner->openButtons().size(), 2);
    // The checks follow without a wait, so the card has to change its message, label, buttons and
    // body while setNodes() is still running.
    trash(QStringLiteral("inner"), true);
    EXPECT_EQ(inner->message(), u"This item is in the Trash. Restore it to show it here.");
    EXPECT_EQ(inner->label(), u"Meeting notes"); // the item's own title while in the Trash
    EXPECT_TRUE(inner->openButtons().isEmpty());
    // The embedded page is taken out of the card while the item is in the Trash, and restoring the
    // item puts one back.
    EXPECT_FALSE(bodyOf(*inner));
    EXPECT_DOUBLE_EQ(inner->cardHeight(), 189.2);
    trash(QStringLiteral("inner"), false);
    EXPECT_TRUE(inner->message().isEmpty());
    EXPECT_TRUE(bodyOf(*inner));
    // Lets pending layout and painting finish, so that the saved picture shows the settled cards.
    QApplication::processEvents();
    page.view->grab().toImage().save(buildDir() + QStringLiteral("/shots/page-blocks-missing.png"));
    trash(QStringLiteral("inner"), true);
    QApplication::processEvents();
    page.view->grab().toImage().save(buildDir() + QStringLiteral("/shots/page-blocks-trash.png"));
}

// A website card with no picture yet says whether one is being taken, and
// follows the captures when that changes.
TEST_F(BlockViews, AWebsiteWithoutAPictureSaysWhetherOneIsComing) {
    struct Captures final : EmbedWebsites {
        QSet<QString> ids;
        std::function<void()> changed;
        bool pending(const QString& id) override { return ids.contains(id); }
        void watchPending(QObject*, std::function<void()> then) override { changed = std::move(then); }
    } captures;
    // Set before the page is built, so the card finds it from the start. Destruction runs the
    // other way round: the page goes first, then the guard, then `captures`, and so the card does
    // not outlive what it asks.
    const ScopedProvider<EmbedWebsites> guard(&captures);
    captures.ids.insert(QStringLiteral("site"));
    EditorFixture page(pageOf({embed(QStringLiteral("site"), QStringLiteral("link"), QStringLiteral("Example site"))}),
                       700, library.get());
    page.view->resize(700, 600);
    page.view->show();
    EmbedCard* card = shown<EmbedCard>(*page.view);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->message(), u"Taking a picture of this page…");
    // Calling an empty std::function throws, so the test stops here if the card did not register.
    ASSERT_TRUE(captures.changed) << "the card listens to the captures";
    // The set is emptied before the callback runs, because the card asks pending() again when it
    // is told of a change.
    captures.ids.clear();
    captures.changed();
    EXPECT_EQ(card->message(), u"No picture of this page yet");
}

TEST_F(BlockViews, ACardFindsItsItemInItsOwnViewsLibraryOnly) {
    // The view's library holds the item; the shared library does not, and a
    // view without a library has nothing to show it from.
    ASSERT_FALSE(Library::shared().node(QStringLiteral("inner")));
    const QString json = pageOf({embed(QStringLiteral("inner"), QStringLiteral("page"), QStringLiteral("Meeting notes"))});
    // The same page is opened with and without a library, and each expectation below compares with
    // `given != nullptr`, so one set of checks covers both outcomes.
    for (Library* given : {library.get(), static_cast<Library*>(nullptr)}) {
        SCOPED_TRACE(given ? "the view's library" : "no library");
        EditorFixture page(json, 700, given);
        page.view->resize(700, 600);
        page.view->show();
        EmbedCard* card = shown<EmbedCard>(*page.view);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->itemNode().has_value(), given != nullptr);
        EXPECT_EQ(card->message().isEmpty(), given != nullptr);
        EXPECT_EQ(bodyOf(*card) != nullptr, given != nullptr);
        if (!given) {
            // Without a node, the label can come from nowhere but the block.
            EXPECT_EQ(card->label(), u"Meeting notes");
            EXPECT_DOUBLE_EQ(card->cardHeight(), 189.2);
            // The attachment works out the block's height separately from the card, and the two
            // have to agree or the text would reserve the wrong room.
            EXPECT_DOUBLE_EQ(attachment(*page.view, PageBlockAttachment::Kind::embed)->height(700), 189.2);
        }
    }
}

TEST_F(BlockViews, OpenButtonsAndTheTitleFollowTheItem) {
    EditorFixture page(pageOf({embed(QStringLiteral("file"), QStringLiteral("file"), QStringLiteral("plan.txt"))}), 700, library.get());
    std::vector<std::pair<QString, bool>> opened;
    // Records each opening as the item's id and whether it was to open beside, so the order of the
    // clicks can be compared in one go below.
    page.view->openMention = [&](const Node& n, bool beside) { opened.emplace_back(n.id, beside); };
    page.view->resize(700, 600);
    page.view->show();
    EmbedCard* card = shown<EmbedCard>(*page.view);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->openButtons().size(), 2);
    // The first button opens the item in place and the second beside; the title, clicked after
    // them, opens beside as well.
    card->openButtons()[0]->click();
    card->openButtons()[1]->click();
    QAbstractButton* title = namedChild<QAbstractButton>(*card, QStringLiteral("plan.txt"));
    ASSERT_TRUE(title);
    title->click();
    EXPECT_EQ(opened, (std::vector<std::pair<QString, bool>>{
                          {QStringLiteral("file"), false}, {QStringLiteral("file"), true}, {QStringLiteral("file"), true}}));
    // A view its host gave no opener opens through the window's own.
    page.view->openMention = nullptr;
    // The hook is shared by the process and the replacement refers to this test's local variables,
    // so the former value has to come back when the test ends.
    Restore keep(PageChips::openMentioned());
    PageChips::openMentioned() = [&](const Node& n, bool beside, PageTextView* from) {
        EXPECT_EQ(from, page.view.get());
        opened.emplace_back(n.id + QStringLiteral(" (window)"), beside);
    };
    card->openButtons()[1]->click();
    EXPECT_EQ(opened.back(), std::make_pair(QStringLiteral("file (window)"), true));
    // The text file's card is sized from its three lines.
    EXPECT_DOUBLE_EQ(card->cardHeight(), 3 * 24 + 74.8 + 70.4 + 63.8);
}

TEST_F(BlockViews, EmbedsInsideEmbeddedOrSelfEmbeddingPagesShowTheirHeaderAlone) {
    // Each case sets just one of the three conditions, so every one of them has to be enough by
    // itself to reduce the card to its header.
    struct Case {
        const char* why;
        std::optional<QString> pageID;
        bool inEmbed;
        bool reading;
    };
    for (const Case& c : {Case{"in an embedded page", std::nullopt, true, false},
                          Case{"in a reading page", std::nullopt, false, true},
                          Case{"a page inside itself", QStringLiteral("inner"), false, false}}) {
        SCOPED_TRACE(c.why);
        EditorFixture page(pageOf({embed(QStringLiteral("inner"), QStringLiteral("page"), QStringLiteral("Notes"))}),
                           700, library.get());
        // Set before show(), so the conditions hold when the card is built. In the last case the
        // view's page id equals the id of the item it embeds.
        page.view->pageID = c.pageID;
        page.view->inEmbed = c.inEmbed;
        page.view->setReading(c.reading);
        page.view->resize(700, 400);
        page.view->show();
        EmbedCard* card = shown<EmbedCard>(*page.view);
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->headerOnly());
        // The 57.2 that the attachment reports below, rounded up to whole pixels.
        EXPECT_EQ(card->height(), 58);
        EXPECT_FALSE(bodyOf(*card));
        // The item does exist, so even a card without a body can still open it.
        EXPECT_EQ(card->openButtons().size(), 2);
        EXPECT_DOUBLE_EQ(attachment(*page.view, PageBlockAttachment::Kind::embed)->height(700), 57.2);
    }
}

TEST_F(BlockViews, ACardSizesItselfToItsEmbeddedPage) {
    // Built directly, without a page around it, so the test can feed it heights by hand.
    EmbedCard card(QJsonObject{{QStringLiteral("id"), QStringLiteral("inner")}}, 600, false, false, false, {},
                   {}, library.get());
    ASSERT_TRUE(bodyOf(card));
    EXPECT_TRUE(bodyOf(card)->scrolls()); // nothing measured yet
    const Node inner = nodes.value(QStringLiteral("inner"));
    // A height under the limit becomes the card's height, ends the scrolling inside the card and
    // is remembered under the item's id for the next card.
    card.noteMeasured(300, inner);
    EXPECT_DOUBLE_EQ(card.cardHeight(), 300);
    EXPECT_FALSE(bodyOf(card)->scrolls());
    EXPECT_DOUBLE_EQ(EmbedMeasure::rememberedHeights().value(QStringLiteral("inner")), 300);
    card.noteMeasured(300.4, inner); // less than half a point: no change
    EXPECT_DOUBLE_EQ(*card.measured(), 300);
    // Above the limit the card stays at 475.2 and its body scrolls again to reach the rest.
    card.noteMeasured(480, inner);
    EXPECT_DOUBLE_EQ(card.cardHeight(), 475.2);
    EXPECT_TRUE(bodyOf(card)->scrolls());
    // noteMeasured() wrote into the map shared by the process, so the entry is removed for the
    // tests that follow.
    EmbedMeasure::rememberedHeights().remove(QStringLiteral("inner"));

    // A height of 500 comes back 123.2 smaller. Taking the same from 100 would fall below zero,
    // and 96.8 is expected instead; a height of 0 counts as no measurement at all.
    EXPECT_DOUBLE_EQ(*EmbedCard::PageBody::reported(500), 376.8);
    EXPECT_DOUBLE_EQ(*EmbedCard::PageBody::reported(100), 96.8);
    EXPECT_FALSE(EmbedCard::PageBody::reported(0));
    // The editor overhangs the 529.6 column by 61.6 on both sides.
    ASSERT_TRUE(waitUntil([&] { return bodyOf(card)->editor() != nullptr; }));
    // The column and both overhangs add up: 529.6 + 2 × 61.6 = 652.8.
    EXPECT_EQ(bodyOf(card)->editor()->textView()->width(), 653); // 652.8, whole pixels
    // The column is centred in the 600 wide card, so it starts at (600 − 529.6) / 2 = 35.2. The
    // overhang of 61.6 then puts the editor's left edge outside, at −26 in whole pixels.
    EXPECT_EQ(bodyOf(card)->editor()->textView()->x(), 35 - 61);
}

TEST_F(BlockViews, ATallEmbeddedPageScrollsInsideItsCardWithAFadeWhileMoreLiesBelow) {
    QStringList lines;
    // Enough lines to pass the largest card height by far, so the card has to scroll.
    for (int i = 0; i < 60; ++i) lines << para(QStringLiteral("Line %1 of a long page.").arg(i));
    add(QStringLiteral("long"), NodeKind::page, QStringLiteral("Long page"));
    // SetUp() handed the nodes over before this one was added, so they are handed over again.
    library->setNodes(nodes);
    store.docs.insert(QStringLiteral("long"), pageOf(lines));
    store.stamps.insert(QStringLiteral("long"), 1);
    EmbedMeasure::rememberedHeights().remove(QStringLiteral("long"));
    EmbedCard card(QJsonObject{{QStringLiteral("id"), QStringLiteral("long")}}, 600, false, false, false, {}, {},
                   library.get());
    card.show();
    ASSERT_TRUE(waitUntil([&] { return card.measured().has_value(); }));
    // That is the limit of 475.2 plus half a point, so the text is clearly taller than the card
    // and not just at its edge.
    EXPECT_GT(*card.measured(), 475.7);
    EXPECT_DOUBLE_EQ(card.cardHeight(), 475.2);
    EmbedCard::PageBody* body = bodyOf(card);
    EXPECT_TRUE(body->scrolls());
    // Whether more lies below depends on the scroll range, which is known once the text has been
    // laid out.
    ASSERT_TRUE(waitUntil([&] { return body->moreBelow(); }));
    body->scroller()->verticalScrollBar()->setValue(body->scroller()->verticalScrollBar()->maximum());
    // At the very end nothing is left below, and the change shows at once, without a wait.
    EXPECT_FALSE(body->moreBelow());
    EmbedMeasure::rememberedHeights().remove(QStringLiteral("long"));
}

TEST_F(BlockViews, AnEmbedOutOfViewLetsGoOfItsPageAfterAWhileWritingItFirst) {
    QStringList lines{embed(QStringLiteral("inner"), QStringLiteral("page"), QStringLiteral("Notes"))};
    // The lines below make the page tall enough for the card to be scrolled right out of the 500
    // high view.
    for (int i = 0; i < 80; ++i) lines << para(QStringLiteral("Line %1 below the card.").arg(i));
    EditorFixture page(pageOf(lines), 700, library.get());
    page.view->resize(700, 500);
    page.view->show();
    EmbedCard* card = shown<EmbedCard>(*page.view);
    ASSERT_TRUE(card);
    ASSERT_TRUE(waitUntil([&] { return bodyOf(*card) && bodyOf(*card)->editor(); }));
    // Kept for the edit further down. It belongs to the card's content, so once the host is parked
    // the test reads the store instead.
    PageTextView* inner = bodyOf(*card)->editor()->textView();
    ASSERT_TRUE(waitUntil([&] { return bodyOf(*card)->height() > 0; }));
    auto* host = qobject_cast<BlockHost*>(card->parentWidget());
    ASSERT_TRUE(host);

    // Away and back within the wait: nothing is let go, even once the wait
    // is over, and nothing is rebuilt.
    page.view->verticalScrollBar()->setValue(page.view->verticalScrollBar()->maximum());
    // The host knows that it is out of view as soon as the scroll bar moves; letting go of the
    // page is what waits.
    EXPECT_FALSE(host->inView());
    page.view->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(host->inView());
    // Waits a little past the parking delay, so that a timer left running from the first scroll
    // would have gone off by now.
    ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(BlockHost::parkAfterMs + 200)));
    EXPECT_FALSE(host->parked());
    // Together with the unchanged content pointer, this shows that the card is the same one and
    // not an equal card built again.
    EXPECT_EQ(host->generation(), 0);
    EXPECT_EQ(host->content(), card);

    // An edit inside the embedded page, then away for good.
    QTextCursor c(inner->document());
    c.insertText(QStringLiteral("Typed inside. "));
    // Makes sure that a write is still owed before the card is scrolled away, since the count
    // below relies on there being unsaved text.
    ASSERT_TRUE(inner->editor && (inner->editor->scheduleSave(), inner->editor->savePending()));
    const qsizetype writes = store.written.size();
    page.view->verticalScrollBar()->setValue(page.view->verticalScrollBar()->maximum());
    // The limit of ten seconds allows for the parking delay, which has to pass first.
    ASSERT_TRUE(waitUntil([&] { return host->parked(); }, std::chrono::seconds(10)));
    // Exactly one write: the edit is neither lost nor saved twice on the way to being parked.
    EXPECT_EQ(store.written.size(), writes + 1);
    EXPECT_TRUE(store.docs.value(QStringLiteral("inner")).contains(u"Typed inside."));
    EXPECT_FALSE(host->content());

    // Scrolling back loads the card again at once, and the generation goes from 0 to 1 to mark it
    // as a new one.
    page.view->verticalScrollBar()->setValue(0);
    EXPECT_FALSE(host->parked());
    EXPECT_EQ(host->generation(), 1);
    auto* again = qobject_cast<EmbedCard*>(host->content());
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->measured()); // a new card starts from the remembered height
}

TEST_F(BlockViews, AWidthChangeRebuildsAPictureOnlyPastHalfAPoint) {
    EditorFixture page(pageOf({picture(png(200, 100, Qt::green))}), 700, library.get());
    page.view->resize(700, 400);
    page.view->show();
    PageImageView* image = shown<PageImageView>(*page.view);
    ASSERT_TRUE(image);
    auto a = attachment(*page.view, PageBlockAttachment::Kind::image);
    PageBlockViewProvider& provider = page.view->blockViews()->provider(a);
    const double w = provider.drawnWidth();
    // A difference of 0.4 is under the half point, so the drawn width stays exactly as it was.
    provider.relayoutIfWidthChanged(w + 0.4);
    EXPECT_EQ(provider.drawnWidth(), w);
    provider.relayoutIfWidthChanged(w + 1);
    // The provider takes on the new width immediately, while the attachment's shownWidth follows
    // later.
    EXPECT_EQ(provider.drawnWidth(), w + 1);
    EXPECT_NE(a->shownWidth, w + 1); // applied on a later turn, never inside the layout pass
}

TEST_F(BlockViews, PicturesEnlargeAndADrawingIsWrittenBackAsOneStep) {
    const QByteArray original = png(120, 60, Qt::red);
    EditorFixture page(pageOf({para(QStringLiteral("Above.")), picture(original)}), 700, library.get());
    page.view->resize(700, 400);
    page.view->show();
    PageImageView* image = shown<PageImageView>(*page.view);
    ASSERT_TRUE(image);
    // The hook is shared by the process and the replacement below writes to a local variable, so
    // it must not outlive the test.
    Restore<std::function<void(const PageBlockAttachment::PictureShow&)>> keep(PageBlockAttachment::showPicture());
    std::optional<PageBlockAttachment::PictureShow> shownLarge;
    PageBlockAttachment::showPicture() = [&](const PageBlockAttachment::PictureShow& s) { shownLarge = s; };

    // Control-click is the page's context menu, not an enlargement.
    int menus = 0;
    // Counts the context menu events that reach the page's surface. Returning false lets each of
    // them go on to its usual handling.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::ContextMenu) ++*count;
            return false;
        }
    } counter(&menus);
    page.view->viewport()->installEventFilter(&counter);
    QMouseEvent control(QEvent::MouseButtonPress, QPointF(20, 20), image->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                        Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(image, &control);
    // The event goes to the picture, yet the menu has to turn up at the page's viewport, where the
    // filter sits.
    EXPECT_EQ(menus, 1);
    EXPECT_FALSE(shownLarge);

    // An enlargement takes a whole click, so both halves are sent; the release reports no buttons
    // still held down.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), image->mapToGlobal(QPointF(20, 20)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), image->mapToGlobal(QPointF(20, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(image, &press);
    QApplication::sendEvent(image, &release);
    ASSERT_TRUE(shownLarge);
    // Assistive technologies press it to the same end; the pointer over it is a magnifier.
    shownLarge.reset();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(image);
    ASSERT_TRUE(element && element->actionInterface());
    EXPECT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(shownLarge);
    EXPECT_EQ(image->cursor().shape(), Qt::BitmapCursor);
    ASSERT_TRUE(shownLarge->data);
    // The viewer gets the stored bytes themselves, not a picture encoded anew.
    EXPECT_EQ(*shownLarge->data, original);
    EXPECT_EQ(shownLarge->mime, u"image/png");
    ASSERT_TRUE(shownLarge->save);

    // The drawing comes back as a JPEG; one undo step named "Sketch".
    const QString before = page.json();
    QImage drawn(120, 60, QImage::Format_RGB32);
    drawn.fill(Qt::black);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    drawn.save(&buffer, "JPEG");
    // Calls what the viewer would call when a drawing is finished; the new bytes and their type
    // both have to reach the block.
    shownLarge->save(jpeg, QStringLiteral("image/jpeg"));
    const QString after = page.json();
    const QJsonArray blocks = PageJSON::content(object(after.toUtf8().constData()));
    ASSERT_EQ(blocks.size(), 2);
    // The media type in the source has to change along with the bytes, from PNG to JPEG.
    EXPECT_EQ(PageJSON::attrs(blocks[1].toObject()).value(QStringLiteral("src")).toString(),
              QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64()));
    EXPECT_EQ(page.view->undoSteps().actionName(), u"Sketch");
    EXPECT_TRUE(after.contains(u"Above."));
    page.view->undoSteps().undo();
    EXPECT_EQ(page.json(), before);
    // No name is left after one undo, so the drawing was the one step on the stack.
    EXPECT_TRUE(page.view->undoSteps().actionName().isEmpty());

    // A block deleted meanwhile takes no drawing.
    auto a = attachment(*page.view, PageBlockAttachment::Kind::image);
    page.view->removeBlock(a.get());
    EXPECT_FALSE(page.view->location(a.get()));
    EXPECT_EQ(PageJSON::content(object(page.json().toUtf8().constData())).size(), 1);
    EXPECT_FALSE(a->saveSketch(jpeg, QStringLiteral("image/jpeg"), page.view.get()));

    // A read-only page shows the picture without the edit.
    EditorFixture reading(pageOf({picture(original)}), 700, library.get());
    reading.view->setReading(true);
    reading.view->resize(700, 300);
    reading.view->show();
    ASSERT_TRUE(shown<PageImageView>(*reading.view));
    shownLarge.reset();
    // Enlarged directly, without a click. The picture is still shown, but with neither the bytes
    // nor a save function, so there is nothing to edit with.
    attachment(*reading.view, PageBlockAttachment::Kind::image)->enlarge();
    ASSERT_TRUE(shownLarge);
    EXPECT_FALSE(shownLarge->data);
    EXPECT_FALSE(shownLarge->save);
}

TEST_F(BlockViews, APictureWithoutItsBytesShowsItsPlaceholder) {
    // Two ways to have no picture: a source that gives none, and a block with no attributes at
    // all. Both still get a view of their own.
    EditorFixture page(pageOf({node({{QStringLiteral("type"), QStringLiteral("image")},
                                     {QStringLiteral("attrs"), QJsonObject{{QStringLiteral("src"), QStringLiteral("data:image/png;base64,AAAA")},
                                                                           {QStringLiteral("alt"), QStringLiteral("Lost chart")}}}}),
                               node({{QStringLiteral("type"), QStringLiteral("image")}})}),
                       600, library.get());
    page.view->resize(600, 300);
    page.view->show();
    ASSERT_TRUE(waitUntil([&] { return shownHosts(*page.view).size() == 2; }));
    QStringList texts;
    for (BlockHost* host : shownHosts(*page.view))
        if (auto* v = qobject_cast<PageImageView*>(host->content())) {
            EXPECT_FALSE(v->hasPicture());
            texts << v->accessibleName();
        }
    // The hosts may come in either order. Sorted, the text with the alt is first, because a colon
    // comes before a closing bracket.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("[Image: Lost chart]"), QStringLiteral("[Image]")}));
    QApplication::processEvents();
    page.view->grab().toImage().save(buildDir() + QStringLiteral("/shots/page-blocks-placeholders.png"));
}


// As in a page column: `page` fills with a text view's Base, the page's
// grey ground, and its Window is another colour.
void asGreyPage(QWidget& page, QSize size) {
    page.resize(size);
    // A widget fills itself with the Window colour unless it is given another role, so the role
    // has to be set along with the automatic fill.
    page.setBackgroundRole(QPalette::Base);
    page.setAutoFillBackground(true);
    QPalette ground = page.palette();
    ground.setColor(QPalette::Base, QColor(247, 247, 247));
    // A strong red, so that a child filled with the page's Window colour by mistake stands out in
    // the picture.
    ground.setColor(QPalette::Window, QColor(200, 60, 60));
    page.setPalette(ground);
}

// A block's view that fills itself with its own Window colour (a viewer's
// white or dark ground) keeps it inside a page, whose text view fills with
// Base, the page's ground.
TEST_F(BlockViews, ABlocksViewFillsWithItsOwnGroundInsideAPage) {
    QWidget page;
    asGreyPage(page, {300, 200});
    auto* view = new QWidget;
    // The view sets a Window colour but no background role. Qt takes an unset role from the
    // parent, and so the page's Base could reach it through the host, and the view would fill with
    // grey.
    view->setAutoFillBackground(true);
    QPalette dark = view->palette();
    dark.setColor(QPalette::Window, QColor(23, 23, 23));
    view->setPalette(dark);
    auto* host = new BlockHost(view, &page);
    host->setGeometry(50, 50, 200, 100);
    view->setGeometry(host->rect());
    page.show();
    QApplication::processEvents();
    // The points read below are widget coordinates, so the grab has to have one pixel to a point.
    const QImage shot = page.grab().toImage();
    // The host covers 50 to 250 across and 50 to 150 down: this point is its centre, and the next
    // one lies on the bare page.
    EXPECT_EQ(shot.pixelColor(150, 100), QColor(23, 23, 23));
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(247, 247, 247));
}

TEST_F(BlockViews, AnEmbeddedPageIsOnWhiteOverAGreyPage) {
    EmbedMeasure::rememberedHeights().remove(QStringLiteral("inner"));
    QWidget page;
    asGreyPage(page, {700, 300});
    // Hosted as a page's blocks are.
    auto* host = new BlockHost(new EmbedCard(QJsonObject{{QStringLiteral("id"), QStringLiteral("inner")}}, 600, true,
                                             false, false, {}, {}, library.get()),
                               &page);
    EmbedCard& card = *qobject_cast<EmbedCard*>(host->content());
    host->setGeometry(50, 30, 600, 260);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return card.measured().has_value(); }));
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(bodyOf(card)->editor()->textView()->graphicsEffect());
    ASSERT_TRUE(fade);
    ASSERT_TRUE(waitUntil([&] { return fade->opacity() == 1; }));
    // The card reaches its measured height gradually or on a later turn, and the points sampled
    // below are counted from its foot.
    ASSERT_TRUE(waitUntil([&] { return std::abs(card.height() - card.cardHeight()) < 1; }));
    QApplication::processEvents();
    const QImage shot = page.grab().toImage();
    shot.save(buildDir() + QStringLiteral("/shots/page-embed-on-grey.png"));
    // The foot of the header's veil (where the blurred text below may
    // show the faintest grey), and the padding below the text.
    const QPoint corner = card.mapTo(&page, QPoint(0, 0));
    const QColor foot = shot.pixelColor(corner + QPoint(300, 66));
    // The page's ground is 247 in each channel, so 248 is the lowest value that bare grey could
    // not pass.
    EXPECT_GE(std::min({foot.red(), foot.green(), foot.blue()}), 248) << foot.name().toStdString();
    // Near the two lower corners, 20 in from either side of the 600 wide card and 12 above its
    // foot, below any text.
    for (const QPoint at : {QPoint(20, card.height() - 12), QPoint(580, card.height() - 12)})
        EXPECT_EQ(shot.pixelColor(corner + at), QColor(Qt::white)) << at.x() << "," << at.y();
    // While the page fades in, the white shows where its text will be.
    if (auto* running = fade->findChild<QPropertyAnimation*>()) running->stop();
    fade->setOpacity(0);
    const QImage fading = page.grab().toImage();
    // This point is below the header, where the text is now invisible; the white has to come from
    // something that does not fade with it.
    EXPECT_EQ(fading.pixelColor(corner + QPoint(300, 90)), QColor(Qt::white));
}

} // namespace
} // namespace corbelia::test

namespace corbelia::test {
namespace {

// Fine stripes of black and white, one point each: what a blur greys out.
class Stripes : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Even columns are black and odd ones white, so sharp neighbours differ by the full 255 in
        // grey.
        for (int x = 0; x < width(); ++x) p.fillRect(QRect(x, 0, 1, height()), x % 2 ? Qt::white : Qt::black);
    }
};

} // namespace

TEST(EmbedVeil, WhatLiesBehindTheHeaderBlursAndFadesOut)
{
    QWidget window;
    window.resize(300, 120);
    // Made before the veil, so it lies beneath it: later children of a widget are stacked on top.
    auto* behind = new Stripes;
    behind->setParent(&window);
    behind->setGeometry(window.rect());
    auto* veil = new EmbedVeil(Qt::white, 70.4, &window);
    // Just the position and width are set here; the veil keeps the height it chose for itself.
    veil->setGeometry(0, 0, 300, veil->height());
    window.show();
    QApplication::processEvents();
    const QImage shot = window.grab().toImage();
    shot.save(shotPath(QStringLiteral("embed-veil-blur")));
    // Where the white has thinned to two thirds, the stripes beneath show
    // only blurred: neighbours differ little. Below the veil they are sharp.
    const auto contrast = [&](int y) {
        int most = 0;
        for (int x = 20; x < 280; ++x) most = std::max(most, std::abs(qGray(shot.pixel(x, y)) - qGray(shot.pixel(x + 1, y))));
        return most;
    };
    EXPECT_LT(contrast(int(veil->height() * 0.65)), 25);
    // The row at 100 is below the veil, and shows that the stripes are really there to be blurred.
    EXPECT_GT(contrast(100), 200);
}

} // namespace corbelia::test
