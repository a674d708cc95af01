// The coworker's panel, its answers, its earlier conversations and its
// memory, heard as a screen reader hears them.

#include "AccessibilityWindowSuite.h"

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

// The stand-in for Claude Code, where the coworker looks for the tool
// first, replaying a short answer; gone again with the test.
class FakeClaudeInHome {
public:
    FakeClaudeInHome()
    {
        m_tool = QDir::homePath() + QStringLiteral("/.local/bin/claude");
        QDir().mkpath(QFileInfo(m_tool).path());
        QFile::remove(m_tool);
        installed = QFile::copy(test::fakeClaude(), m_tool) &&
                    QFile::setPermissions(m_tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("FAKE_CLAUDE_MODE", "replay");
        m_shell = qgetenv("SHELL");
        qputenv("SHELL", "/bin/true"); // no login shell to ask
        CoworkerRunner::resetForTesting();
    }
    ~FakeClaudeInHome()
    {
        Coworker::shared().stop();
        Coworker::shared().close();
        qunsetenv("FAKE_CLAUDE_MODE");
        qputenv("SHELL", m_shell);
        QFile::remove(m_tool);
        CoworkerRunner::resetForTesting();
    }
    FakeClaudeInHome(const FakeClaudeInHome&) = delete;
    FakeClaudeInHome& operator=(const FakeClaudeInHome&) = delete;
    bool installed = false;

private:
    QString m_tool;
    QByteArray m_shell;
};

} // namespace

// Asked in the window's own panel, the coworker's answer is heard once, as
// a whole, when it is done: not word by word while it streams.
TEST_F(AccessibilityWindowTest, TheCoworkersAnswerIsHeardOnceWhenItArrivesInThePanel)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    showFolderOf("Asked", {{NodeKind::page, "Notes to find"}});
    Coworker& coworker = Coworker::shared();
    ASSERT_NE(openCoworkerFromTheCanvas(), nullptr) << "the panel opens onto its ask field";

    test::HeardByReaders heard;
    for (const char letter : QByteArray("find my notes")) QTest::keyClick(root->windowHandle(), letter);
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.running() && !coworker.thread().turns.isEmpty() &&
                                             coworker.thread().turns.last().done; },
                                20s))
        << "no answer came";
    const CoworkerTurn turn = coworker.thread().turns.last();
    ASSERT_FALSE(turn.error) << turn.error->toStdString();
    EXPECT_EQ(turn.question, QStringLiteral("find my notes"));
    ASSERT_TRUE(test::waitUntil([&] { return !heard.of(QAccessible::Alert).empty(); })) << "the answer was not heard";
    QTest::qWait(200);
    const std::vector<test::HeardByReaders::Event> alerts = heard.of(QAccessible::Alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].name, QStringLiteral("Here is what I found."));
}

namespace {

// The icon picker of a page opened from its "Change icon" button: its grid
// paints its cells, and a reader finds each in the window's tree as a
// button named by its label; the page's icon is the selected one, and
// pressing another makes that the page's icon.
TEST_F(AccessibilityWindowTest, TheIconPickersCellsAreButtonsAReaderNamesFindsSelectedAndPresses)
{
    showFolderOf("Icons", {{NodeKind::page, "Trip"}});
    Library& library = Library::shared();
    const QString trip = idTitled("Trip");
    library.setIcon(trip, QStringLiteral("Plane"));
    library.undo().closeEventGroup();
    Listener listener;
    canvas().setOpenPage(library.node(trip));
    QAbstractButton* change = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        PageScreen* page = shownChild<PageScreen>();
        return page && (change = test::shownNamed<QAbstractButton>(*page, QStringLiteral("Change icon")));
    }, 10s));
    const auto closeMenu = qScopeGuard([] { MenuCenter::shared().close(); });
    change->click();
    const auto cellsNamed = [](const QString& name) {
        QList<QAccessibleInterface*> found;
        walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget*) {
            if (element->role() == QAccessible::Button && element->text(QAccessible::Name) == name &&
                element->state().selectable)
                found.append(element);
        });
        return found;
    };
    QList<QAccessibleInterface*> planes;
    ASSERT_TRUE(test::waitUntil([&] { return !(planes = cellsNamed(QStringLiteral("Plane"))).isEmpty(); }, 10s))
        << "the picker's cells are in the window's tree";
    EXPECT_TRUE(planes.front()->state().selected) << "the page's icon";
    const QList<QAccessibleInterface*> earths = cellsNamed(QStringLiteral("Earth"));
    ASSERT_EQ(earths.size(), 1);
    EXPECT_FALSE(earths.front()->state().selected);
    ASSERT_TRUE(earths.front()->actionInterface());
    earths.front()->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(test::waitUntil([&] { return library.node(trip)->icon == QStringLiteral("Earth"); }));
    EXPECT_TRUE(test::waitUntil([] { return !MenuCenter::shared().current(); })) << "the pick closes the menu";
}

} // namespace
// Every control of the panel with an answer in it is a Tab stop, in the
// order drawn: the bar's buttons, then the turn's sources, the chip for the
// ones not shown and Copy; each heard by what it does, ringed while it holds
// the keyboard, pressed with Space or Return, and the keyboard stays on the
// row as it is made anew.
TEST_F(AccessibilityWindowTest, TabReachesEveryControlOfTheAnswerInTheOrderDrawn)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    // An answer with five sites among its sources, four of them shown.
    qputenv("FAKE_CLAUDE_MODE", "web");
    qputenv("FAKE_CLAUDE_SLOW", "5");
    const auto quick = qScopeGuard([] { qunsetenv("FAKE_CLAUDE_SLOW"); });
    showFolderOf("Asked on the web", {{NodeKind::page, "Prices"}});
    Coworker& coworker = Coworker::shared();
    coworker.newConversation();
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    QWidget* const field = QApplication::focusWidget();
    for (const char letter : QByteArray("what is elasticity")) QTest::keyClick(root->windowHandle(), letter);
    press(Qt::Key_Return);
    TurnView* turn = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            turn = layer->findChild<TurnView*>();
            return !coworker.running() && turn && turn->settled() && !turn->actionButtons().isEmpty();
        },
        20s))
        << "no answer came";
    ASSERT_FALSE(coworker.thread().turns.last().error);
    ASSERT_EQ(QApplication::focusWidget(), field) << "the answer leaves the keyboard in the field";

    Listener listener;
    const QStringList stops = tabRound(layer, 16);
    const QStringList drawn{"New conversation", "Earlier conversations", "bbc.co.uk",  "python.org",
                            "wikipedia.org",    "economicshelp.org",     "Show 1 more source", "Copy",
                            "Ask the coworker"};
    EXPECT_EQ(stops, drawn) << stops.join(" | ").toStdString();
    ASSERT_EQ(QApplication::focusWidget(), field) << "Tab comes round to the field";
    const QStringList heard = heardFocusedButtons();
    for (const QString& name : drawn.mid(0, drawn.size() - 1))
        EXPECT_TRUE(heard.contains(name)) << name.toStdString() << " not heard: " << heard.join(" | ").toStdString();

    // Shift+Tab goes back the same way.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Copy");
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(spokenName(QApplication::focusWidget()), "Show 1 more source");

    // The ring: the focused action is drawn otherwise than at rest.
    press(Qt::Key_Tab);
    QWidget* const copy = QApplication::focusWidget();
    ASSERT_EQ(spokenName(copy), "Copy");
    const QImage ringed = copy->grab().toImage();
    layer->grab().save(test::shotPath("coworker-turn-copy-focused"));
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);
    EXPECT_NE(copy->grab().toImage(), ringed) << "no ring while it held the keyboard";

    // Space copies the answer; the button, now Copied, keeps the keyboard.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), copy);
    QApplication::clipboard()->clear();
    press(Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([] { return QApplication::clipboard()->text().startsWith("Price elasticity"); }))
        << "Space did not copy the answer";
    EXPECT_TRUE(test::waitUntil([&] { return spokenName(QApplication::focusWidget()) == "Copied"; }));
    EXPECT_EQ(QApplication::focusWidget(), copy);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), field);

    // Return on the chip for the hidden source shows it, and the keyboard
    // goes on to it, in the chip's place, as the row is made anew.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), "Show 1 more source");
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] {
        QWidget* now = QApplication::focusWidget();
        return now && layer->isAncestorOf(now) && spokenName(now) == "ox.ac.uk";
    })) << "the keyboard went to " << spokenName(QApplication::focusWidget()).toStdString();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), copy);
    EXPECT_TRUE(coworker.isOpen());
}

