// The coworker's panel in a window, worked with the pointer and the keys:
// the ask bar, the thread and its turns, the conversation lists, and the
// chips and links of an answer.
#include "canvas/model/CanvasModel.h"
#include "coworker/Coworker.h"
#include "coworker/CoworkerStore.h"
#include "coworker/memory/CoworkerMemory.h"
#include "coworker/panel/AnswerView.h"
#include "coworker/panel/AskBar.h"
#include "coworker/panel/ConversationLists.h"
#include "coworker/panel/CoworkerPanel.h"
#include "coworker/panel/InlineFlow.h"
#include "coworker/panel/PanelStyles.h"
#include "coworker/panel/ThreadView.h"
#include "coworker/panel/TurnView.h"
#include "interface/Announcer.h"
#include "interface/LayerPop.h"
#include "interface/MenuCenter.h"
#include "interface/Theme.h"
#include "interface/Toasts.h"
#include "library/Library.h"
#include "library/SQLite.h"
#include "panes/Panes.h"
#include "platform/Clock.h"
#include "support/DrawnText.h"
#include "support/NamedChild.h"
#include "support/PinnedMotion.h"
#include "support/StillShot.h"
#include "support/TestSupport.h"
#include "viewers/TextLibrary.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace corbelia;
using namespace std::chrono_literals;

namespace {

CoworkerTurn doneTurn(const QString& question, const QString& answer)
{
    CoworkerTurn turn;
    turn.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    turn.question = question;
    turn.answer = answer;
    turn.done = true;
    return turn;
}

// A conversation stored as an earlier run left it.
void store(const QString& title, const QStringList& questions, double minutesAgo)
{
    CoworkerThread thread = CoworkerThread::fresh();
    thread.title = title;
    for (const QString& question : questions) thread.turns.append(doneTurn(question, QStringLiteral("Sure.")));
    thread.lastAt = Date::fromSeconds(Date::now().seconds - minutesAgo * 60);
    ASSERT_TRUE(CoworkerStore::save(*test::textLibrary().db(), thread));
}

// The brightest grey in a part of a picture.
int brightest(const QImage& picture, const QRect& area)
{
    int most = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) most = std::max(most, qGray(picture.pixel(x, y)));
    return most;
}

const MenuItem* menuItem(const QString& title)
{
    const auto& open = MenuCenter::shared().current();
    if (!open) return nullptr;
    for (const MenuEntry& entry : open->entries)
        if (entry.kind == MenuEntry::Kind::item && entry.item.title == title) return &entry.item;
    return nullptr;
}

// Picks a row of the open menu, as a click on it does.
bool pick(const QString& title)
{
    const MenuItem* item = menuItem(title);
    if (!item || item->disabled) return false;
    const MenuItem chosen = *item;
    MenuCenter::shared().activate(chosen);
    return true;
}

PanelButton* actionNamed(const TurnView* turn, const QString& label)
{
    for (PanelButton* button : turn->actionButtons())
        if (button->label() == label) return button;
    return nullptr;
}

QStringList actionLabels(const TurnView* turn)
{
    QStringList labels;
    for (PanelButton* button : turn->actionButtons()) labels << button->label();
    return labels;
}

// A dark window behind the glass, as the panel mostly sits on.
void darkBehind(QWidget& window)
{
    QPalette behind = window.palette();
    behind.setColor(QPalette::Window, QColor(50, 50, 56));
    window.setPalette(behind);
    window.setAutoFillBackground(true);
}

void pointerAt(QWidget* widget, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The clock a fake turn's stream is paced on. What is given a delay runs
// on the next turn of the event loop, so a long answer streams as fast as
// the panel takes it in, however slow the machine; held, the stream stays
// where it is until the test lets it go on.
class TurnClock final : public Clock {
public:
    TurnClock()
    {
        m_started.start();
        Clock::use(this);
    }
    ~TurnClock() override { Clock::use(nullptr); }
    double now() override { return double(m_started.nsecsElapsed()) / 1e9; }
    void after(double, std::function<void()> work) override
    {
        std::lock_guard held(m_lock);
        if (m_holding)
            m_held.push_back(std::move(work));
        else
            QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    }
    void hold()
    {
        std::lock_guard held(m_lock);
        m_holding = true;
    }
    void release()
    {
        std::lock_guard held(m_lock);
        m_holding = false;
        for (auto& work : m_held) QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
        m_held.clear();
    }

private:
    QElapsedTimer m_started;
    std::mutex m_lock;
    bool m_holding = false;
    std::vector<std::function<void()>> m_held;
};

class CoworkerPanelWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::textLibrary(); }
    void SetUp() override
    {
        window.resize(1440, 900);
        darkBehind(window);
        layer = new CoworkerLayer(&window);
        layer->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        MenuCenter::shared().close();
        Coworker& coworker = Coworker::shared();
        // A turn a failed test left running would keep the next test's panel
        // on its thread.
        clock.release();
        if (coworker.running()) coworker.stop();
        coworker.close();
        coworker.setDraft(QString());
    }
    void open()
    {
        opened = true;
        Coworker::shared().open();
        ASSERT_TRUE(test::waitUntil([&] { return panel() && panel()->isVisible(); }));
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field(); }));
        // The field takes the keys at once, while the panel still fades in:
        // what the panel draws is measured once it has arrived.
        auto* pop = layer->findChild<LayerPopView*>();
        ASSERT_TRUE(pop);
        ASSERT_TRUE(test::waitUntil([&] { return pop->phase() == LayerPopView::Phase::shown; }));
    }
    CoworkerPanel* panel() const { return layer->panel(); }
    AskBar* bar() const { return panel()->bar(); }
    AskField* field() const { return bar()->field(); }
    ThreadView* thread() const { return qobject_cast<ThreadView*>(panel()->body()); }
    template <typename T> T* body() const { return qobject_cast<T*>(panel()->body()); }
    // A turn through the driver's own verb, waited out to its end.
    void answered(const QString& question, const QString& answer)
    {
        Coworker::shared().fakeTurn(question, answer);
        ASSERT_TRUE(test::waitUntil([] { return !Coworker::shared().running(); }, 20s));
    }
    QImage picture()
    {
        QCoreApplication::processEvents();
        return window.grab().toImage();
    }
    void keep(const QString& name)
    {
        // Once the pop has arrived and nothing moves any more.
        test::waitForStill(window);
        picture().save(test::shotPath(name));
    }
    QRect inWindow(const QWidget* w) const { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }
    void rightClick(QWidget* w, QPoint at = {})
    {
        QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
    }

    // Whether a test of this process opened the panel, which reads the
    // stored list once and for all and leaves its conversation to resume.
    static inline bool opened = false;
    test::PinnedMotion still{true};
    TurnClock clock;
    QWidget window;
    CoworkerLayer* layer = nullptr;
};

} // namespace

