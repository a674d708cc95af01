// The registry of open pages: settings read from and written into the page
// document with undo, and the versions each open page keeps (in memory and
// in the stored history) so that undo walks back through whole versions.

#include "pages/document/OpenPages.h"
#include "pages/document/PageDocument.h"
#include "platform/DistributedNotifications.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"
#include "support/TimerWait.h"

#include <QDBusConnection>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "pages/PageTestSupport.h"

namespace corbelia::test {
namespace {

using State = OpenPages::PageState;

// The expected strings below are compared with this exact text, so the key order and the lack of
// spaces matter. The text is pasted in unescaped and must hold no quote or backslash. Both places
// are filled in one pass, so a per cent sign in the text is not expanded again.
QString docOf(const QString& text, const QString& attrs = QStringLiteral("{}"))
{
    return QStringLiteral(R"({"attrs":%2,"content":[{"content":[{"text":"%1","type":"text"}],"type":"paragraph"}],"type":"doc"})")
        .arg(text, attrs);
}

// The stored side of the versions: the page row, the icon and the history,
// with every history operation written down in the order issued.
struct FakeStore : OpenPages::Store {
    std::map<QString, QString> docs;
    std::map<QString, std::optional<QString>> icons;
    // Filled by the tests alone: write() logs an operation without carrying it out here, so
    // storedStates goes on answering what the test put in.
    std::map<QString, std::vector<State>> states;
    QStringList writes;
    QStringList savedPages;
    std::optional<QString> root;

    std::optional<QString> pageDoc(const QString& page) override
    {
        const auto it = docs.find(page);
        return it == docs.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    std::optional<QString> icon(const QString& page) override { return icons[page]; }
    void setIcon(const QString& page, const std::optional<QString>& icon) override
    {
        // The old icon has to be read before it is overwritten, because the report to the registry
        // names both.
        const std::optional<QString> old = icons[page];
        icons[page] = icon;
        OpenPages::shared().noteIconChange(page, old, icon); // as the library's icon operation does
    }
    void revertPage(const QString& page, const QString&, const QString& doc) override
    {
        docs[page] = doc;
        savedPages << doc;
    }
    std::vector<State> storedStates(const QString& page) override { return states[page]; }
    // Turns an operation into one line: the kind, the base document and " + " if there is a base,
    // the new document, "|" and the icon if it has one, and for a rewrite " -> " and the text it
    // becomes. A restart from v0 with v1 reads "restart v0 + v1", with whole documents in place of
    // the names.
    void write(const QString&, const Write& w) override
    {
        // Indexed by the number behind Write::Kind, so the names must stand in the order of the
        // enum's values.
        static const char* names[] = {"append", "restart", "reset", "dropAfter", "rewrite"};
        QString line = QString::fromLatin1(names[int(w.kind)]) + QLatin1Char(' ');
        if (w.base) line += w.base->doc + QStringLiteral(" + ");
        line += w.state.doc + (w.state.icon ? QStringLiteral("|") + *w.state.icon : QString());
        if (w.kind == Write::Kind::rewrite) line += QStringLiteral(" -> ") + w.to;
        writes << line;
    }
    std::optional<QString> libraryRoot() override { return root; }
};

// An open editor of a page: its saves report to the registry the way the
// page editor's do.
struct FakeEditor : OpenPages::Editor {
    QString page;
    // After construction only save() changes this. A test that finds an older version here after
    // an undo therefore knows that the registry both merged it and had it saved.
    QString saved;
    std::optional<double> stamp;
    // Kept apart from the saved text: applySettings changes this alone, so a settings change
    // leaves no save pending.
    std::optional<QJsonObject> attrs;
    std::optional<QString> unsaved;
    bool hasFocus = false;
    int applied = 0;
    int breaks = 0;
    int textUndoCleared = 0;
    int refreshed = 0;

    // attrs is read from the member saved, since the parameter has been moved from. This relies on
    // saved being declared before attrs, as members are built in the order of their declaration.
    FakeEditor(QString p, QString doc)
        : page(std::move(p))
        , saved(std::move(doc))
        , attrs(PageDocument::attrs(saved))
    {
        OpenPages::shared().registerEditor(this, page);
    }
    ~FakeEditor() override { OpenPages::shared().unregisterEditor(this, page); }

