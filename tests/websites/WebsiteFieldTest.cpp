/*
 * Drives the website field from typed text to a saved link. The address rules are tested alone as
 * a table; the other tests run on a canvas screen inside a real window, where openField() goes
 * through the dock's upload menu and type() and pressReturn() act as the keyboard. What comes out
 * is read from the library, the canvas model, the announcer and the toasts. Those last two and the
 * menu center are shared by all tests, so the tests compare counts against a baseline or reset
 * them first.
 */
#include "CanvasScreenFixture.h"

#include "canvas/view/CanvasChrome.h"
#include "canvas/view/Dock.h"
#include "interface/Announcer.h"
#include "interface/Glass.h"
#include "interface/MenuCenter.h"
#include "interface/MenuLayer.h"
#include "interface/Toasts.h"
#include "interface/WindowServices.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "support/TestSupport.h"
#include "websites/WebsiteField.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace corbelia::test {

TEST(WebsiteAddressRules, TypedTextBecomesAWebAddressOrNothing)
{
    struct Case {
        QString text;
        bool strict;
        const char* expected; // none: not a web address
    };
    const Case cases[] = {
        {"  example.com/a \n", false, "https://example.com/a"},
        {"exa mple.com", false, nullptr},
        // Typed with a scheme, the text as typed; without one, "https://"
        // in front of it.
        {"HTTP://Example.COM/Path", false, "HTTP://Example.COM/Path"},
        {"Example.com/Path", false, "https://Example.com/Path"},
        {"HTTPS://LOCALHOST:3000", false, "HTTPS://LOCALHOST:3000"},
        {"HTTP://Example.C", false, nullptr},
        {"intranet", false, nullptr},
        {"example.c", false, nullptr},
        {"example.c0m", false, nullptr},
        {"example.co-m", false, nullptr},
        {"a..b.com", false, nullptr},
        {"example.com.", false, nullptr},
        {"192.168.0.1", false, "https://192.168.0.1"},
        {"10.0.0.25/admin", false, "https://10.0.0.25/admin"},
        {"192.168.0.1", true, nullptr},
        {"http://192.168.0.1:8080/x", true, "http://192.168.0.1:8080/x"},
        {"http://localhost:3000", false, "http://localhost:3000"},
        {"localhost", false, nullptr},
        {"someone@example.com", false, nullptr},
        {"mailto:someone@example.com", false, nullptr},
        {"ftp://example.com", false, nullptr},
        {"notes.zz", false, "https://notes.zz"},
        {"notes.zz", true, nullptr},
        {"www.notes.zz", true, "https://www.notes.zz"},
        {"https://notes.zz", true, "https://notes.zz"},
        {"news.blog", true, "https://news.blog"},
        {"", false, nullptr},
        {"   ", false, nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<WebAddress> address = WebsiteField::webURL(c.text, c.strict);
        if (c.expected) {
            ASSERT_TRUE(address) << c.text.left(60).toStdString() << (c.strict ? " strict" : "");
            EXPECT_EQ(address->text, QString::fromUtf8(c.expected)) << c.text.toStdString();
            // The checks read the parse of that same text.
            EXPECT_EQ(address->url, QUrl(address->text)) << c.text.toStdString();
        } else {
            EXPECT_FALSE(address) << c.text.left(60).toStdString() << (c.strict ? " strict" : "") << " gave "
                                  << address->text.left(60).toStdString();
        }
    }
    // 2047 characters are judged by the other rules; one more is too long.
    const QString long2047 = QStringLiteral("example.com/") + QString(2047 - 12, u'a');
    ASSERT_EQ(long2047.size(), 2047);
    EXPECT_TRUE(WebsiteField::webURL(long2047, false));
    EXPECT_FALSE(WebsiteField::webURL(long2047 + u'a', false));
    EXPECT_EQ(WebsiteField::knownTopLevelDomains().size(), 50);
}

namespace {

// The canvas screen in a window with the menu layer over it, and the dock's
// Website… row wired as the application wires it.
class WebsiteFieldTest : public CanvasScreenTest {
protected:
    // The base fixture makes the screen and the model, so it runs first. Window, screen and
    // viewport all get the same 1000 by 700 size, so that positions on the canvas and in the
    // window agree. The chrome is laid out after the canvas has settled, since the tests click the
    // dock's button at its centre. Toasts are cleared last, so that none from the setup is counted
    // by a test.
    void SetUp() override
    {
        CanvasScreenTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        screen->setParent(window.get());
        screen->setGeometry(0, 0, 1000, 700);
        WindowServices::setMainWindow(window.get());
        new MenuLayer(window.get());
        websites.field = [](CanvasModel& m, const QRectF& a) { WebsiteField::present(m, a); };
        window->show();
        model->setViewport(QSizeF(1000, 700));
        model->moveCamera({0, 0, 1}, false, std::nullopt);
        CanvasFixture::settle();
        screen->chrome().layout();
        Toasts::shared().resetForTesting();
    }
    // The order matters. The menu is closed and its pending events run while the window still
    // exists. The screen is then taken out of the window, because a Qt parent deletes its children
    // and the base fixture still needs the screen for its own teardown, which comes last.
    void TearDown() override
    {
        MenuCenter::shared().close();
        QCoreApplication::processEvents();
        Toasts::shared().resetForTesting();
        screen->setParent(nullptr);
        WindowServices::setMainWindow(nullptr);
        window.reset();
        CanvasScreenTest::TearDown();
    }
    // Sends a left click to the middle of the widget. sendEvent delivers directly, so the handlers
    // have run when this returns. The release carries no held button, as Qt reports it once the
    // button is up.
    void press(QWidget* widget)
    {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        QApplication::sendEvent(widget, &up);
    }
    GlassButton* upload() { return screen->chrome().dock().button(2); }
    // Opens the upload menu and chooses its Website… row; the field once shown.
    WebsiteField* openField()
    {
        press(upload());
        const auto& menu = MenuCenter::shared().current();
        // Each mismatch on the way returns null, so a test stops at its ASSERT_TRUE instead of
        // clicking something else. The count of three matters because index 2 is used both for
        // this entry and for the frame clicked below.
        if (!menu || menu->id != u"upload" || menu->entries.size() != 3) return nullptr;
        const MenuItem& row = menu->entries[2].item;
        if (row.title != QStringLiteral("Website…") || row.icon != QStringLiteral("globe")) return nullptr;
        // The row is clicked where the menu draws it, once it has opened.
        MenuPanel* panel = nullptr;
        // A panel still animating is passed over, since the click point is taken from the entry's
        // frame and must hold still. The visibility check leaves out panels of menus that were
        // closed earlier.
        const bool drawn = waitUntil([&] {
            for (MenuPanel* shown : window->findChildren<MenuPanel*>())
                if (shown->isVisible() && shown->entries().size() == 3 && !shown->animating()) panel = shown;
            return panel != nullptr;
        });
        if (!drawn) return nullptr;
        QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, panel->entryFrame(2).center().toPoint());
        if (!waitUntil([&] { return !shownFields().isEmpty(); })) return nullptr;
        const QList<WebsiteField*> fields = shownFields();
        if (fields.size() != 1) return nullptr; // one field, kept through redraws of its menu
        WebsiteField* field = fields.front();
        // Key events are meant for a focused field, so this waits for the focus. A window that is
        // not active cannot give its children focus, and there the field is accepted without it
        // rather than timing out.
        return waitUntil([&] { return field->field().hasFocus() || !window->isActiveWindow(); }) ? field : nullptr;
    }
    // The fields on screen; one of a menu closed before stays hidden until
    // its panel goes.
    QList<WebsiteField*> shownFields() const
    {
        QList<WebsiteField*> shown;
        for (WebsiteField* field : window->findChildren<WebsiteField*>())
            if (field->isVisible()) shown.append(field);
        return shown;
    }
    // Types `text` over whatever the field holds, key by key.
    void type(WebsiteField& field, const QString& text)
    {
        // Select all and Backspace empty the field first, so the new text replaces the old even
        // after an earlier refused entry.
        QTest::keyClick(&field.field(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&field.field(), Qt::Key_Backspace);
        QTest::keyClicks(&field.field(), text);
        QCoreApplication::processEvents();
    }
    void pressReturn(WebsiteField& field)
    {
        QTest::keyClick(&field.field(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // Looks at the direct children of the folder the model shows now, so a link saved in another
    // folder is not in the list.
    QList<Node> links()
    {
        QList<Node> out;
        for (const Node& n : library->children(model->folderID()))
            if (n.kind == NodeKind::link) out.append(n);
        return out;
    }

    std::unique_ptr<QWidget> window;
    StandInWebsites websites;

private:
    ScopedProvider<CanvasWebsites> m_websites{&websites};
};

} // namespace

TEST_F(WebsiteFieldTest, TheUploadMenusWebsiteRowOpensTheFieldAndUploadThenClosesIt)
{
    WebsiteField* field = openField();
    ASSERT_TRUE(field);
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("website")));
    // Whether the button is lit is read after a forced repaint, and again until it holds or the
    // wait runs out.
    EXPECT_TRUE(waitUntil([&] {
        upload()->repaint();
        return upload()->active();
    })) << "Upload stays lit while the field is open";
    type(*field, QStringLiteral("example.org"));
    shoot(*window, "website-field");
    // A second click on Upload closes the field and opens no menu.
    press(upload());
    EXPECT_FALSE(MenuCenter::shared().current());
}

// One field goes through all three outcomes in turn: blank text, refused text and an accepted
// address. The steps build on each other, as the field must still be open and usable after the
// first two.
TEST_F(WebsiteFieldTest, ReturnSavesAnAddressOrShowsTheHint)
{
    WebsiteField* field = openField();
    ASSERT_TRUE(field);
    // Blank: nothing at all.
    type(*field, QStringLiteral("   "));
    pressReturn(*field);
    EXPECT_FALSE(field->invalid());
    EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("website")));

    // Not an address: the hint, announced, the field stays with the text.
    const int announced = Announcer::count();
    // The height without the hint, taken before the refusal. The panel may grow some time after
    // Return, so the test waits for more than 10 pixels over this height instead of comparing at
    // once.
    const int rowOnly = field->height();
    type(*field, QStringLiteral("not an address"));
    pressReturn(*field);
    EXPECT_TRUE(field->invalid());
    EXPECT_EQ(Announcer::count(), announced + 1);
    EXPECT_EQ(Announcer::last(), QStringLiteral("Enter a web address, such as example.com."));
    // The hint reaches assistive technology twice with the same words: spoken once when it
    // appears, and kept as the field's description for as long as it shows.
    EXPECT_EQ(field->field().accessibleDescription(), Announcer::last());
    EXPECT_EQ(field->text(), QStringLiteral("not an address"));
    ASSERT_TRUE(waitUntil([&] { return field->height() > rowOnly + 10; })) << "the panel makes room for the hint";
    shoot(*window, "website-field-hint");
    EXPECT_TRUE(links().isEmpty());
    // Typing hides the hint at once.
    type(*field, QStringLiteral("not an address."));
    // The text with the added full stop is still no address, so it is the edit itself that clears
    // the hint, not a new check of the text.
    EXPECT_FALSE(field->invalid());
    EXPECT_TRUE(field->field().accessibleDescription().isEmpty());

    // An address: the menu closes, the link is made, selected and glided to.
    type(*field, QStringLiteral("example.org/reading"));
    pressReturn(*field);
    EXPECT_FALSE(MenuCenter::shared().current());
    const QList<Node> made = links();
    ASSERT_EQ(made.size(), 1);
    // The title is the host alone; the path stays in the address.
    EXPECT_EQ(made[0].title, QStringLiteral("example.org"));
    EXPECT_EQ(made[0].url, QStringLiteral("https://example.org/reading"));
    EXPECT_EQ(model->selection(), QSet<QString>{made[0].id});
    EXPECT_TRUE(Toasts::shared().items().empty()) << "no toast while the canvas is in front";
}

