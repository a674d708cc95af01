#include "canvas/CanvasFixture.h"
#include "library/VouchedPlaces.h"

#include "canvas/model/CanvasMenus.h"
#include "interface/Symbols.h"
#include "support/TestSupport.h"
#include "library/Library.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

namespace corbelia::test {

namespace {

// A disabled item keeps its place and gains a suffix, so Rename turned off reads "Rename (off)".
// An entry of a kind not handled here adds nothing to the list, so comparing titles can't reveal
// it.
QStringList titles(const std::vector<MenuEntry>& entries)
{
    QStringList out;
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::item)
            out.append(e.item.title + (e.item.disabled ? QStringLiteral(" (off)") : QString()));
        else if (e.kind == MenuEntry::Kind::separator)
            out.append(QStringLiteral("-"));
        else if (e.kind == MenuEntry::Kind::label)
            out.append(u'[' + e.text + u']');
        else if (e.kind == MenuEntry::Kind::swatches)
            out.append(QStringLiteral("colours"));
    }
    return out;
}

} // namespace

using CanvasMenusTest = CanvasFixture;

TEST_F(CanvasMenusTest, TheFanMenu)
{
    QStringList ids;
    for (int i = 0; i < 5; ++i) ids.append(add(NodeKind::page, {i * 300.0, 0}).id);
    showTopLevel();
    // The first three pages go into one fan and the last two into the other. The fan key is what
    // the menu and the model take to name a fan.
    const QString first = CanvasModel::fanKey(*Fans::shared().make(ids.mid(0, 3), QString(), QPointF(0, 0)));
    const QString second = CanvasModel::fanKey(*Fans::shared().make(ids.mid(3), QString(), QPointF(900, 0)));
    // The fans were made directly in Fans::shared(), so the model is refreshed before it is asked
    // about them.
    model->refreshCards();
    EXPECT_EQ(titles(CanvasMenus::fanMenu(*model, first, {first})),
              (QStringList{"Spread out", "-", "Rename", "Unstack", "Move…", "-", "Move 3 to Trash"}));
    // With two fans selected, the rows that act on one fan stay in place but are off. The Trash
    // row counts cards, not fans: 3 + 2 = 5.
    EXPECT_EQ(titles(CanvasMenus::fanMenu(*model, first, {first, second})),
              (QStringList{"Spread out (off)", "-", "Rename (off)", "Unstack (off)", "Move…", "-", "Move 5 to Trash"}));
    // A card's id is not a fan key, and the result is an empty menu.
    EXPECT_TRUE(CanvasMenus::fanMenu(*model, ids[0], {ids[0]}).empty());
    // Unstack does what it says.
    for (MenuEntry& e : CanvasMenus::fanMenu(*model, first, {first}))
        if (e.item.title == u"Unstack") e.item.action();
    EXPECT_FALSE(model->fan(first));
}

TEST_F(CanvasMenusTest, CardAndSpreadCardMenus)
{
    const Node folder = add(NodeKind::folder, {0, 0}, std::nullopt, QStringLiteral("Trips"));
    const Node a = add(NodeKind::page, {300, 0});
    const Node b = add(NodeKind::page, {600, 0});
    showTopLevel();
    const QStringList folderMenu = titles(CanvasMenus::cardMenu(*model, folder, {folder.id}, false));
    EXPECT_EQ(folderMenu, (QStringList{"Open", "Open beside", "Show in Files", "-", "Rename", "Duplicate", "Move…",
                                       "Copy link", "-", "colours", "-", "Move to Trash"}));
    // With two cards selected, the rows meant for one card are turned off, not removed. This call
    // passes true last and expects "Copied link", where the calls passing false expect "Copy
    // link".
    EXPECT_EQ(titles(CanvasMenus::cardMenu(*model, a, {a.id, b.id}, true)),
              (QStringList{"Open (off)", "Open beside (off)", "-", "Rename (off)", "Duplicate", "Move…",
                           "Copied link (off)", "-", "Move 2 to Trash"}));
    // Page a was never put in a fan, so "Take out of fan" comes from asking for this menu, not
    // from the card's membership.
    EXPECT_EQ(titles(CanvasMenus::spreadCardMenu(*model, a, false)),
              (QStringList{"Open", "Open beside", "-", "Take out of fan", "-", "Duplicate", "Move…", "Copy link", "-",
                           "Move to Trash"}));
    const QStringList canvas = titles(CanvasMenus::canvasMenu(*model, QPointF(5, 5)));
    EXPECT_EQ(canvas.mid(0, 4), (QStringList{"New page", "New folder", "Upload files…", "Import folder…"}));
    EXPECT_TRUE(canvas.contains(QStringLiteral("[Clean up by]")));
    // A new folder from the menu lands exactly at the clicked point.
    for (MenuEntry& e : CanvasMenus::canvasMenu(*model, QPointF(5, 5)))
        if (e.item.title == u"New folder") e.item.action();
    // The action leaves the new folder being renamed, and that is how the test finds its id.
    EXPECT_EQ(library->node(*model->renaming())->x, 5);
}