// An item an answer names is a Tab stop in its place in the answer, before
// the turn's buttons, heard by its title, ringed while it holds the keyboard
// and opened beside by Return.
TEST_F(AccessibilityWindowTest, TabReachesAnItemTheAnswerNamesAndReturnOpensItBeside)
{
    const Node folder = showFolderOf("Named", {{NodeKind::page, "Price notes"}});
    QString named;
    for (const Node& node : Library::shared().nodes())
        if (node.parentID == folder.id && node.title == "Price notes") named = node.id;
    ASSERT_FALSE(named.isEmpty());
    const auto closeAll = qScopeGuard([] { Panes::shared().closeAll(); });
    Coworker& coworker = Coworker::shared();
    CoworkerThread thread;
    thread.id = QStringLiteral("named-thread");
    CoworkerTurn turn;
    turn.id = QStringLiteral("named-turn");
    turn.question = QStringLiteral("where are my notes");
    turn.answer = QStringLiteral("They are in [Price notes](node:") + named + QStringLiteral(").");
    turn.done = true;
    thread.turns.append(turn);
    coworker.choose(thread);
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] { coworker.close(); });
    QWidget* const field = QApplication::focusWidget();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* view = layer->findChild<TurnView*>();
        return view && view->settled() && !view->actionButtons().isEmpty();
    }));

    const QStringList stops = tabRound(layer, 12);
    EXPECT_EQ(stops, QStringList({"New conversation", "Earlier conversations", "Price notes", "Copy",
                                  "Ask the coworker"}))
        << stops.join(" | ").toStdString();
    ASSERT_EQ(QApplication::focusWidget(), field);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QWidget* const chip = QApplication::focusWidget();
    ASSERT_EQ(spokenName(chip), "Price notes");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(chip);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button) << "a reader hears no button";
    ASSERT_NE(element->actionInterface(), nullptr) << "a reader cannot press it";
    EXPECT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    const QImage ringed = chip->grab().toImage();
    layer->grab().save(test::shotPath("coworker-answer-item-focused"));
    press(Qt::Key_Tab);
    EXPECT_NE(chip->grab().toImage(), ringed) << "no ring while it held the keyboard";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), chip);

    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] {
        for (const Panes::Pane& pane : Panes::shared().panes())
            if (pane.nodeID == named) return true;
        return false;
    })) << "Return did not open the item beside";
    EXPECT_TRUE(test::waitUntil([&] { return !coworker.isOpen(); }));
}

namespace {

// The name the coworker makes for a conversation, held back until the test
// lets it come.
class HeldNaming {
public:
    HeldNaming()
        : m_gate(m_dir.filePath(QStringLiteral("named")))
    {
        qputenv("FAKE_CLAUDE_NAMING_GATE", m_gate.toUtf8());
    }
    ~HeldNaming() { qunsetenv("FAKE_CLAUDE_NAMING_GATE"); }
    HeldNaming(const HeldNaming&) = delete;
    HeldNaming& operator=(const HeldNaming&) = delete;
    void letItCome() const
    {
        QFile gate(m_gate);
        gate.open(QIODevice::WriteOnly);
    }

private:
    QTemporaryDir m_dir;
    QString m_gate;
};

// Takes the web addresses the application hands the system to open.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    OpenedLinks()
    {
        for (const QString& scheme : schemes()) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedLinks() override
    {
        for (const QString& scheme : schemes()) QDesktopServices::unsetUrlHandler(scheme);
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }

private:
    static QStringList schemes() { return {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("ftp")}; }
};

} // namespace