// What the person types is the address the link keeps, in the case they
// typed it, on the item and in its row; the title is the host.
TEST_F(WebsiteFieldTest, TheLinkKeepsTheAddressAsItWasTyped)
{
    struct Case {
        QString typed;
        QString stored;
        QString title;
    };
    const Case cases[] = {
        {QStringLiteral("HTTPS://Example.COM/Path"), QStringLiteral("HTTPS://Example.COM/Path"),
         QStringLiteral("example.com")},
        {QStringLiteral("  Http://Docs.Example.ORG:8080/A?B=C "), QStringLiteral("Http://Docs.Example.ORG:8080/A?B=C"),
         QStringLiteral("docs.example.org")},
        {QStringLiteral("Example.NET/Read"), QStringLiteral("https://Example.NET/Read"), QStringLiteral("example.net")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Links from earlier cases stay in the same folder, so the new one is found as the id that
        // was not there before.
        QSet<QString> before;
        for (const Node& n : links()) before.insert(n.id);
        WebsiteField* field = openField();
        ASSERT_TRUE(field);
        type(*field, c.typed);
        pressReturn(*field);
        ASSERT_FALSE(MenuCenter::shared().current());
        std::optional<Node> made;
        for (const Node& n : links())
            if (!before.contains(n.id)) made = n;
        ASSERT_TRUE(made);
        EXPECT_EQ(made->url, c.stored);
        EXPECT_EQ(made->title, c.title);
        // The address is stored in two tables. The join gives no row if the link's own row is
        // absent, and joining both columns with a bar lets one comparison check the two copies.
        const auto rows = library->db()->query<QString>(
            QStringLiteral("SELECT n.url || '|' || l.url FROM nodes n JOIN links l ON l.node_id = n.id WHERE n.id = ?"),
            {made->id}, [](SQLite::Statement& st) { return st.string(0); });
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front(), c.stored + u'|' + c.stored);
    }
}

