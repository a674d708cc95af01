// The @-mention typed in the real ask bar: the list under the bar, the keys
// that steer it and what a pick leaves in the field and the context.
#include "coworker/Coworker.h"
#include "coworker/memory/CoworkerMention.h"
#include "coworker/memory/CoworkerMentionList.h"
#include "coworker/memory/ExactColumn.h"
#include "coworker/panel/AskBar.h"
#include "coworker/panel/CoworkerPanel.h"
#include "interface/Motion.h"
#include "interface/Theme.h"
#include "library/Library.h"
#include "support/PinnedMotion.h"
#include "support/TestSupport.h"
#include "viewers/TextLibrary.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

class CoworkerMentionAskBar : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Library& library = test::textLibrary();
        for (const QString& title : {QStringLiteral("Budget plan"), QStringLiteral("Budget review"),
                                     QStringLiteral("Holiday notes"), QStringLiteral("Cactus care")})
            if (const std::optional<Node> node = library.newNode(NodeKind::page, title, std::nullopt, QPointF(0, 0)))
                ids.insert(title, node->id);
        library.setIcon(ids.value(QStringLiteral("Cactus care")), QStringLiteral("🌵"));
        if (const std::optional<Node> folder = library.newNode(NodeKind::folder, QStringLiteral("Orchard"), std::nullopt, QPointF(0, 0))) {
            ids.insert(folder->title, folder->id);
            library.setColor({folder->id}, NodeColor::red);
        }
    }
    void SetUp() override
    {
        ASSERT_EQ(ids.size(), 5);
        window.resize(1440, 900);
        // Somewhere for Tab to move the focus to.
        auto* other = new QLineEdit(&window);
        other->setGeometry(20, 860, 200, 30);
        layer = new CoworkerLayer(&window);
        layer->setGeometry(window.rect());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        Coworker& coworker = Coworker::shared();
        coworker.newConversation();
        coworker.open();
        ASSERT_TRUE(test::waitUntil([&] { return layer->panel() && layer->panel()->isVisible(); }));
        field()->setFocus();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == field(); }));
    }
    void TearDown() override
    {
        Coworker& coworker = Coworker::shared();
        coworker.close();
        coworker.setDraft(QString());
        const QStringList context = coworker.context();
        for (const QString& id : context) coworker.leaveOut(id);
    }
    AskField* field() const { return layer->panel()->bar()->field(); }
    CoworkerMentionList* list() const { return layer->mentionList(); }
    QStringList rowTitles() const
    {
        QStringList titles;
        for (const Node& node : CoworkerMention::shared().items()) titles.append(node.title);
        return titles;
    }
    void type(const QString& text) { QTest::keyClicks(field(), text); }
    void key(Qt::Key which) { QTest::keyClick(field(), which); }
    void keep(const QString& name)
    {
        QDir().mkpath(test::buildDir() + QStringLiteral("/shots"));
        window.grab().save(test::buildDir() + QStringLiteral("/shots/") + name + QStringLiteral(".png"));
    }

    static inline QHash<QString, QString> ids;
    test::PinnedMotion still{true};
    QWidget window;
    CoworkerLayer* layer = nullptr;
};

} // namespace