// With nothing open, the recent conversations and the links under them are
// Tab stops as they stand, each a button heard by its name that a reader
// can press; the name the coworker makes for a conversation reaches the row
// the keyboard is on, and Return on a row takes its conversation up again.
TEST_F(AccessibilityWindowTest, TabReachesTheRecentConversationsAndTheLinksUnderThem)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    const HeldNaming naming;
    showFolderOf("Recent", {{NodeKind::page, "Anything"}});
    Coworker& coworker = Coworker::shared();
    QString asked;
    CoworkerLayer* const layer = askedOnceThenNew(asked);
    ASSERT_NE(layer, nullptr);
    QWidget* const field = QApplication::focusWidget();
    RecentList* recent = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (recent = layer->findChild<RecentList*>()) && !recent->rows().isEmpty(); }));
    ASSERT_EQ(QApplication::focusWidget(), field);

    // Until its name comes, the conversation is called by its question.
    Listener listener;
    ConversationRow* row = recent->rows().first();
    ASSERT_EQ(row->property("threadID").toString(), asked);
    for (int i = 0; i < 4 && QApplication::focusWidget() != row; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row);
    EXPECT_EQ(spokenName(row), "Find my pricing notes");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Button);
    ASSERT_NE(element->actionInterface(), nullptr) << "a reader cannot press it";
    EXPECT_TRUE(element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    bool heardFocused = false;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        heardFocused = heardFocused ||
                       (one.role == QAccessible::Button && one.name == "Find my pricing notes" && one.focused);
    EXPECT_TRUE(heardFocused) << "the row was not heard take the keyboard as a button";

    // The name comes while the keyboard is on the row: the reader hears the
    // row by it, and the keyboard stays on that conversation.
    Listener::heard().clear();
    naming.letItCome();
    ASSERT_TRUE(test::waitUntil([&] { return coworker.listed().first().title == "Finding my notes"; }, 20s))
        << "the name did not come";
    ASSERT_TRUE(test::waitUntil([&] { return spokenName(QApplication::focusWidget()) == "Finding my notes"; }))
        << "the keyboard's row is still called " << spokenName(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(QApplication::focusWidget()->property("threadID").toString(), asked);
    bool heardRenamed = false;
    for (const Heard& one : Listener::heard())
        heardRenamed = heardRenamed || ((one.type == QAccessible::NameChanged || one.type == QAccessible::Focus) &&
                                        one.name == "Finding my notes");
    EXPECT_TRUE(heardRenamed) << "the reader was not told the row's new name";

    // Once round: the rows by their names, the conversations link, Memory.
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), "Earlier conversations");
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), field);
    const QStringList stops = tabRound(layer, 16);
    ASSERT_EQ(QApplication::focusWidget(), field) << stops.join(" | ").toStdString();
    QStringList drawn{"Earlier conversations"};
    for (const CoworkerThread& thread : RecentList::chosen(coworker.listed())) drawn << listedTitle(thread);
    EXPECT_EQ(drawn.value(1), "Finding my notes");
    drawn << RecentList::allLabel(int(coworker.listed().size()), int(drawn.size() - 1), coworker.moreHistory())
          << "Memory" << "Ask the coworker";
    EXPECT_EQ(stops, drawn) << stops.join(" | ").toStdString();

    for (int i = 0; i < 16 && spokenName(QApplication::focusWidget()) != "Finding my notes"; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), "Finding my notes");
    layer->grab().save(test::shotPath("coworker-recent-row-focused"));
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return coworker.thread().id == asked; })) << "Return took nothing up";
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }))
        << "the keyboard goes back to the field";
}

// Escape from the palette gives the keyboard back to where the palette was
// opened from: the Search button Tab reached, the page's text, or, on the
// canvas, the card that had the keys, which keeps them and is heard once.
TEST_F(AccessibilityWindowTest, EscapeFromThePaletteGivesTheKeyboardBackWhereItWas)
{
    showFolderOf("Searched from", {{NodeKind::page, "Written page"}, {NodeKind::page, "Kept card"}});
    const QString written = idTitled("Written page");
    const QString kept = idTitled("Kept card");
    ASSERT_TRUE(Library::shared().savePage(written, wordsDoc("Some words to come back to.")));
    Palette& palette = Palette::shared();
    const auto named = [](QWidget* widget) {
        return (widget ? QStringLiteral("%1 '%2'").arg(widget->metaObject()->className(), spokenName(widget))
                       : QStringLiteral("nothing"))
            .toStdString();
    };
    // Opens the palette, and lets Escape close it once its field has the
    // keyboard; what is heard is heard from the Escape on.
    const auto openThenEscape = [&](const std::function<void()>& open) {
        open();
        ASSERT_TRUE(test::waitUntil([&] {
            return palette.isOpen() && qobject_cast<QLineEdit*>(QApplication::focusWidget());
        })) << "the palette opens onto its field, not " << named(QApplication::focusWidget());
        Listener::heard().clear();
        press(Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return !palette.isOpen(); }));
    };
    const auto stays = [&](QWidget* on) {
        EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == on; }))
            << "the keyboard went to " << named(QApplication::focusWidget()) << ", not " << named(on);
        auto* layer = root->findChild<PaletteLayer*>();
        EXPECT_TRUE(test::waitUntil([&] { return !layer || !layer->isVisible(); }));
        QTest::qWait(100);
        EXPECT_EQ(QApplication::focusWidget(), on) << "and stays there, not on " << named(QApplication::focusWidget());
    };

    // The canvas's Search button, reached with Tab and pressed with Space.
    QAbstractButton* search = nullptr;
    for (QAbstractButton* button : screen()->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->accessibleName() == "Search") search = button;
    ASSERT_NE(search, nullptr);
    canvas().setSelection({kept});
    search->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return search->hasFocus(); }));
    {
        SCOPED_TRACE("the Search button");
        openThenEscape([] { press(Qt::Key_Space); });
        stays(search);
    }

    // The canvas, with the keys on a selected card Tab brought them to.
    screen()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::waitUntil([&] { return canvas().keyboardCard() == std::optional<QString>(kept); }));
    QTest::qWait(50);
    {
        SCOPED_TRACE("the canvas");
        Listener listener;
        openThenEscape([] { press(Qt::Key_K, Qt::ControlModifier); });
        stays(screen());
        EXPECT_EQ(canvas().selection(), QSet<QString>{kept});
        EXPECT_EQ(canvas().keyboardCard(), std::optional<QString>(kept));
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus)) heard << one.name;
        EXPECT_EQ(heard, QStringList{"Kept card"}) << "the card is heard, once, and nothing on the way";
    }

    // A page's text.
    canvas().setSelection({written});
    press(Qt::Key_Return);
    PageTextView* text = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (text = focusedPageText()) != nullptr; }));
    press(Qt::Key_End);
    {
        SCOPED_TRACE("the page's text");
        openThenEscape([] { press(Qt::Key_K, Qt::ControlModifier); });
        stays(text);
        EXPECT_TRUE(canvas().openPage()) << "the page is still open";
    }
}

