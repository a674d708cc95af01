#include "interface/SmallViews.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QLabel>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        view = new QWidget(&window);
        view->setGeometry(100, 100, 100, 100);
        inner = new QWidget(view);
        inner->setGeometry(10, 10, 30, 30);
        window.show();
    }
    QWidget window;
    QWidget* view = nullptr;
    QWidget* inner = nullptr;
};

} // namespace

TEST_F(PointerTest, AnEnterEventReadsTheCursorOtherEventsTheirOwnPlace)
{
    const QPointF inside = window.mapToGlobal(QPointF(150, 150));
    const QPointF outside = window.mapToGlobal(QPointF(20, 20));
    // The enter event's own place is stale: the cursor has moved on.
    QCursor::setPos(outside.toPoint());
    QEnterEvent enter(QPointF(50, 50), QPointF(150, 150), inside);
    EXPECT_FALSE(isPointerInside(&enter, view));
    QCursor::setPos(window.mapToGlobal(QPoint(160, 180)));
    QEnterEvent staleOutside(QPointF(-80, -80), QPointF(20, 20), outside);
    EXPECT_TRUE(isPointerInside(&staleOutside, view));

    QMouseEvent over(QEvent::MouseMove, QPointF(25, 25), QPointF(125, 125), window.mapToGlobal(QPointF(125, 125)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_TRUE(isPointerInside(&over, view));  // on a child of the view
    QMouseEvent beside(QEvent::MouseMove, QPointF(250, 25), QPointF(350, 125), window.mapToGlobal(QPointF(350, 125)),
                       Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(isPointerInside(&beside, view));
    QEvent other(QEvent::FocusIn);
    EXPECT_FALSE(isPointerInside(&other, view));
}

TEST_F(PointerTest, NearbyPointsWithinATenthOfASecondAnswerFromTheCache)
{
    // The cover lies over the view's right half.
    auto* cover = new QWidget(&window);
    cover->setGeometry(300, 0, 100, 300);
    cover->show();
    EXPECT_TRUE(isPointer(QPointF(180, 150), view));
    cover->move(150, 0);  // now over the asked point
    EXPECT_TRUE(isPointer(QPointF(183, 150), view)) << "3 points away: the cached answer";
    EXPECT_FALSE(isPointer(QPointF(188, 150), view)) << "5 points further: hit-tested again";
    // Outside the view's visible rectangle it is false without a hit test.
    EXPECT_FALSE(isPointer(QPointF(90, 150), view));
    EXPECT_TRUE(isPointer(QPointF(5, 5), &window));  // the window itself
}

TEST_F(PointerTest, HitSubviewSearchesContainersButNotHiddenOnes)
{
    auto* box = new QWidget(&window);
    box->setGeometry(200, 0, 200, 200);
    auto* button = new QPushButton(box);
    button->setGeometry(20, 20, 50, 30);
    auto* hidden = new QWidget(&window);
    hidden->setGeometry(0, 0, 100, 100);
    auto* buried = new QPushButton(hidden);
    buried->setGeometry(0, 0, 50, 50);
    box->show();
    hidden->hide();
    const std::vector<const QMetaObject*> kinds{&QPushButton::staticMetaObject};
    EXPECT_EQ(hitSubview(&window, kinds, QPointF(230, 30)), button);
    EXPECT_EQ(hitSubview(&window, kinds, QPointF(10, 10)), nullptr);
    EXPECT_EQ(hitSubview(&window, kinds, QPointF(300, 150)), nullptr);
    EXPECT_EQ(hitSubview(&window, {&QLabel::staticMetaObject, &QPushButton::staticMetaObject}, QPointF(230, 30)),
              button);
}

TEST(SymbolOrMarkTest, OnlyHeadingAndAWholeNumberMakeAMark)
{
    const struct {
        const char* name;
        std::optional<int> level;
    } cases[] = {
        {"heading.3", 3}, {"heading.12", 12}, {"heading.", std::nullopt}, {"heading.x", std::nullopt},
        {"heading.3a", std::nullopt}, {"heading.-1", std::nullopt}, {"heading.1.5", std::nullopt},
        {"doc.text", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(headingLevel(QString::fromLatin1(c.name)), c.level) << c.name;
}
