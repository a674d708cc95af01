// The page options menu: which rows a typed query leaves, what Return runs,
// the word count, copying, the settings switches, and how the menu and the
// link dialog look.

#include "pages/PageEditorSupport.h"

#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "pages/document/LinkDialog.h"
#include "pages/tools/LinkDialogLayer.h"
#include "pages/document/OpenPages.h"
#include "pages/tools/PageMenu.h"
#include "support/NamedChild.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace corbelia::test {
namespace {

using Coordinator = PageEditorView::Coordinator;

// Each test starts with the menu open on a live page of two paragraphs. SetUp stores the page's
// JSON under the node's id, builds a coordinator over that store, attaches the editor's view and
// then opens the menu with the same node; the shared id ties them together. The menu and its
// center are shared by the whole process, so TearDown has to close what a test leaves open.
struct PageMenuFixture : ::testing::Test {
    // The library the menu is opened for: unopened, so the page it shows is
    // the one handed in.
    QTemporaryDir dir;
    // Built from dir's path, so dir must be declared first. Destruction runs the other way: the
    // library is gone before the temporary folder is removed.
    Library library{dir.path()};
    // The double space is deliberate input for the word count: three words here and one in the
    // second paragraph make 4, and the extra blank adds none.
    EditorFixture page{pageOf({para(QStringLiteral("One two  three")), para(QStringLiteral("four"))})};
    std::unique_ptr<Coordinator> coordinator;
    Node node;
    PageMenu& menu = PageMenu::shared();

    void SetUp() override {
        node.id = QStringLiteral("menu-page");
        node.kind = NodeKind::page;
        node.title = QStringLiteral("Notes (3)");
        auto* store = new MemoryStore;
        store->docs.insert(node.id, page.json());
        // The coordinator takes ownership of the store here, so the document is put in beforehand,
        // while the raw pointer is still at hand.
        coordinator = std::make_unique<Coordinator>(node.id, std::unique_ptr<Coordinator::Store>(store));
        coordinator->attach(page.view.get());
        menu.open(library, node, QRectF(10, 10, 32, 32));
    }
    void TearDown() override {
        // The menu closes first, while the view and the coordinator it was opened over still
        // exist.
        MenuCenter::shared().close();
        coordinator->detach();
        OpenPages::shared().remove(node.id);
    }
    // The ids of the item and custom entries in menu order. Entries of other kinds are skipped, so
    // the expected lists need not mention them.
    QStringList rows() {
        QStringList ids;
        for (const MenuEntry& e : menu.entries())
            if (e.kind == MenuEntry::Kind::item || e.kind == MenuEntry::Kind::custom) ids << e.id();
        return ids;
    }
    // Finds a plain item by its id, or gives null when the current query hides it or when the id
    // belongs to a custom row. The entries are read afresh each time, so a changed title or switch
    // shows up at the next call.
    const MenuItem* item(const QString& id) {
        // Static so that the returned pointer outlives the call. The next call to item() replaces
        // the list, so a pointer must not be kept across two calls.
        static std::vector<MenuEntry> kept;
        kept = menu.entries();
        for (const MenuEntry& e : kept)
            if (e.kind == MenuEntry::Kind::item && e.item.id == id) return &e.item;
        return nullptr;
    }
};

TEST_F(PageMenuFixture, TheQueryFiltersTheActionsByTheirLabels) {
    struct Case {
        const char* query;
        QStringList ids;
    };
    // The search row stays in every case. Blanks around the query and its case do not count, so "
    // LINK\t" finds the link row. A query for fonts swaps the single custom:fonts row for three
    // plain items, and a query without matches leaves a notice and a row that clears the search.
    const Case cases[] = {
        {"", {"custom:search", "custom:fonts", "link", "contents", "duplicate", "move", "trash", "small", "full", "lock",
              "md", "html", "custom:words"}},
        {"  LINK\t", {"custom:search", "link"}},
        {"font", {"custom:search", "font-default", "font-serif", "font-mono"}},
        {"export", {"custom:search", "md", "html"}},
        {"zebra", {"custom:search", "custom:none", "clear-search"}},
    };
    for (const Case& c : cases) {
        menu.setQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(rows(), c.ids) << c.query;
    }
    // The font items exist as plain rows under this query, so item() would give null for them
    // without it.
    menu.setQuery(QStringLiteral("font"));
    EXPECT_EQ(item(QStringLiteral("font-default"))->checked, true);
    // A font that is not chosen has no check value at all, which is different from a value of
    // false.
    EXPECT_FALSE(item(QStringLiteral("font-serif"))->checked.has_value());
    EXPECT_EQ(PageMenu::noResultsLine(QStringLiteral("Zebra")), QStringLiteral("No results for “Zebra”"));

    menu.setQuery(QStringLiteral("zebra"));
    // Runs the row's own action instead of calling setQuery, so the wiring of the row is tested
    // too.
    item(QStringLiteral("clear-search"))->action();
    EXPECT_TRUE(menu.query().isEmpty());
}

TEST_F(PageMenuFixture, CopyingKeepsTheMenuOpenAndRenamesTheRow) {
    item(QStringLiteral("link"))->action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("corbelia://item/menu-page"));
    EXPECT_EQ(item(QStringLiteral("link"))->title, QStringLiteral("Copied link"));
    EXPECT_EQ(item(QStringLiteral("link"))->icon, QStringLiteral("checkmark"));
    menu.setQuery(QStringLiteral("copy"));
    // The link row now reads "Copied link", which does not contain "copy", so the contents row is
    // the one action left.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("custom:search"), QStringLiteral("contents")}));