// A file edited through a kept copy is shown where its original is, not
// where the copy is kept.
TEST_F(CanvasMenusTest, ShowInFilesRevealsTheOriginalOfAnEditedCopy)
{
    QTemporaryDir outside;
    const QString original = QDir::cleanPath(outside.path()) + QStringLiteral("/Report.txt");
    ASSERT_TRUE(test::writeFile(original, "finder"));
    // The original lies in a separate temporary folder and is vouched for before a node is given
    // its absolute path.
    VouchedPlaces::vouch({original});
    const QString id = insertNode(newNodeID(), std::nullopt, NodeKind::file, QStringLiteral("Report.txt"),
                                  QStringLiteral("a"), original);
    const QString plainID = insertNode(newNodeID(), std::nullopt, NodeKind::file, QStringLiteral("Plain.txt"),
                                       QStringLiteral("b"), QStringLiteral("Plain.txt"));
    ASSERT_TRUE(test::writeFile(root + QStringLiteral("/Plain.txt"), "here"));
    refresh();
    library->saveFileNow(id, "edited");
    // These two checks prove the setup: the node's path now leads to the copy while the original
    // is still remembered. If the path had stayed the same, the expectations below would hold
    // without testing anything.
    ASSERT_TRUE(library->hasEditOriginal(id));
    ASSERT_NE(*library->nodePtr(id)->path, original) << "edited through a copy";
    StandInWindow window;
    const ScopedProvider<CanvasWindow> windowed(&window);
    showTopLevel();
    // Clears the record first, so the returned list holds only what this one run of the row
    // revealed. The first id is the card the menu belongs to, and the whole list is the selection.
    const auto show = [&](const QStringList& ids) {
        window.shownInFiles.clear();
        for (MenuEntry& e : CanvasMenus::cardMenu(*model, *library->nodePtr(ids.front()), ids, false))
            if (e.kind == MenuEntry::Kind::item && e.item.title == QStringLiteral("Show in Files")) e.item.action();
        return window.shownInFiles;
    };
    EXPECT_EQ(show({id}), QStringList{original});
    EXPECT_EQ(show({id, plainID}), (QStringList{original, root + QStringLiteral("/Plain.txt")}));
}

// A row names its symbol by the system's name; a name the symbol table does
// not know draws no glyph at all, leaving a gap in the row's icon column.
TEST_F(CanvasMenusTest, EveryRowWithAnIconHasAGlyphForIt)
{
    const Node folder = add(NodeKind::folder, {0, 0}, std::nullopt, QStringLiteral("Trips"));
    const Node site = add(NodeKind::link, {300, 0}, std::nullopt, QStringLiteral("example.org"));
    library->setLoadedURL(site.id, QStringLiteral("https://example.org/a"));
    QStringList pages;
    for (int i = 0; i < 3; ++i) pages.append(add(NodeKind::page, {600 + i * 300.0, 0}).id);
    showTopLevel();
    // Two pages form the fan and the third stays loose, to serve the page and spread card menus.
    const QString fan = CanvasModel::fanKey(*Fans::shared().make(pages.mid(0, 2), QString(), QPointF(600, 300)));
    model->refreshCards();
    const Node page = *library->node(pages[2]);
    const std::vector<std::pair<const char*, std::vector<MenuEntry>>> menus = {
        {"canvas", CanvasMenus::canvasMenu(*model, QPointF(5, 5))},
        {"folder", CanvasMenus::cardMenu(*model, folder, {folder.id}, false)},
        {"website", CanvasMenus::cardMenu(*model, *library->node(site.id), {site.id}, true)},
        {"page", CanvasMenus::cardMenu(*model, page, {page.id}, false)},
        {"spread card", CanvasMenus::spreadCardMenu(*model, page, false)},
        {"fan", CanvasMenus::fanMenu(*model, fan, {fan})},
    };
    for (const auto& [menu, entries] : menus) {
        // An empty menu would pass the loop below without a single check.
        ASSERT_FALSE(entries.empty()) << menu;
        for (const MenuEntry& e : entries) {
            if (e.kind != MenuEntry::Kind::item || !e.item.icon) continue;
            EXPECT_TRUE(Symbols::glyph(*e.item.icon))
                << menu << ": " << e.item.title.toStdString() << " (" << e.item.icon->toStdString() << ")";
        }
    }
}