// Calls save() directly, with the trash covering the canvas. The new link cannot be seen there, so
// a toast names its place and offers a way to it. It runs once inside a folder and once at the top
// level, where the space's name stands for the place.
TEST_F(WebsiteFieldTest, SavingBehindAScreenSaysWhereTheWebsiteWentAndShowBringsItBack)
{
    const Node folder = add(NodeKind::folder, QPointF(0, 0), std::nullopt, QStringLiteral("Reading"));
    model->show(folder.id);
    CanvasFixture::settle();
    struct Case {
        bool inFolder;
        QString place;
    };
    const std::optional<Space> space = library->space();
    const Case cases[] = {{true, QStringLiteral("Reading")},
                          {false, space ? space->name : QStringLiteral("My Space")}};
    for (const Case& c : cases) {
        model->show(c.inFolder ? std::optional<QString>(folder.id) : std::nullopt);
        model->setShowTrash(true);
        // Clears the toast of the case before, so that the latest one can only come from this
        // save.
        Toasts::shared().resetForTesting();
        const std::optional<Node> saved = WebsiteField::save(WebAddress::of(QUrl(QStringLiteral("https://example.net/a"))), *model);
        ASSERT_TRUE(saved);
        const Toasts::Toast* toast = Toasts::shared().latest();
        ASSERT_TRUE(toast);
        EXPECT_EQ(toast->title, QStringLiteral("Website saved to ") + c.place);
        EXPECT_FALSE(toast->description);
        EXPECT_EQ(toast->icon, QStringLiteral("globe"));
        ASSERT_TRUE(toast->action);
        EXPECT_EQ(toast->action->label, QStringLiteral("Show"));
        // Show: back on the canvas of the item's folder, the item selected.
        model->show(c.inFolder ? std::nullopt : std::optional<QString>(folder.id));
        // The model has just been moved to the other place, the top level for the folder case and
        // the folder for the top-level case. The folder check below therefore passes only if the
        // action itself moves the canvas back.
        toast->action->run();
        EXPECT_FALSE(model->showTrash());
        EXPECT_EQ(model->folderID(), saved->parentID);
        EXPECT_EQ(model->selection(), QSet<QString>{saved->id});
    }
}

} // namespace corbelia::test