TEST_F(CoworkerPanelWindow, TheBarSendsNothingBlankAndDimsItsButtonsWhileATurnRuns)
{
    open();
    EXPECT_EQ(bar()->prompt(), u"Ask or tell…");
    // Blanks and Return: nothing goes, and the blanks stay.
    QTest::keyClicks(field(), QStringLiteral("   "));
    QTest::keyClick(field(), Qt::Key_Return);
    EXPECT_TRUE(Coworker::shared().thread().turns.isEmpty());
    EXPECT_EQ(Coworker::shared().draft(), u"   ");
    EXPECT_EQ(field()->toPlainText(), u"   ");
    Coworker::shared().setDraft(QString());

    answered(QStringLiteral("First question"), QStringLiteral("First answer."));
    EXPECT_EQ(bar()->prompt(), u"Follow up…");
    PanelButton* fresh = bar()->newButton();
    PanelButton* earlier = bar()->historyButton();
    ASSERT_TRUE(fresh->isVisible());
    const QImage resting = picture();

    // While the next one runs, both buttons are dimmed and do nothing.
    clock.hold();
    Coworker::shared().fakeTurn(QStringLiteral("Second question"), QStringLiteral("Second answer."));
    ASSERT_TRUE(Coworker::shared().running());
    const QImage running = picture();
    keep(QStringLiteral("coworker-bar-running"));
    for (PanelButton* button : {fresh, earlier}) {
        EXPECT_FALSE(button->isEnabled());
        // The symbol at 0.35 of its ink: clearly darker than at rest.
        EXPECT_LT(brightest(running, inWindow(button)), brightest(resting, inWindow(button)) - 40)
            << button->accessibleName().toStdString();
    }
    QTest::mouseClick(earlier, Qt::LeftButton);
    QTest::mouseClick(fresh, Qt::LeftButton);
    EXPECT_FALSE(Coworker::shared().showHistory());
    EXPECT_EQ(Coworker::shared().thread().turns.size(), 2);

    clock.release();
    ASSERT_TRUE(test::waitUntil([] { return !Coworker::shared().running(); }, 20s));
    EXPECT_TRUE(earlier->isEnabled());
    // Back to full ink (the pointer rests on it from the clicks, so lit).
    EXPECT_GE(brightest(picture(), inWindow(earlier)), brightest(resting, inWindow(earlier)) - 12);
    QTest::mouseClick(earlier, Qt::LeftButton);
    EXPECT_TRUE(Coworker::shared().showHistory());
    EXPECT_EQ(panel()->bodyKind(), u"history");
    EXPECT_EQ(QApplication::focusWidget(), field()) << "the button hands the keys back to the field";
}

TEST_F(CoworkerPanelWindow, TheFieldsMenuOffersWhatItsTextAllows)
{
    open();
    const auto menuAt = [&] {
        MenuCenter::shared().close();
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, field()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(field()->viewport(), &event);
        EXPECT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("cw-field")));
    };
    struct Case {
        QString draft;
        bool selectAll;
        bool cut, copy, paste, all; // enabled
    };
    const Case cases[] = {
        {QString(), false, false, false, true, false},
        {QStringLiteral("Plan my week"), false, false, false, true, true},
        {QStringLiteral("Plan my week"), true, true, true, true, true},
    };
    for (const Case& c : cases) {
        Coworker::shared().setDraft(c.draft);
        if (c.selectAll) field()->selectAll();
        menuAt();
        for (const auto& [title, on] : {std::pair{QStringLiteral("Cut"), c.cut}, {QStringLiteral("Copy"), c.copy},
                                        {QStringLiteral("Paste"), c.paste}, {QStringLiteral("Select all"), c.all}}) {
            const MenuItem* item = menuItem(title);
            ASSERT_TRUE(item) << title.toStdString();
            EXPECT_EQ(!item->disabled, on) << title.toStdString() << " with " << c.draft.toStdString();
        }
    }
    // Its rows work on the field: select all, cut, paste back.
    Coworker::shared().setDraft(QStringLiteral("Plan my week"));
    menuAt();
    ASSERT_TRUE(pick(QStringLiteral("Select all")));
    EXPECT_EQ(field()->textCursor().selectedText(), u"Plan my week");
    menuAt();
    ASSERT_TRUE(pick(QStringLiteral("Cut")));
    EXPECT_EQ(Coworker::shared().draft(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), u"Plan my week");
    menuAt();
    ASSERT_TRUE(pick(QStringLiteral("Paste")));
    EXPECT_EQ(Coworker::shared().draft(), u"Plan my week");
    EXPECT_EQ(QApplication::focusWidget(), field());
}