TEST_F(CanvasMenusTest, AWebsiteCardTakesItsPictureAgain)
{
    const Node site = add(NodeKind::link, {0, 0}, std::nullopt, QStringLiteral("example.org"));
    const Node bare = add(NodeKind::link, {300, 0}, std::nullopt, QStringLiteral("nothing"));
    library->setLoadedURL(site.id, QStringLiteral("https://example.org/a"));
    showTopLevel();
    StandInWebsites websites;
    const ScopedProvider<CanvasWebsites> guard(&websites);
    // A reference, so it shows requests recorded after this point.
    const std::vector<std::pair<QString, QString>>& asked = websites.retaken;
    // Read again because site was copied before its loaded address was set.
    const Node shown = *library->node(site.id);
    std::vector<MenuEntry> one = CanvasMenus::cardMenu(*model, shown, {site.id}, false);
    const QStringList oneTitles = titles(one);
    // Stops the test on a mismatch, since the lines below reach the row by its index, 2.
    ASSERT_EQ(oneTitles.mid(0, 4), (QStringList{"Open", "Open in browser", "Take the picture again", "Open beside"}));
    EXPECT_EQ(one[2].item.icon, QStringLiteral("arrow.clockwise"));
    one[2].item.action();
    EXPECT_EQ(asked, (std::vector<std::pair<QString, QString>>{{site.id, QStringLiteral("https://example.org/a")}}));
    EXPECT_TRUE(titles(CanvasMenus::cardMenu(*model, shown, {site.id, bare.id}, false))
                    .contains(QStringLiteral("Take the picture again (off)")));
    EXPECT_FALSE(titles(CanvasMenus::cardMenu(*model, bare, {bare.id}, false))
                     .contains(QStringLiteral("Take the picture again")))
        << "a link without a web address has nothing to take";
}

TEST(CanvasMenusSchemes, OnlyWebPagesOpenInTheBrowser)
{
    EXPECT_TRUE(CanvasMenus::opensInBrowser(QStringLiteral("https://example.org/a")));
    EXPECT_TRUE(CanvasMenus::opensInBrowser(QStringLiteral("HTTP://example.org")));
    // The last of these has an accepted scheme but no host, so the scheme alone is not enough.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "x-app://open", "http://"})
        EXPECT_FALSE(CanvasMenus::opensInBrowser(QLatin1String(refused))) << refused;
}

// Upload files opens Qt's own file panel; what the person picks there and
// accepts lands on the canvas at the clicked point, with the file copied in.
TEST_F(CanvasMenusTest, UploadFilesAddsWhatThePanelAccepts)
{
    showTopLevel();
    QTemporaryDir outside;
    const QString picked = outside.filePath(QStringLiteral("notes.txt"));
    QFile file(picked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello\n");
    file.close();
    for (MenuEntry& e : CanvasMenus::canvasMenu(*model, QPointF(40, 60)))
        if (e.kind == MenuEntry::Kind::item && e.item.title == u"Upload files…") e.item.action();
    QFileDialog* panel = nullptr;
    // The panel is looked for only after the action has returned, so the action must not block
    // while the panel is open.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if ((panel = qobject_cast<QFileDialog*>(w)) && panel->isVisible()) return true;
        return false;
    }));
    panel->setDirectory(outside.path());
    panel->selectFile(picked);
    // QFileDialog's accept is protected, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(panel, "accept"); // the Accept button's slot
    std::optional<Node> added;
    // Polls until a child with the picked file's name appears, so the file need not be there as
    // soon as the panel closes.
    ASSERT_TRUE(waitUntil([&] {
        for (const Node& n : library->children(model->folderID()))
            if (n.title == u"notes.txt") added = n;
        return added.has_value();
    }));
    EXPECT_EQ(added->x, 40);
    EXPECT_EQ(added->y, 60);
}

} // namespace corbelia::test