// A screen over the canvas that closes gives the keyboard back to where it
// was, heard there once: the card that had it while it is still selected
// (under the Trash), else the canvas itself, named by its folder (an item
// opened from its card leaves nothing selected), and nothing on the way.
TEST_F(AccessibilityWindowTest, AClosingScreenIsHeardOnceOnTheCardTheKeyboardLandsOn)
{
    const Node folder = showFolderOf("Landed", {{NodeKind::page, "Landing page"}});
    const QStringList added = Library::shared().addFiles({test::sourcePath(u"tests/viewers/fixtures/text.pdf")},
                                                         folder.id, true, {}, QPointF(400, 0));
    ASSERT_EQ(added.size(), 1);
    ASSERT_TRUE(test::waitUntil([] { return screen()->drawnSlots().size() == 2; }));
    const QString page = idTitled("Landing page");
    // With words the person has not gone into, one Escape closes the page.
    ASSERT_TRUE(Library::shared().savePage(page, wordsDoc("Read, not written.")));
    const struct {
        const char* name;
        QString card;
        std::function<void()> open;
        std::function<QWidget*()> shown;
        std::function<void()> close;
        // Whether the card is still selected after: an item opened from its
        // card leaves nothing selected, and the keyboard on the canvas.
        bool selected;
    } cases[] = {
        {"the Trash", page, [] { canvas().setShowTrash(true); }, [] { return static_cast<QWidget*>(shownTrash()); },
         [] { canvas().setShowTrash(false); }, true},
        {"a page", page, [] { press(Qt::Key_Return); }, [] { return static_cast<QWidget*>(shownChild<PageScreen>()); },
         [] { press(Qt::Key_Escape); }, false},
        {"a PDF", added[0], [] { press(Qt::Key_Return); },
         [] { return static_cast<QWidget*>(shownChild<ViewerScreen>()); }, [] { press(Qt::Key_Escape); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Tab brings the keyboard onto the selected card, from the crumb.
        canvas().setSelection({c.card});
        ASSERT_NE(focusedCrumb(), nullptr);
        screen()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(test::waitUntil([&] { return canvas().keyboardCard() == std::optional<QString>(c.card); }));
        QTest::qWait(50);
        c.open();
        QWidget* shown = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (shown = c.shown()) != nullptr; }, 10s));
        ASSERT_TRUE(test::waitUntil([&] { return shown->isAncestorOf(QApplication::focusWidget()); }, 10s))
            << "the screen takes the keyboard";
        QTest::qWait(150);
        const QPointer<QWidget> gone(shown);

        Listener listener;
        c.close();
        ASSERT_TRUE(test::waitUntil([&] { return !gone || !gone->isVisible(); }));
        ASSERT_TRUE(test::waitUntil([] { return QApplication::focusWidget() == screen(); }));
        ASSERT_TRUE(test::waitUntil([] { return !Listener::of(QAccessible::Focus).isEmpty(); }));
        EXPECT_TRUE(test::waitUntil([] { return !root->veiled() && !test::veilBlurOf(*root).animating(); }));
        QTest::qWait(100);
        QStringList heard;
        for (const Heard& one : Listener::of(QAccessible::Focus)) heard << one.name;
        const QList<Heard> focus = Listener::of(QAccessible::Focus);
        ASSERT_EQ(focus.size(), 1) << heard.join(" | ").toStdString();
        EXPECT_TRUE(focus[0].focused);
        if (c.selected) {
            EXPECT_EQ(focus[0].name, Library::shared().node(c.card)->title);
            EXPECT_EQ(focus[0].role, QAccessible::Button);
            EXPECT_EQ(canvas().keyboardCard(), std::optional<QString>(c.card));
        } else {
            EXPECT_EQ(focus[0].name, folder.title);
            EXPECT_EQ(focus[0].role, QAccessible::Canvas);
            EXPECT_EQ(canvas().keyboardCard(), std::nullopt);
        }
    }
}

// The menu bar the keyboard enters with Alt is read by a name, and the PDF's
// find bar, closing, gives the keyboard straight to the pages, by their name,
// passing through nothing nameless on the way.
TEST_F(AccessibilityWindowTest, TheMenuBarAndTheClosingFindBarLeaveTheKeyboardOnNamedPlaces)
{
    const Node folder = showFolderOf("Named places", {});
    auto* bar = root->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    screen()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));
    press(Qt::Key_Alt);
    ASSERT_TRUE(test::waitUntil([&] { return bar->hasFocus(); })) << "Alt enters the menu bar";
    EXPECT_EQ(spokenName(bar), "Menu bar");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(bar)->role(), QAccessible::MenuBar);
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([] { return screen()->hasFocus(); }));

    PDFPagesView* const pages = openTextPdfIn(folder);
    ASSERT_NE(pages, nullptr);
    ASSERT_TRUE(openFindBar()) << "the find bar takes the keyboard";
    QList<QPointer<QWidget>> focused;
    const QMetaObject::Connection seen = QObject::connect(
        qApp, &QApplication::focusChanged, root, [&](QWidget*, QWidget* now) { focused.append(now); });
    const auto unseen = qScopeGuard([&] { QObject::disconnect(seen); });
    Listener listener;
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return pages->hasFocus(); })) << "the pages take the keyboard back";
    QTest::qWait(100);
    ASSERT_FALSE(focused.isEmpty());
    EXPECT_EQ(focused.front(), pages) << "the keyboard went to "
                                      << (focused.front() ? focused.front()->metaObject()->className() : "nothing")
                                      << " first";
    for (const Heard& one : Listener::of(QAccessible::Focus))
        EXPECT_FALSE(one.name.trimmed().isEmpty()) << "a nameless " << one.kind.toStdString() << " was heard focused";
    EXPECT_FALSE(spokenName(pages).isEmpty());
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([] { return !Viewer::shared().node(); }));
}