TEST_F(CoworkerMentionAskBar, AnAtOpensTheListUnderTheBar)
{
    EXPECT_FALSE(list());
    type(QStringLiteral("@"));
    ASSERT_TRUE(list());
    EXPECT_TRUE(list()->isVisible());
    // The recent items at once, without a search.
    EXPECT_FALSE(CoworkerMention::shared().searching());
    for (const QString& title : ids.keys()) EXPECT_TRUE(rowTitles().contains(title)) << title.toStdString();
    EXPECT_EQ(list()->rowCount(), CoworkerMention::shared().items().size());
    // 6.6 below the bar, at the panel's leading edge, 396 wide.
    const QPoint panel = layer->panel()->mapTo(layer, QPoint(0, 0));
    EXPECT_EQ(list()->x(), panel.x());
    EXPECT_NEAR(list()->y(), panel.y() + layer->panel()->bar()->height() + 6.6, 1);
    EXPECT_EQ(list()->geometry().width(), 396);
    // Its rows stand 39.6 apart from 8.8 down, 8.8 in from both sides, to
    // the fraction of a pixel, and the list is exactly as tall as they are.
    std::vector<QWidget*> rows;
    for (QWidget* child : list()->findChildren<QWidget*>())
        if (dynamic_cast<ExactPlaced*>(child) && child->isVisible()) rows.push_back(child);
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    ASSERT_EQ(int(rows.size()), list()->rowCount());
    for (size_t i = 0; i < rows.size(); ++i) {
        const QRectF exact = dynamic_cast<ExactPlaced*>(rows[i])->exactRect(rows[i]->rect());
        EXPECT_NEAR(rows[i]->y() + exact.top(), 8.8 + 39.6 * double(i), 1e-9) << i;
        EXPECT_NEAR(rows[i]->x() + exact.left(), 8.8, 1e-9) << i;
        EXPECT_NEAR(exact.width(), 396 - 17.6, 1e-9) << i;
        EXPECT_NEAR(exact.height(), 39.6, 1e-9) << i;
    }
    EXPECT_EQ(list()->height(), qCeil(std::min(17.6 + 39.6 * double(rows.size()), 360.8)));
    // The item's icon is drawn in icon white, as bright as on the rest of the
    // coworker's glass, not in a grey that sinks into it.
    // (A page's symbol: the page with an emoji and the coloured folder draw theirs.)
    const qsizetype plain = rowTitles().indexOf(QStringLiteral("Holiday notes"));
    ASSERT_TRUE(plain >= 0 && plain < qsizetype(rows.size()));
    const QImage shown = window.grab().toImage();
    const QPoint row = rows[size_t(plain)]->mapTo(&window, QPoint(0, 0));
    int brightest = 0;
    for (int y = 0; y < rows[size_t(plain)]->height(); ++y)
        for (int x = 17; x < 38; ++x) brightest = std::max(brightest, qGray(shown.pixel(row.x() + x, row.y() + y)));
    EXPECT_GT(brightest, 180);
    keep(QStringLiteral("coworker-mention-bar"));

    // An "@" after a letter is no mention; neither is a second "@".
    key(Qt::Key_Backspace);
    EXPECT_FALSE(list());
    type(QStringLiteral("a@"));
    EXPECT_FALSE(list());
}

TEST_F(CoworkerMentionAskBar, TheArrowsMoveTheHighlightAndReturnPicks)
{
    type(QStringLiteral("Hi @budget"));
    ASSERT_TRUE(list());
    ASSERT_TRUE(test::waitUntil([] { return !CoworkerMention::shared().searching(); }));
    const QStringList titles = rowTitles();
    ASSERT_EQ(titles.size(), 2) << titles.join(u',').toStdString();
    EXPECT_EQ(CoworkerMention::shared().highlight(), 0);
    // Up from the first row wraps to the last, Down from the last to the first.
    key(Qt::Key_Up);
    EXPECT_EQ(CoworkerMention::shared().highlight(), 1);
    key(Qt::Key_Down);
    EXPECT_EQ(CoworkerMention::shared().highlight(), 0);
    key(Qt::Key_Down);
    EXPECT_EQ(CoworkerMention::shared().highlight(), 1);
    // The arrows stayed with the mention: the caret is still at the end.
    EXPECT_EQ(field()->textCursor().position(), field()->toPlainText().size());

    key(Qt::Key_Return);
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("Hi "));
    EXPECT_EQ(Coworker::shared().draft(), QStringLiteral("Hi "));
    EXPECT_EQ(Coworker::shared().context(), QStringList{ids.value(titles.at(1))});
    EXPECT_FALSE(CoworkerMention::shared().start());
    EXPECT_FALSE(Coworker::shared().running()) << "Return picked rather than sent";
    ASSERT_TRUE(test::waitUntil([&] { return !list(); }));
    ASSERT_EQ(layer->panel()->bar()->chips().size(), 1);
    EXPECT_EQ(layer->panel()->bar()->chips().first()->title(), titles.at(1));
}