TEST_F(CoworkerPanelWindow, TheThreadFoldsEarlierTurnsCopiesAndFollowsTheEnd)
{
    open();
    // A conversation of its own: one an earlier test left within the last
    // two minutes would be taken up again.
    Coworker::shared().newConversation();
    QString question;
    for (int i = 0; i < 40; ++i) question += QStringLiteral("word%1 ").arg(i);
    QString answer;
    for (int i = 0; i < 30; ++i) answer += QStringLiteral("Paragraph %1 of a long answer that takes room.\n\n").arg(i);
    answered(question.trimmed(), answer.trimmed());
    answered(QStringLiteral("And the second?"), answer.trimmed());
    ThreadView* view = thread();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->turnViews().size(), 1);
    // The newest turn under a button that names the one folded away.
    PanelButton* fold = test::namedChild<PanelButton>(*view, QStringLiteral("1 earlier message"));
    ASSERT_TRUE(fold && fold->isVisible());

    // The end stays in sight; a small scroll up keeps hold of it, a larger
    // one lets go, and coming back within 24 takes hold again.
    QScrollBar* scroll = view->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 200);
    ASSERT_TRUE(test::waitUntil([&] { return scroll->value() == scroll->maximum(); }));
    struct Step {
        int below; // how far above the end the view is put
        bool pinned;
    };
    const Step steps[] = {{10, true}, {23, true}, {60, false}, {30, false}, {20, true}, {100, false}};
    for (const Step& step : steps) {
        scroll->setValue(scroll->maximum() - step.below);
        EXPECT_EQ(view->pinned(), step.pinned) << step.below << " above the end";
    }
    EXPECT_TRUE(view->scrolled());

    // Unfolded, the earlier turn shows at 58 % and the view does not jump.
    const int before = scroll->value();
    QTest::mouseClick(fold, Qt::LeftButton);
    ASSERT_EQ(view->turnViews().size(), 2);
    EXPECT_FALSE(view->pinned());
    EXPECT_FALSE(fold->isVisible());
    EXPECT_EQ(scroll->value(), before);
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(view->turnViews().first()->graphicsEffect());
    ASSERT_TRUE(dim);
    EXPECT_DOUBLE_EQ(dim->opacity(), 0.58);
    EXPECT_FALSE(view->turnViews().last()->graphicsEffect());
    scroll->setValue(0);
    const QImage top = picture();
    keep(QStringLiteral("coworker-thread-unfolded"));
    // The long question stands on three lines of 22, cut at the third.
    QWidget* asked = view->turnViews().first()->findChild<QWidget*>(QStringLiteral("question"));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->height(), 66);
    // Its answer is drawn at 58 % of the newest one's ink over the glass.
    const auto answerOf = [](TurnView* turn) { return turn->findChild<AnswerView*>(); };
    const QRect earlierAnswer = inWindow(answerOf(view->turnViews().first())).intersected(inWindow(view));
    const QRect glass = inWindow(view).adjusted(inWindow(view).width() - 12, 30, -4, -30);
    ASSERT_FALSE(earlierAnswer.isEmpty());
    view->ensureWidgetVisible(answerOf(view->turnViews().last()));
    const QImage lower = picture();
    const QRect latestAnswer = inWindow(answerOf(view->turnViews().last())).intersected(inWindow(view));
    // (The peaks of drawn text differ from those of text drawn through the
    // effect's layer, so only the order is compared.)
    EXPECT_LT(brightest(top, earlierAnswer), brightest(lower, latestAnswer) - 15);
    EXPECT_GT(brightest(top, earlierAnswer), brightest(top, glass) + 40);
    scroll->setValue(scroll->maximum());

    // Copy says "Copied" until 1.6 s after the latest copy, and the menu's
    // copy of the question counts as one.
    TurnView* latest = view->turnViews().last();
    ASSERT_TRUE(test::waitUntil([&] { return actionNamed(latest, QStringLiteral("Copy")); }));
    QTest::mouseClick(actionNamed(latest, QStringLiteral("Copy")), Qt::LeftButton);
    PanelButton* copied = actionNamed(latest, QStringLiteral("Copied"));
    ASSERT_TRUE(copied);
    // The word drawn on the pill once its swap is over lies within the
    // pill, not only in its name: a pill left at the width of "Copy" cuts it.
    std::optional<test::DrawnText> word;
    ASSERT_TRUE(test::waitUntil([&] {
        word.reset();
        for (const test::DrawnText& drawn : test::drawnTextBoxes(*copied))
            if (drawn.text == u"Copied" && drawn.opacity > 0.99) word = drawn;
        return word.has_value();
    }));
    EXPECT_LE(word->box.right(), copied->width()) << copied->width();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Paragraph 0 of a long answer")));
    QTest::qWait(400);
    rightClick(latest);
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("cw-turn:") + latest->turn().id));
    QElapsedTimer sinceSecond;
    ASSERT_TRUE(pick(QStringLiteral("Copy question")));
    sinceSecond.start();
    EXPECT_EQ(QApplication::clipboard()->text(), u"And the second?");
    ASSERT_TRUE(test::waitUntil([&] { return actionNamed(latest, QStringLiteral("Copy")); }, 20s));
    EXPECT_GE(sinceSecond.elapsed(), 1600);

    // A new question takes hold of the end again, at once.
    scroll->setValue(0);
    EXPECT_FALSE(view->pinned());
    Coworker::shared().fakeTurn(QStringLiteral("Third"), QStringLiteral("Short."));
    EXPECT_TRUE(view->pinned());
    EXPECT_EQ(scroll->value(), scroll->maximum());
    ASSERT_TRUE(test::waitUntil([] { return !Coworker::shared().running(); }, 20s));
}