// Return and Shift+Return in a PDF's find bar move to the next and the
// previous match: each move is said in the count's own words, once.
TEST_F(AccessibilityWindowTest, EachMoveToAnotherMatchInAPdfIsHeardByItsCount)
{
    const Node folder = showFolderOf("Found in", {});
    ASSERT_NE(openTextPdfIn(folder), nullptr);
    auto* viewer = shownChild<ViewerScreen>();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(openFindBar()) << "the find bar takes the keyboard";
    FindBar* bar = viewer->findChild<FindBar*>();
    ASSERT_NE(bar, nullptr);
    test::HeardByReaders heard;
    for (const char letter : QByteArray("paragraph 1:")) QTest::keyClick(root->windowHandle(), letter);
    ASSERT_TRUE(test::waitUntil([&] { return alertsHeard(heard).contains("3 matches"); }))
        << alertsHeard(heard).join(" | ").toStdString();

    QStringList counts;
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Return, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        heard.clear();
        press(key, modifiers);
        // (A search of a shorter query typed on the way may still say its count.)
        const auto moves = [&] { return alertsHeard(heard).filter(QStringLiteral(" of ")); };
        ASSERT_TRUE(test::waitUntil([&] { return !moves().isEmpty(); })) << "a move is heard";
        EXPECT_EQ(moves(), QStringList{bar->spokenCount()}) << "once, in the label's words";
        counts << bar->spokenCount();
    }
    ASSERT_TRUE(counts[0].endsWith(" of 3")) << counts[0].toStdString();
    EXPECT_NE(counts[1], counts[0]);
    EXPECT_EQ(counts[2], counts[0]) << "Shift+Return goes back";
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([] { return !Viewer::shared().node(); }));
}

// The earlier conversations are one list to a reader: one Tab stop, named,
// whose highlighted row the arrows move; each move is heard as that row,
// a list item by its name, taking the focus, and Return opens it.
TEST_F(AccessibilityWindowTest, TheEarlierConversationsAreOneListAReaderHearsTheArrowsMoveThrough)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    const HeldNaming naming; // called by its question throughout
    showFolderOf("Earlier", {{NodeKind::page, "Anything"}});
    Coworker& coworker = Coworker::shared();
    QString asked;
    CoworkerLayer* const layer = askedOnceThenNew(asked);
    ASSERT_NE(layer, nullptr);
    QWidget* const field = QApplication::focusWidget();
    const auto closed = qScopeGuard([&] {
        coworker.setShowHistory(false);
        coworker.close();
    });
    ASSERT_TRUE(test::waitUntil([&] { return layer->findChild<RecentList*>() != nullptr; }));

    // Down from the empty field opens the list on its first row: heard.
    Listener listener;
    press(Qt::Key_Down);
    ASSERT_TRUE(test::waitUntil([&] { return coworker.showHistory(); }));
    HistoryList* list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (list = layer->findChild<HistoryList*>()) != nullptr; }));
    const auto heardItems = &heardFocusedListItems;
    EXPECT_TRUE(test::waitUntil([&] { return heardItems() == QStringList{"New conversation"}; }))
        << heardItems().join(" | ").toStdString();
    press(Qt::Key_Down);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems().size() == 2; })) << heardItems().join(" | ").toStdString();
    EXPECT_EQ(heardItems().value(1), "Find my pricing notes");

    // In the tree: a list called as its button is, of list items, the
    // highlighted one focused, each one a reader can press.
    QAccessibleInterface* listElement = nullptr;
    walk(QAccessible::queryAccessibleInterface(layer), [&](QAccessibleInterface* element, QWidget*) {
        if (element->role() == QAccessible::List) listElement = element;
    });
    ASSERT_NE(listElement, nullptr) << "no list in the panel";
    EXPECT_EQ(listElement->text(QAccessible::Name), "Earlier conversations");
    QStringList items;
    QString focusedItem;
    for (int i = 0; i < listElement->childCount(); ++i) {
        QAccessibleInterface* item = listElement->child(i);
        if (!item || item->role() != QAccessible::ListItem) continue;
        items << item->text(QAccessible::Name);
        if (item->state().focused) focusedItem = item->text(QAccessible::Name);
        EXPECT_TRUE(item->actionInterface() &&
                    item->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    EXPECT_EQ(items.mid(0, 2), QStringList({"New conversation", "Find my pricing notes"})) << items.join(" | ").toStdString();
    EXPECT_EQ(focusedItem, "Find my pricing notes");

    // Tab stops on the list once, never on its rows one by one; holding the
    // keyboard it is ringed, and the arrows and Return work on it as well.
    const QStringList stops = tabRound(layer, 12);
    EXPECT_EQ(stops.count("Earlier conversations"), 1) << stops.join(" | ").toStdString();
    EXPECT_FALSE(stops.contains("Find my pricing notes")) << stops.join(" | ").toStdString();
    ASSERT_EQ(QApplication::focusWidget(), field);
    for (int i = 0; i < 12 && spokenName(QApplication::focusWidget()) != "Earlier conversations"; ++i)
        press(Qt::Key_Tab);
    QWidget* const stop = QApplication::focusWidget();
    ASSERT_EQ(spokenName(stop), "Earlier conversations");
    ASSERT_TRUE(list->isAncestorOf(stop));
    const QImage ringed = list->grab().toImage();
    layer->grab().save(test::shotPath("coworker-history-list-focused"));
    Listener::heard().clear();
    press(Qt::Key_Up);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems() == QStringList{"New conversation"}; }))
        << heardItems().join(" | ").toStdString();
    press(Qt::Key_Down);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems().size() == 2; }));
    EXPECT_EQ(QApplication::focusWidget(), stop) << "the arrows took the keyboard off the list";
    press(Qt::Key_Tab);
    EXPECT_NE(list->grab().toImage(), ringed) << "no ring while it held the keyboard";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), stop);
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !coworker.showHistory() && coworker.thread().id == asked; }))
        << "Return on the list did not open the highlighted conversation";
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field; }));
}