    // Typing that ends in a save.
    void write(const QString& doc)
    {
        unsaved = doc;
        save(true);
    }
    const QString& savedJSON() const override { return saved; }
    std::optional<double> savedStamp() const override { return stamp; }
    void takeStamp(std::optional<double> s) override { stamp = s; }
    bool savePending() const override { return unsaved.has_value(); }
    bool focused() const override { return hasFocus; }
    std::optional<std::pair<QString, std::optional<double>>> storedVersion() override { return std::nullopt; }
    void save(bool) override
    {
        if (!unsaved || *unsaved == saved) return;
        // The report takes the new document and the one it replaces, so it has to come before
        // saved is overwritten. Afterwards both would be the same text, which the registry takes
        // for no change.
        OpenPages::shared().noteSave(page, *unsaved, saved);
        saved = *unsaved;
        unsaved.reset();
    }
    bool merge(const QString& json, bool, bool) override
    {
        if (json == saved) return false;
        // The incoming document only becomes unsaved text here; savedJSON() follows once save() is
        // called.
        unsaved = json;
        attrs = PageDocument::attrs(json);
        return true;
    }
    void adoptStoredVersion(const QString&, std::optional<double>, bool) override {}
    void reload(const QString&, std::optional<double>) override {}
    std::optional<QJsonObject> documentAttrs() const override { return attrs; }
    void applySettings(const PageSettings& s) override
    {
        attrs = s.written(attrs);
        ++applied;
    }
    void breakUndoCoalescing() override { ++breaks; }
    void clearTextUndo() override { ++textUndoCleared; }
    void refreshFromLibrary() override { ++refreshed; }
};

// The registry is one object shared by all tests of the process. The counter gives each test a
// page of its own (page-1, page-2 and so on), so versions left by one test do not show up in
// another.
struct Registry : ::testing::Test {
    // Handed over to the registry in SetUp. From then on this pointer only lets the tests look
    // inside, and it must not be used once TearDown has replaced the store.
    FakeStore* store = new FakeStore;
    OpenPages& pages = OpenPages::shared();
    QString page = QStringLiteral("page-%1").arg(++counter);
    static inline int counter = 0;