TEST_F(CoworkerPanelWindow, TheHistoryListRenamesDeletesAndPagesInOlderConversations)
{
    if (test::ranAlone(opened)) return;
    // More than a page of earlier conversations, the newest without a title.
    store(QString(), {QStringLiteral("  what is the plan for june?\n")}, 3);
    for (int i = 1; i <= 61; ++i) store(QStringLiteral("Conversation %1").arg(i), {QStringLiteral("q%1").arg(i)}, 10 + i);
    open();
    QTest::mouseClick(bar()->historyButton(), Qt::LeftButton);
    HistoryList* list = body<HistoryList>();
    ASSERT_TRUE(list);
    // New conversation, then a page of 60.
    ASSERT_EQ(list->rows().size(), 61);
    EXPECT_EQ(list->rows()[0]->title(), u"New conversation");
    EXPECT_EQ(list->rows()[1]->title(), u"What is the plan for june?");
    EXPECT_EQ(list->rows()[2]->title(), u"Conversation 1");
    EXPECT_FALSE(list->findChild<QLabel*>(QStringLiteral("emptyHistory")));
    // The list reaches 6.6 into the bar's padding, and its footer ends
    // 8.8 above the panel's bottom.
    EXPECT_EQ(list->geometry().top(), bar()->geometry().bottom() + 1 - 7);
    keep(QStringLiteral("coworker-history-list"));

    PanelButton* older = nullptr;
    for (PanelButton* b : list->findChildren<PanelButton*>())
        if (b->label() == u"Older conversations") older = b;
    ASSERT_TRUE(older);
    EXPECT_TRUE(older->isVisibleTo(list));
    list->ensureWidgetVisible(older);
    QTest::mouseClick(older, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return body<HistoryList>() && body<HistoryList>()->rows().size() == 63; }));
    list = body<HistoryList>();
    EXPECT_EQ(list->rows().last()->title(), u"Conversation 61");
    EXPECT_FALSE(older->isVisibleTo(list)) << "nothing older is left";

    // Rename from the row's menu: the field comes with the title in it.
    list->verticalScrollBar()->setValue(0);
    ConversationRow* row = list->rows()[2];
    const QString id = Coworker::shared().listed()[1].id;
    rightClick(row);
    ASSERT_TRUE(MenuCenter::shared().isOpen(QStringLiteral("cw-thread:") + id));
    ASSERT_TRUE(menuItem(QStringLiteral("Delete")));
    EXPECT_TRUE(menuItem(QStringLiteral("Delete"))->danger);
    EXPECT_EQ(menuItem(QStringLiteral("Delete"))->hint, u"Backspace");
    ASSERT_TRUE(pick(QStringLiteral("Rename…")));
    row = body<HistoryList>()->rows()[2];
    ASSERT_TRUE(row->renameField());
    EXPECT_EQ(row->renameField()->text(), u"Conversation 1");
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == row->renameField(); }));
    // A click on the row being renamed does not open it.
    QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(row->width() - 30, row->height() / 2));
    EXPECT_TRUE(Coworker::shared().showHistory());
    QTest::keyClick(row->renameField(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(row->renameField(), QStringLiteral("  Budget talk "));
    QTest::keyClick(row->renameField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return body<HistoryList>()->rows()[2]->title() == u"Budget talk"; }));
    EXPECT_FALSE(Coworker::shared().renamingThread());

    // A blank name keeps the title.
    rightClick(body<HistoryList>()->rows()[2]);
    ASSERT_TRUE(pick(QStringLiteral("Rename…")));
    QLineEdit* name = body<HistoryList>()->rows()[2]->renameField();
    ASSERT_TRUE(name);
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("   "));
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([] { return !Coworker::shared().renamingThread(); }));
    EXPECT_EQ(body<HistoryList>()->rows()[2]->title(), u"Budget talk");

    // Moving the keys elsewhere, into the ask field, keeps what was typed.
    rightClick(body<HistoryList>()->rows()[3]);
    ASSERT_TRUE(pick(QStringLiteral("Rename…")));
    name = body<HistoryList>()->rows()[3]->renameField();
    ASSERT_TRUE(name);
    ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == name; }));
    name->selectAll();
    QTest::keyClicks(name, QString(100, u'n'));
    QTest::mouseClick(field(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([] { return !Coworker::shared().renamingThread(); }));
    EXPECT_EQ(body<HistoryList>()->rows()[3]->title(), QString(80, u'n')) << "cut to 80 characters";

    // Delete from the menu: the row goes, the list stays, a toast offers Undo.
    rightClick(body<HistoryList>()->rows()[2]);
    ASSERT_TRUE(pick(QStringLiteral("Delete")));
    ASSERT_TRUE(test::waitUntil([&] { return body<HistoryList>() && body<HistoryList>()->rows().size() == 62; }));
    EXPECT_EQ(body<HistoryList>()->rows()[2]->title(), QString(80, u'n'));
    const Toasts::Toast* toast = Toasts::shared().latest();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->title, u"“Budget talk” deleted");
    ASSERT_TRUE(toast->action);
    EXPECT_EQ(toast->action->label, u"Undo");
    // The "New conversation" row has no menu.
    rightClick(body<HistoryList>()->rows()[0]);
    EXPECT_FALSE(MenuCenter::shared().current());
}

