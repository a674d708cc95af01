#include "interface/AppStyle.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

using namespace corbelia;

namespace {

// How many of the rightmost columns of a picture of `area` hold anything
// but its white content.
int markedColumnsAtTheRight(QScrollArea& area)
{
    const QImage shot = area.grab().toImage();
    int marked = 0;
    for (int x = shot.width() - 1; x > shot.width() - 40; --x)
        for (int y = 0; y < shot.height(); ++y)
            if (qGray(shot.pixel(x, y)) < 235) {
                ++marked;
                break;
            }
    return marked;
}

} // namespace

// A scroll area of the application lends no strip to a scroll bar: the
// content runs under the indicator, a thin thumb shows while the view
// scrolls, and it fades away once it rests. Plain Fusion bars took 14
// points beside the content and stayed.
TEST(AppStyle, ScrollAreasShowIndicatorsOverTheirContent)
{
    AppStyle::install();
    QScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.resize(300, 200);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette white = content->palette();
    white.setColor(QPalette::Window, Qt::white);
    content->setPalette(white);
    content->setMinimumHeight(2000);
    area.setWidget(content);
    area.setWidgetResizable(true);
    area.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(area.viewport()->width(), 300);
    EXPECT_EQ(content->width(), 300);

    QWheelEvent notch(QPointF(150, 100), area.viewport()->mapToGlobal(QPointF(150, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area.viewport(), &notch);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    ASSERT_TRUE(test::waitUntil([&] { return markedColumnsAtTheRight(area) > 0; }));
    const int thumb = markedColumnsAtTheRight(area);
    EXPECT_LE(thumb, 10) << "a thin thumb, not a bar";
    QDir().mkpath(test::buildDir() + "/shots");
    area.grab().save(test::buildDir() + "/shots/app-style-scroll-indicator.png");
    EXPECT_TRUE(test::waitUntil([&] { return markedColumnsAtTheRight(area) == 0; }, std::chrono::seconds(10)))
        << "the indicator stays once the view rests";
}

// The menu bar's overflow button shows the arrows Qt carries at each of
// their sizes, read once the button is drawn, in either direction of text.
TEST(AppStyle, TheOverflowButtonsArrowsAreQtsOwnAtEverySize)
{
    AppStyle style;
    const QString stem = QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-");
    const struct {
        QStyle::StandardPixmap which;
        Qt::LayoutDirection direction;
        QString files;
        QList<int> sizes;
    } cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight, stem + QStringLiteral("h-"), {8, 16, 32}},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft, stem + QStringLiteral("h-rtl-"), {8, 16, 32}},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight, stem + QStringLiteral("v-"), {5, 10, 20}},
    };
    for (const auto& one : cases) {
        QStyleOption option;
        option.direction = one.direction;
        const QIcon icon = style.standardIcon(one.which, &option);
        EXPECT_FALSE(icon.isNull()) << one.files.toStdString();
        for (int size : one.sizes) {
            const QImage expected = QImage(one.files + QString::number(size) + QStringLiteral(".png"), "png")
                                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_FALSE(expected.isNull()) << one.files.toStdString() << size;
            const QImage drawn =
                icon.pixmap(expected.size(), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(drawn, expected) << one.files.toStdString() << size;
        }
    }
}
