#include "canvas/CanvasFixture.h"

#include "canvas/model/CanvasDragOut.h"
#include "library/Library.h"
#include "platform/UndoManager.h"
#include "support/TestSupport.h"

#include <QPixmap>
#include <QTemporaryDir>
#include <QUrl>

namespace corbelia::test {

class CanvasDragTest : public CanvasFixture {
protected:
    // Presses `key` at view point `from` and drags it to `to` in two steps.
    void dragCard(const QString& key, QPointF from, QPointF to)
    {
        model->pressCard(key, from, QSizeF(0, 0));
        const QPointF mid = (from + to) / 2;
        model->pressCard(key, mid, QSizeF(mid.x() - from.x(), mid.y() - from.y()));
        model->pressCard(key, to, QSizeF(to.x() - from.x(), to.y() - from.y()));
    }
    QString undoName() const { return library->undo().undoActionName(); }
    void closeUndoGroup() { library->undo().closeEventGroup(); }
};

// Cards follow the pointer only from 3 view points on.
TEST_F(CanvasDragTest, StartThreshold)
{
    const Node card = add(NodeKind::page, {0, 0});
    showTopLevel();
    const QPointF at = model->viewPoint(QPointF(0, 0));
    for (const auto& [dx, moves] : {std::pair(2.9, false), std::pair(3.0, true)}) {
        model->pressCard(card.id, at, QSizeF(0, 0));
        model->pressCard(card.id, at + QPointF(dx, 0), QSizeF(dx, 0));
        ASSERT_TRUE(model->drag());
        EXPECT_EQ(model->drag()->moved, moves) << dx;
        model->callOffDrag();
        model->endDrag(card.id);
    }
}

// Dragging cards onto another card makes a fan of them at that card's
// place, in drag order with the card dropped on last, as one undo step.
TEST_F(CanvasDragTest, DroppingOntoACardMakesAFan)
{
    const Node a = add(NodeKind::page, {-400, 0});
    const Node b = add(NodeKind::page, {-200, 0});
    const Node c = add(NodeKind::page, {300, 100});
    showTopLevel(QSizeF(1400, 900));
    model->select({a.id, b.id}, true);
    const QPointF target = model->viewPoint(QPointF(c.x, c.y));
    dragCard(a.id, model->viewPoint(QPointF(a.x, a.y)), target);
    EXPECT_EQ(model->fanTarget(), c.id);
    EXPECT_FALSE(model->dropTarget());
    model->endDrag(a.id);
    EXPECT_FALSE(model->drag());
    EXPECT_FALSE(model->fanTarget());

    const std::optional<Fans::Fan> fan = Fans::shared().fanContaining(c.id);
    ASSERT_TRUE(fan);
    const QStringList dragged = fan->memberIDs.mid(0, 2);
    EXPECT_EQ(QSet<QString>(dragged.cbegin(), dragged.cend()), (QSet<QString>{a.id, b.id}));
    EXPECT_EQ(fan->memberIDs.last(), c.id);
    EXPECT_EQ(QPointF(fan->x, fan->y), QPointF(c.x, c.y));
    EXPECT_EQ(model->selection(), QSet<QString>{CanvasModel::fanKey(fan->id)});
    EXPECT_EQ(model->madeFan(), CanvasModel::fanKey(fan->id));
    EXPECT_TRUE(waitUntil([&] { return !model->madeFan(); }));
    closeUndoGroup();
    EXPECT_EQ(undoName(), QString("Make Fan"));
    EXPECT_EQ(library->node(a.id)->x, c.x); // the cards lie at the stack

    library->undo().undo();
    EXPECT_FALSE(Fans::shared().fanContaining(c.id));
    EXPECT_EQ(library->node(a.id)->x, a.x);
}

TEST_F(CanvasDragTest, DroppingAFanOntoACardOrACardOntoAFan)
{
    const QStringList ids = addMany(NodeKind::page, {QPointF(-400, 0), QPointF(-200, 0), QPointF(300, 0),
                                                     QPointF(0, 300)});
    const std::optional<QString> first = Fans::shared().make({ids[0], ids[1]}, QString(), QPointF(-300, 0));
    ASSERT_TRUE(first);
    closeUndoGroup();
    showTopLevel(QSizeF(1400, 900));
    const QString key = CanvasModel::fanKey(*first);
    // A fan's card dropped on a page: the fan's members come before the page.
    dragCard(key, model->viewPoint(QPointF(-300, 0)), model->viewPoint(QPointF(300, 0)));
    EXPECT_EQ(model->fanTarget(), ids[2]);
    model->endDrag(key);
    std::optional<Fans::Fan> fan = Fans::shared().fanContaining(ids[2]);
    ASSERT_TRUE(fan);
    EXPECT_EQ(fan->memberIDs, (QStringList{ids[0], ids[1], ids[2]}));
    closeUndoGroup();

    // A card dropped anywhere on a fan's card joins it first.
    const QString grown = CanvasModel::fanKey(fan->id);
    const QPointF corner = model->screenRect(grown)->topLeft() + QPointF(4, 4);
    dragCard(ids[3], model->viewPoint(QPointF(0, 300)), corner);
    EXPECT_EQ(model->fanTarget(), grown);
    model->endDrag(ids[3]);
    fan = Fans::shared().fan(fan->id);
    ASSERT_TRUE(fan);
    EXPECT_EQ(fan->memberIDs, (QStringList{ids[3], ids[0], ids[1], ids[2]}));
    closeUndoGroup();
    EXPECT_EQ(undoName(), QString("Add to Fan"));
}

// Only the inner 76 % of a card makes a fan, and a folder never does.
TEST_F(CanvasDragTest, FanTargetBand)
{
    const Node page = add(NodeKind::page, {0, 0});
    const Node folder = add(NodeKind::folder, {600, 0});
    const Node moving = add(NodeKind::page, {0, 400});
    showTopLevel(QSizeF(1600, 1000));
    const QRectF rect = *model->screenRect(page.id);
    struct Case {
        QPointF at;
        std::optional<QString> target;
    };
    const Case cases[] = {
        {rect.center(), page.id},
        {QPointF(rect.left() + rect.width() * 0.1, rect.center().y()), std::nullopt},
        {QPointF(rect.center().x(), rect.bottom() - rect.height() * 0.1), std::nullopt},
        {QPointF(rect.left() + rect.width() * 0.14, rect.center().y()), page.id},
        {model->viewPoint(QPointF(folder.x, folder.y)), std::nullopt},
    };
    model->pressCard(moving.id, model->viewPoint(QPointF(0, 400)), QSizeF(0, 0));
    for (const Case& c : cases) {
        model->moveDrag(c.at);
        EXPECT_EQ(model->fanTarget(), c.target) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(model->dropTarget(), folder.id); // the last case lies over the folder
    model->callOffDrag();
}

// Onto a folder card the cards move into the folder, as one "Move" step;
// a plain drag moves the cards by the same canvas offset, also "Move".
TEST_F(CanvasDragTest, DroppingIntoAFolderAndPlainMoves)
{
    const Node folder = add(NodeKind::folder, {500, 0});
    const Node a = add(NodeKind::page, {-300, 0});
    const Node b = add(NodeKind::page, {-100, 0});
    const Node c = add(NodeKind::page, {-300, 300});
    showTopLevel(QSizeF(1600, 1000));

    model->select({a.id, b.id, c.id}, true);
    const QPointF from = model->viewPoint(QPointF(a.x, a.y));
    dragCard(a.id, from, from + QPointF(110, 55));
    model->endDrag(a.id);
    closeUndoGroup();
    EXPECT_EQ(undoName(), QString("Move"));
    for (const Node& n : {a, b, c}) {
        EXPECT_NEAR(library->node(n.id)->x, n.x + 100, 1e-9);
        EXPECT_NEAR(library->node(n.id)->y, n.y + 50, 1e-9);
    }

    model->select({a.id, b.id}, true);
    dragCard(b.id, model->viewPoint(QPointF(b.x + 100, b.y + 50)), model->viewPoint(QPointF(folder.x, folder.y)));
    EXPECT_EQ(model->dropTarget(), folder.id);
    EXPECT_TRUE(model->incomingPeek());
    EXPECT_EQ(model->incomingPeek()->id, b.id);
    model->endDrag(b.id);
    EXPECT_EQ(library->node(a.id)->parentID, folder.id);
    EXPECT_EQ(library->node(b.id)->parentID, folder.id);
    EXPECT_EQ(library->node(c.id)->parentID, std::nullopt);
    EXPECT_TRUE(model->selection().isEmpty());
    closeUndoGroup();
    EXPECT_EQ(undoName(), QString("Move"));
    library->undo().undo();
    EXPECT_EQ(library->node(a.id)->parentID, std::nullopt);
}

// A card let go of over part of a neighbour stays above it once nothing is
// selected, and so does the next card dropped, over both; a group dragged
// together keeps its own layering.
TEST_F(CanvasDragTest, ADroppedCardStaysAboveItsNeighbours)
{
    const Node a = add(NodeKind::page, {-300, 0});
    const Node b = add(NodeKind::page, {0, 0});
    const Node c = add(NodeKind::page, {300, 0});
    const Node d = add(NodeKind::page, {300, 400});
    showTopLevel(QSizeF(1600, 1000));
    const auto drawnOrder = [&] {
        model->refreshCards();
        QStringList order;
        for (const DrawnCard& card : model->cards()) order.append(card.id());
        return order;
    };
    ASSERT_EQ(drawnOrder(), (QStringList{a.id, b.id, c.id, d.id}));
    // Past the fan band of b: a plain move onto part of it.
    const QPointF from = model->viewPoint(QPointF(a.x, a.y));
    dragCard(a.id, from, model->viewPoint(QPointF(b.x - 150, b.y + 120)));
    ASSERT_FALSE(model->fanTarget());
    model->endDrag(a.id);
    model->select({}, false);
    EXPECT_EQ(drawnOrder(), (QStringList{b.id, c.id, d.id, a.id}));

    dragCard(c.id, model->viewPoint(QPointF(c.x, c.y)), model->viewPoint(QPointF(b.x + 120, b.y + 150)));
    model->endDrag(c.id);
    model->select({}, false);
    EXPECT_EQ(drawnOrder(), (QStringList{b.id, d.id, a.id, c.id}));

    model->select({d.id, b.id}, true);
    const QPointF at = model->viewPoint(QPointF(library->node(d.id)->x, library->node(d.id)->y));
    dragCard(d.id, at, at + QPointF(40, 60));
    model->endDrag(d.id);
    model->select({}, false);
    EXPECT_EQ(drawnOrder(), (QStringList{a.id, c.id, b.id, d.id}));
}

// The click that entered a folder grabs no card of it; a click opens.
TEST_F(CanvasDragTest, FolderEntryGuardAndClicks)
{
    const Node folder = add(NodeKind::folder, {0, 0});
    const Node inside = add(NodeKind::folder, {0, 0}, folder.id);
    QPointF& mouse = pointer.mouse;
    mouse = QPointF(300, 300);
    model->setViewport(QSizeF(1000, 700));
    model->show(folder.id);
    const QPointF at = model->viewPoint(QPointF(0, 0));
    mouse += QPointF(3, 3);
    model->pressCard(inside.id, at, QSizeF(0, 0));
    EXPECT_FALSE(model->drag());
    mouse += QPointF(5, 0);
    model->pressCard(inside.id, at, QSizeF(0, 0));
    ASSERT_TRUE(model->drag());
    EXPECT_EQ(model->selection(), QSet<QString>{inside.id});
    model->endDrag(inside.id); // a plain click opens the folder
    EXPECT_EQ(model->folderID(), inside.id);
    EXPECT_EQ(model->camera(), (Camera{0, 0, 1}));

    // Shift on a selected card takes it out of the selection on release.
    model->goUp();
    mouse += QPointF(50, 50);
    model->select({inside.id}, true);
    pointer.held = Qt::ShiftModifier;
    model->pressCard(inside.id, at, QSizeF(0, 0));
    EXPECT_TRUE(model->selection().contains(inside.id));
    model->endDrag(inside.id);
    EXPECT_TRUE(model->selection().isEmpty());
    EXPECT_EQ(model->folderID(), folder.id);
}

TEST_F(CanvasDragTest, BreadcrumbTargets)
{
    const Node outer = add(NodeKind::folder, {0, 0}, std::nullopt, "Outer");
    const Node middle = add(NodeKind::folder, {0, 0}, outer.id, "Middle");
    const Node shown = add(NodeKind::folder, {0, 0}, middle.id, "Shown");
    const Node child = add(NodeKind::folder, {0, 0}, shown.id, "Child");
    model->setViewport(QSizeF(1000, 700));
    model->setFrameInWindow(QRectF(0, 40, 1000, 700));
    model->show(shown.id);
    model->setChromeFrame(QStringLiteral("home"), QRectF(0, 0, 40, 30));
    model->setChromeFrame(QStringLiteral("crumb:") + outer.id, QRectF(50, 0, 40, 30));
    model->setChromeFrame(QStringLiteral("crumb:") + shown.id, QRectF(100, 0, 40, 30));
    model->setChromeFrame(QStringLiteral("back"), QRectF(150, 0, 40, 30));
    model->setChromeFrame(QStringLiteral("crumb:") + child.id, QRectF(200, 0, 40, 30));
    const auto target = [&](const QStringList& ids, double x) {
        const auto up = model->crumbTarget(ids, QPointF(x, -25)); // view point over the chrome
        return up ? std::optional<std::optional<QString>>(up->folder) : std::nullopt;
    };
    EXPECT_EQ(target({child.id}, 10), std::make_optional(std::optional<QString>())); // home: the top level
    EXPECT_EQ(target({child.id}, 60), std::optional<std::optional<QString>>(outer.id));
    EXPECT_EQ(target({child.id}, 110), std::nullopt);                                     // the shown folder
    EXPECT_EQ(target({child.id}, 160), std::optional<std::optional<QString>>(middle.id)); // back: the parent
    EXPECT_EQ(target({child.id}, 210), std::nullopt); // not above the shown folder
    EXPECT_EQ(target({child.id}, 500), std::nullopt);
}

} // namespace corbelia::test

namespace corbelia::test {

// Dragged out of the window, the items show as a stack of 64-point icons,
// each 6 points right of and below the one before, four at most: three
// files make a picture 76 points square, ten make one 82 points square.
TEST(CanvasDragOutPicture, IconsFanOutFourDeep)
{
    const double offsets[] = {0, 6, 12, 18, 18, 18};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(CanvasDragOut::iconOffset(i), QPointF(offsets[i], offsets[i])) << i;
    QTemporaryDir dir;
    QList<QUrl> urls;
    for (int i = 0; i < 10; ++i) {
        const QString path = dir.filePath(QStringLiteral("file%1.txt").arg(i));
        ASSERT_TRUE(writeFile(path, "text"));
        urls.append(QUrl::fromLocalFile(path));
    }
    const QPixmap three = CanvasDragOut::picture(urls.mid(0, 3), 2);
    EXPECT_EQ(three.deviceIndependentSize(), QSizeF(76, 76));
    EXPECT_EQ(three.size(), QSize(152, 152));
    EXPECT_EQ(CanvasDragOut::picture(urls, 1).size(), QSize(82, 82));
    const QPixmap web = CanvasDragOut::picture({QUrl(QStringLiteral("https://example.com/"))}, 1);
    EXPECT_EQ(web.size(), QSize(64, 64));
}

} // namespace corbelia::test