TEST_F(CoworkerPanelWindow, WithoutEarlierConversationsTheListSaysSo)
{
    if (test::ranAlone(opened)) return;
    open();
    EXPECT_EQ(panel()->bodyKind(), QString()) << "the bar alone";
    QTest::mouseClick(bar()->historyButton(), Qt::LeftButton);
    HistoryList* list = body<HistoryList>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows().size(), 1);
    auto* empty = list->findChild<QLabel*>(QStringLiteral("emptyHistory"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), u"No earlier conversations yet.");
    EXPECT_TRUE(empty->isVisible());
    for (PanelButton* b : list->findChildren<PanelButton*>())
        EXPECT_FALSE(b->label() == u"Older conversations" && b->isVisibleTo(list));
    keep(QStringLiteral("coworker-history-empty"));
    // The row starts a new conversation and hides the list.
    QTest::mouseClick(list->rows()[0], Qt::LeftButton);
    EXPECT_FALSE(Coworker::shared().showHistory());
}

TEST_F(CoworkerPanelWindow, TheRecentListOffersFourRealConversationsAndOpensOne)
{
    if (test::ranAlone(opened)) return;
    // Older than two minutes, so that opening starts a fresh conversation.
    store(QStringLiteral("Small talk"), {QStringLiteral("hi"), QStringLiteral("thanks")}, 3);
    store(QStringLiteral("Budget"), {QStringLiteral("hello"), QStringLiteral("sum my budget")}, 4);
    store(QString(), {QString(70, u'x')}, 5);
    store(QStringLiteral("Essay"), {QStringLiteral("check my essay")}, 6);
    store(QStringLiteral("Trip"), {QStringLiteral("plan the trip")}, 7);
    store(QStringLiteral("Older"), {QStringLiteral("something else")}, 8);
    open();
    ASSERT_EQ(panel()->bodyKind(), u"recent");
    RecentList* recent = body<RecentList>();
    ASSERT_TRUE(recent);
    QStringList titles;
    for (ConversationRow* row : recent->rows()) titles << row->title();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Budget"), QStringLiteral("X") + QString(56, u'x') + u'…',
                                   QStringLiteral("Essay"), QStringLiteral("Trip")}));
    ASSERT_TRUE(test::namedChild<PanelButton>(*recent, QStringLiteral("All 6 conversations")));
    // The first row shows whole, 6.6 up into the bar's padding.
    EXPECT_EQ(recent->rows()[0]->y(), 0);
    EXPECT_EQ(recent->geometry().top(), bar()->geometry().bottom() + 1 - 7);
    keep(QStringLiteral("coworker-recent"));

    // Typing hides it; an empty field brings it back.
    QTest::keyClicks(field(), QStringLiteral("a"));
    EXPECT_EQ(panel()->bodyKind(), QString());
    QTest::keyClick(field(), Qt::Key_Backspace);
    ASSERT_EQ(panel()->bodyKind(), u"recent");

    // The pointer lights the row under it; a click opens that conversation.
    recent = body<RecentList>();
    ConversationRow* essay = recent->rows()[2];
    pointerAt(essay, QPointF(20, 10));
    EXPECT_TRUE(essay->lit());
    EXPECT_FALSE(recent->rows()[0]->lit());
    QTest::mouseClick(essay, Qt::LeftButton);
    EXPECT_EQ(panel()->bodyKind(), u"thread");
    EXPECT_EQ(Coworker::shared().thread().title, u"Essay");
    // The link shows every conversation instead.
    Coworker::shared().newConversation();
    ASSERT_EQ(panel()->bodyKind(), u"recent");
    PanelButton* all = test::namedChild<PanelButton>(*body<RecentList>(), QStringLiteral("All 6 conversations"));
    ASSERT_TRUE(all);
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(panel()->bodyKind(), u"history");
    EXPECT_EQ(Coworker::shared().historyHighlight(), -1);
}

TEST_F(CoworkerPanelWindow, AFinishedTurnShowsItsSourcesAndAFailedOneItsWholeQuestion)
{
    QWidget host;
    host.resize(700, 600);
    darkBehind(host);
    CoworkerTurn sourced = doneTurn(QStringLiteral("What is elasticity?"), QStringLiteral("How demand answers price."));
    sourced.sources = {{QStringLiteral("BBC"), QStringLiteral("https://www.bbc.co.uk/a")},
                       {QString(), QStringLiteral("https://news.bbc.co.uk/b")},
                       {QStringLiteral("Python"), QStringLiteral("https://docs.python.org/3/")},
                       {QStringLiteral("Wiki"), QStringLiteral("https://en.wikipedia.org/wiki/Elasticity")},
                       {QStringLiteral("Help"), QStringLiteral("https://www.economicshelp.org/x")},
                       {QString(), QStringLiteral("https://example.com/y")}};
    TurnView view(sourced, true, &host);
    view.setGeometry(20, 20, 640, int(view.heightAt(640)));
    host.show();
    ASSERT_TRUE(test::waitUntil([&] {
        const PanelButton* copy = actionNamed(&view, QStringLiteral("Copy"));
        return copy && copy->isVisible();
    }));
    EXPECT_EQ(actionLabels(&view), (QStringList{QStringLiteral("bbc.co.uk"), QStringLiteral("python.org"),
                                                QStringLiteral("wikipedia.org"), QStringLiteral("economicshelp.org"),
                                                QStringLiteral("+1"), QStringLiteral("Copy")}));
    PanelButton* more = actionNamed(&view, QStringLiteral("+1"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->accessibleName(), u"Show 1 more source");
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return actionLabels(&view).size() == 6 && !actionNamed(&view, "+1"); }));
    EXPECT_EQ(actionLabels(&view).value(4), u"example.com");
    view.setGeometry(20, 20, 640, int(view.heightAt(640)));
    host.grab().save(test::shotPath(QStringLiteral("coworker-sources-all")));

    // A question of many lines: three of them, or all when the turn failed.
    QString question;
    for (int i = 0; i < 60; ++i) question += QStringLiteral("word%1 ").arg(i);
    struct Case {
        std::optional<QString> error;
        bool latest;
        int lines;
        bool retry;
    };
    const Case cases[] = {{std::nullopt, true, 3, false},
                          {QStringLiteral("The coworker could not finish."), true, 0, true},
                          {QStringLiteral("The coworker could not finish."), false, 0, false}};
    for (const Case& c : cases) {
        CoworkerTurn turn = doneTurn(question, QString());
        turn.error = c.error;
        TurnView failed(turn, c.latest, &host);
        failed.setGeometry(20, 20, 640, int(failed.heightAt(640)));
        QWidget* asked = failed.findChild<QWidget*>(QStringLiteral("question"));
        ASSERT_TRUE(asked);
        if (c.lines)
            EXPECT_EQ(asked->height(), 22 * c.lines);
        else
            EXPECT_GT(asked->height(), 22 * 3) << "the whole question";
        EXPECT_EQ(actionNamed(&failed, QStringLiteral("Try again")) != nullptr, c.retry);
        if (c.error && c.latest) {
            failed.raise();
            host.grab().save(test::shotPath(QStringLiteral("coworker-failed-turn")));
        }
    }
}