// Tab onto the earlier conversations, opened by their button with nothing
// highlighted: the reader hears the open conversation's row, the one it was
// told is selected, not New conversation.
TEST_F(AccessibilityWindowTest, TabOntoTheEarlierConversationsIsHeardOnTheOpenOnesRow)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    const HeldNaming naming; // called by its question throughout
    showFolderOf("Tabbed onto", {{NodeKind::page, "Anything"}});
    Coworker& coworker = Coworker::shared();
    coworker.newConversation();
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] {
        coworker.setShowHistory(false);
        coworker.close();
        coworker.newConversation();
    });
    ASSERT_TRUE(askInThePanel("find my pricing notes")) << "no answer came";
    const QString asked = coworker.thread().id;
    const auto tabTo = [&](const QString& name, const std::function<bool(QWidget*)>& where) {
        for (int i = 0; i < 16; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (spokenName(now) == name && where(now)) return true;
            press(Qt::Key_Tab);
        }
        return false;
    };
    const auto anywhere = [](QWidget*) { return true; };
    ASSERT_TRUE(tabTo("Earlier conversations", anywhere));
    press(Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return coworker.showHistory(); })) << "Return did not press the button";
    HistoryList* list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (list = layer->findChild<HistoryList*>()) != nullptr; }));
    ASSERT_EQ(coworker.historyHighlight(), -1) << "the button highlights no row";

    Listener listener;
    ASSERT_TRUE(tabTo("Earlier conversations", [&](QWidget* now) { return list->isAncestorOf(now); }));
    const auto heardItems = &heardFocusedListItems;
    EXPECT_TRUE(test::waitUntil([&] { return !heardItems().isEmpty(); })) << "no row was heard";
    EXPECT_EQ(heardItems(), QStringList{"Find my pricing notes"}) << heardItems().join(" | ").toStdString();
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !coworker.showHistory() && coworker.thread().id == asked; }))
        << "Return opened another conversation than the one heard";
}

// The coworker's @-mention list is a list called "Mentions", of list items
// by their titles, nothing in it focusable and nameless; each arrow move is
// heard as the highlighted row taking the focus, the keyboard in the field.
TEST_F(AccessibilityWindowTest, TheMentionListIsANamedListWhoseArrowMovesAreHeard)
{
    showFolderOf("Mentioned", {{NodeKind::page, "Zephyr plan"}, {NodeKind::page, "Zephyr review"}});
    Coworker& coworker = Coworker::shared();
    coworker.newConversation();
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    QWidget* const field = QApplication::focusWidget();
    const auto closed = qScopeGuard([&] {
        press(Qt::Key_Escape);
        coworker.setDraft(QString());
        coworker.close();
    });
    Listener listener;
    for (const char letter : QByteArray("@zephyr")) QTest::keyClick(root->windowHandle(), letter);
    CoworkerMention& mention = CoworkerMention::shared();
    CoworkerMentionList* list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        list = layer->mentionList();
        return list && list->isVisible() && !mention.searching() && mention.items().size() == 2 &&
               list->rowCount() == 2;
    }, 10s)) << "the list shows the two items";
    const QStringList titles{mention.items().at(0).title, mention.items().at(1).title};

    QAccessibleInterface* const listElement = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listElement, nullptr);
    EXPECT_EQ(listElement->role(), QAccessible::List);
    EXPECT_EQ(listElement->text(QAccessible::Name), "Mentions");
    QStringList items;
    QStringList nameless;
    walk(listElement, [&](QAccessibleInterface* element, QWidget*) {
        if (element->role() == QAccessible::ListItem && !element->state().invisible) {
            items << element->text(QAccessible::Name);
            EXPECT_TRUE(element->actionInterface() &&
                        element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
        if (element->state().focusable && element->text(QAccessible::Name).isEmpty())
            nameless << QString::number(int(element->role()), 16);
    });
    EXPECT_EQ(items, titles);
    EXPECT_TRUE(nameless.isEmpty()) << "focusable and nameless, by role: " << nameless.join(" ").toStdString();

    const auto heardItems = &heardFocusedListItems;
    Listener::heard().clear();
    press(Qt::Key_Down);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems() == QStringList{titles[1]}; }))
        << heardItems().join(" | ").toStdString();
    press(Qt::Key_Down);
    EXPECT_TRUE(test::waitUntil([&] { return heardItems() == QStringList({titles[1], titles[0]}); }))
        << heardItems().join(" | ").toStdString();
    EXPECT_EQ(QApplication::focusWidget(), field) << "the arrows took the keyboard off the field";
}

// The memory view takes the keyboard as it opens, on its first control;
// its buttons are Tab stops in the order drawn, named, heard, pressed by
// Space and Return, and Tab stays inside the panel.
TEST_F(AccessibilityWindowTest, TheMemoryViewOpensOntoItsFirstControlAndTabGoesThroughItsButtons)
{
    showFolderOf("Remembered", {{NodeKind::page, "Anything"}});
    CoworkerMemory& memory = CoworkerMemory::shared();
    CoworkerLayer* const layer = openOnANewConversation();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([] { closeMemoryAndPanel(); });

    Listener listener;
    memory.showView();
    ASSERT_TRUE(test::waitUntil([&] {
        MemoryPanel* panel = layer->panel()->memoryPanel();
        return panel && panel->isVisible() && panel->isAncestorOf(QApplication::focusWidget());
    })) << "the memory view took no keyboard";
    QWidget* const back = QApplication::focusWidget();
    EXPECT_EQ(spokenName(back), "Back to the conversation");
    EXPECT_TRUE(test::waitUntil([] { return heardFocusedButtons().contains("Back to the conversation"); }))
        << heardFocusedButtons().join(" | ").toStdString();

    const QStringList stops = tabRound(layer, 8);
    EXPECT_EQ(stops, QStringList({"Add a note", "Back to the conversation"})) << stops.join(" | ").toStdString();
    EXPECT_TRUE(heardFocusedButtons().contains("Add a note")) << heardFocusedButtons().join(" | ").toStdString();
    layer->grab().save(test::shotPath("coworker-memory-back-focused"));

    // Return on Back goes back to the conversation, onto the field.
    ASSERT_EQ(QApplication::focusWidget(), back);
    press(Qt::Key_Return);
    EXPECT_TRUE(test::waitUntil([&] { return !memory.viewShown(); })) << "Return did not press Back";
    EXPECT_TRUE(test::waitUntil([] { return qobject_cast<QTextEdit*>(QApplication::focusWidget()) != nullptr; }));

    // Space on Add a note starts a note.
    memory.showView();
    ASSERT_TRUE(test::waitUntil([&] {
        MemoryPanel* panel = layer->panel()->memoryPanel();
        return panel && panel->isVisible() && spokenName(QApplication::focusWidget()) == "Back to the conversation";
    }));
    press(Qt::Key_Tab);
    ASSERT_EQ(spokenName(QApplication::focusWidget()), "Add a note");
    press(Qt::Key_Space);
    EXPECT_TRUE(test::waitUntil([&] { return memory.editing().has_value(); })) << "Space did not press Add a note";
}