    void SetUp() override { pages.setStore(std::unique_ptr<OpenPages::Store>(store)); }
    void TearDown() override
    {
        pages.remove(page);
        pages.setStore(nullptr);
    }
    UndoManager& history() { return pages.history(page); }
    // Ends the current undo group so that the next change becomes a step of its own: two toggles
    // with this call after each are expected to count as two steps.
    void closeGroup() { history().closeEventGroup(); }
};

TEST(PageSettingsForm, ReadsEachKeyByItsOwnRuleAndWritesAllFiveWithNulls)
{
    struct Case {
        const char* attrs;
        PageSettings::Font font;
        bool small, wide, locked;
        std::optional<QString> cover;
    };
    // Font names match by exact case, so "Serif" reads as the standard font. A switch is on only
    // for a real JSON true, not for "yes" or 1, and a cover must be a string, so 7 reads as no
    // cover.
    const Case cases[] = {
        {R"({"font":"default"})", PageSettings::Font::standard, false, false, false, {}},
        {R"({"font":"Serif"})", PageSettings::Font::standard, false, false, false, {}},
        {R"({"font":null,"smallText":"yes"})", PageSettings::Font::standard, false, false, false, {}},
        {R"({"font":3,"fullWidth":1})", PageSettings::Font::standard, false, false, false, {}},
        {R"({"font":"serif","smallText":true,"locked":false})", PageSettings::Font::serif, true, false, false, {}},
        {R"({"font":"mono","fullWidth":true,"locked":true,"cover":"tone:sand"})", PageSettings::Font::mono, false,
         true, true, QStringLiteral("tone:sand")},
        {R"({"cover":7})", PageSettings::Font::standard, false, false, false, {}},
    };
    for (const Case& c : cases) {
        const PageSettings s(object(c.attrs));
        EXPECT_EQ(s.font, c.font) << c.attrs;
        EXPECT_EQ(s.smallText, c.small) << c.attrs;
        EXPECT_EQ(s.fullWidth, c.wide) << c.attrs;
        EXPECT_EQ(s.locked, c.locked) << c.attrs;
        EXPECT_EQ(s.cover, c.cover) << c.attrs;
    }
    EXPECT_EQ(PageSettings(std::nullopt), PageSettings());

    // A setting at its default is written as null and not left out, and a key the settings do not
    // know, such as "other", passes through untouched.
    const QJsonObject defaults = PageSettings().written(object(R"({"other":1})"));
    EXPECT_EQ(written(defaults),
              QStringLiteral(R"({"cover":null,"font":null,"fullWidth":null,"locked":null,"other":1,"smallText":null})"));
    PageSettings some;
    some.font = PageSettings::Font::mono;
    some.locked = true;
    some.cover = QStringLiteral("sky");
    EXPECT_EQ(written(some.written(std::nullopt)),
              QStringLiteral(R"({"cover":"sky","font":"mono","fullWidth":null,"locked":true,"smallText":null})"));
    EXPECT_EQ(PageSettings(some.written(std::nullopt)), some);
}

TEST_F(Registry, SettingsChangesReachEveryViewAndUndoUnderTheirNames)
{
    FakeEditor first(page, docOf(QStringLiteral("a")));
    FakeEditor second(page, docOf(QStringLiteral("a")));
    ASSERT_EQ(pages.editors(page).size(), 2u);

    // The lock goes from off to on to off, so undoing the second toggle has to turn it on again,
    // and in both views.
    pages.toggleLocked(page);
    closeGroup();
    pages.toggleLocked(page);
    closeGroup();
    EXPECT_EQ(first.applied, 2);
    EXPECT_EQ(second.applied, 2);
    EXPECT_EQ(first.breaks, 2);
    EXPECT_EQ(history().undoCount(), 2);
    // The step is named for the setting and not for the direction: this toggle unlocked the page.
    EXPECT_EQ(history().undoActionName(), QStringLiteral("Lock Page"));
    EXPECT_FALSE(PageSettings(second.attrs).locked);
    history().undo();
    EXPECT_TRUE(PageSettings(first.attrs).locked) << "undoing the second toggle leaves the page locked";
    EXPECT_TRUE(PageSettings(second.attrs).locked);

    // Setting the font it has applies again and records nothing.
    const int before = history().undoCount() + history().redoCount();
    const int applied = first.applied;
    pages.setFont(PageSettings::Font::standard, page);
    closeGroup();
    EXPECT_EQ(first.applied, applied + 1);
    EXPECT_EQ(history().undoCount() + history().redoCount(), before);

    // Cover and lock changed together are named for the cover.
    pages.updateSettings(page, [](PageSettings& s) {
        s.cover = QStringLiteral("tone:sand");
        // The page is locked at this point because of the undo above, so this unlocks it. The
        // later check that unlock() has nothing to do rests on that.
        s.locked = !s.locked;
    });
    closeGroup();
    EXPECT_EQ(history().undoActionName(), QStringLiteral("Change Cover"));
    pages.toggleSmallText(page);
    closeGroup();
    EXPECT_EQ(history().undoActionName(), QStringLiteral("Change Page Settings"));
    history().undo();
    EXPECT_FALSE(PageSettings(first.attrs).smallText);
    EXPECT_EQ(history().redoActionName(), QStringLiteral("Change Page Settings"));

    // Unlocking a page that is not locked changes nothing.
    ASSERT_FALSE(PageSettings(first.attrs).locked);
    const int steps = history().undoCount();
    pages.unlock(page);
    closeGroup();
    EXPECT_EQ(history().undoCount(), steps);
}

TEST_F(Registry, SettingsOfAPageWithoutViewsAreNotChanged)
{
    // Without a view there are no attributes to change, and the call must not leave a history
    // behind for the page either.
    pages.toggleFullWidth(page);
    EXPECT_EQ(pages.undoManager(page), nullptr);
    EXPECT_FALSE(pages.settings(page));
}

TEST_F(Registry, ViewsAreListedOnceInOrderAndTheLastOneTakesTheHistory)
{
    auto first = std::make_unique<FakeEditor>(page, docOf(QStringLiteral("a")));
    FakeEditor second(page, docOf(QStringLiteral("a")));
    pages.registerEditor(first.get(), page); // again: moves to the end
    ASSERT_EQ(pages.editors(page).size(), 2u);
    EXPECT_EQ(pages.editors(page).back(), first.get());
    // The history belongs to the page and not to a view: while the second view is open, closing
    // the first must leave the very same manager in place.
    UndoManager* kept = &history();
    first.reset();
    EXPECT_EQ(pages.undoManager(page), kept);
    EXPECT_FALSE(pages.merge(docOf(QStringLiteral("b")), QStringLiteral("not-open")));
}

TEST_F(Registry, SavesAddVersionsUpToFortyAndEqualSavesAddNothing)
{
    FakeEditor editor(page, docOf(QStringLiteral("v0")));
    history();
    editor.write(docOf(QStringLiteral("v1")));
    ASSERT_EQ(store->writes.size(), 1);
    // Nothing is stored for the page yet, so the first save sends the document before it along as
    // the base, and v0 can be reached by undo later.
    EXPECT_EQ(store->writes[0], QStringLiteral("restart ") + docOf(QStringLiteral("v0")) + QStringLiteral(" + ") +
                                    docOf(QStringLiteral("v1")));
    // v0 to v41 make 42 versions. With room for 40, v0 and v1 fall away and v2 becomes the oldest.
    for (int i = 2; i <= 41; ++i) editor.write(docOf(QStringLiteral("v%1").arg(i)));
    const std::vector<State>& kept = pages.versions(page);
    ASSERT_EQ(kept.size(), 40u);
    EXPECT_EQ(kept.front().doc, docOf(QStringLiteral("v2")));
    EXPECT_EQ(kept.back().doc, docOf(QStringLiteral("v41")));

    // The same document again (a save that only re-serialised, say) adds nothing.
    const qsizetype writes = store->writes.size();
    // Reported straight to the registry, because the fake editor's save() returns on an equal
    // document before it reports anything.
    pages.noteSave(page, docOf(QStringLiteral("v41")), docOf(QStringLiteral("v41")));
    EXPECT_EQ(store->writes.size(), writes);
    EXPECT_EQ(pages.versions(page).size(), 40u);
}

TEST_F(Registry, ReopeningRebuildsOneUndoStepPerVersionStep)
{
    // Three versions make two undo steps, one between each pair of neighbours. The last version
    // has to agree with the document in the page's row, set below, for the steps to be offered.
    store->states[page] = {{docOf(QStringLiteral("one")), std::nullopt},
                           {docOf(QStringLiteral("two")), QStringLiteral("🌱")},
                           {docOf(QStringLiteral("three")), QStringLiteral("🌱")}};
    store->docs[page] = docOf(QStringLiteral("three"));
    store->icons[page] = QStringLiteral("🌱");
    FakeEditor editor(page, docOf(QStringLiteral("three")));
    ASSERT_EQ(history().undoCount(), 2);
    EXPECT_EQ(history().undoActionName(), QStringLiteral("Typing"));

    history().undo();
    pages.noteUndo(page); // as the view reports every undo
    EXPECT_EQ(editor.saved, docOf(QStringLiteral("two")));
    EXPECT_EQ(editor.textUndoCleared, 1);
    // The position is an index counted from the oldest version: one undo from "three" (2) leads to
    // "two" (1).
    EXPECT_EQ(pages.position(page), 1);
    EXPECT_TRUE(store->writes.isEmpty()) << "landing on a kept version writes nothing";

    history().undo();
    pages.noteUndo(page);
    EXPECT_EQ(editor.saved, docOf(QStringLiteral("one")));
    EXPECT_EQ(store->icons[page], std::nullopt) << "the version's icon comes back with it";
    // The step from "one" to "two" changed the icon as well, yet it is named for the text.
    EXPECT_EQ(history().redoActionName(), QStringLiteral("Typing"));
    EXPECT_EQ(pages.position(page), 0);

    history().redo();
    pages.noteUndo(page);
    EXPECT_EQ(editor.saved, docOf(QStringLiteral("two")));
    EXPECT_EQ(store->icons[page], QStringLiteral("🌱"));

    // A new edit drops the later version in memory and in the stored history.
    editor.write(docOf(QStringLiteral("new")));
    // The page stands at "two", so "three" is dropped before "new" is added behind "two". The new
    // version carries the page's current icon although only the text was edited. The position is
    // empty afterwards, because the page is at its newest version again.
    ASSERT_EQ(store->writes.size(), 2);
    EXPECT_EQ(store->writes[0], QStringLiteral("dropAfter ") + docOf(QStringLiteral("two")) + QStringLiteral("|🌱"));
    EXPECT_EQ(store->writes[1], QStringLiteral("append ") + docOf(QStringLiteral("new")) + QStringLiteral("|🌱"));
    ASSERT_EQ(pages.versions(page).size(), 3u);
    EXPECT_FALSE(pages.position(page));
}

TEST_F(Registry, AStoredPageThatMovedOnStartsItsHistoryAnew)
{
    // The newest stored version is "two" while the page's row says "elsewhere", so these steps do
    // not lead to the present text. None is offered, and the next save restarts the stored history
    // from "elsewhere".
    store->states[page] = {{docOf(QStringLiteral("one")), std::nullopt}, {docOf(QStringLiteral("two")), std::nullopt}};
    store->docs[page] = docOf(QStringLiteral("elsewhere"));
    FakeEditor editor(page, docOf(QStringLiteral("elsewhere")));
    EXPECT_EQ(history().undoCount(), 0);
    editor.write(docOf(QStringLiteral("mine")));
    ASSERT_EQ(store->writes.size(), 1);
    EXPECT_TRUE(store->writes[0].startsWith(QStringLiteral("restart ") + docOf(QStringLiteral("elsewhere"))));
}

TEST_F(Registry, ASaveAfterAnUndoFindsItsVersionOrStartsOver)
{
    FakeEditor editor(page, docOf(QStringLiteral("a")));
    history();
    editor.write(docOf(QStringLiteral("b")));
    editor.write(docOf(QStringLiteral("c")));
    store->writes.clear();

    // The text's own undo back to "b", saved in another form.
    pages.noteUndo(page);
    // The same content as "b", since a null attribute counts as absent, but different text. The
    // save is matched to version 1 instead of being added, and the stored copy is rewritten in the
    // new form.
    editor.write(docOf(QStringLiteral("b"), QStringLiteral(R"({"font":null})")));
    EXPECT_EQ(pages.position(page), 1);
    ASSERT_EQ(store->writes.size(), 1);
    EXPECT_TRUE(store->writes[0].startsWith(QStringLiteral("rewrite "))) << store->writes[0].toStdString();

    // An undo that lands on no version leaves that one version.
    pages.noteUndo(page);
    // None of a, b and c matches this text, so the kept steps no longer lead to it and are all
    // given up.
    editor.write(docOf(QStringLiteral("unknown")));
    ASSERT_EQ(pages.versions(page).size(), 1u);
    EXPECT_FALSE(pages.position(page));
    EXPECT_EQ(store->writes.back(), QStringLiteral("reset ") + docOf(QStringLiteral("unknown")));
}

TEST_F(Registry, ClosingOnAnOlderVersionDropsTheLaterOnesAndReopeningOffersTheRest)
{
    auto editor = std::make_unique<FakeEditor>(page, docOf(QStringLiteral("a")));
    history();
    editor->write(docOf(QStringLiteral("b")));
    editor->write(docOf(QStringLiteral("c")));
    // Announces the next save as the result of an undo. Without it, saving "b" again would count
    // as an edit, like the two saves above.
    pages.noteUndo(page);
    editor->write(docOf(QStringLiteral("b")));
    ASSERT_EQ(pages.position(page), 1);
    store->writes.clear();
    // This closes the last view. "c" lies after the current position and is dropped, while "a" and
    // "b" are kept for the next opening.
    editor.reset();
    EXPECT_EQ(store->writes, QStringList{QStringLiteral("dropAfter ") + docOf(QStringLiteral("b"))});
    ASSERT_EQ(pages.earlier(page).size(), 2u);
    EXPECT_EQ(pages.undoManager(page), nullptr);

    // The row has to match the last kept version. The fake store holds no states for this page, so
    // the one step from "a" to "b" can only come from memory, and taking it over empties
    // earlier().
    store->docs[page] = docOf(QStringLiteral("b"));
    FakeEditor again(page, docOf(QStringLiteral("b")));
    EXPECT_EQ(history().undoCount(), 1);
    EXPECT_TRUE(pages.earlier(page).empty());
}

TEST_F(Registry, IconChangesAreVersionsAndTheirUndoOnlyMovesThePosition)
{
    FakeEditor editor(page, docOf(QStringLiteral("a")));
    UndoManager& undo = history();
    // The library's icon operation: its own undo step, then the report.
    const auto setIcon = [&](const std::optional<QString>& icon) {
        const std::optional<QString> old = store->icons[page];
        store->icons[page] = icon;
        // The old icon is captured by value because the step runs after this call has returned;
        // what is captured by reference outlives the undo.
        undo.registerUndo([&, old] {
            const std::optional<QString> now = store->icons[page];
            store->icons[page] = old;
            pages.noteIconChange(page, now, old);
        });
        pages.noteIconChange(page, old, icon);
    };
    setIcon(QStringLiteral("📌"));
    undo.closeEventGroup();
    ASSERT_EQ(pages.versions(page).size(), 2u);
    EXPECT_EQ(store->writes.size(), 1);
    undo.undo();
    // The versions are "a" without an icon and "a" with one. The undo step reports the change back
    // by itself, with no noteUndo, and the registry only moves to index 0.
    EXPECT_EQ(pages.position(page), 0);
    EXPECT_EQ(store->writes.size(), 1) << "an undone icon change writes nothing";

    EXPECT_EQ(OpenPages::actionName({QStringLiteral("d"), QStringLiteral("x")}, {QStringLiteral("d"), std::nullopt}),
              QStringLiteral("Remove Icon"));
    EXPECT_EQ(OpenPages::actionName({QStringLiteral("d"), std::nullopt}, {QStringLiteral("d"), QStringLiteral("x")}),
              QStringLiteral("Change Icon"));
    EXPECT_EQ(OpenPages::actionName({QStringLiteral("d"), QStringLiteral("x")}, {QStringLiteral("e"), std::nullopt}),
              QStringLiteral("Typing"));
}

TEST_F(Registry, RevertingAPageWithoutAnEditorWritesThroughTheLibrary)
{
    UndoManager& undo = history();
    store->docs[page] = docOf(QStringLiteral("now"));
    // The first state is the one to go back to, the second the one being left. With no editor to
    // merge into, the document has to arrive through revertPage and the icon through setIcon.
    pages.revert(page, {docOf(QStringLiteral("then")), QStringLiteral("🌿")}, {docOf(QStringLiteral("now")), std::nullopt});
    undo.closeEventGroup();
    EXPECT_EQ(store->savedPages, QStringList{docOf(QStringLiteral("then"))});
    EXPECT_EQ(store->icons[page], QStringLiteral("🌿"));
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Typing"));
}

// A tool server on another library posts its change notices on the same
// bus: only a notice for the pages' own library (or for any library) makes
// the open pages look at the library again.
TEST_F(Registry, OnlyChangeNoticesForItsOwnLibraryCheckTheOpenPages)
{
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    store->root = QStringLiteral("/home/someone/Corbelia");
    FakeEditor editor(page, docOf("a"));
    QObject context;
    QStringList got;
    // The test listens as well, so that it can tell when a notice has been delivered, even one
    // that must cause no refresh.
    ASSERT_TRUE(DistributedNotifications::shared().observe(QStringLiteral("app.corbelia.library-changed"), &context,
                                                           [&](const QString& root) { got << root; }));
    // A trailing slash must not matter, a path that merely begins with the library's root must not
    // match, and a null root stands for any library.
    const struct {
        QString root;
        int refreshes;
    } cases[] = {{QStringLiteral("/home/someone/Other"), 0},
                 {QStringLiteral("/home/someone/Corbelia/"), 1},
                 {QStringLiteral("/home/someone/Corbelia-old"), 0},
                 {QString(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        editor.refreshed = 0;
        const qsizetype before = got.size();
        ASSERT_TRUE(DistributedNotifications::shared().post(QStringLiteral("app.corbelia.library-changed"), c.root));
        // Every observer hears a notice in the same delivery; a check it
        // asked for is a timer due at once, run by the next turn of the loop.
        ASSERT_TRUE(waitUntil([&] { return got.size() > before; }));
        ASSERT_TRUE(waitPastTimers(std::chrono::milliseconds(50)));
        EXPECT_EQ(editor.refreshed, c.refreshes);
    }
}

TEST(PageVersionsContent, NullAttributesAndEmptyAttrsCountAsAbsent)
{
    const QString plain = QStringLiteral(R"({"type":"doc","content":[]})");
    // Key order does not count, nor do attrs that are empty, hold only null or are no object, like
    // the 3 below. A font that is set does count.
    EXPECT_TRUE(OpenPages::equalInContent(plain, QStringLiteral(R"({"content":[],"type":"doc","attrs":{}})")));
    EXPECT_TRUE(OpenPages::equalInContent(plain, QStringLiteral(R"({"attrs":{"font":null},"content":[],"type":"doc"})")));
    EXPECT_TRUE(OpenPages::equalInContent(plain, QStringLiteral(R"({"attrs":3,"content":[],"type":"doc"})")));
    EXPECT_FALSE(OpenPages::equalInContent(plain, QStringLiteral(R"({"attrs":{"font":"mono"},"content":[],"type":"doc"})")));
    // Text that is not a JSON object equals nothing, not even the same text.
    EXPECT_FALSE(OpenPages::equalInContent(QStringLiteral("[1]"), QStringLiteral("[1]")));
    EXPECT_FALSE(OpenPages::equalInContent(QStringLiteral("nonsense"), plain));
}

} // namespace
} // namespace corbelia::test