// An answer is heard once, as it is done, on the latest turn only; a turn
// that failed is heard by its error instead.
TEST_F(CoworkerPanelWindow, AnAnswerIsAnnouncedOnceWhenItArrives)
{
    QWidget host;
    host.resize(700, 400);
    const struct {
        bool latest;
        std::optional<QString> error;
        QString heard; // empty: nothing heard
    } cases[] = {
        {true, std::nullopt, QStringLiteral("The plan is ready.")},
        {false, std::nullopt, QString()},
        {true, QStringLiteral("The coworker could not finish."), QStringLiteral("The coworker could not finish.")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard.toStdString());
        CoworkerTurn turn = doneTurn(QStringLiteral("Is the plan ready?"), QString());
        turn.done = false;
        TurnView view(turn, c.latest, &host);
        const int before = Announcer::count();
        turn.answer = QStringLiteral("The plan is **ready**.");
        view.setTurn(turn, c.latest);
        EXPECT_EQ(Announcer::count(), before) << "nothing while the answer streams";
        turn.done = true;
        turn.error = c.error;
        view.setTurn(turn, c.latest);
        view.setTurn(turn, c.latest);
        EXPECT_EQ(Announcer::count(), before + (c.heard.isEmpty() ? 0 : 1));
        if (!c.heard.isEmpty()) {
            EXPECT_EQ(Announcer::last(), c.heard);
        }
    }
}