// Every button of the panel, reached with Tab, is pressed by Return through
// the window as Space presses it: once, with the keyboard heard once where
// the press put it. The lists' keys take Return only on their own rows.
TEST_F(AccessibilityWindowTest, ReturnThroughTheWindowPressesEveryButtonOfThePanel)
{
    FakeClaudeInHome claude;
    ASSERT_TRUE(claude.installed);
    const HeldNaming naming;
    showFolderOf("Pressed", {{NodeKind::page, "Anything"}});
    Coworker& coworker = Coworker::shared();
    CoworkerMemory& memory = CoworkerMemory::shared();
    QString asked;
    CoworkerLayer* const layer = askedOnceThenNew(asked);
    ASSERT_NE(layer, nullptr);
    const auto closed = qScopeGuard([] {
        Coworker::shared().setShowHistory(false);
        closeMemoryAndPanel();
    });
    ASSERT_TRUE(test::waitUntil([&] {
        auto* recent = layer->findChild<RecentList*>();
        return recent && !recent->rows().isEmpty();
    }));
    const auto recentView = [&] {
        coworker.setShowHistory(false);
        coworker.newConversation();
    };
    const auto historyView = [&] {
        recentView();
        coworker.setShowHistory(true, false);
    };
    const auto memoryShown = [&] {
        MemoryPanel* panel = layer->panel()->memoryPanel();
        return memory.viewShown() && panel && panel->isVisible() &&
               spokenName(QApplication::focusWidget()) == "Back to the conversation";
    };
    const struct {
        const char* name;
        std::function<void()> view;
        QString button;
        std::function<bool()> pressed;
        QString heard; // the button the keyboard is heard on after the press
    } cases[] = {
        {"the recent list's Memory", recentView, "Memory", memoryShown, "Back to the conversation"},
        {"the earlier conversations' Memory", historyView, "Memory", memoryShown, "Back to the conversation"},
        {"all conversations", recentView,
         RecentList::allLabel(int(coworker.listed().size()), 1, coworker.moreHistory()),
         [&] { return coworker.showHistory(); }, QString()},
        {"the earlier conversations' button", recentView, "Earlier conversations",
         [&] { return coworker.showHistory(); }, QString()},
        {"a recent conversation", recentView, "Find my pricing notes",
         [&] { return coworker.thread().id == asked && !coworker.showHistory(); }, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory.hideView();
        c.view();
        ASSERT_TRUE(test::waitUntil([&] { return layer->isAncestorOf(QApplication::focusWidget()); }));
        QStringList walked;
        for (int i = 0; i < 16 && spokenName(QApplication::focusWidget()) != c.button; ++i) {
            press(Qt::Key_Tab);
            walked << spokenName(QApplication::focusWidget());
        }
        ASSERT_EQ(spokenName(QApplication::focusWidget()), c.button) << walked.join(" | ").toStdString();
        QWidget* const button = QApplication::focusWidget();
        ASSERT_TRUE(layer->isAncestorOf(button));
        const QString thread = coworker.thread().id;
        Listener listener;
        press(Qt::Key_Return);
        EXPECT_TRUE(test::waitUntil(c.pressed)) << "Return did not press " << c.button.toStdString();
        if (!c.heard.isEmpty()) {
            QTest::qWait(100);
            EXPECT_EQ(heardFocusedButtons(), QStringList{c.heard}) << heardFocusedButtons().join(" | ").toStdString();
            EXPECT_EQ(coworker.thread().id, thread) << "Return opened a conversation as well";
        }
    }
}

// A web link in an answer is a Tab stop in its place in the answer, in
// plain text and among item chips alike: heard as a link by its words with
// its address, ringed, and opened by Return as a click opens it, only for
// the schemes a click opens.
TEST_F(AccessibilityWindowTest, TabReachesTheWebLinksOfAnAnswerAndReturnOpensThem)
{
    const Node folder = showFolderOf("Linked", {{NodeKind::page, "Price notes"}});
    QString named;
    for (const Node& node : Library::shared().nodes())
        if (node.parentID == folder.id && node.title == "Price notes") named = node.id;
    ASSERT_FALSE(named.isEmpty());
    Coworker& coworker = Coworker::shared();
    CoworkerLayer* const layer = openOnAnsweredTurn(
        QStringLiteral("linked"), QStringLiteral("where do I read about prices"),
        QStringLiteral("Read [the guide](https://example.com/guide) first, or [an old copy](ftp://example.com/old).\n\n"
                       "Then see [Price notes](node:") +
            named + QStringLiteral(") and [the forum](https://example.org/forum)."));
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] {
        coworker.close();
        coworker.newConversation();
    });
    QWidget* const field = QApplication::focusWidget();
    ASSERT_TRUE(test::waitUntil([&] {
        auto* view = layer->findChild<TurnView*>();
        return view && view->settled() && !view->actionButtons().isEmpty();
    }));

    Listener listener;
    const QStringList stops = tabRound(layer, 14);
    EXPECT_EQ(stops, QStringList({"New conversation", "Earlier conversations", "the guide", "an old copy",
                                  "Price notes", "the forum", "Copy", "Ask the coworker"}))
        << stops.join(" | ").toStdString();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QStringList links;
    for (const Heard& one : Listener::of(QAccessible::Focus))
        if (one.role == QAccessible::Link && one.focused) {
            links << one.name + " " + one.description;
            EXPECT_TRUE(one.actions.contains(QAccessibleActionInterface::pressAction())) << one.name.toStdString();
        }
    EXPECT_EQ(links, QStringList({"the guide https://example.com/guide", "an old copy ftp://example.com/old",
                                  "the forum https://example.org/forum"}))
        << links.join(" | ").toStdString();

    const auto tabTo = [&](const QString& name) {
        for (int i = 0; i < 14 && spokenName(QApplication::focusWidget()) != name; ++i) press(Qt::Key_Tab);
        return spokenName(QApplication::focusWidget()) == name;
    };
    // The ring, in the text as drawn, and gone once the keyboard moves on.
    ASSERT_TRUE(tabTo("the guide"));
    QWidget* const guide = QApplication::focusWidget();
    QWidget* const text = guide->parentWidget();
    const QImage ringed = text->grab().toImage();
    layer->grab().save(test::shotPath("coworker-answer-link-focused"));
    press(Qt::Key_Tab);
    EXPECT_NE(text->grab().toImage(), ringed) << "no ring while it held the keyboard";

    OpenedLinks opened;
    press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), guide);
    press(Qt::Key_Return);
    EXPECT_EQ(opened.opened, QList<QUrl>{QUrl("https://example.com/guide")});
    ASSERT_TRUE(tabTo("an old copy"));
    press(Qt::Key_Return);
    EXPECT_EQ(opened.opened.size(), 1) << "a scheme a click does not open was opened";
    ASSERT_TRUE(tabTo("the forum"));
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opened.opened.value(1), QUrl("https://example.org/forum"));
    EXPECT_TRUE(coworker.isOpen());
}