// A picked item's chip shows the item's own icon: the page's emoji, the
// folder in its colour, and a plain page's symbol in white 0.8.
TEST_F(CoworkerMentionAskBar, AChipShowsTheItemsOwnIcon)
{
    struct Case {
        const char* typed;
        const char* title;
        std::function<bool(const QColor&)> seen;
    };
    const QColor red = nodeQColor(NodeColor::red);
    const std::vector<Case> cases{
        {"@cactus", "Cactus care", [](const QColor& c) { return c.hsvSaturationF() > 0.4 && c.hsvHue() > 60 && c.hsvHue() < 180; }},
        {"@orchard", "Orchard",
         [red](const QColor& c) { return c.hsvSaturationF() > 0.4 && std::abs(c.hsvHue() - red.hsvHue()) % 360 < 20; }},
        {"@holiday", "Holiday notes", [](const QColor& c) { return qGray(c.rgb()) > 180; }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.title);
        type(QString::fromUtf8(one.typed));
        ASSERT_TRUE(test::waitUntil([&] { return list() && !CoworkerMention::shared().searching() && !rowTitles().isEmpty(); }));
        ASSERT_EQ(rowTitles().first(), QString::fromUtf8(one.title));
        key(Qt::Key_Return);
        ASSERT_TRUE(test::waitUntil([&] { return !list(); }));
        TokenChip* chip = nullptr;
        for (TokenChip* shown : layer->panel()->bar()->chips())
            if (shown->title() == QString::fromUtf8(one.title)) chip = shown;
        ASSERT_TRUE(chip);
        ASSERT_TRUE(test::waitUntil([&] { return chip->isVisible() && chip->width() > 40; }));
        // The icon stands at the chip's start, before its title.
        const QImage shown = window.grab().toImage();
        const QPoint at = chip->mapTo(&window, QPoint(0, 0));
        bool found = false;
        for (int y = 0; y < chip->height() && !found; ++y)
            for (int x = 0; x < 30 && !found; ++x) found = one.seen(QColor(shown.pixel(at.x() + x, at.y() + y)));
        EXPECT_TRUE(found);
    }
    keep(QStringLiteral("coworker-ask-bar-chips"));
}

TEST_F(CoworkerMentionAskBar, TabPicksInTheMiddleOfTheTextAndTheCaretStaysAtTheCut)
{
    type(QStringLiteral("Compare with last year"));
    QTextCursor cursor = field()->textCursor();
    cursor.setPosition(8);
    field()->setTextCursor(cursor);
    type(QStringLiteral("@plan "));
    // The query runs to the caret, spaces included.
    EXPECT_EQ(CoworkerMention::shared().query(), QStringLiteral("plan "));
    key(Qt::Key_Backspace);
    ASSERT_TRUE(test::waitUntil([] { return !CoworkerMention::shared().searching(); }));
    ASSERT_EQ(rowTitles(), QStringList{QStringLiteral("Budget plan")});

    key(Qt::Key_Tab);
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("Compare with last year"));
    EXPECT_EQ(QApplication::focusWidget(), field()) << "Tab picked rather than moving on";
    EXPECT_EQ(Coworker::shared().context(), QStringList{ids.value(QStringLiteral("Budget plan"))});
    // On the next turn the caret goes back to where the mention was.
    ASSERT_TRUE(test::waitUntil([&] { return field()->textCursor().position() == 8; }))
        << field()->textCursor().position();

    // An item already in the context is not offered again.
    type(QStringLiteral("@"));
    ASSERT_TRUE(list());
    EXPECT_FALSE(rowTitles().contains(QStringLiteral("Budget plan")));
}

TEST_F(CoworkerMentionAskBar, EscapeDismissesUntilTheAtIsTypedAgain)
{
    type(QStringLiteral("See @hol"));
    ASSERT_TRUE(list());
    key(Qt::Key_Escape);
    EXPECT_FALSE(list());
    EXPECT_TRUE(Coworker::shared().isOpen()) << "Escape closed the mention, not the coworker";
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("See @hol"));
    // Typing on after the dismissed "@" keeps the list closed...
    type(QStringLiteral("iday"));
    EXPECT_FALSE(list());
    EXPECT_EQ(CoworkerMention::shared().dismissed(), 4);
    // ...until the "@" goes and comes back.
    for (int i = 0; i < 8; ++i) key(Qt::Key_Backspace);
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("See "));
    EXPECT_FALSE(CoworkerMention::shared().dismissed());
    type(QStringLiteral("@"));
    EXPECT_TRUE(list());
}

TEST_F(CoworkerMentionAskBar, WithNothingOfferedTheKeysKeepTheirUse)
{
    type(QStringLiteral("@zzqx"));
    ASSERT_TRUE(list());
    ASSERT_TRUE(test::waitUntil([] { return !CoworkerMention::shared().searching(); }));
    EXPECT_EQ(list()->rowCount(), 0);
    EXPECT_EQ(list()->emptyText(), QStringLiteral("No results for “zzqx”"));
    keep(QStringLiteral("coworker-mention-none"));
    // Up and Down still stay with the mention; Tab moves the focus on.
    key(Qt::Key_Up);
    EXPECT_EQ(field()->textCursor().position(), 5);
    key(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), field());
    EXPECT_EQ(field()->toPlainText(), QStringLiteral("@zzqx"));
    EXPECT_TRUE(Coworker::shared().context().isEmpty());
}