TEST_F(CoworkerPanelWindow, ItemChipsOpenBesideOrInPlaceAndLinksThatDoNotParseStayPlain)
{
    Library& library = test::textLibrary();
    const std::optional<Node> folder = library.newNode(NodeKind::folder, QStringLiteral("Papers"), std::nullopt, {});
    const std::optional<Node> page = library.newNode(NodeKind::page, QStringLiteral("Plans"), std::nullopt, {});
    ASSERT_TRUE(folder && page);
    library.setColor({folder->id}, NodeColor::green);

    QWidget host;
    host.resize(700, 400);
    darkBehind(host);
    AnswerView answer(&host);
    answer.setMarkdown(QStringLiteral("See [@Plans](node:") + page->id + QStringLiteral("?page=12), in [x](node:") +
                       folder->id + QStringLiteral(").\n\nA [bad link](http://a b/c) and [a good one](https://e.com)."));
    answer.setGeometry(20, 20, 640, int(answer.heightAt(640)));
    host.show();
    QCoreApplication::processEvents();
    const QList<AnswerPiece*> pieces = answer.blockViews();
    ASSERT_EQ(pieces.size(), 2);
    auto* flow = qobject_cast<InlineFlow*>(pieces[0]);
    auto* text = qobject_cast<InlineFlow*>(pieces[1]);
    ASSERT_TRUE(flow && text);
    // Naming items, the first is a flow with chips; the second is one text.
    ASSERT_FALSE(flow->findChildren<ItemChip*>().isEmpty());
    ASSERT_TRUE(text->findChildren<ItemChip*>().isEmpty());
    // In text mode only the good target is a link.
    EXPECT_EQ(text->html().count(QStringLiteral("<a ")), 1);
    EXPECT_TRUE(text->html().contains(QStringLiteral("href=\"https://e.com\"")));

    const QList<ItemChip*> chips = flow->findChildren<ItemChip*>();
    ASSERT_EQ(chips.size(), 2);
    ItemChip* plans = chips[0]->run().id == page->id ? chips[0] : chips[1];
    ItemChip* papers = plans == chips[0] ? chips[1] : chips[0];
    // The item's own title, its page beside it, and where it opens.
    EXPECT_EQ(plans->tooltipText(), u"Open Plans at page 12 beside");
    EXPECT_EQ(papers->tooltipText(), u"Open Papers beside");
    // The folder's icon in its card colour.
    const QImage drawn = host.grab().toImage();
    drawn.save(test::shotPath(QStringLiteral("coworker-item-chips")));
    const QColor green = nodeQColor(NodeColor::green);
    int tinted = 0;
    const QRect icon = QRect(papers->mapTo(&host, QPoint(0, 0)), QSize(24, papers->height()));
    for (int y = icon.top(); y <= icon.bottom(); ++y)
        for (int x = icon.left(); x <= icon.right(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            if (std::abs(c.red() - green.red()) < 24 && std::abs(c.green() - green.green()) < 24 &&
                std::abs(c.blue() - green.blue()) < 24)
                ++tinted;
        }
    EXPECT_GT(tinted, 8);

    // A target that does not parse: no hand over its words in either mode.
    const auto handSomewhere = [](QWidget* w, const QRect& except) {
        for (int y = 2; y < w->height(); y += 3)
            for (int x = 2; x < w->width(); x += 3) {
                if (except.contains(x, y)) continue;
                pointerAt(w, QPointF(x, y));
                if (w->cursor().shape() == Qt::PointingHandCursor) return true;
            }
        return false;
    };
    AnswerView bad(&host);
    bad.setMarkdown(QStringLiteral("[Plans](node:") + page->id + QStringLiteral(") and [bad link](http://a b/c)"));
    bad.setGeometry(20, 200, 640, int(bad.heightAt(640)));
    auto* badFlow = qobject_cast<InlineFlow*>(bad.blockViews().value(0));
    ASSERT_TRUE(badFlow && badFlow->findChild<ItemChip*>());
    const QRect badChip = badFlow->findChild<ItemChip*>()->geometry();
    EXPECT_FALSE(handSomewhere(badFlow, badChip));
    AnswerView good(&host);
    good.setMarkdown(QStringLiteral("[Plans](node:") + page->id + QStringLiteral(") and [good link](https://e.com)"));
    good.setGeometry(20, 260, 640, int(good.heightAt(640)));
    auto* goodFlow = qobject_cast<InlineFlow*>(good.blockViews().value(0));
    ASSERT_TRUE(goodFlow);
    EXPECT_TRUE(handSomewhere(goodFlow, goodFlow->findChild<ItemChip*>()->geometry()));

    // Ctrl opens the item in place; Shift, Alt or no key open it beside.
    struct Click {
        Qt::KeyboardModifiers keys;
        bool inPlace;
    };
    for (const Click& click : {Click{Qt::ControlModifier, true}, Click{Qt::ShiftModifier, false},
                               Click{Qt::AltModifier, false}, Click{Qt::NoModifier, false}}) {
        Panes::shared().closeAll();
        CanvasModel canvas(library);
        Coworker::shared().setModel(&canvas);
        Coworker::shared().open();
        ASSERT_TRUE(Coworker::shared().isOpen());
        QTest::mouseClick(plans, Qt::LeftButton, click.keys, QPoint(10, plans->height() / 2));
        EXPECT_FALSE(Coworker::shared().isOpen()) << int(click.keys);
        const bool beside = std::any_of(Panes::shared().panes().cbegin(), Panes::shared().panes().cend(),
                                        [&](const Panes::Pane& pane) { return pane.nodeID == page->id; });
        EXPECT_EQ(beside, !click.inPlace) << int(click.keys);
        EXPECT_EQ(canvas.openPage() && canvas.openPage()->id == page->id, click.inPlace) << int(click.keys);
        Coworker::shared().setModel(nullptr);
    }
    Panes::shared().closeAll();
}

// The greys of the rows of a part of a picture that hold ink brighter than
// `floor`, top to bottom: for each such row, its brightest grey.
QList<int> inkedRows(const QImage& picture, const QRect& area, int floor)
{
    QList<int> rows;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int most = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) most = std::max(most, qGray(picture.pixel(x, y)));
        if (most > floor) rows.append(most);
    }
    return rows;
}

// A finished answer as the panel shows it once it can be selected: its text
// in the bright ink, a link's faint line under its words, and a table of
// file names whose narrow columns each stand on one line.
TEST_F(CoworkerPanelWindow, AFinishedAnswerKeepsItsInkItsLinksFaintLineAndItsNarrowColumnsWhole)
{
    QWidget host;
    host.resize(700, 520);
    darkBehind(host);
    const CoworkerTurn turn = doneTurn(
        QStringLiteral("Which files are in the report?"),
        QStringLiteral("The plan is ready and waiting for you.\n\n[the notes](https://example.com/notes)\n\n"
                       "| File | Pages | Size |\n|---|---|---|\n"
                       "| quarterly-report-2026.pdf | 12 pages | 1.2 MB |\n"
                       "| budget.xlsx | 3 sheets | 88 KB |\n| notes on the spring plans.md | 1 page | 4 KB |"));
    TurnView view(turn, true, &host);
    view.setGeometry(20, 20, 640, int(view.heightAt(640)));
    // The keyboard on the window, not on the link (its first stop), which
    // it would ring.
    host.setFocusPolicy(Qt::ClickFocus);
    host.setFocus();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    ASSERT_TRUE(test::waitUntil([&] { return view.settled(); }));
    const AnswerView* answer = view.answerView();
    ASSERT_TRUE(answer);
    const QList<AnswerPiece*> blocks = answer->blockViews();
    ASSERT_EQ(blocks.size(), 3);
    const QImage drawn = host.grab().toImage();
    drawn.save(test::shotPath(QStringLiteral("coworker-finished-answer")));
    const auto area = [&](const QWidget* w) { return QRect(w->mapTo(&host, QPoint(0, 0)), w->size()); };

    // Selectable now, and still white at 96 % over the glass (50 + 0.96 x
    // 205, about 247), not the dim 62 % (about 177).
    const QList<int> text = inkedRows(drawn, area(blocks[0]), 80);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GE(*std::max_element(text.cbegin(), text.cend()), 238);

    // The link: its words in the same ink, the line under them white at
    // 30 % (about 112), its lowest inked row (its words have no descenders).
    const QList<int> link = inkedRows(drawn, area(blocks[1]), 80);
    ASSERT_GE(link.size(), 3);
    EXPECT_GE(*std::max_element(link.cbegin(), link.cend()), 238);
    EXPECT_NEAR(link.last(), 50 + 0.3 * 205, 16) << [&] {
        QStringList greys;
        for (int g : link) greys << QString::number(g);
        return greys.join(u' ').toStdString();
    }();

    // The table fits, and every column is narrow (a first column wraps only
    // past 32 characters): each keeps the width of its words on one line,
    // the file names too.
    // Its well holds the columns and leaves the rest of the width bare.
    const QRect table = area(blocks[2]);
    EXPECT_NEAR(qGray(drawn.pixel(table.right() - 20, table.center().y())), 50, 3);
    const QList<InlineFlow*> cells = blocks[2]->findChildren<InlineFlow*>();
    ASSERT_EQ(cells.size(), 9);
    for (InlineFlow* cell : cells) {
        EXPECT_GE(cell->width() + 0.01, cell->idealWidth()) << cell->text().toStdString();
        EXPECT_EQ(cell->heightAt(cell->width()), cell->heightAt(100000)) << cell->text().toStdString() << " wraps";
    }
}