// Every turn can be read again after it was heard: its question whole, and
// its answer's words as static text in the order drawn, the links and item
// chips among them, the words themselves never Tab stops.
TEST_F(AccessibilityWindowTest, ATurnsQuestionAndAnswerWordsAreReadInTheOrderDrawn)
{
    showFolderOf("Read again", {{NodeKind::page, "Price notes"}});
    const QString named = shownTitled("Price notes");
    ASSERT_FALSE(named.isEmpty());
    Coworker& coworker = Coworker::shared();
    const QString question = QStringLiteral("where do I read about prices, and what did I keep of them last spring "
                                            "when the shop changed its terms and every price on the list went up by "
                                            "a tenth or more");
    CoworkerLayer* const layer = openOnAnsweredTurn(QStringLiteral("read"), question,
                                                    QStringLiteral("Read [the guide](https://example.com/guide) first.\n\n"
                                                                   "Then see [Price notes](node:") +
                                                        named + QStringLiteral(") and the forum."));
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    const auto closed = qScopeGuard([&] {
        coworker.close();
        coworker.newConversation();
    });
    TurnView* view = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        view = layer->findChild<TurnView*>();
        return view && view->settled() && !view->actionButtons().isEmpty();
    }));

    Listener listener;
    QStringList read;
    QStringList wordsOwnedByStops;
    walk(QAccessible::queryAccessibleInterface(view), [&](QAccessibleInterface* element, QWidget* owner) {
        if (element->state().invisible) return;
        const QAccessible::Role role = element->role();
        if (role != QAccessible::StaticText && role != QAccessible::Link && role != QAccessible::Button) return;
        const QString name = element->text(QAccessible::Name);
        if (name.isEmpty()) return;
        read << name;
        if (role == QAccessible::StaticText && owner && (owner->focusPolicy() & Qt::TabFocus))
            wordsOwnedByStops << name;
    });
    const QStringList drawn{question, "Read", "the guide", "first.", "Then see", "Price notes", "and the forum.",
                            "Copy"};
    EXPECT_EQ(read, drawn) << read.join(" | ").toStdString();
    EXPECT_TRUE(wordsOwnedByStops.isEmpty()) << wordsOwnedByStops.join(" | ").toStdString();
    const QStringList stops = tabRound(layer, 12);
    EXPECT_EQ(stops, QStringList({"New conversation", "Earlier conversations", "the guide", "Price notes", "Copy",
                                  "Ask the coworker"}))
        << stops.join(" | ").toStdString();
}

// A pane that opens beside while the coworker's panel holds the keyboard is
// under the panel as those there before: out of the tree, and the reader
// is told so, after it was told the pane showed.
TEST_F(AccessibilityWindowTest, APaneOpenedUnderTheCoworkerPanelIsHeardToGo)
{
    // A card of the canvas under the panel, to open beside.
    showFolderOf("Under", {{NodeKind::page, "Late pane"}});
    const std::optional<Node> besidePage = Library::shared().node(idTitled("Late pane"));
    ASSERT_TRUE(besidePage);
    const auto closeAll = wideForPanes();
    CoworkerLayer* const layer = openCoworkerFromTheCanvas();
    ASSERT_NE(layer, nullptr) << "the panel opens onto its ask field";
    Coworker& coworker = Coworker::shared();
    const auto closed = qScopeGuard([&] { coworker.close(); });

    Listener listener;
    Panes::shared().open(*besidePage, std::nullopt);
    PaneCard* card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        for (PaneCard* one : root->findChildren<PaneCard*>())
            if (one->isVisible()) card = one;
        return card != nullptr;
    })) << "the pane shows";
    QTest::qWait(200);
    QCoreApplication::processEvents();
    // What the reader last heard of the pane and of each thing in it.
    QSet<const QObject*> inPane{card};
    for (QWidget* part : card->findChildren<QWidget*>()) inPane.insert(part);
    QHash<const QObject*, std::pair<QAccessible::Event, QString>> last;
    for (const Heard& one : Listener::heard())
        if (inPane.contains(one.object) && (one.type == QAccessible::ObjectShow || one.type == QAccessible::ObjectHide))
            last.insert(one.object, {one.type, one.kind + " '" + one.name + "'"});
    ASSERT_TRUE(last.contains(card)) << "the reader heard nothing of the pane";
    QStringList showing;
    for (auto it = last.cbegin(); it != last.cend(); ++it)
        if (it->first == QAccessible::ObjectShow) showing << it->second;
    EXPECT_EQ(showing, QStringList()) << "last heard to show under the panel";
    bool inTree = false;
    walk(QAccessible::queryAccessibleInterface(root), [&](QAccessibleInterface* element, QWidget*) {
        inTree = inTree || element->object() == card;
    });
    EXPECT_FALSE(inTree) << "the pane is in the tree under the panel";
    EXPECT_TRUE(layer->isAncestorOf(QApplication::focusWidget())) << "the panel keeps the keyboard";

    // The panel closes: the pane and all in it are heard to show again.
    Listener::heard().clear();
    press(Qt::Key_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !coworker.isOpen(); }));
    QTest::qWait(200);
    QCoreApplication::processEvents();
    QSet<const QObject*> toldShown;
    for (const Heard& one : Listener::of(QAccessible::ObjectShow)) toldShown.insert(one.object);
    QStringList stillGone;
    QList<QWidget*> shownNow{card};
    shownNow += card->findChildren<QWidget*>();
    for (QWidget* part : std::as_const(shownNow))
        if (part->isVisible() && last.contains(part) && !toldShown.contains(part)) stillGone << last.value(part).second;
    EXPECT_EQ(stillGone, QStringList()) << "not heard to show again";
}

#include "AccessibilityCoworkerTest.moc"
