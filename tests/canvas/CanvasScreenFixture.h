#pragma once

#include "CanvasFixture.h"

#include "canvas/view/CanvasScreen.h"
#include "canvas/cards/CardFaces.h"
#include "canvas/cards/KindFaces.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

namespace corbelia::test {

// Saves what the widget draws under build/shots/ for a person to look at.
inline QImage shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(buildDir() + "/shots");
    const QImage image = widget.grab().toImage();
    image.save(buildDir() + "/shots/" + name + ".png");
    return image;
}

// A canvas screen of 1000 x 700 over the fixture's model, with the real
// card faces.
class CanvasScreenTest : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        installKindFaces();
        screen = std::make_unique<CanvasScreen>(*model);
        screen->resize(1000, 700);
    }
    void TearDown() override
    {
        screen.reset();
        // The faces' loads finish on this library before it goes.
        CardFaces::shared().retain({});
        QCoreApplication::processEvents();
        PageCardView::waitForLoads();
        QCoreApplication::processEvents();
        CanvasFixture::TearDown();
    }
    // Sends one mouse event straight to the screen (no double-click guessing).
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, screen->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(screen.get(), &event);
    }
    void click(QPointF at)
    {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // The screen's view point of a canvas point under the model's camera.
    QPointF at(QPointF canvas) const { return model->viewPoint(canvas); }
    // 48 cards of every kind packed over each other, at a zoom that puts
    // card edges between pixels.
    void addPackedCards()
    {
        const NodeKind kinds[] = {NodeKind::page, NodeKind::folder, NodeKind::link, NodeKind::file};
        for (int i = 0; i < 48; ++i)
            add(kinds[i % 4], QPointF((i % 8 - 3.5) * 61.3, (i / 8 - 2.5) * 47.7), std::nullopt,
                QStringLiteral("Card %1").arg(i));
        model->setViewport(QSizeF(1000, 700));
        model->moveCamera({0, 0, 0.83}, false, std::nullopt);
        settle();
    }

    std::unique_ptr<CanvasScreen> screen;
};

} // namespace corbelia::test