// A point of a button's fill clear of its label: its grey tells the fill.
int fillAt(const QImage& picture, const QWidget* window, const PanelButton* button)
{
    const QPoint at = button->mapTo(window, QPoint(6, button->height() / 2));
    return qGray(picture.pixel(at));
}

TEST_F(CoworkerPanelWindow, ButtonsFillUnderThePointerAndWhenPressedButNotWhenDisabled)
{
    answered(QStringLiteral("A question"), QStringLiteral("An answer."));
    open();
    PanelButton* earlier = bar()->historyButton();
    TurnView* turn = thread()->turnViews().last();
    ASSERT_TRUE(test::waitUntil([&] { return actionNamed(turn, QStringLiteral("Copy")); }));
    PanelButton* copy = actionNamed(turn, QStringLiteral("Copy"));
    test::waitForStill(window);
    const auto enter = [](QWidget* w) {
        QEnterEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &event);
    };
    const auto leave = [](QWidget* w) {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    };
    const QPoint glassSpot = bar()->mapTo(&window, QPoint(bar()->width() - 8, bar()->height() - 4));
    const QImage rest = picture();
    const int glass = qGray(rest.pixel(glassSpot));
    // The hover fill is clear at rest, 8 % white under the pointer, 14 %
    // pressed; the soft fill always shows its 7 %, 13 % under the pointer.
    EXPECT_NEAR(fillAt(rest, &window, earlier), glass, 3);
    const int softRest = fillAt(rest, &window, copy);
    EXPECT_GT(softRest, glass + 8);
    enter(earlier);
    enter(copy);
    const QImage hovered = picture();
    EXPECT_GT(fillAt(hovered, &window, earlier), glass + 10);
    EXPECT_GT(fillAt(hovered, &window, copy), softRest + 8);
    leave(copy);
    EXPECT_NEAR(fillAt(picture(), &window, copy), softRest, 3);
    QTest::mousePress(earlier, Qt::LeftButton);
    const QImage pressed = picture();
    EXPECT_GT(fillAt(pressed, &window, earlier), fillAt(hovered, &window, earlier) + 8);
    // Let go away from it: no click.
    QTest::mouseRelease(earlier, Qt::LeftButton, Qt::NoModifier, QPoint(-60, 10));
    leave(earlier);
    EXPECT_FALSE(Coworker::shared().showHistory());

    // Disabled while a turn runs: no fill under the pointer.
    clock.hold();
    Coworker::shared().fakeTurn(QStringLiteral("Another"), QStringLiteral("Done."));
    ASSERT_FALSE(earlier->isEnabled());
    enter(earlier);
    EXPECT_NEAR(fillAt(picture(), &window, earlier), glass, 3);
    clock.release();
    ASSERT_TRUE(test::waitUntil([] { return !Coworker::shared().running(); }, 20s));
}

TEST_F(CoworkerPanelWindow, UnderReducedMotionThePanelOnlyFadesInAndItsHeightJumps)
{
    answered(QStringLiteral("A question"), QStringLiteral("An answer."));
    // The simulated turn opened the panel, as a request does: it arrives
    // again from closed.
    Coworker::shared().close();
    ASSERT_TRUE(test::waitUntil([&] { return !layer->mounted(); }));
    Coworker::shared().newConversation();
    Coworker::shared().open();
    auto* pop = layer->findChild<LayerPopView*>();
    ASSERT_TRUE(pop);
    EXPECT_LT(pop->presentationOpacity(), 1) << "it arrives from clear";
    double least = 1;
    ASSERT_TRUE(test::waitUntil([&] {
        least = std::min(least, pop->presentationScale());
        return pop->phase() == LayerPopView::Phase::shown;
    }));
    EXPECT_EQ(least, 1) << "no growing under reduced motion";
    EXPECT_EQ(pop->presentationOpacity(), 1);
    // The earlier conversation fills the body at once: no spring.
    const double bare = panel()->shownHeight();
    Coworker::shared().choose(Coworker::shared().listed().first());
    EXPECT_EQ(panel()->bodyKind(), u"thread");
    EXPECT_FALSE(panel()->springing());
    EXPECT_GT(panel()->shownHeight(), bare);
    EXPECT_DOUBLE_EQ(panel()->shownHeight(), panel()->contentHeight(panel()->width()));

    // The warm-up draws nothing while the panel is open, and leaves nothing.
    const QWidgetList before = QApplication::allWidgets();
    warmCoworkerPanel();
    EXPECT_EQ(QApplication::allWidgets().size(), before.size());
    Coworker::shared().close();
    ASSERT_TRUE(test::waitUntil([&] { return !layer->mounted(); }));
    const qsizetype closed = QApplication::allWidgets().size();
    const qsizetype windows = QApplication::topLevelWidgets().size();
    warmCoworkerPanel();
    EXPECT_EQ(QApplication::allWidgets().size(), closed);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}