TEST_F(CoworkerMentionAskBar, AClickOnARowPicksIt)
{
    type(QStringLiteral("@holiday"));
    ASSERT_TRUE(list());
    ASSERT_TRUE(test::waitUntil([] { return !CoworkerMention::shared().searching(); }));
    ASSERT_EQ(rowTitles(), QStringList{QStringLiteral("Holiday notes")});
    QWidget* row = nullptr;
    for (QWidget* child : list()->findChildren<QWidget*>())
        if (child->accessibleName() == u"Holiday notes") row = child;
    ASSERT_TRUE(row);
    // A click on the list's edge, beside the row, is still on the list.
    QTest::mouseClick(list(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(Coworker::shared().isOpen());
    EXPECT_TRUE(list());
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(Coworker::shared().draft(), QString());
    EXPECT_EQ(Coworker::shared().context(), QStringList{ids.value(QStringLiteral("Holiday notes"))});
    ASSERT_TRUE(test::waitUntil([&] { return !list(); }));
}

TEST_F(CoworkerMentionAskBar, OnlyAPointerThatMovesTakesTheHighlight)
{
    type(QStringLiteral("@"));
    ASSERT_TRUE(list());
    ASSERT_GE(list()->rowCount(), 3);
    QList<QWidget*> rows;
    for (QWidget* child : list()->findChildren<QWidget*>())
        if (ids.contains(child->accessibleName()) && child->isVisible()) rows.append(child);
    ASSERT_GE(rows.size(), 3);
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    EXPECT_EQ(CoworkerMention::shared().highlight(), 0);
    // The first report of a pointer that was already there takes nothing...
    QTest::mouseMove(rows[2], rows[2]->rect().center());
    EXPECT_EQ(CoworkerMention::shared().highlight(), 0);
    // ...a move of one point does.
    QTest::mouseMove(rows[2], rows[2]->rect().center() + QPoint(1, 0));
    EXPECT_EQ(CoworkerMention::shared().highlight(), 2);
    // Assistive technology reads each row as an item of the list, the
    // highlighted one selected, and pressing one picks it.
    QAccessibleInterface* third = QAccessible::queryAccessibleInterface(rows[2]);
    QAccessibleInterface* first = QAccessible::queryAccessibleInterface(rows[0]);
    ASSERT_TRUE(third && first);
    EXPECT_EQ(third->role(), QAccessible::ListItem);
    EXPECT_TRUE(third->state().selected);
    EXPECT_FALSE(first->state().selected);
    // The keys go on from there.
    key(Qt::Key_Down);
    EXPECT_EQ(CoworkerMention::shared().highlight(), (3 % list()->rowCount()));
    const QString pressed = rows[0]->accessibleName();
    ASSERT_TRUE(first->actionInterface());
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Coworker::shared().context(), QStringList{ids.value(pressed)});
    EXPECT_FALSE(CoworkerMention::shared().start());
}

TEST_F(CoworkerMentionAskBar, ALongListScrollsTheHighlightIntoView)
{
    for (int i = 1; i <= 12; ++i)
        ASSERT_TRUE(test::textLibrary().newNode(NodeKind::page, QStringLiteral("Reading %1").arg(i), std::nullopt,
                                                QPointF(0, 0)));
    type(QStringLiteral("@reading"));
    ASSERT_TRUE(list());
    ASSERT_TRUE(test::waitUntil([] { return !CoworkerMention::shared().searching(); }));
    ASSERT_EQ(list()->rowCount(), 12);
    // It grows no taller than 360.8 and scrolls instead.
    EXPECT_LE(list()->height(), 361);
    auto* scroll = list()->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // Rows of the earlier letters are gone from view, not left under these.
    int shownRows = 0;
    for (QWidget* child : list()->findChildren<QWidget*>())
        if (!child->accessibleName().isEmpty() && child->isVisible()) ++shownRows;
    EXPECT_EQ(shownRows, 12);
    for (int i = 0; i < 10; ++i) key(Qt::Key_Down);
    EXPECT_EQ(CoworkerMention::shared().highlight(), 10);
    const QString title = CoworkerMention::shared().items().at(10).title;
    QWidget* row = nullptr;
    for (QWidget* child : list()->findChildren<QWidget*>())
        if (child->accessibleName() == title && child->isVisible()) row = child;
    ASSERT_TRUE(row);
    const QRect shown = scroll->viewport()->rect();
    const QRect at(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(shown.contains(at)) << at.y() << " in " << shown.height();
    keep(QStringLiteral("coworker-mention-long"));
}