    // Return runs the first match: copying the contents keeps the menu open.
    menu.runFirstMatch();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->text().contains(QStringLiteral("One two")));
    // One copy offers three forms: plain text, the app's own fragment format and HTML.
    EXPECT_TRUE(data->hasFormat(QStringLiteral("app.corbelia.page-fragment")));
    EXPECT_TRUE(data->hasHtml());
    EXPECT_EQ(menu.copied(), QStringLiteral("contents"));
}

TEST_F(PageMenuFixture, SwitchesChangeTheOpenPageAndAPageWithoutAViewDisablesThem) {
    menu.setQuery(QStringLiteral("small"));
    menu.runFirstMatch();
    // The settings are read back from the view's document attributes, so this checks the page
    // itself and not just the menu's row.
    EXPECT_TRUE(PageSettings(page.view->docAttrs).smallText);
    EXPECT_EQ(item(QStringLiteral("small"))->toggle, true);
    menu.setFont(PageSettings::Font::mono);
    EXPECT_EQ(PageSettings(page.view->docAttrs).font, PageSettings::Font::mono);

    // No coordinator or view is set up for this id, so the menu has an item but no open page
    // behind it.
    Node closed;
    closed.id = QStringLiteral("not-open");
    closed.title = QStringLiteral("Elsewhere");
    MenuCenter::shared().close();
    menu.open(library, closed, QRectF());
    // Without a view the count is absent, not 0, and so its row is left out below.
    EXPECT_FALSE(menu.words());
    // The full list is needed for the checks below, since item() gives null for a row the query
    // filters out.
    menu.setQuery(QString());
    EXPECT_FALSE(rows().contains(QStringLiteral("custom:words")));
    // These rows need the open page's content or settings. The link, move and trash rows checked
    // after them stay enabled, as they concern the item itself.
    for (const char* id : {"contents", "duplicate", "small", "full", "lock", "md", "html"})
        EXPECT_TRUE(item(QLatin1String(id))->disabled) << id;
    for (const char* id : {"link", "move", "trash"}) EXPECT_FALSE(item(QLatin1String(id))->disabled) << id;
    // A disabled first match does nothing, and later matches are not tried.
    menu.setQuery(QStringLiteral("s"));
    const int before = QGuiApplication::clipboard()->text().size();
    menu.runFirstMatch();
    EXPECT_EQ(QGuiApplication::clipboard()->text().size(), before);
    // The menu is known to the center by "page:" and the node's id. It is still open, so the
    // disabled row did not close it either.
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("page:not-open")));
}

TEST_F(PageMenuFixture, WordsAreCountedOverTheWholeText) {
    EXPECT_EQ(menu.words(), 4);
    EXPECT_EQ(PageMenu::wordsLine(1), QStringLiteral("1 word"));
    EXPECT_EQ(PageMenu::wordsLine(0), QStringLiteral("0 words"));
    // The expected text goes through QLocale as well, so the test holds whichever digit grouping
    // the machine uses.
    EXPECT_EQ(PageMenu::wordsLine(1234), QLocale().toString(1234) + QStringLiteral(" words"));
    // An empty page has a count of 0, while a null view has no count.
    EditorFixture empty;
    EXPECT_EQ(PageMenu::wordCount(empty.view.get()), 0);
    EXPECT_FALSE(PageMenu::wordCount(nullptr));
}

TEST_F(PageMenuFixture, ShotsOfTheMenuAndTheLinkDialog) {
    QDir().mkpath(buildDir() + QStringLiteral("/shots"));
    QWidget window;
    window.resize(420, 700);
    QPalette ground = window.palette();
    ground.setColor(QPalette::Window, QColor(0xf7, 0xf7, 0xf7));
    window.setPalette(ground);
    window.setAutoFillBackground(true);
    auto* panel = new MenuPanel(false, &window);
    panel->setMenu(menu.entries(), 268, std::nullopt, 1000, false, false);
    window.show();
    QApplication::processEvents();
    EXPECT_GT(panel->height(), 400);
    window.grab().save(buildDir() + QStringLiteral("/shots/page-options-menu.png"));

    menu.setQuery(QStringLiteral("zebra"));
    // The entries depend on the query, so the panel is handed the new list before the second shot.
    panel->setMenu(menu.entries(), 268, std::nullopt, 1000, false, false);
    QApplication::processEvents();
    window.grab().save(buildDir() + QStringLiteral("/shots/page-options-menu-no-results.png"));

    QWidget host;
    host.resize(720, 480);
    host.setPalette(ground);
    host.setAutoFillBackground(true);
    auto* layer = new LinkDialogLayer(&host);
    layer->setGeometry(host.rect());
    host.show();
    // An ftp address is refused by save(), which leaves the dialog open with its error and the
    // typed text in the field.
    LinkDialog::shared().open(QStringLiteral("ftp://files.example"), [](const std::optional<QString>&) {});
    LinkDialog::shared().save();
    ASSERT_TRUE(waitUntil([&] { return shownLabel(*layer, QStringLiteral("Enter a valid web, email, or telephone link.")); }));
    EXPECT_EQ(layer->field()->text(), QStringLiteral("ftp://files.example"));
    // The dialog fades in, so a grab before the fade reaches 1 would show it half transparent.
    ASSERT_TRUE(waitUntil([&] { return layer->fade() >= 1.0; }));
    host.grab().save(buildDir() + QStringLiteral("/shots/link-dialog-error.png"));
    // The dialog is shared and outlives this test, so it is closed before the local host and its
    // layer go away.
    LinkDialog::shared().dismiss();
    EXPECT_FALSE(LinkDialog::shared().isOpen());
}

} // namespace
} // namespace corbelia::test
