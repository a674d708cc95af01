// A page's cover picker worked from the keyboard in the window, with keys
// tapped and held as the window system sends them, and heard as a screen
// reader hears it.

#include "AccessibilityWindowSuite.h"

#include "pages/screen/PageColumn.h"
#include "pages/screen/PageCoverBand.h"
#include "support/TimerWait.h"

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

QString keyText(Qt::Key key)
{
    if (key == Qt::Key_Space) return QStringLiteral(" ");
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    return QString();
}

// One key event into the window, as the platform hands it over.
void send(QWindow* window, bool down, Qt::Key key, bool repeat)
{
    QTest::simulateEvent(window, down, key, Qt::NoModifier, keyText(key), repeat);
    QCoreApplication::processEvents();
}

// A key pressed and let go, or held: the window system repeats a held key
// as a release and a press, both marked as repeats, about every 33 ms, then
// lets it go for real.
void strike(QWindow* window, Qt::Key key, int repeats)
{
    send(window, true, key, false);
    for (int i = 0; i < repeats; ++i) {
        EXPECT_TRUE(test::waitPastTimers(33ms));
        send(window, false, key, true);
        send(window, true, key, true);
    }
    send(window, false, key, false);
}

PageCoverBand* shownBand(const QWidget* window)
{
    for (PageCoverBand* band : window->findChildren<PageCoverBand*>())
        if (band->isVisible()) return band;
    return nullptr;
}

QString focusedName()
{
    QWidget* w = QApplication::focusWidget();
    return w ? w->accessibleName() : QStringLiteral("(nothing)");
}

} // namespace

// "Change cover" opens the picker once for Return, Enter and Space, tapped
// or held; in the picker a swatch pressed once, or held, sets its tone
// once, closes the picker and gives the keyboard back to "Change cover",
// which the reader hears once; Escape gives it back with nothing changed.
// After each, the keys still open the picker.
TEST_F(AccessibilityWindowTest, TheCoverPickerOpensAndPicksOnceForKeysTappedOrHeld)
{
    Library& library = Library::shared();
    const std::optional<Node> page = library.newNode(NodeKind::page, "Tide tables", std::nullopt, {9000, 3200});
    ASSERT_TRUE(page);
    ASSERT_TRUE(library.savePage(
        page->id,
        QStringLiteral(R"({"type":"doc","attrs":{"cover":"tone:sky"},"content":[{"type":"paragraph","content":)"
                       R"([{"type":"text","text":"High water at six."}]}]})")));
    library.undo().closeEventGroup();
    canvas().open(*page, std::nullopt);
    ASSERT_TRUE(test::waitUntil([] { return shownBand(root) && root->findChild<PageColumn*>(); }));
    QPointer<QAbstractButton> change = shownBand(root)->findChild<QAbstractButton*>(QStringLiteral("changeCover"));
    ASSERT_TRUE(change);
    auto* column = root->findChild<PageColumn*>();
    const QString menu = QStringLiteral("cover:") + page->id;
    const auto cover = [&] { return column->settings().cover.value_or(QString()); };
    int changeClicks = 0;
    QObject::connect(change, &QAbstractButton::clicked, change, [&] { ++changeClicks; });
    // The swatches of the picker now open, each press counted.
    int picks = 0;
    const auto countPicks = [&] {
        auto* picker = root->findChild<CoverPicker*>();
        if (!picker) return false;
        for (QAbstractButton* choice : picker->choices())
            QObject::connect(choice, &QAbstractButton::clicked, choice, [&] { ++picks; });
        return true;
    };
    // Put the keyboard on "Change cover", open the picker with `key`, and
    // wait for the first swatch to take the keyboard.
    const auto openWith = [&](Qt::Key key, int repeats) {
        change->setFocus(Qt::TabFocusReason);
        changeClicks = 0;
        strike(root->windowHandle(), key, repeats);
        EXPECT_EQ(changeClicks, 1) << "one press of Change cover";
        ASSERT_TRUE(MenuCenter::shared().isOpen(menu));
        ASSERT_TRUE(test::waitUntil([] { return focusedName() == u"Sand cover"; })) << focusedName().toStdString();
        ASSERT_TRUE(countPicks());
    };
    // Whatever the keys just did is over: timers run out, and the keyboard
    // is back on "Change cover" and was heard arriving there once.
    const auto backOnChange = [&] {
        EXPECT_TRUE(test::waitPastTimers(300ms));
        EXPECT_FALSE(MenuCenter::shared().isOpen(menu)) << "the picker is closed";
        EXPECT_EQ(focusedName(), QStringLiteral("Change cover"));
        EXPECT_EQ(heardFocusedButtons(), QStringList{QStringLiteral("Change cover")});
        EXPECT_EQ(changeClicks, 0) << "nothing pressed Change cover again";
    };

    Listener listener;
    const struct {
        const char* name;
        Qt::Key key;
        int repeats;
    } opens[] = {
        {"Space", Qt::Key_Space, 0},       {"Return", Qt::Key_Return, 0},       {"Enter", Qt::Key_Enter, 0},
        {"Space held", Qt::Key_Space, 12}, {"Return held", Qt::Key_Return, 12},
    };
    for (const auto& o : opens) {
        SCOPED_TRACE(o.name);
        openWith(o.key, o.repeats);
        if (HasFatalFailure()) return;
        EXPECT_TRUE(test::waitPastTimers(150ms));
        EXPECT_TRUE(MenuCenter::shared().isOpen(menu)) << "the picker stays open";
        Listener::heard().clear();
        changeClicks = 0;
        strike(root->windowHandle(), Qt::Key_Escape, 0);
        backOnChange();
        EXPECT_EQ(cover(), QStringLiteral("tone:sky"));
        EXPECT_EQ(picks, 0);
    }

    const struct {
        const char* name;
        Qt::Key key;
        int repeats;
        int rights;
        const char* tone;
    } chosen[] = {
        {"Return", Qt::Key_Return, 0, 0, "tone:sand"},         {"Space", Qt::Key_Space, 0, 2, "tone:mint"},
        {"Enter", Qt::Key_Enter, 0, 4, "tone:rose"},           {"Return held", Qt::Key_Return, 12, 3, "tone:dusk"},
        {"Space held", Qt::Key_Space, 12, 5, "tone:graphite"}, {"Return again", Qt::Key_Return, 0, 1, "tone:sky"},
    };
    for (const auto& c : chosen) {
        SCOPED_TRACE(c.name);
        openWith(Qt::Key_Return, 0);
        if (HasFatalFailure()) return;
        for (int i = 0; i < c.rights; ++i) strike(root->windowHandle(), Qt::Key_Right, 0);
        picks = 0;
        changeClicks = 0;
        Listener::heard().clear();
        strike(root->windowHandle(), c.key, c.repeats);
        EXPECT_TRUE(test::waitUntil([&] { return cover() == QLatin1String(c.tone); })) << cover().toStdString();
        backOnChange();
        EXPECT_EQ(picks, 1) << "the tone is set once";
        EXPECT_EQ(cover(), QLatin1String(c.tone));
    }
}
